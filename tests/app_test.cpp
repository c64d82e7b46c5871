// The razor app end to end on the headless backend: start-up, power and action, the hint,
// switches, the loading and notice overlays and the bridge.
#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/ItemAudioSource.h"
#include "audio/ManagerSounds.h"
#include "core/Common.h"
#include "core/ManagerApp.h"
#include "core/ToolDef.h"
#include "engine/core/draw_list.h"
#include "engine/core/sprite_prefetch.h"
#include "engine/core/ui_draw.h"
#include "engine/host/host.h"
#include "engine/host/portable_drivers.h"
#include "services/ManagerPlugin.h"
#include "services/ManagerSocial.h"
#include "tests/app_fixture.h"
#include "tools/OffsetScroller.h"
#include "ui/OnOffItem.h"
#include "ui/PopUpLoader.h"

using namespace bz;
using bz::testing::AppFixture;

namespace {

CanvasGroup* loader_group() {
  return PopUpLoader::Instance() ? PopUpLoader::Instance()->CG_Content : nullptr;
}
bool loader_shown() { return loader_group() && loader_group()->game_object().active_self(); }

const char* kVibrate = "korvane.nativehelper.CommonHelper.Vibrate()";

}  // namespace

TEST_F(AppFixture, FirstRunPassesConsentThenLoadsTheFirstTool) {
  boot();
  run(0.3);
  ASSERT_NE(SceneManager::get_scene_by_name("GDPR"), nullptr);
  EXPECT_EQ(SceneManager::get_scene_by_name("PlinthDemo"), nullptr);
  ASSERT_TRUE(click("Button_Accept"));
  run(1.0);
  EXPECT_EQ(Prefs::get_int("result_gdpr"), 1);
  EXPECT_EQ(Prefs::get_int("AdsConsent"), 1);
  EXPECT_EQ(Prefs::get_string("CurrentSelectedSkin"), "simple");
  ASSERT_NE(tool(), nullptr);
  EXPECT_EQ(tool()->name(), "Scenesimple");
  EXPECT_FALSE(loader_shown());  // "FinishedLoad" hid it

  // A later run goes straight to the main scene.
  boot();
  bool saw_consent = false;
  for (int i = 0; i < 60; ++i) {
    frames(1);
    saw_consent |= SceneManager::get_scene_by_name("GDPR") != nullptr;
  }
  EXPECT_FALSE(saw_consent);
  EXPECT_NE(tool(), nullptr);
}

TEST_F(AppFixture, DeclinedConsentIsRecordedAndTheAppGoesOn) {
  boot();
  run(0.3);
  ASSERT_TRUE(click("Button_Decline"));
  run(1.0);
  EXPECT_EQ(Prefs::get_int("result_gdpr"), 1);
  EXPECT_EQ(Prefs::get_int("AdsConsent"), 2);
  EXPECT_NE(tool(), nullptr);
}

// The consent screen says what this build does, and its privacy link answers either way: the
// page opens, or the link's label says where the page's file is. The choices stay on screen.
TEST_F(AppFixture, ConsentScreenTellsWhatTheAppDoesAndLinksThePrivacyPage) {
  for (bool browser : {true, false}) {
    SCOPED_TRACE(browser ? "with a browser" : "without");
    boot();
    run(0.3);
    GameObject* body = GameObject::find("Body");
    ASSERT_NE(body, nullptr);
    const std::string said = body->get_component<Text>()->text;
    for (const char* part : {"drawn by the app itself", "nothing about you", "sent anywhere", "honoured"})
      EXPECT_NE(said.find(part), std::string::npos) << part;
    EXPECT_EQ(said.find("partner"), std::string::npos) << said;
    if (!browser) app().schemes_without_handler.push_back("file");
    ASSERT_TRUE(click("Button_Privacy"));
    run(0.2);
    const std::string page = std::filesystem::canonical(BZ_PACKAGE_DIR).string() + "/pages/privacy.html";
    if (browser) {
      EXPECT_EQ(app().opened_urls, std::vector<std::string>{file_address(page)});
    } else {
      EXPECT_TRUE(app().opened_urls.empty());
      GameObject* link = GameObject::find("Button_Privacy");
      ASSERT_NE(link, nullptr);
      EXPECT_NE(link->get_component_in_children<Text>()->text.find(page), std::string::npos);
    }
    EXPECT_NE(GameObject::find("Button_Accept"), nullptr);
    EXPECT_NE(GameObject::find("Button_Decline"), nullptr);
  }
}

