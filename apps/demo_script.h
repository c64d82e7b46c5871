#pragma once
// The built-in tour that --demo plays in capture mode: consent, a razor off, on with the
// hint, acting under the proximity sensor, and released again.
namespace bz::app {

inline constexpr const char* kDemoScript = R"(# time  command
1.0 shot demo_01_consent.png
1.2 click Button_Accept
3.0 shot demo_02_razor_off.png
3.2 click Button_Power
4.2 shot demo_03_on_hint.png
5.0 near
6.0 shot demo_04_acting.png
6.5 far
7.5 shot demo_05_released.png
8.0 quit
)";

}  // namespace bz::app
