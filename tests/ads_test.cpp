// The advertising manager and the desktop's ad SDK on the headless app: start-up and the banner,
// the interstitial rule, the SDK's reports and the thread they take effect on.
#include "engine/desktop/ads.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include "assets/ManagerSpriteLoader.h"
#include "engine/core/state_dump.h"
#include "platform/ads.h"
#include "services/ManagerAds.h"
#include "tests/app_fixture.h"
#include "ui/OnOffItem.h"
#include "ui/PopUpLoader.h"

using namespace bz;

namespace {

// Fits in 32 bits with room for the steps the tests add, as the stored stamps are ints.
constexpr int64_t kT0 = 1'800'000'000;
// Calls as the desktop SDK logs them: the ad type's number, then the placement.
constexpr const char* kInterstitialCall = "Show(3,StaticInterstitial1)";
constexpr const char* kVideoCall = "Show(128,RewardedVideo1)";

// Counts exact matches in the SDK's call log. The log starts empty at each boot, so the counts
// cover the current run only.
int calls_of(const std::string& call) {
  return static_cast<int>(std::count(Ads::calls().begin(), Ads::calls().end(), call));
}

bool on_screen(const std::string& kind) {
  auto v = Ads::on_screen();
  return std::find(v.begin(), v.end(), kind) != v.end();
}

class AdsFixture : public bz::testing::AppFixture {
 protected:
  // Boots to the main scene with the wall clock at kT0; the ads are not initialised yet.
  void boot_ads(const std::map<std::string, Stored>& prefs = {}) {
    // The wall clock stands still while run() moves the frames on, so a stamp changes by exactly
    // what a test sets.
    Clock::set_fixed(kT0);
    auto p = prefs;
    // emplace adds the consent answer only if the test has not brought its own.
    p.emplace("result_gdpr", 1);
    boot(p);
    frames(3);
    ASSERT_NE(ManagerAds::Instance(), nullptr);
    // Records each event word with the thread that delivered it, so the tests can check both order
    // and thread.
    ManagerAds::Instance()->callBackAds.add([this](std::string w) {
      events.push_back(w);
      threads.push_back(std::this_thread::get_id());
    });
  }
  // Past the one-second initialisation.
  void boot_initialised(const std::map<std::string, Stored>& prefs = {}) {
    boot_ads(prefs);
    // Just past the manager's one-second wait; the banner asked for at its end is still loading.
    run(1.1);
    ASSERT_EQ(calls_of("Initialize(buzzbox-local,135)"), 1);
  }

  void TearDown() override {
    // The app goes down first, while the clock is still fixed; then the system clock returns for
    // the tests that follow.
    AppFixture::TearDown();
    Clock::use_system();
  }

  std::vector<std::string> events;
  std::vector<std::thread::id> threads;
};

// One suite covers the manager's rules, the other what the desktop's ads do on the screen.
class AdsManager : public AdsFixture {};
class AdsDesktop : public AdsFixture {};

}  // namespace