TEST_F(AppFixture, StoredToolThatCannotLoadFallsBackToTheFirstAndStoresIt) {
  for (const char* stored : {"nosuchtool", "../simple"}) {
    SCOPED_TRACE(stored);
    prefs_ready_ = false;
    boot_to_tool({{"CurrentSelectedSkin", std::string(stored)}});
    EXPECT_EQ(tool()->name(), "Scenesimple");
    EXPECT_EQ(Prefs::get_string("CurrentSelectedSkin"), "simple");
    EXPECT_FALSE(loader_shown());
  }
}

// The catalogue keeps the tool table's order; ids and kinds come from the product identifiers.
TEST_F(AppFixture, CatalogueKeepsTheShopOrderAndFindsEntriesByProduct) {
  boot_to_tool();
  ManagerApp* m = ManagerApp::Instance();
  ASSERT_NE(m, nullptr);
  std::vector<std::string> ids, table;
  for (const DataEarn& d : m->arrayDataEarn) ids.push_back(d.GetProductID());
  for (const ToolDef& d : ToolTable()) table.push_back(d.itemId());
  EXPECT_EQ(ids, table);
  const size_t razer = FindTool(AppProduct::ITEM_RAZER) - ToolTable().data();
  EXPECT_EQ(m->arrayDataEarn[razer].GetProductType(), "item");
  EXPECT_EQ(m->GetDataEarnByProduct(AppProduct::ITEM_RAZER), &m->arrayDataEarn[razer]);
  EXPECT_EQ(ProductEnum::GetProduct(AppProduct::ITEM_GASSTORCH).ProductName(), "Gass Torch");
}

TEST_F(AppFixture, ProximityWhileLoadingChangesNothing) {
  boot({{"result_gdpr", 1}});
  frames(2);  // main scene up, tool still loading
  ASSERT_EQ(tool(), nullptr);
  report("true");
  run(1.0);
  ASSERT_NE(tool(), nullptr);
  EXPECT_FALSE(tool()->actionOn());
  EXPECT_EQ(bridge_count(kVibrate), 0);
}

TEST_F(AppFixture, PowerActingAndReleaseFollowTheStatesWithSoundAndOneVibration) {
  boot_to_tool();
  SceneBase* t = tool();
  report("true");  // while off: nothing
  frames(2);
  EXPECT_FALSE(t->actionOn());

  ASSERT_TRUE(click("Button_Power"));
  EXPECT_TRUE(t->SC_ItemOnOff->IsOn());
  EXPECT_NE(channel("fx_loop_2"), nullptr);
  EXPECT_TRUE(t->SC_OffsetScroller->active());
  run(0.5);
  app().clear_audio();
  run(0.5);
  float idle = app().rms(0, 0.5);
  EXPECT_GT(idle, 0.01f);

  report("true");
  report("true");  // a second report in the same state asks for nothing more
  frames(2);
  EXPECT_TRUE(t->actionOn());
  EXPECT_EQ(bridge_count(kVibrate), 1);
  EXPECT_NE(channel("fx_actionloop"), nullptr);
  run(0.3);
  EXPECT_EQ(channel("fx_loop_2"), nullptr);  // faded out and freed
  app().clear_audio();
  run(0.5);
  EXPECT_GT(app().rms(0, 0.5), idle);  // working is louder than idling

  report("false");
  run(0.3);
  EXPECT_FALSE(t->actionOn());
  EXPECT_NE(channel("fx_loop_2"), nullptr);
  EXPECT_EQ(channel("fx_actionloop"), nullptr);

  ASSERT_TRUE(click("Button_Power"));
  run(0.3);
  EXPECT_FALSE(t->SC_ItemOnOff->IsOn());
  EXPECT_EQ(channel("fx_loop_2"), nullptr);
  EXPECT_FALSE(t->SC_OffsetScroller->active());
}

