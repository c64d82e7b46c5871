#pragma once
// The app's one door to the advertising SDK: the bottom banner, interstitials at most about once
// a minute when asked, rewarded videos, and the SDK's reports as event words.
#include <string>

#include "core/SingleInstance.h"
#include "platform/engine.h"

namespace bz {

class ManagerAds : public Component, public SingleInstance<ManagerAds> {
 public:
  std::string adsAppKey_Android;
  bool bannerAds = false;
  Action<std::string> callBackAds;

  void awake() override;

  // Applies the interstitial rule; the shop asks each time it closes.
  static void ShowInterstitial();
};

}  // namespace bz
