#pragma once
// Whether the system's opener has something for an address: xdg-open always hands web and file
// addresses to the browser and the file manager, any other scheme only to an application that
// registered for it (a desktop has none for store addresses).
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace bz::sdl {

// query_program answers "query default x-scheme-handler/SCHEME" with the handler's desktop file,
// or nothing; it runs without a shell and is given two seconds.
bool has_url_handler(const std::string& url, const std::string& query_program = "xdg-mime");

// Hands addresses to the desktop's opener without a shell, in a session of its own and with its
// console output thrown away (xdg-open warns at length when it finds no browser). An opener that
// exits with a failure soon after tells that it could not open the address; one still running
// then (a browser it waits on) is taken to have opened it, and is left to run past the program.
class UrlOpener {
 public:
  explicit UrlOpener(std::string program = "xdg-open",
                     std::chrono::milliseconds answer_within = std::chrono::seconds(20));
  // False when the opener cannot be started at all (not installed).
  bool open(const std::string& url);
  // Reaps finished openers without waiting: the addresses that failed since the last call.
  std::vector<std::string> failed();
  size_t running() const { return running_.size(); }

 private:
  struct Running {
    pid_t pid;
    std::string url;
    std::chrono::steady_clock::time_point started;
  };
  std::string program_;
  std::chrono::milliseconds answer_within_;
  std::vector<Running> running_;
};

}  // namespace bz::sdl