TEST_F(AppFixture, HintShowsOnceAndGoesAfterSevenSecondsOrAtTheFirstAction) {
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_EQ(Prefs::get_int("TutorialShown"), 1);
  ASSERT_NE(tool()->tutorial(), nullptr);
  EXPECT_NE(GameObject::find("CanvasTutorial"), nullptr);
  run(6.8);
  EXPECT_NE(tool()->tutorial(), nullptr);
  run(0.3);
  EXPECT_EQ(tool()->tutorial(), nullptr);
  EXPECT_EQ(GameObject::find("CanvasTutorial"), nullptr);

  // Off and on again, and after a restart: no hint.
  ASSERT_TRUE(click("Button_Power"));
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_EQ(tool()->tutorial(), nullptr);
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_EQ(tool()->tutorial(), nullptr);

  // On a fresh install the first action removes it at once.
  prefs_ready_ = false;
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  ASSERT_NE(tool()->tutorial(), nullptr);
  report("true");
  frames(3);
  EXPECT_EQ(tool()->tutorial(), nullptr);
}

TEST_F(AppFixture, SoundSwitchPersistsAndPauseMutesWithoutStoring) {
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  run(0.3);
  ItemAudioSource* hum = channel("fx_loop_2");
  ASSERT_NE(hum, nullptr);
  // The catalogue's own volume for the loop, which every way back from silence restores.
  const float own = ManagerSounds::Instance()->GetAudioClip("fx_loop_2")->volume;
  EXPECT_FLOAT_EQ(hum->source->volume(), own);
  ASSERT_LT(own, 1.f);

  InputEvent e;
  e.type = InputEvent::Type::Pause;
  app().post(e);
  frames(2);
  EXPECT_EQ(hum->source->volume(), 0.f);
  EXPECT_EQ(Prefs::get_int("SoundOn"), 1);
  e.type = InputEvent::Type::Resume;
  app().post(e);
  frames(2);
  EXPECT_FLOAT_EQ(hum->source->volume(), own);

  ASSERT_TRUE(click("Button_Sound"));
  EXPECT_EQ(Prefs::get_int("SoundOn"), 2);
  EXPECT_EQ(hum->source->volume(), 0.f);
  ASSERT_TRUE(click("Button_Sound"));
  EXPECT_FLOAT_EQ(hum->source->volume(), own);
  ASSERT_TRUE(click("Button_Sound"));
  boot_to_tool();
  EXPECT_FALSE(ManagerSounds::SoundsOn());
  EXPECT_FALSE(GameObject::find("Button_Sound")->transform().child(0)->game_object().active_self());
}

TEST_F(AppFixture, VibrationSwitchIsStoredAndStopsVibrating) {
  boot_to_tool();
  ASSERT_TRUE(click("Button_Vibrate"));
  EXPECT_EQ(Prefs::get_int("EnableVibration", 1), 0);
  boot_to_tool();
  EXPECT_FALSE(ManagerPlugin::VibrationOn);
  ASSERT_TRUE(click("Button_Power"));
  report("true");
  frames(2);
  EXPECT_TRUE(tool()->actionOn());
  EXPECT_EQ(bridge_count(kVibrate), 0);
}

TEST_F(AppFixture, ShopButtonStopsTheToolAndOthersOpensTheCatalogue) {
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  report("true");
  frames(2);
  ASSERT_TRUE(click("Button_Shop"));
  // Past the moment after the shop opens when it takes no taps.
  run(1.0);
  EXPECT_FALSE(tool()->SC_ItemOnOff->IsOn());
  EXPECT_FALSE(tool()->actionOn());
  EXPECT_EQ(channel("fx_loop_2"), nullptr);
  EXPECT_EQ(channel("fx_actionloop"), nullptr);
  EXPECT_EQ(tool()->GO_Content->position(), Vec3(0, 0, 0));

  // The shop covers the tool's buttons until it is left.
  ASSERT_TRUE(click("Button_Back"));
  ASSERT_TRUE(click("Button_Others"));
  // The maker's catalogue is the local site's page, opened from the package.
  const std::string site = file_address(std::filesystem::canonical(BZ_PACKAGE_DIR).string() + "/pages");
  EXPECT_EQ(bridge_count("korvane.nativehelper.CommonHelper.CreateWebView(\"You May Like\", \"" + site +
                         "/games/appStore/buzzbox\")"),
            1);
  ASSERT_FALSE(app().opened_urls.empty());
  EXPECT_EQ(app().opened_urls.back(), site + "/games/appStore/buzzbox/index.html");
}

