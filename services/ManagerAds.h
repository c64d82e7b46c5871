#pragma once
// The app's one door to the advertising SDK: the bottom banner, interstitials at most about once
// a minute when asked, rewarded videos, and the SDK's reports as event words.
#include <string>

#include "core/SingleInstance.h"
#include "platform/ads.h"
#include "platform/engine/action.h"
#include "platform/engine/object.h"
#include "platform/engine/routine.h"

namespace bz {

class ManagerAds : public Component,
                   public SingleInstance<ManagerAds>,
                   public RewardedVideoListener,
                   public BannerListener {
 public:
  std::string adsAppKey_Android;
  bool bannerAds = false;
  Action<std::string> callBackAds;

  ~ManagerAds() override;
  void awake() override;
  void start() override;
  void on_destroy() override;

  // Applies the interstitial rule; the shop asks each time it closes.
  static void ShowInterstitial();
  static void ShowVideoAd();
  static bool VideoAdAvailable();
  static void RequestBanner();
  // Ads off for good: the banner goes and no interstitial shows in this or any later run.
  static void RemoveBanner();

  // The SDK's reports, on whatever thread it raises them: each is queued to this object and
  // takes effect on the main thread, in the order they came.
  void on_rewarded_video_loaded(bool is_precache) override;
  void on_rewarded_video_failed_to_load() override;
  void on_rewarded_video_shown() override {}
  void on_rewarded_video_show_failed() override {}
  void on_rewarded_video_finished(double, const std::string&) override {}
  void on_rewarded_video_closed(bool finished) override;
  void on_rewarded_video_expired() override {}
  void on_rewarded_video_clicked() override {}
  void on_banner_loaded(int height, bool is_precache) override;
  void on_banner_failed_to_load() override;
  void on_banner_shown() override;
  void on_banner_clicked() override;
  void on_banner_expired() override {}

  bool on_message(const std::string& method, const std::string& arg) override;

 private:
  Routine DelayInitialisation();
  Routine DelayVideoFinished();
  void Queue(const char* report) const;
  void HandleReport(const std::string& report);
  void SendEvent(const std::string& word);

  // The object the reports are queued to; set on the main thread before the listeners register.
  std::string _reportTarget;
};

}  // namespace bz
