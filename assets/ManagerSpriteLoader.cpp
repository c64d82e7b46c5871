/*
 * Serves pictures by name from a list of finished textures, or reads them from the package in a
 * coroutine. On a miss, room is made first; LoadSprite then waits for the request, decodes it and
 * appends the result before calling back. The address, decoding and blank-picture steps are static
 * and leave the cache alone, so other loaders can share them.
 */
#include "assets/ManagerSpriteLoader.h"

#include "platform/engine/app.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

constexpr size_t kCacheLimit = 5;

}  // namespace

void ManagerSpriteLoader::start() {
  if (!RegisterInstance(this)) return;
  UnloadAll();
}

void ManagerSpriteLoader::on_destroy() { UnloadAll(); }

void ManagerSpriteLoader::LoadSpriteFromStreamingAssets(const std::string& spriteName,
                                                        TextureCallback callBack) {
  if (std::shared_ptr<Texture> cached = GetLoadedSprite(spriteName)) {
    if (callBack) callBack(std::move(cached));
    return;
  }
  UnloadExtraTextures();
  start_routine(LoadSprite(spriteName, std::move(callBack)));
}

std::shared_ptr<Texture> ManagerSpriteLoader::GetLoadedSprite(const std::string& spriteName) const {
  for (const std::shared_ptr<Texture>& t : arrayLoadedTextures)
    if (t->name() == spriteName) return t;
  return nullptr;
}

void ManagerSpriteLoader::UnloadExtraTextures() {
  // Runs before the load: with five cached the oldest goes, leaving four, and the new one makes
  // five again. Age counts from loading, since a cache hit does not move its entry.
  if (arrayLoadedTextures.size() < kCacheLimit) return;
  arrayLoadedTextures.front()->destroy();
  arrayLoadedTextures.erase(arrayLoadedTextures.begin());
}

void ManagerSpriteLoader::UnloadAll() {
  for (const std::shared_ptr<Texture>& t : arrayLoadedTextures) t->destroy();
  arrayLoadedTextures = {};
}

std::string ManagerSpriteLoader::SpriteAddress(const std::string& spriteName) {
  return "jar:file://" + Application::data_path() + "!/assets/Sprites/" + spriteName + ".bytes";
}

std::shared_ptr<Texture> ManagerSpriteLoader::DecodeRequest(const WebRequest& request,
                                                            const std::string& spriteName, bool report) {
  if (request.error().empty()) {
    // The package can give the pixels again, so the renderer's copy is the only one kept.
    return request.package_texture(spriteName, report);
  }
  if (report) log_warning("picture '" + spriteName + "' could not be read: " + request.error());
  return nullptr;
}

std::shared_ptr<Texture> ManagerSpriteLoader::NoPicture(const std::string& spriteName) {
  return std::make_shared<Texture>(2, 2, std::vector<uint8_t>(2 * 2 * 4, 0), spriteName);
}

// The name is taken by value because the coroutine may outlive the caller's string once it
// suspends.
Routine ManagerSpriteLoader::LoadSprite(std::string spriteName, TextureCallback callBack) {
  WebRequest request = WebRequest::get(SpriteAddress(spriteName));
  co_await request.send();
  std::shared_ptr<Texture> texture = DecodeRequest(request, spriteName);
  // The blank is cached under this name too, so later requests get it without another read until
  // it is evicted or unloaded.
  if (!texture) texture = NoPicture(spriteName);
  arrayLoadedTextures.push_back(texture);
  request.dispose();
  if (callBack) callBack(std::move(texture));
}

}  // namespace bz
