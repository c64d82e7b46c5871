#pragma once
// Whether the system's opener has something for an address: xdg-open always hands web and file
// addresses to the browser and the file manager, any other scheme only to an application that
// registered for it (a desktop has none for store addresses).
#include <string>

namespace bz::sdl {

// query_program answers "query default x-scheme-handler/SCHEME" with the handler's desktop file,
// or nothing; it runs without a shell and is given two seconds.
bool has_url_handler(const std::string& url, const std::string& query_program = "xdg-mime");

}  // namespace bz::sdl
