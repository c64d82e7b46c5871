// The advertising SDK's face: records each command, forwards it to the installed SDK and hands
// the SDK's reports to the registered listeners.
#include "platform/ads.h"

#include <mutex>

#include "engine/core/state_dump.h"
#include "platform/engine/app.h"

namespace bz {
namespace {

// The state behind the static Ads methods. The mutex guards the two listener pointers, not the
// other members.
struct Face {
  std::unique_ptr<AdsSdk> sdk;
  std::vector<std::string> calls;
  std::vector<HouseAd> house_ads;
  // Reports come from the SDK's threads; a listener may change the listeners from its report.
  std::recursive_mutex listeners_mu;
  // Neither listener is owned here: it has to be taken out with remove_listeners before it is
  // destroyed.
  BannerListener* banner = nullptr;
  RewardedVideoListener* video = nullptr;
};

// Never destroyed: listeners may unregister from static destructors after main returns.
Face& face() {
  // Built on first use, so code running before main can call it too.
  static auto* f = new Face;
  return *f;
}

void record(std::string call) { face().calls.push_back(std::move(call)); }

// Holds the lock for the length of the listener's call. A remove_listeners from another thread
// therefore waits until a running report is over, and the listener can be destroyed once it
// returns. With no listener set, the report is dropped.
template <class Fn>
void to_banner(Fn fn) {
  Face& f = face();
  std::lock_guard lock(f.listeners_mu);
  if (f.banner) fn(*f.banner);
}

// Shares its mutex with to_banner, so a banner report and a video report on two threads run one
// after the other.
template <class Fn>
void to_video(Fn fn) {
  Face& f = face();
  std::lock_guard lock(f.listeners_mu);
  if (f.video) fn(*f.video);
}

}  // namespace

void Ads::disable_location_permission_check() {
  record("DisableLocationPermissionCheck()");
  // With no SDK installed the command is still recorded but goes no further.
  if (AdsSdk* s = face().sdk.get()) s->disable_location_permission_check();
}

void Ads::initialize(const std::string& app_key, int ad_types) {
  record("Initialize(" + app_key + "," + std::to_string(ad_types) + ")");
  if (AdsSdk* s = face().sdk.get()) s->initialize(app_key, ad_types);
}

void Ads::set_banner_callbacks(BannerListener* listener) {
  record("SetBannerCallbacks()");
  Face& f = face();
  std::lock_guard lock(f.listeners_mu);
  // Replaces the previous listener; null turns the reports off.
  f.banner = listener;
}

void Ads::set_rewarded_video_callbacks(RewardedVideoListener* listener) {
  record("SetRewardedVideoCallbacks()");
  Face& f = face();
  std::lock_guard lock(f.listeners_mu);
  f.video = listener;
}

// Clears a slot only if it still holds the given listener, so one that leaves late does not take
// out its successor. Pass null to leave a slot as it is.
void Ads::remove_listeners(const BannerListener* banner, const RewardedVideoListener* video) {
  Face& f = face();
  std::lock_guard lock(f.listeners_mu);
  if (banner && f.banner == banner) f.banner = nullptr;
  if (video && f.video == video) f.video = nullptr;
}

bool Ads::show(int ad_types) {
  record("Show(" + std::to_string(ad_types) + ")");
  AdsSdk* s = face().sdk.get();
  // False when no SDK is installed, though the call is in the record by then.
  return s && s->show(ad_types, "");
}

bool Ads::show(int ad_types, const std::string& placement) {
  record("Show(" + std::to_string(ad_types) + "," + placement + ")");
  AdsSdk* s = face().sdk.get();
  return s && s->show(ad_types, placement);
}

// A query, not a command, so it adds nothing to the record.
bool Ads::is_loaded(int ad_types) {
  AdsSdk* s = face().sdk.get();
  return s && s->is_loaded(ad_types);
}

void Ads::hide(int ad_types) {
  record("Hide(" + std::to_string(ad_types) + ")");
  if (AdsSdk* s = face().sdk.get()) s->hide(ad_types);
}

void Ads::set_house_ads(std::vector<HouseAd> ads) { face().house_ads = std::move(ads); }
const std::vector<HouseAd>& Ads::house_ads() { return face().house_ads; }

const std::vector<std::string>& Ads::calls() { return face().calls; }
void Ads::clear_calls() { face().calls.clear(); }

std::vector<std::string> Ads::on_screen() {
  AdsSdk* s = face().sdk.get();
  return s ? s->on_screen() : std::vector<std::string>{};
}

// Gives one JSON object, for example {"calls": ["Hide(4)"], "on_screen": []}, with the SDK's own
// members after these two.
std::string Ads::state_json() {
  auto list = [](const std::vector<std::string>& v) {
    std::string out = "[";
    for (const std::string& c : v) {
      // Before the first item out is just "[", of size 1, so no comma is put there.
      if (out.size() > 1) out += ", ";
      out += json_quote(c);
    }
    return out + "]";
  };
  std::string out = "{\"calls\": " + list(calls()) + ", \"on_screen\": " + list(on_screen());
  // The SDK hands over bare members without outer braces. The empty case is skipped because a
  // comma with nothing after it would break the JSON.
  if (AdsSdk* s = face().sdk.get())
    if (std::string m = s->state_json_members(); !m.empty()) out += ", " + m;
  return out + "}";
}

// Takes ownership of the new SDK and starts afresh: the listeners and the recorded calls go, the
// house ads stay. Listeners must be registered again afterwards.
void ads_install(std::unique_ptr<AdsSdk> sdk) {
  Face& f = face();
  {
    // The lock is let go before the old SDK is destroyed below. If its destructor waited for a
    // thread that was about to report, holding the lock there would deadlock.
    std::lock_guard lock(f.listeners_mu);
    f.banner = nullptr;
    f.video = nullptr;
  }
  f.sdk = std::move(sdk);
  f.calls.clear();
}

namespace ads_report {
// Like the other reports, this runs the listener on the calling thread and returns when it is
// done, so capturing the arguments by reference is enough.
void banner_loaded(int height, bool is_precache) {
  to_banner([&](BannerListener& l) { l.on_banner_loaded(height, is_precache); });
}
void banner_failed_to_load() {
  to_banner([](BannerListener& l) { l.on_banner_failed_to_load(); });
}
void banner_shown() {
  to_banner([](BannerListener& l) { l.on_banner_shown(); });
}
void banner_clicked() {
  to_banner([](BannerListener& l) { l.on_banner_clicked(); });
}
void banner_expired() {
  to_banner([](BannerListener& l) { l.on_banner_expired(); });
}
void rewarded_video_loaded(bool is_precache) {
  to_video([&](RewardedVideoListener& l) { l.on_rewarded_video_loaded(is_precache); });
}
void rewarded_video_failed_to_load() {
  to_video([](RewardedVideoListener& l) { l.on_rewarded_video_failed_to_load(); });
}
void rewarded_video_shown() {
  to_video([](RewardedVideoListener& l) { l.on_rewarded_video_shown(); });
}
void rewarded_video_show_failed() {
  to_video([](RewardedVideoListener& l) { l.on_rewarded_video_show_failed(); });
}
void rewarded_video_finished(double amount, const std::string& name) {
  to_video([&](RewardedVideoListener& l) { l.on_rewarded_video_finished(amount, name); });
}
void rewarded_video_closed(bool finished) {
  to_video([&](RewardedVideoListener& l) { l.on_rewarded_video_closed(finished); });
}
void rewarded_video_expired() {
  to_video([](RewardedVideoListener& l) { l.on_rewarded_video_expired(); });
}
void rewarded_video_clicked() {
  to_video([](RewardedVideoListener& l) { l.on_rewarded_video_clicked(); });
}
}  // namespace ads_report

}  // namespace bz
