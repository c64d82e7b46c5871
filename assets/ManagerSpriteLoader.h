#pragma once
// Pictures read from the package on request (assets/Sprites/NAME.bytes), with a small cache of
// the textures loaded so far: a request starting with five or more cached evicts the oldest.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SingleInstance.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/texture.h"
#include "platform/engine/web.h"

namespace bz {

class ManagerSpriteLoader : public Component, public SingleInstance<ManagerSpriteLoader> {
 public:
  using TextureCallback = std::function<void(std::shared_ptr<Texture>)>;

  // Oldest first. The manager owns them: an evicted or unloaded texture is destroyed at once, and
  // a caller still showing it draws nothing from then on.
  std::vector<std::shared_ptr<Texture>> arrayLoadedTextures;

  void start() override;
  void on_destroy() override;

  // A cached picture calls back before this returns; any other in a later frame, once read. A
  // picture that cannot be read or decoded still calls back, with a 2 x 2 transparent texture.
  void LoadSpriteFromStreamingAssets(const std::string& spriteName, TextureCallback callBack);
  std::shared_ptr<Texture> GetLoadedSprite(const std::string& spriteName) const;
  void UnloadExtraTextures();
  void UnloadAll();

  // The package address of a picture.
  static std::string SpriteAddress(const std::string& spriteName);
  // The texture a finished request's bytes decode to, or nullptr and, if report, one warning
  // naming the picture when they cannot be read or decoded.
  static std::shared_ptr<Texture> DecodeRequest(const WebRequest& request, const std::string& spriteName,
                                                bool report = true);
  // What a fresh 2 x 2 texture holds when nothing could be decoded into it: no picture.
  static std::shared_ptr<Texture> NoPicture(const std::string& spriteName);

 private:
  Routine LoadSprite(std::string spriteName, TextureCallback callBack);
};

}  // namespace bz