TEST_F(AdsManager, InitialisesOneSecondAfterStartAndShowsTheBottomBanner) {
  std::vector<std::string> log_lines;
  const int sink = add_log_sink([&](LogLevel, const std::string& t) { log_lines.push_back(t); });
  boot_ads({{"AdsConsent", 2}});
  // The two runs lie on either side of the one-second wait: at 0.9 seconds nothing has reached the
  // SDK, at 1.1 everything has.
  run(0.9);
  EXPECT_TRUE(Ads::calls().empty());
  EXPECT_FALSE(ManagerAds::Instance()->bannerAds);
  run(0.2);
  // The whole log is compared, so the order counts too: both callbacks are set before the banner
  // is asked for, or its first reports could be missed.
  EXPECT_EQ(Ads::calls(),
            (std::vector<std::string>{"DisableLocationPermissionCheck()", "Initialize(buzzbox-local,135)",
                                      "SetRewardedVideoCallbacks()", "SetBannerCallbacks()", "Show(8)"}));
  EXPECT_TRUE(ManagerAds::Instance()->bannerAds);
  EXPECT_FALSE(on_screen("banner"));  // still loading
  run(desktop::kBannerLoadSeconds + 0.1);
  EXPECT_TRUE(on_screen("banner"));
  GameObject* banner = GameObject::find("AdBanner");
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->get_component<Overlay>()->shown());
  // The banner being shown gives a log line but no event, so the loaded report is the only word.
  EXPECT_EQ(events, std::vector<std::string>{"BannerLoaded"});
  EXPECT_EQ(std::count(log_lines.begin(), log_lines.end(), "banner opened"), 1);

  // The SDK keeps the consent answer and shows in the state dump.
  const std::string dump = dump_state_json(Letterbox::fit(540, 960));
  EXPECT_NE(dump.find("\"ads\": {\"calls\": [\"DisableLocationPermissionCheck()\""), std::string::npos);
  EXPECT_NE(dump.find("\"on_screen\": [\"banner\"]"), std::string::npos);
  EXPECT_NE(dump.find("\"consent\": 2"), std::string::npos);

  // A tap on the banner is reported and logged.
  ASSERT_TRUE(click("Strip"));
  // The click's report is queued as a message and needs a frame to reach the manager.
  frames(1);
  EXPECT_EQ(std::count(log_lines.begin(), log_lines.end(), "banner clicked"), 1);
  remove_log_sink(sink);
}