TEST_F(AppFixture, ShareButtonOffersTheAppsTextThroughTheNativeHelper) {
  boot_to_tool();
  ASSERT_TRUE(click("Button_Share"));
  ASSERT_FALSE(java_bridge_calls().empty());
  // The social manager's short-message share, with its text.
  const std::string text = ManagerSocial::Instance()->Android_ShareTextTwitter;
  EXPECT_EQ(java_bridge_calls().back(), "korvane.nativehelper.CommonHelper.IntentShare(\"" + text + "\")");
  EXPECT_EQ(text.rfind("Try Buzzbox", 0), 0u) << text;
  EXPECT_EQ(app().clipboard_texts, std::vector<std::string>{text});
  // No address: the project has no site a friend could be sent to.
  EXPECT_EQ(text.find("://"), std::string::npos) << text;
  // The main scene leaves the notice alone: the tool is untouched and nothing else opens.
  EXPECT_FALSE(tool()->SC_ItemOnOff->IsOn());
  EXPECT_TRUE(app().opened_urls.empty());
}

TEST_F(AppFixture, LoadingOverlayFadesInAndHidesAfterItsDelay) {
  boot_to_tool();
  CanvasGroup* cg = loader_group();
  ASSERT_NE(cg, nullptr);
  PopUpLoader::MessageAndHide("Saved", 1.0f);
  frames(1);
  EXPECT_TRUE(loader_shown());
  EXPECT_TRUE(cg->blocks_raycasts);
  run(0.15);
  EXPECT_FLOAT_EQ(cg->alpha, 1.f);
  // A second call before the first runs out: only its own delay counts.
  run(0.5);
  PopUpLoader::MessageAndHide("Again", 1.0f);
  run(0.7);
  EXPECT_TRUE(loader_shown());
  run(0.45);
  EXPECT_FALSE(loader_shown());
  EXPECT_FALSE(cg->blocks_raycasts);
  EXPECT_EQ(cg->alpha, 0.f);

  // Message keeps showing until Hide; a click on the tool beneath is blocked meanwhile.
  PopUpLoader::Message("Loading", true);
  run(0.2);
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_FALSE(tool()->SC_ItemOnOff->IsOn());
  PopUpLoader::Hide();
  run(0.15);
  EXPECT_FALSE(loader_shown());
  // The same click lands once the overlay is gone.
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_TRUE(tool()->SC_ItemOnOff->IsOn());
}

TEST_F(AppFixture, DesktopShareNoticeShowsAsTheAppsOverlayAndGoesAfterTwoSeconds) {
  boot_to_tool();
  const JavaClass common = JavaClass::bind("korvane.nativehelper.CommonHelper");
  auto notice_text = [&]() -> const DrawCmd* {
    for (const DrawCmd& c : app().last_draw_list().cmds)
      if (c.kind == DrawCmd::Kind::Text && c.text == "Copied to the clipboard") return &c;
    return nullptr;
  };
  common.call_static("IntentShare", {std::string("buzz")});
  frames(2);
  EXPECT_EQ(app().clipboard_texts, std::vector<std::string>{"buzz"});
  Overlay* notice = Overlay::find(kNoticeObject);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->shown());
  const DrawCmd* t = notice_text();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rect, (Rect{90, 820, 360, 56}));
  EXPECT_FLOAT_EQ(t->font_px, 22);
  EXPECT_FLOAT_EQ(t->color.a, 1);
  // The pointer passes through it to the tool beneath.
  auto hit = ui_raycast({270, 112});
  EXPECT_TRUE(!hit || hit->canvas->game_object().name() != kNoticeObject);

  // A second share restarts the same notice rather than stacking another.
  run(1.0);
  common.call_static("IntentShare", {std::string("buzz")});
  run(1.5);
  EXPECT_TRUE(notice->shown());
  EXPECT_EQ(Overlay::create(kNoticeObject, {}), notice);
  ASSERT_NE(notice_text(), nullptr);
  EXPECT_FLOAT_EQ(notice_text()->color.a, 1);
  run(0.6);
  EXPECT_FALSE(notice->content()->active_self());
  EXPECT_EQ(notice_text(), nullptr);
}

