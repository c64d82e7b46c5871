// The shop end to end on the headless backend: its rows and marks, choosing and going back
// through the main scene, its one-time load, and the shop button's attention pulse.
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "core/Common.h"
#include "core/ManagerApp.h"
#include "core/ToolDef.h"
#include "engine/headless/click.h"
#include "platform/tween.h"
#include "shop/ButtonShop.h"
#include "shop/ButtonShopGo.h"
#include "shop/SceneShop.h"
#include "shop/ShopRow.h"
#include "tests/app_fixture.h"
#include "ui/OnOffItem.h"
#include "ui/PopUpLoader.h"

using namespace bz;
using bz::testing::AppFixture;

namespace {

// The shop lists the tools in the table's order.
const std::vector<std::string> kShopOrder = [] {
  std::vector<std::string> ids;
  for (const ToolDef& d : ToolTable()) ids.push_back(d.itemId());
  return ids;
}();

SceneShop* shop() { return SceneMain::Instance() ? SceneMain::Instance()->sceneShop.get() : nullptr; }
bool shop_shown() { return shop() && shop()->GO_Content->active_self(); }
// Shown and not on its way out.
bool loader_up() {
  PopUpLoader* p = PopUpLoader::Instance();
  return p && p->overlay && p->overlay->shown();
}
int loaded_count(const std::string& scene) {
  int n = 0;
  for (Scene* s : SceneManager::loaded_scenes()) n += s->name() == scene;
  return n;
}
std::array<int, 4> rgb8(Color c) {
  auto b = [](float v) { return static_cast<int>(std::lround(v * 255)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}
ShopRow* row(const std::string& id) {
  GameObject* go = GameObject::find("ShopRow_" + id);
  return go ? go->get_component<ShopRow>() : nullptr;
}

class ShopFixture : public AppFixture {
 protected:
  // Boots to the tool and opens the shop with its button, counting interstitial requests.
  void open_shop(const std::map<std::string, Stored>& prefs = {}) {
    boot_to_tool(prefs);
    ASSERT_TRUE(click("Button_Shop"));
    // Loaded, and past the moment after opening when its controls take no taps.
    run(1.0);
    ASSERT_NE(shop(), nullptr);
    ASSERT_TRUE(shop_shown());
    shop()->requestInterstitial = [this] { ++interstitials; };
  }
  int interstitials = 0;
  bool counting = false;
};

}  // namespace

TEST_F(ShopFixture, RowsFollowTheCatalogueAndMarkOnlyTheCurrentTool) {
  for (const char* current : {"simple", "jackhammer", "pink"}) {
    SCOPED_TRACE(current);
    prefs_ready_ = false;
    open_shop({{"CurrentSelectedSkin", std::string(current)}});

    // Rows in catalogue order, then the empty row last.
    std::vector<std::string> ids, children;
    for (ShopRow* r : shop()->arrayRows) ids.push_back(r->dataEarn.GetProductID());
    EXPECT_EQ(ids, kShopOrder);
    for (size_t i = 0; i < shop()->RowsContainer->child_count(); ++i)
      children.push_back(shop()->RowsContainer->child(i)->game_object().name());
    ASSERT_EQ(children.size(), kShopOrder.size() + 1);
    EXPECT_EQ(children.back(), "EmptyRow");

    for (const std::string& id : kShopOrder) {
      SCOPED_TRACE(id);
      ShopRow* r = row(id);
      ASSERT_NE(r, nullptr);
      const ButtonShop* b = r->buttonAction;
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->name(), "ButtonShop_" + id);
      const bool selected = id == current;
      EXPECT_EQ(b->Text_Name->text, selected ? "SELECTED" : "SELECT");
      EXPECT_EQ(b->Image_Icon->game_object().active_self(), selected);
      EXPECT_EQ(rgb8(b->Image_Icon_Back->color()), (std::array<int, 4>{71, 71, 71, 255}));
      EXPECT_EQ(rgb8(b->Image_Back->color()), (std::array<int, 4>{44, 44, 44, 255}));
      if (selected) {
        EXPECT_EQ(b->Image_Icon->sprite, shop()->ButtonCheckIcon);
      }
      const ToolDef* def = FindTool(id);
      EXPECT_EQ(r->Text_Product->text, def->name);
      ASSERT_NE(r->Image_Product->sprite, nullptr);
      EXPECT_EQ(r->Image_Product->sprite->name, def->banner());
    }
    EXPECT_EQ(row("welding")->Text_Product->text, "Welding Machine");
  }
}

TEST_F(ShopFixture, ChoosingARowSwapsTheToolAndHidesLoaderAndShopTogether) {
  open_shop();
  Ref<SceneBase> old = tool();
  // The tool playing when the choice comes: its loop must not outlive it.
  tool()->Trigger_ButtonClick_Power();
  frames(1);
  ASSERT_NE(channel("fx_loop_2"), nullptr);

  // Scrolled to the end, where the jackhammer's card is on screen.
  GameObject::find("List")->get_component<ScrollRect>()->set_normalized_position(0);
  frames(1);
  ASSERT_TRUE(click("ButtonShop_jackhammer"));
  // At once: stored, marked, old tool silent and gone, new scene not there yet, shop under "Loading".
  EXPECT_EQ(Prefs::get_string("CurrentSelectedSkin"), "jackhammer");
  EXPECT_EQ(row("jackhammer")->buttonAction->Text_Name->text, "SELECTED");
  EXPECT_EQ(row("simple")->buttonAction->Text_Name->text, "SELECT");
  EXPECT_EQ(channel("fx_loop_2"), nullptr);
  EXPECT_EQ(old.get(), nullptr);
  EXPECT_EQ(SceneMain::Instance()->sceneSkin.get(), nullptr);
  EXPECT_EQ(SceneManager::get_scene_by_name("Scene_jackhammer"), nullptr);
  EXPECT_TRUE(loader_up());
  EXPECT_EQ(PopUpLoader::Instance()->Text_Message->text, "Loading");
  EXPECT_TRUE(shop_shown());

  // Frame by frame: the loader starts to go in the very frame the shop does.
  bool together = false;
  for (int i = 0; i < 120 && shop_shown(); ++i) {
    frames(1);
    together = !shop_shown() && !loader_up();
    if (shop_shown()) {
      EXPECT_TRUE(loader_up()) << "frame " << i;
    }
  }
  EXPECT_TRUE(together);
  ASSERT_NE(tool(), nullptr);
  EXPECT_EQ(tool()->name(), "Scenejackhammer");
  EXPECT_EQ(SceneManager::get_scene_by_name("Scene_simple"), nullptr);
  EXPECT_EQ(interstitials, 1);

  // Choosing the tool already loaded reloads it all the same.
  Ref<SceneBase> jackhammer = tool();
  run(0.2);  // the loader's fade-out still takes the pointer
  ASSERT_TRUE(click("Button_Shop"));
  ASSERT_TRUE(shop_shown());
  row("jackhammer")->Button_Click();
  run(0.5);
  EXPECT_EQ(jackhammer.get(), nullptr);
  ASSERT_NE(tool(), nullptr);
  EXPECT_EQ(tool()->name(), "Scenejackhammer");
  EXPECT_FALSE(shop_shown());
}

TEST_F(ShopFixture, BackKeepsTheToolStoresNothingAndAsksForOneInterstitial) {
  open_shop();
  Ref<SceneBase> before = tool();
  const auto prefs_before = Prefs::all().size();
  ASSERT_TRUE(click("Button_Back"));
  EXPECT_FALSE(shop_shown());
  EXPECT_FALSE(loader_up());
  EXPECT_EQ(tool(), before.get());
  EXPECT_FALSE(tool()->SC_ItemOnOff->IsOn());
  EXPECT_EQ(Prefs::get_string("CurrentSelectedSkin"), "simple");
  EXPECT_EQ(Prefs::all().size(), prefs_before);
  // The tool's "FinishedLoad" and the back button both hide the shop; one close, one request.
  EXPECT_EQ(interstitials, 1);
  // The tool's buttons answer again.
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_TRUE(tool()->SC_ItemOnOff->IsOn());
}

// Back sits where the tool's shop button is: the second tap of a double tap on the shop button,
// at any gap a double tap has, leaves the shop open and asks for no ad, on the first opening (which
// loads the shop) and on a later one. A tap once the shop has settled goes back.
TEST_F(ShopFixture, ADoubleTapOnTheShopButtonLeavesTheShopOpen) {
  for (const bool loaded : {false, true}) {
    for (const double gap : {0.05, 0.1, 0.2, 0.3, 0.4, 0.5}) {
      const std::string what =
          std::string(loaded ? "later opening" : "first opening") + ", gap " + std::to_string(gap);
      prefs_ready_ = false;
      boot_to_tool();
      if (loaded) {
        open_shop();
        ASSERT_TRUE(click("Button_Back"));
        run(0.5);
        ASSERT_FALSE(shop_shown()) << what;
      }
      interstitials = 0;
      const Click tap = click_object("Button_Shop");
      ASSERT_TRUE(tap.ok()) << what;
      auto post = [&](const std::vector<InputEvent>& events) {
        for (const InputEvent& e : events) app().post(e);
        frames(1);
      };
      // Counts the shop's close requests from the frame it exists in.
      auto count_requests = [&] {
        if (shop() && !counting) {
          shop()->requestInterstitial = [this] { ++interstitials; };
          counting = true;
        }
      };
      counting = false;
      count_requests();
      post(tap.press);
      post(tap.release);
      for (int i = 0; i < static_cast<int>(gap * 60 + 0.5) - 1; ++i) {
        frames(1);
        count_requests();
      }
      post(tap.press);
      post(tap.release);
      run(1.0);
      count_requests();
      EXPECT_TRUE(shop_shown()) << what;
      EXPECT_EQ(interstitials, 0) << what;

      post(tap.press);
      post(tap.release);
      EXPECT_FALSE(shop_shown()) << what;
      EXPECT_EQ(interstitials, 1) << what;
    }
  }
}

TEST_F(ShopFixture, CoversTheToolAndItsFirstUseHint) {
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  ASSERT_NE(GameObject::find("CanvasTutorial"), nullptr);
  ASSERT_TRUE(click("Button_Shop"));
  run(0.5);
  ASSERT_TRUE(shop_shown());
  auto text_index = [&](const std::string& t) {
    const auto& cmds = app().last_draw_list().cmds;
    for (size_t i = 0; i < cmds.size(); ++i)
      if (cmds[i].kind == DrawCmd::Kind::Text && cmds[i].text == t) return static_cast<int>(i);
    return -1;
  };
  const int hint = text_index("Hold SPACE to use it"), title = text_index("Shop");
  ASSERT_GE(hint, 0);
  ASSERT_GE(title, 0);
  EXPECT_LT(hint, title);
}

TEST_F(ShopFixture, PrivacyButtonOpensThePageShippedInThePackage) {
  open_shop();
  ASSERT_TRUE(click("Button_PrivacyPolicy"));
  ASSERT_EQ(app().opened_urls.size(), 1u);
  const std::string url = app().opened_urls[0];
  const std::filesystem::path page = std::filesystem::absolute(BZ_PACKAGE_DIR) / "pages" / "privacy.html";
  EXPECT_EQ(url, "file://" + page.lexically_normal().generic_string());
  EXPECT_TRUE(std::filesystem::is_regular_file(page));
  EXPECT_TRUE(shop_shown());
}

TEST_F(ShopFixture, FirstGoToShopLoadsUnderTheLoaderAndLaterOnesOnlyShow) {
  boot_to_tool();
  ASSERT_EQ(shop(), nullptr);
  // Asked twice before the first load is done: still one shop scene.
  ASSERT_TRUE(click("Button_Shop"));
  SceneMain::Instance()->OpenShop();
  EXPECT_TRUE(loader_up());
  EXPECT_EQ(PopUpLoader::Instance()->Text_Message->text, "Loading");
  run(0.5);
  ASSERT_NE(shop(), nullptr);
  EXPECT_TRUE(shop_shown());
  EXPECT_FALSE(loader_up());
  EXPECT_EQ(loaded_count("Shop"), 1);
  SceneShop* first = shop();

  run(0.5);
  ASSERT_TRUE(click("Button_Back"));
  ASSERT_FALSE(shop_shown());
  ASSERT_TRUE(click("Button_Shop"));
  EXPECT_TRUE(shop_shown());
  EXPECT_FALSE(loader_up());
  run(0.5);
  EXPECT_EQ(shop(), first);
  EXPECT_EQ(loaded_count("Shop"), 1);
  EXPECT_EQ(first->arrayRows.size(), kShopOrder.size());
}

TEST_F(ShopFixture, SceneThatCannotLoadGivesTheToolBack) {
  boot_to_tool();
  // A shop scene without its controller.
  SceneManager::register_builder("Shop", [](Scene&) { GameObject::create("Empty"); });
  ASSERT_TRUE(click("Button_Shop"));
  run(0.5);
  EXPECT_EQ(shop(), nullptr);
  EXPECT_FALSE(loader_up());
  EXPECT_EQ(loaded_count("Shop"), 0);
  ASSERT_NE(tool(), nullptr);
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_TRUE(tool()->SC_ItemOnOff->IsOn());
}

// The pulse is decided when the tool screen is made, from the two stored values and the clock.
TEST_F(ShopFixture, ButtonPulsesWhenNeverOrLongAgoPressedAndFewerThanTwice) {
  constexpr int32_t kNow = 1'800'000'000, kHour = 3600;
  struct Case {
    const char* what;
    int32_t stamp, count;
    bool pulses;
  };
  const Case cases[] = {
      {"never pressed", 0, 0, true},
      {"pressed once an hour ago", kNow - kHour, 1, false},
      {"a second short of a day", kNow - 24 * kHour + 1, 1, false},
      {"a day ago", kNow - 24 * kHour, 1, true},
      {"clock set back 30 h", kNow + 30 * kHour, 1, true},
      {"clock set back 23 h", kNow + 23 * kHour, 1, false},
      {"pressed twice, long ago", kNow - 48 * kHour, 2, false},
      {"count without a stamp", 0, 2, false},
  };
  Clock::set_fixed(kNow);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prefs_ready_ = false;
    boot_to_tool({{"TimeStamp", c.stamp}, {"ShowShopCount", c.count}});
    auto* go = GameObject::find("Button_Shop")->get_component<ButtonShopGo>();
    ASSERT_NE(go, nullptr);
    CanvasGroup* alert = go->Alert.get();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->game_object().name(), "Alert");
    float lo = 2, hi = -1;
    for (int i = 0; i < 100; ++i) {  // over one whole back-and-forth of 1.6 s
      frames(1);
      lo = std::min(lo, alert->alpha);
      hi = std::max(hi, alert->alpha);
    }
    if (c.pulses) {
      EXPECT_NEAR(lo, 0.2f, 0.02f);
      EXPECT_NEAR(hi, 1.0f, 0.02f);
    } else {
      EXPECT_EQ(hi, 0.f);
    }
  }
  Clock::use_system();
}

TEST_F(ShopFixture, ButtonPressStopsThePulseAndIsCounted) {
  constexpr int32_t kNow = 1'800'000'000;
  Clock::set_fixed(kNow);
  boot_to_tool();
  CanvasGroup* alert = GameObject::find("Button_Shop")->get_component<ButtonShopGo>()->Alert.get();
  run(0.3);
  ASSERT_GT(alert->alpha, 0.2f);
  ASSERT_TRUE(click("Button_Shop"));
  EXPECT_EQ(alert->alpha, 0.f);
  EXPECT_EQ(Prefs::get_int("TimeStamp"), kNow);
  EXPECT_EQ(Prefs::get_int("ShowShopCount"), 1);
  run(1.0);
  EXPECT_EQ(alert->alpha, 0.f);

  // The press opened the shop as well; a second press counts on.
  ASSERT_TRUE(shop_shown());
  ASSERT_TRUE(click("Button_Back"));
  Clock::set_fixed(kNow + 90);
  ASSERT_TRUE(click("Button_Shop"));
  EXPECT_EQ(Prefs::get_int("TimeStamp"), kNow + 90);
  EXPECT_EQ(Prefs::get_int("ShowShopCount"), 2);
  Clock::use_system();
}