// The interstitial rule, request by request: what reaches the SDK and what is stored.
TEST_F(AdsManager, InterstitialRuleOverItsEdgeCases) {
  // A step sets the clock, acts, runs a frame and then compares the stored values. By default it
  // is a refused request with the first-request mark already set.
  struct Step {
    std::optional<int64_t> clock;  // wall clock for this step; none: unchanged
    enum { Request, VideoClosed, Wait } what = Request;
    bool shows = false;
    int stamp_after = 0;
    int first_after = 1;
  };
  struct Case {
    const char* name;
    std::map<std::string, Stored> prefs;
    bool editor = false;
    bool before_init = false;  // the first step runs in the first second
    std::vector<Step> steps;
  };
  // Preferences hold ints, so the expected stamps are built from an int too.
  const int t0 = static_cast<int>(kT0);
  // The limit is tested on both sides: with the stamp at kT0 + 1, a request at kT0 + 61 is 60
  // seconds later and refused, while one at kT0 + 62 is 61 seconds later and shows. With the clock
  // set back an hour the difference is -3600, below 61, so it is refused as well. A video closed
  // at kT0 - 30 holds requests back until kT0 + 31.
  const std::vector<Case> cases = {
      {"fresh installation: the first request only marks, the second shows",
       {},
       false,
       false,
       {{kT0, Step::Request, false, 0, 1},
        {kT0 + 1, Step::Request, true, t0 + 1},
        {kT0 + 61, Step::Request, false, t0 + 1},  // 60 s after the stamp
        {kT0 + 62, Step::Request, true, t0 + 62}}},
      {"a clock set back blocks until stamp + 61",
       {{"FirstInterstitial", 1}, {"TimeStampForInterstitial", t0}},
       false,
       false,
       {{kT0 - 3600, Step::Request, false, t0},
        {kT0 + 60, Step::Request, false, t0},
        {kT0 + 61, Step::Request, true, t0 + 61}}},
      {"a rewarded video closed 30 s before blocks the request",
       {{"FirstInterstitial", 1}},
       false,
       false,
       {{kT0 - 30, Step::VideoClosed, false, t0 - 30},
        {kT0, Step::Request, false, t0 - 30},
        {kT0 + 31, Step::Request, true, t0 + 31}}},
      {"ads switched off: nothing, not even the first-request mark",
       {{"BannerAds", -1}},
       false,
       false,
       {{kT0, Step::Request, false, 0, 0}, {kT0 + 100, Step::Request, false, 0, 0}}},
      {"requests in the first second do nothing",
       {},
       false,
       true,
       {{kT0, Step::Request, false, 0, 0},
        {std::nullopt, Step::Wait, false, 0, 0},
        {kT0 + 2, Step::Request, false, 0, 1}}},
      {"a development run never shows nor stamps",
       {{"FirstInterstitial", 1}},
       true,
       false,
       {{kT0, Step::Request, false, 0}, {kT0 + 100, Step::Request, false, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Makes the boot start from this case's preferences. The test of RemoveBanner leaves the flag
    // alone to carry the store into its second run.
    prefs_ready_ = false;
    editor_ = c.editor;
    boot_ads(c.prefs);
    // Skipped for the case whose first request must come while bannerAds is still false.
    if (!c.before_init) run(1.1);
    int shown = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& s = c.steps[i];
      if (s.clock) Clock::set_fixed(*s.clock);
      if (s.what == Step::Request) ManagerAds::ShowInterstitial();
      // Closed early on purpose: a canceled video sets the stamp just as a finished one does.
      if (s.what == Step::VideoClosed) ads_report::rewarded_video_closed(false);
      if (s.what == Step::Wait) run(1.1);
      // The close report is only queued when raised; the stamp is written during this frame.
      frames(1);
      // Adds 1 for a step that shows, so the next line compares the running total of the case.
      shown += s.shows;
      EXPECT_EQ(calls_of(kInterstitialCall), shown);
      EXPECT_EQ(Prefs::get_int("TimeStampForInterstitial"), s.stamp_after);
      EXPECT_EQ(Prefs::get_int("FirstInterstitial"), s.first_after);
    }
  }
  editor_ = false;
}

TEST_F(AdsManager, RemoveBannerSwitchesAdsOffForGood) {
  // The first-request mark is set beforehand, so the missing interstitial below is due to the ads
  // being off and not to that rule.
  boot_initialised({{"FirstInterstitial", 1}});
  run(0.5);
  ASSERT_TRUE(on_screen("banner"));
  ManagerAds::RemoveBanner();
  EXPECT_EQ(Prefs::get_int("BannerAds"), -1);
  EXPECT_FALSE(ManagerAds::Instance()->bannerAds);
  EXPECT_EQ(calls_of("Hide(4)"), 1);
  EXPECT_FALSE(on_screen("banner"));
  // With the ads already off, none of these three may reach the SDK; the counts after them stay as
  // they were.
  ManagerAds::RemoveBanner();
  ManagerAds::RequestBanner();
  ManagerAds::ShowInterstitial();
  EXPECT_EQ(calls_of("Hide(4)"), 1);
  EXPECT_EQ(calls_of("Show(8)"), 1);
  EXPECT_EQ(calls_of(kInterstitialCall), 0);

  // A later run starts with the ads off.
  boot_ads();
  run(2.0);
  EXPECT_EQ(Prefs::get_int("BannerAds"), -1);
  EXPECT_FALSE(ManagerAds::Instance()->bannerAds);
  EXPECT_EQ(calls_of("Show(8)"), 0);
  EXPECT_FALSE(on_screen("banner"));
  // There is no banner to take away in this run, so no hide call may be made.
  ManagerAds::RemoveBanner();
  EXPECT_EQ(calls_of("Hide(4)"), 0);
}

TEST_F(AdsManager, EachSdkReportTakesItsEffect) {
  // The defaults describe a report without side effects: no log line, no stamp, and the loading
  // pop-up left open.
  struct Case {
    const char* name;
    std::function<void()> raise;
    std::vector<std::string> words;
    const char* log_line = nullptr;
    bool stamps = false;
    bool hides_loader = false;
  };
  const std::vector<Case> cases = {
      {"video loaded", [] { ads_report::rewarded_video_loaded(true); }, {"VideoLoaded"}},
      {"video failed to load",
       [] { ads_report::rewarded_video_failed_to_load(); },
       {"VideoFailedToLoad"},
       nullptr,
       false,
       true},
      {"video closed at the end",
       [] { ads_report::rewarded_video_closed(true); },
       {"VideoFinished"},
       nullptr,
       true},
      {"video closed early",
       [] { ads_report::rewarded_video_closed(false); },
       {"VideoCanceled"},
       nullptr,
       true},
      {"video finished, shown, show failed, clicked, expired",
       [] {
         // None of these five has an effect in the manager. The outcome of a video comes from the
         // closed report, which carries whether it was watched to the end.
         ads_report::rewarded_video_finished(1, "reward");
         ads_report::rewarded_video_shown();
         ads_report::rewarded_video_show_failed();
         ads_report::rewarded_video_clicked();
         ads_report::rewarded_video_expired();
       },
       {}},
      {"banner loaded", [] { ads_report::banner_loaded(50, true); }, {"BannerLoaded"}},
      {"banner failed to load", [] { ads_report::banner_failed_to_load(); }, {"BannerFailedToLoad"}},
      {"banner shown", [] { ads_report::banner_shown(); }, {}, "banner opened"},
      {"banner clicked", [] { ads_report::banner_clicked(); }, {}, "banner clicked"},
      {"banner expired", [] { ads_report::banner_expired(); }, {}},
  };
  // Each report runs with and without a subscriber: the stamp, the log line and the pop-up must
  // not depend on anyone listening.
  for (bool subscribed : {true, false})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (subscribed ? "" : ", no subscriber"));
      prefs_ready_ = false;
      boot_initialised();
      // Start-up's own banner report has come and gone.
      run(0.5);
      if (!subscribed) ManagerAds::Instance()->callBackAds.clear();
      events.clear();
      // Opened before each report, so it can be seen that only a failed video load closes it.
      PopUpLoader::Message("Loading", true);
      std::vector<std::string> log_lines;
      const int sink = add_log_sink([&](LogLevel, const std::string& t) { log_lines.push_back(t); });
      // Moved away from the boot time, so a stamp written by this report can be told from one
      // written at kT0.
      Clock::set_fixed(kT0 + 500);
      c.raise();
      frames(1);
      remove_log_sink(sink);
      EXPECT_EQ(events, subscribed ? c.words : std::vector<std::string>{});
      if (c.log_line) {
        EXPECT_EQ(std::count(log_lines.begin(), log_lines.end(), c.log_line), 1);
      }
      EXPECT_EQ(Prefs::get_int("TimeStampForInterstitial"), c.stamps ? kT0 + 500 : 0);
      EXPECT_EQ(PopUpLoader::Instance()->overlay->shown(), !c.hides_loader);
    }
}

