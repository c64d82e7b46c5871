#pragma once
// The built-in tour that --demo plays in capture mode: consent, a razor off, on with the
// hint, acting under the proximity sensor and released; the shop opened and scrolled, the
// jackhammer chosen and used; the shop again and back, which shows the first interstitial.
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
8.0 click Button_Shop
9.0 shot demo_06_shop.png
9.2 down 270 800
9.25 move 270 650
9.3 move 270 450
9.35 move 270 250
9.4 up 270 250
9.6 down 270 800
9.65 move 270 650
9.7 move 270 450
9.75 move 270 250
9.8 up 270 250
10.6 shot demo_07_shop_scrolled.png
10.8 click ButtonShop_jackhammer
12.0 click Button_Power
12.5 near
13.0 shot demo_08_jackhammer.png
13.5 far
14.0 click Button_Shop
14.8 click Button_Back
15.6 shot demo_09_interstitial.png
15.8 click Button_AdClose
16.5 shot demo_10_back.png
16.6 dump demo_state.json
17.0 quit
)";

}  // namespace bz::app
