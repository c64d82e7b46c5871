/*
 * Reads the bytes behind an address through a queued job and turns them into text, textures or
 * audio. get() only records the address; send() queues the read, and the job fills the shared
 * state that the accessors look at. The converters all draw on data(), which may itself do a read
 * the job put off.
 */
#include "platform/engine/web.h"

#include "engine/core/engine.h"
#include "engine/core/package.h"
#include "engine/core/sprite_prefetch.h"

namespace bz {

struct WebRequest::State {
  std::string url;
  std::vector<uint8_t> bytes;
  std::string error;
  bool sent = false;
  // A package picture whose read-ahead read it: its bytes are read only if asked for.
  bool unread = false;
  std::shared_ptr<AsyncState> async = std::make_shared<AsyncState>();
};

WebRequest WebRequest::get(const std::string& url) {
  WebRequest r;
  r.s_ = std::make_shared<State>();
  r.s_->url = url;
  return r;
}

AsyncOperation WebRequest::send() {
  if (!s_) return {};
  if (!s_->sent) {
    s_->sent = true;
    // The queued job holds the state weakly, so a request dropped before its turn is not read at
    // all.
    std::weak_ptr<State> w = s_;
    Engine::current()->queue_web([w] {
      auto s = w.lock();
      if (!s) return;
      if (read_ahead_read(s->url)) {
        s->unread = true;
      } else {
        ReadResult r = read_address(s->url);
        s->bytes = std::move(r.bytes);
        s->error = r.error;
      }
      // Set done last, once the outcome it announces is in place.
      s->async->failed = !s->error.empty();
      s->async->error = s->error;
      s->async->done = true;
    });
  }
  // A repeated send() queues nothing and hands back the same operation.
  return AsyncOperation(s_->async);
}

bool WebRequest::is_done() const { return s_ && s_->async->done; }
const std::string& WebRequest::url() const {
  static const std::string none;
  return s_ ? s_->url : none;
}
const std::string& WebRequest::error() const {
  static const std::string none = "no request";
  return s_ ? s_->error : none;
}
const std::vector<uint8_t>& WebRequest::data() const {
  static const std::vector<uint8_t> none;
  if (!s_) return none;
  if (s_->unread) {
    // Cleared before reading, so a failed read is not tried again on each call. Until then error()
    // is empty; this read may fill it.
    s_->unread = false;
    ReadResult r = read_address(s_->url);
    s_->bytes = std::move(r.bytes);
    s_->error = r.error;
  }
  return s_->bytes;
}
std::string WebRequest::text() const { return std::string(data().begin(), data().end()); }

std::shared_ptr<Texture> WebRequest::texture() const { return Texture::from_bytes(data(), url()); }

std::shared_ptr<Texture> WebRequest::package_texture(std::string name, bool report) const {
  // Passing a callback instead of the bytes leaves a put-off read undone unless package_picture
  // calls it.
  return package_picture(
      url(), [this]() -> const std::vector<uint8_t>& { return data(); }, std::move(name), report);
}

std::shared_ptr<AudioClip> WebRequest::audio_clip(const std::string& name) const {
  return AudioClip::from_wav(data(), name);
}

void WebRequest::dispose() {
  if (s_) {
    s_->bytes.clear();
    // clear() alone would keep the capacity allocated.
    s_->bytes.shrink_to_fit();
  }
}

}  // namespace bz
