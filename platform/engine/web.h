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

// The scheme of an address in lower case ("https", "market"), or empty when it has none.
std::string url_scheme(const std::string& address);

// The regular file of the package folder that a "file://" address names, symlinks resolved; a
// folder stands for its index.html. An error text when it is no file address, is missing, or
// lies outside the package (a zip package has no files a browser could open).
struct PackageFile {
  std::string path;
  std::string error;
  bool ok() const { return error.empty(); }
};
PackageFile package_file(const std::string& address, const std::string& package);

// The "file://" address of an absolute path, with every byte that cannot stand in it escaped.
std::string file_address(const std::string& path);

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
  // The package picture this request asked for (see Texture::from_package). One that was read
  // ahead is taken over decoded, and its file is not read again unless data() asks for it.
  std::shared_ptr<Texture> package_texture(std::string name, bool report = true) const;
  void dispose();

 private:
  struct State;
  std::shared_ptr<State> s_;
};

}  // namespace bz
