#pragma once
// Whether an X server answers at all, asked before SDL connects: Xlib waits for ever for a server
// that takes the connection and never replies (a stopped server, a stale socket forwarder).
#include <string>

namespace bz::sdl {

// True only when the display DISPLAY names took the connection and sent nothing back within
// timeout_s of being asked to set one up. A display that refuses, cannot be reached or is not
// understood here is left for Xlib to report: it fails at once.
bool x_display_silent(const std::string& display, double timeout_s);

}  // namespace bz::sdl