// The SDK may report on a thread of its own; subscribers and the loading pop-up expect the main one.
TEST_F(AdsManager, ReportsFromAnotherThreadTakeEffectOnTheMainThreadInOrder) {
  // The run after it lets the first banner and video loads finish, so their reports do not mix
  // with those raised below.
  boot_initialised();
  // The SDK's own start-up reports are done.
  run(desktop::kRewardedLoadSeconds + 0.1);
  events.clear();
  threads.clear();
  const std::thread::id main = std::this_thread::get_id();
  Clock::set_fixed(kT0 + 99);
  std::thread sdk([] {
    ads_report::banner_loaded(50, false);
    ads_report::rewarded_video_loaded(false);
    ads_report::rewarded_video_closed(false);
    ads_report::banner_failed_to_load();
    ads_report::rewarded_video_closed(true);
  });
  // All five reports are queued by now, but no frame has run since, so an effect seen here would
  // have happened on the wrong thread.
  sdk.join();
  // Nothing has happened yet: not the events, not the stamp.
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(Prefs::get_int("TimeStampForInterstitial"), 0);
  frames(1);
  // Both closed reports are among the five, so the order also shows that each keeps its own
  // outcome: the first canceled, the second finished.
  EXPECT_EQ(events, (std::vector<std::string>{"BannerLoaded", "VideoLoaded", "VideoCanceled",
                                              "BannerFailedToLoad", "VideoFinished"}));
  EXPECT_EQ(Prefs::get_int("TimeStampForInterstitial"), kT0 + 99);
  EXPECT_TRUE(std::all_of(threads.begin(), threads.end(), [&](std::thread::id t) { return t == main; }));

  // Reports raised while frames run arrive whole and in order.
  events.clear();
  threads.clear();
  constexpr int kReports = 200;
  // Even numbers raise a loaded video and odd ones a failed banner, so a lost, doubled or swapped
  // report shows up at its index.
  std::thread busy([] {
    for (int i = 0; i < kReports; ++i)
      if (i % 2)
        ads_report::banner_failed_to_load();
      else
        ads_report::rewarded_video_loaded(false);
  });
  // Limited to 200 frames, so a lost report ends in a failed count and not in an endless loop.
  for (int i = 0; i < 200 && events.size() < kReports; ++i) frames(1);
  busy.join();
  // Takes in reports that were queued after the loop's last frame.
  frames(1);
  // Asserted before the loop, which reads events by index up to this count.
  ASSERT_EQ(events.size(), size_t{kReports});
  for (int i = 0; i < kReports; ++i) EXPECT_EQ(events[i], i % 2 ? "BannerFailedToLoad" : "VideoLoaded") << i;
  EXPECT_TRUE(std::all_of(threads.begin(), threads.end(), [&](std::thread::id t) { return t == main; }));
}

