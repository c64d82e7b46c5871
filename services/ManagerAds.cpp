/*
 * Drives the ad SDK from the main thread and turns its reports into event words for the app. A
 * routine begun in start registers this object with the SDK after a one-second wait, and until
 * then bannerAds is false, so requests for banners and interstitials do nothing. SDK reports go
 * through Queue as messages, come back in on_message and take effect in HandleReport. The
 * interstitial rule and the ads-off switch live in stored preferences, so they carry over from run
 * to run.
 */
#include "services/ManagerAds.h"

#include "core/Common.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"
#include "ui/PopUpLoader.h"

namespace bz {
namespace {

// The sum 3 + 4 + 128: the type numbers the tests see for interstitial, banner and rewarded video.
constexpr int kAdTypesMask = 135;
constexpr int kMinSecondsBetweenInterstitials = 61;
constexpr const char* kInterstitialPlacement = "StaticInterstitial1";
constexpr const char* kRewardedPlacement = "RewardedVideo1";

// Reports as they travel to the main thread.
constexpr const char* kReportMessage = "AdsReport";
// These words travel inside the message. They are not the words subscribers get:
// "VideoClosedFinished" becomes "VideoFinished" in HandleReport.
constexpr const char* kVideoLoaded = "VideoLoaded";
constexpr const char* kVideoFailedToLoad = "VideoFailedToLoad";
constexpr const char* kVideoClosedFinished = "VideoClosedFinished";
constexpr const char* kVideoClosedCanceled = "VideoClosedCanceled";
constexpr const char* kBannerLoaded = "BannerLoaded";
constexpr const char* kBannerFailedToLoad = "BannerFailedToLoad";
constexpr const char* kBannerShown = "BannerShown";
constexpr const char* kBannerClicked = "BannerClicked";

}  // namespace

// The body runs before the members are destroyed, so a report still under way can read
// _reportTarget while the removal waits for it.
ManagerAds::~ManagerAds() { Ads::remove_listeners(this, this); }

void ManagerAds::awake() { (void)RegisterInstance(this); }

void ManagerAds::start() { start_routine(DelayInitialisation()); }

// Waits for a report under way on another thread, so none reaches a manager that is gone.
void ManagerAds::on_destroy() { Ads::remove_listeners(this, this); }

Routine ManagerAds::DelayInitialisation() {
  co_await wait_seconds(1);
  Ads::disable_location_permission_check();
  // Must come before the callbacks are set: from then on Queue may read the name on another
  // thread, without a lock.
  _reportTarget = name();
  Ads::initialize(adsAppKey_Android, kAdTypesMask);
  Ads::set_rewarded_video_callbacks(this);
  Ads::set_banner_callbacks(this);
  // Only -1, stored by RemoveBanner, means off; a missing entry reads as 0 and leaves the ads on.
  bannerAds = Prefs::get_int("BannerAds", 0) != -1;
  if (bannerAds) Ads::show(ad_type::kBannerBottom);
}

Routine ManagerAds::DelayVideoFinished() {
  co_await wait_seconds(1);
  SendEvent("VideoFinished");
}

void ManagerAds::ShowInterstitial() {
  ManagerAds* m = Instance();
  if (!m || !m->bannerAds) return;
  const int32_t now = Common::TimeCurrent();
  // The first request of an installation is spent on setting this mark; the next one can show.
  if (Prefs::get_int("FirstInterstitial", 0) == 0) {
    (void)Prefs::set_int("FirstInterstitial", 1);
    return;
  }
  const int32_t stamp = Prefs::get_int("TimeStampForInterstitial", 0);
  // Widened so a damaged stamp cannot overflow; a clock set back gives a negative difference.
  if (stamp != 0 && int64_t{now} - stamp < kMinSecondsBetweenInterstitials) return;
  // Tested after the first-request mark but before the stamp, so an editor run can set the mark
  // and leaves the stamp alone.
  if (Application::is_editor()) return;
  (void)Prefs::set_int("TimeStampForInterstitial", now);
  // Nothing ready shows nothing; the stamp stands all the same.
  (void)Ads::show(ad_type::kInterstitial, kInterstitialPlacement);
}

// Does not look at bannerAds, so rewarded videos can still be asked for after RemoveBanner.
void ManagerAds::ShowVideoAd() {
  ManagerAds* m = Instance();
  if (!m) return;
  if (Application::is_editor()) {
    m->start_routine(m->DelayVideoFinished());
    return;
  }
  (void)Ads::show(ad_type::kRewardedVideo, kRewardedPlacement);
}

bool ManagerAds::VideoAdAvailable() { return Ads::is_loaded(ad_type::kRewardedVideo); }

void ManagerAds::RequestBanner() {
  ManagerAds* m = Instance();
  if (m && m->bannerAds) (void)Ads::show(ad_type::kBannerBottom);
}

void ManagerAds::RemoveBanner() {
  ManagerAds* m = Instance();
  if (!m || !m->bannerAds) return;
  (void)Prefs::set_int("BannerAds", -1);
  // Makes a second call return early, and stops later banner and interstitial requests in this
  // run; the stored -1 does the same for later runs.
  m->bannerAds = false;
  Ads::hide(ad_type::kBanner);
}

void ManagerAds::Queue(const char* report) const { java_send_message(_reportTarget, kReportMessage, report); }

void ManagerAds::on_rewarded_video_loaded(bool) { Queue(kVideoLoaded); }
void ManagerAds::on_rewarded_video_failed_to_load() { Queue(kVideoFailedToLoad); }
void ManagerAds::on_rewarded_video_closed(bool finished) {
  Queue(finished ? kVideoClosedFinished : kVideoClosedCanceled);
}
void ManagerAds::on_banner_loaded(int, bool) { Queue(kBannerLoaded); }
void ManagerAds::on_banner_failed_to_load() { Queue(kBannerFailedToLoad); }
void ManagerAds::on_banner_shown() { Queue(kBannerShown); }
void ManagerAds::on_banner_clicked() { Queue(kBannerClicked); }

bool ManagerAds::on_message(const std::string& method, const std::string& arg) {
  if (method != kReportMessage) return false;
  HandleReport(arg);
  return true;
}

void ManagerAds::HandleReport(const std::string& report) {
  if (report == kVideoLoaded) {
    SendEvent("VideoLoaded");
  } else if (report == kVideoFailedToLoad) {
    PopUpLoader::Hide();
    SendEvent("VideoFailedToLoad");
  } else if (report == kVideoClosedFinished || report == kVideoClosedCanceled) {
    (void)Prefs::set_int("TimeStampForInterstitial", Common::TimeCurrent());
    SendEvent(report == kVideoClosedFinished ? "VideoFinished" : "VideoCanceled");
  } else if (report == kBannerLoaded) {
    SendEvent("BannerLoaded");
  } else if (report == kBannerFailedToLoad) {
    SendEvent("BannerFailedToLoad");
  } else if (report == kBannerShown) {
    log_info("banner opened");
  } else if (report == kBannerClicked) {
    log_info("banner clicked");
  }
}

void ManagerAds::SendEvent(const std::string& word) {
  if (callBackAds.has_handlers()) callBackAds.invoke(word);
}

}  // namespace bz
