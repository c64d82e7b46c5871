#pragma once
// The advertising SDK: initialise with an app key and a mask of ad types, show, query and hide
// ads by type (and placement), and listen to banner and rewarded-video reports. The SDK is a
// stand-in a backend installs (engine/desktop); with none installed, calls are recorded and no
// ad ever loads. Every command is recorded in order as text ("Initialize(KEY,135)", "Show(8)",
// "Show(3,StaticInterstitial1)", "Hide(4)"). Calls are main thread only; reports may come from
// any thread, on which the listeners are called.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bz {

class Texture;

// The SDK's own numbering of ad types; a mask is their sum.
namespace ad_type {
inline constexpr int kInterstitial = 3;
inline constexpr int kBanner = 4;        // any position: used to hide
inline constexpr int kBannerBottom = 8;  // used to show at the bottom of the screen
inline constexpr int kBannerTop = 16;
inline constexpr int kRewardedVideo = 128;
}  // namespace ad_type

class BannerListener {
 public:
  virtual ~BannerListener() = default;
  virtual void on_banner_loaded(int height, bool is_precache) = 0;
  virtual void on_banner_failed_to_load() = 0;
  virtual void on_banner_shown() = 0;
  virtual void on_banner_clicked() = 0;
  virtual void on_banner_expired() = 0;
};

class RewardedVideoListener {
 public:
  virtual ~RewardedVideoListener() = default;
  virtual void on_rewarded_video_loaded(bool is_precache) = 0;
  virtual void on_rewarded_video_failed_to_load() = 0;
  virtual void on_rewarded_video_shown() = 0;
  virtual void on_rewarded_video_show_failed() = 0;
  virtual void on_rewarded_video_finished(double amount, const std::string& name) = 0;
  // finished: watched to the end.
  virtual void on_rewarded_video_closed(bool finished) = 0;
  virtual void on_rewarded_video_expired() = 0;
  virtual void on_rewarded_video_clicked() = 0;
};

// A creative of the app's own that a local SDK may show: a picture and a line of text.
struct HouseAd {
  std::string sprite;  // a picture of the app package
  std::string title;   // what it advertises
  std::string line = "Free to try in the shop";
};

class Ads {
 public:
  static void disable_location_permission_check();
  static void initialize(const std::string& app_key, int ad_types);
  // One listener of each kind; a new one replaces the old.
  static void set_banner_callbacks(BannerListener* listener);
  static void set_rewarded_video_callbacks(RewardedVideoListener* listener);
  // Unregisters these listeners if they are registered, waiting for a report under way; not
  // recorded. For a listener that is going away.
  static void remove_listeners(const BannerListener* banner, const RewardedVideoListener* video);

  // True when an ad of the type was on screen or on its way; callers may ignore it.
  static bool show(int ad_types);
  static bool show(int ad_types, const std::string& placement);
  static bool is_loaded(int ad_types);
  static void hide(int ad_types);

  // The app's own creatives, for an SDK that shows house ads.
  static void set_house_ads(std::vector<HouseAd> ads);
  static const std::vector<HouseAd>& house_ads();

  // The record of calls, oldest first. Queries are not recorded: a button may ask every frame.
  static const std::vector<std::string>& calls();
  static void clear_calls();
  // Kinds of ad on screen now: "banner", "interstitial", "rewarded_video".
  static std::vector<std::string> on_screen();
  // The record, what is on screen and the SDK's own state, as one JSON object.
  static std::string state_json();
};

// What an SDK implements. The face above records each call before it gets here.
class AdsSdk {
 public:
  virtual ~AdsSdk() = default;
  virtual void disable_location_permission_check() = 0;
  virtual void initialize(const std::string& app_key, int ad_types) = 0;
  virtual bool show(int ad_types, const std::string& placement) = 0;  // empty: no placement
  virtual bool is_loaded(int ad_types) const = 0;
  virtual void hide(int ad_types) = 0;
  virtual std::vector<std::string> on_screen() const = 0;
  // Members of a JSON object without the braces ("\"consent\": 1, ..."), or empty.
  virtual std::string state_json_members() const = 0;
};

// Replaces the installed SDK (nullptr: none); clears the record and the listeners.
void ads_install(std::unique_ptr<AdsSdk> sdk);

// Reports of an SDK to the registered listener of their kind; any thread. A report with no
// listener is dropped.
namespace ads_report {
void banner_loaded(int height, bool is_precache);
void banner_failed_to_load();
void banner_shown();
void banner_clicked();
void banner_expired();
void rewarded_video_loaded(bool is_precache);
void rewarded_video_failed_to_load();
void rewarded_video_shown();
void rewarded_video_show_failed();
void rewarded_video_finished(double amount, const std::string& name);
void rewarded_video_closed(bool finished);
void rewarded_video_expired();
void rewarded_video_clicked();
}  // namespace ads_report

}  // namespace bz
