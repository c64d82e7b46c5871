#include "assets/SpriteTextureLoader.h"

#include "assets/ManagerSpriteLoader.h"
#include "platform/engine/math.h"
#include "platform/engine/web.h"

namespace bz {

void SpriteTextureLoader::awake() { LookUpRenderer(); }

void SpriteTextureLoader::on_enable() { LookUpRenderer(); }

void SpriteTextureLoader::LookUpRenderer() {
  _sr = get_component<SpriteRenderer>();
  if (_sr && !_isLoaded) start_routine(LoadImage(fileName));
}

void SpriteTextureLoader::UnloadTexture() {
  if (_tex) _tex->destroy();
  _tex.reset();
  if (SpriteRenderer* sr = _sr.get()) sr->sprite.reset();
}

Routine SpriteTextureLoader::LoadImage(std::string spriteName) {
  WebRequest request = WebRequest::get(ManagerSpriteLoader::SpriteAddress(spriteName));
  co_await request.send();
  // A picture this load replaces gives its pixels back before the new ones come: the package has
  // them, should it be drawn again, and a scene's two first loads end in the same frame. The same
  // picture not drawn yet hands its pixels over instead of being decoded twice.
  std::shared_ptr<Texture> same = _tex && request.error().empty() ? _tex->hand_over(request.url()) : nullptr;
  if (_tex) _tex->release_pixels();
  _tex = same ? std::move(same) : ManagerSpriteLoader::DecodeRequest(request, spriteName, !_failureReported);
  if (!_tex) {
    _failureReported = true;
    _tex = ManagerSpriteLoader::NoPicture(spriteName);
  }
  _isLoaded = true;
  const Rect whole{0, 0, static_cast<float>(_tex->width()), static_cast<float>(_tex->height())};
  if (SpriteRenderer* sr = _sr.get()) sr->sprite = Sprite::create(_tex, whole, {0.5f, 0.5f}, kPixelsPerUnit);
  request.dispose();
  if (CallBackFinish) CallBackFinish();
}

}  // namespace bz