TEST_F(AdsManager, VideoAdGoesToTheSdkOrFinishesByItselfInADevelopmentRun) {
  boot_initialised();
  ManagerAds::ShowVideoAd();
  EXPECT_EQ(calls_of(kVideoCall), 1);

  // The second half boots afresh as an editor run, where DelayVideoFinished takes the place of the
  // SDK.
  prefs_ready_ = false;
  editor_ = true;
  boot_initialised();
  // Lets the banner's loaded report arrive, so that clearing the events leaves the list empty for
  // the check at 0.9 seconds.
  run(0.5);
  events.clear();
  ManagerAds::ShowVideoAd();
  run(0.9);
  EXPECT_TRUE(events.empty());
  // Brings the wait to 1.1 seconds, past the routine's one second.
  run(0.2);
  EXPECT_EQ(events, std::vector<std::string>{"VideoFinished"});
  EXPECT_EQ(calls_of(kVideoCall), 0);
  editor_ = false;
}

// Two interstitials 61 s apart: each covers the screen, keeps taps from the tool, and closes.
TEST_F(AdsDesktop, InterstitialCoversTheToolUntilClosedByButtonOrEscape) {
  boot_initialised({{"FirstInterstitial", 1}});
  // The SDK needs this time before it has an interstitial to show.
  run(desktop::kInterstitialLoadSeconds);
  ASSERT_NE(tool(), nullptr);
  const bool was_on = tool()->SC_ItemOnOff->IsOn();

  ManagerAds::ShowInterstitial();
  frames(1);
  ASSERT_TRUE(on_screen("interstitial"));
  EXPECT_TRUE(on_screen("banner"));  // beneath it
  // The button is found and pressed at its place, but the ad above takes the tap, so the switch
  // keeps its state.
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_EQ(tool()->SC_ItemOnOff->IsOn(), was_on);
  ASSERT_TRUE(click("Button_AdClose"));
  run(0.3);
  EXPECT_FALSE(on_screen("interstitial"));
  // The same press after closing must work, which shows that the ad was what held the first one
  // back.
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_NE(tool()->SC_ItemOnOff->IsOn(), was_on);

  // Exactly 61 seconds after the first stamp, the earliest moment the rule lets another one
  // through.
  Clock::set_fixed(kT0 + 61);
  run(desktop::kInterstitialLoadSeconds);
  ManagerAds::ShowInterstitial();
  frames(1);
  ASSERT_TRUE(on_screen("interstitial"));
  app().key(Key::Escape, true);
  // A frame between press and release lets the app see the key go down.
  frames(1);
  app().key(Key::Escape, false);
  run(0.3);
  EXPECT_FALSE(on_screen("interstitial"));
  EXPECT_EQ(calls_of(kInterstitialCall), 2);
}