TEST(CommonTime, ElapsedIsTheDistanceEitherWayAndSaturates) {
  Clock::set_fixed(1'800'000'000);
  struct Case {
    int32_t stamp, elapsed;
  };
  for (Case c :
       {Case{1'799'999'990, 10}, Case{1'800'000'010, 10}, Case{1'800'000'000, 0}, Case{INT32_MIN, INT32_MAX}})
    EXPECT_EQ(Common::SecondsElapsed(c.stamp), c.elapsed) << c.stamp;
  Clock::use_system();
}

namespace {

// Keeps the texts of the first frame the loop presents.
struct FirstFrameVideo final : host::VideoOut {
  std::vector<std::string> texts, drawn;
  int presents = 0;
  void render(const DrawList& list) override {
    drawn.clear();
    for (const DrawCmd& c : list.cmds)
      if (c.kind == DrawCmd::Kind::Text && c.color.a > 0) drawn.push_back(c.text);
  }
  bool save_png(const std::string&) override { return true; }
  void present() override {
    if (presents++ == 0) texts = drawn;
  }
  Letterbox view() const override { return Letterbox::fit(Screen::kWidth, Screen::kHeight); }
};

bool has(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// Starts the app as the program does and runs it to its first presented frame; before runs once
// the app is registered and nothing has been shown.
void run_to_first_frame(FirstFrameVideo& video, const std::function<void()>& before = [] {}) {
  EngineConfig cfg;
  cfg.data_path = BZ_PACKAGE_DIR;
  HeadlessApp app(cfg);
  desktop_install();
  bz_register_app({});
  before();
  host::NullAudio audio;
  host::FixedClock clock;
  host::RunOptions o;
  o.first_scene = bz_first_scene();
  o.exit_after_first_frame = true;
  ASSERT_EQ(host::run(app.engine(), {video, audio, clock}, o), 0);
}

}  // namespace

// The start's scenes run before anything is presented: the first frame on screen is the consent
// screen, or the tool without the loader over it, never the bare start-up scene.
TEST_F(AppFixture, TheFirstPresentedFrameShowsTheFirstScreen) {
  struct Case {
    const char* what;
    int answered;
    std::vector<std::string> shown, not_shown;
  };
  const Case cases[] = {
      {"a first run", 0, {"Your privacy", "Accept", "Decline", "Privacy policy"}, {"Loading"}},
      {"a later run", 1, {"Rate us!"}, {"Loading", "Your privacy"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prefs::use_memory();
    (void)Prefs::set_int("result_gdpr", c.answered);
    FirstFrameVideo video;
    run_to_first_frame(video);
    EXPECT_EQ(video.presents, 1);
    for (const std::string& t : c.shown) EXPECT_TRUE(has(video.texts, t)) << t;
    for (const std::string& t : c.not_shown) EXPECT_FALSE(has(video.texts, t)) << t;
  }
}

// The pictures read ahead for the first screen are the ones its scenes decode: none is decoded
// in place while the window waits, and none is read for nothing.
TEST_F(AppFixture, TheFirstScreensPicturesAreAllReadAheadAndAllTaken) {
  struct Case {
    std::string what;
    int answered;
    std::string tool;
  };
  std::vector<Case> cases = {{"the consent screen", 0, ""}, {"a stored id that names no tool", 1, "gone"}};
  for (const ToolDef& d : ToolTable()) cases.push_back({"the tool " + d.itemId(), 1, d.itemId()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Prefs::use_memory();
    (void)Prefs::set_int("result_gdpr", c.answered);
    if (!c.tool.empty()) (void)Prefs::set_string("CurrentSelectedSkin", c.tool);
    SpritePrefetchCounts before;
    std::vector<std::string> names;
    FirstFrameVideo video;
    run_to_first_frame(video, [&] {
      before = sprite_prefetch_counts();
      names = bz_first_screen_sprites();
      prefetch_sprite_assets(BZ_PACKAGE_DIR, names);
    });
    const SpritePrefetchCounts after = sprite_prefetch_counts();
    EXPECT_EQ(after.in_place - before.in_place, 0);
    EXPECT_EQ(after.read_ahead - before.read_ahead, static_cast<int>(names.size()));
    EXPECT_EQ(after.waiting, 0);
    drop_prefetched_sprites();
  }
}
