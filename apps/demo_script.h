#pragma once
// The built-in tour that --demo plays in capture mode.
namespace bz::app {

inline constexpr const char* kDemoScript = R"(# time  command
1.0 shot demo_01.png
1.0 quit
)";

}  // namespace bz::app
