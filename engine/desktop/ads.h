#pragma once
// The desktop's advertising SDK: house ads from the app's own content, offline and untracked.
//   banner (types 4, 8, 16)   object "AdBanner": a strip at the bottom, loaded a moment after it
//                             is asked for; a click reports clicked
//   interstitial (type 3)     object "AdInterstitial": covers the screen and takes every pointer
//                             until "Button_AdClose" or Escape closes it
//   rewarded video (128)      object "AdRewardedVideo": a full-screen card with a countdown;
//                             closed early it reports canceled, watched to the end finished
// It reads the consent answer ("AdsConsent": 1 personalised allowed, 2 declined, 0 unknown) at
// initialisation and reports it in its state; house ads are never personalised.
namespace bz::desktop {

// Installs a fresh SDK for the current engine and adds the "ads" section to the state dump.
void desktop_ads_install();

// Seconds of app time the stand-in takes, for tests and captures.
inline constexpr double kBannerLoadSeconds = 0.3;
inline constexpr double kInterstitialLoadSeconds = 1.5;
inline constexpr double kRewardedLoadSeconds = 2.0;
inline constexpr double kRewardedVideoSeconds = 5.0;
inline constexpr double kBannerRotateSeconds = 30.0;

}  // namespace bz::desktop