// Left open for minutes, an interstitial still shows its own picture, however the app's streamed
// pictures come and go, and the banner it covers keeps its creative until it is uncovered.
TEST_F(AdsDesktop, AnInterstitialLeftOpenKeepsItsPictureAndTheBannerBeneathHoldsStill) {
  boot_initialised({{"FirstInterstitial", 1}});
  run(desktop::kInterstitialLoadSeconds);
  // Finds the image named "Picture" below the ad's object; null if either is missing.
  auto picture_of = [](const char* ad) -> Image* {
    GameObject* go = GameObject::find(ad);
    if (!go) return nullptr;
    for (Image* img : go->get_components_in_children<Image>())
      if (img->game_object().name() == "Picture") return img;
    return nullptr;
  };
  // Counts the last frame's draw commands that use the texture, so it tells what was really drawn
  // and not just what is assigned.
  auto drawn = [&](const Texture* t) {
    const auto& cmds = app().last_draw_list().cmds;
    return std::count_if(cmds.begin(), cmds.end(), [t](const DrawCmd& c) { return c.texture == t; });
  };
  auto banner_title = [] {
    GameObject* title = GameObject::find("Title");
    Text* t = title ? title->get_component<Text>() : nullptr;
    return t ? t->text : std::string("none");
  };
  const std::string banner_before = banner_title();

  ManagerAds::ShowInterstitial();
  run(0.5);
  ASSERT_TRUE(on_screen("interstitial"));
  Image* pic = picture_of("AdInterstitial");
  ASSERT_TRUE(pic && pic->sprite);
  // Holding the pointer keeps the texture object alive for the checks below, even if its owner
  // lets go of it or destroys its contents.
  const std::shared_ptr<Texture> shown = pic->sprite->texture();
  ASSERT_GE(drawn(shown.get()), 1);

  // The app streams more pictures than its cache holds meanwhile, as its screens do.
  ManagerSpriteLoader* cache = ManagerSpriteLoader::Instance();
  ASSERT_NE(cache, nullptr);
  for (const char* name :
       {"shop_simple", "shop_razer", "shop_pink", "shop_classic", "shop_brown", "shop_welding"}) {
    cache->LoadSpriteFromStreamingAssets(name, {});
    frames(2);
  }
  // Three minutes are six of the banner's thirty-second turns, so an unchanged title means the
  // covered banner really stood still.
  run(180);
  ASSERT_TRUE(on_screen("interstitial"));
  // Three separate failures are told apart: another picture put in place, the same one destroyed,
  // or the same one no longer drawn.
  EXPECT_EQ(pic->sprite->texture(), shown);
  EXPECT_FALSE(shown->destroyed());
  EXPECT_GE(drawn(shown.get()), 1);
  EXPECT_EQ(banner_title(), banner_before);

  // Uncovered, the banner's time runs on: it turns within its next thirty seconds.
  ASSERT_TRUE(click("Button_AdClose"));
  // Half a second over a full turn, so the change has come wherever in its time the banner was
  // stopped.
  run(desktop::kBannerRotateSeconds + 0.5);
  EXPECT_NE(banner_title(), banner_before);
}

TEST_F(AdsDesktop, RewardedVideoClosedEarlyIsCanceledAndWatchedToTheEndFinished) {
  boot_initialised();
  // Only the start-up second has passed, so the video is still loading.
  EXPECT_FALSE(ManagerAds::VideoAdAvailable());
  run(desktop::kRewardedLoadSeconds);
  ASSERT_TRUE(ManagerAds::VideoAdAvailable());
  ASSERT_EQ(std::count(events.begin(), events.end(), "VideoLoaded"), 1);

  ManagerAds::ShowVideoAd();
  frames(1);
  ASSERT_TRUE(on_screen("rewarded_video"));
  // Well short of the end, so closing now has to count as canceled.
  run(1.0);
  ASSERT_TRUE(click("Button_AdClose"));
  frames(1);
  EXPECT_FALSE(on_screen("rewarded_video"));
  EXPECT_EQ(events.back(), "VideoCanceled");
  // The clock has stood at kT0 since boot, and a canceled video stamps too.
  EXPECT_EQ(Prefs::get_int("TimeStampForInterstitial"), kT0);

  // The first video is used up, so another must load before the next can be shown.
  run(desktop::kRewardedLoadSeconds + 0.1);
  ASSERT_TRUE(ManagerAds::VideoAdAvailable());
  ManagerAds::ShowVideoAd();
  // Just past the video's full length, so that closing it with Escape counts as watched to the
  // end.
  run(desktop::kRewardedVideoSeconds + 0.1);
  app().key(Key::Escape, true);
  // Gives the key time to close the ad and the queued report time to become an event.
  frames(2);
  app().key(Key::Escape, false);
  EXPECT_FALSE(on_screen("rewarded_video"));
  EXPECT_EQ(events.back(), "VideoFinished");
}
