#pragma once
// Web requests, also for files inside the app package. They complete in a later frame; a
// failure completes with empty bytes and an error text.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/scene.h"

namespace bz {

class AudioClip;
class Texture;

class WebRequest {
 public:
  static WebRequest get(const std::string& url);
  // Starts the request (once) and returns what to co_await.
  AsyncOperation send();
  bool is_done() const;
  const std::string& url() const;
  const std::string& error() const;  // empty on success
  const std::vector<uint8_t>& data() const;
  std::string text() const;
  // Decoded views of the bytes; nullptr when they do not decode.
  std::shared_ptr<Texture> texture() const;
  std::shared_ptr<AudioClip> audio_clip(const std::string& name) const;
  void dispose();

 private:
  struct State;
  std::shared_ptr<State> s_;
};

}  // namespace bz
