// Escape as a phone's back button in the headless app: one thing a press, the top one first.
#include <algorithm>
#include <string>
#include <vector>

#include "core/BackKey.h"
#include "engine/desktop/ads.h"
#include "platform/ads.h"
#include "services/ManagerAds.h"
#include "shop/SceneShop.h"
#include "tests/app_fixture.h"
#include "ui/OnOffItem.h"
#include "ui/PopUpLoader.h"
#include "ui/PopUpOk.h"

using namespace bz;

namespace {

class BackKeyTest : public bz::testing::AppFixture {
 protected:
  void escape() {
    app().key(Key::Escape, true);
    frames(1);
    app().key(Key::Escape, false);
    run(0.6);
  }
  static bool ad_up() {
    const std::vector<std::string> v = Ads::on_screen();
    return std::find(v.begin(), v.end(), "interstitial") != v.end();
  }
  static bool panel_up() { return GameObject::find("Panel_Message") != nullptr; }
  static bool popup_up() {
    Overlay* o = Overlay::find("PopUpOk");
    PopUpOk* p = o ? o->game_object().get_component<PopUpOk>() : nullptr;
    return p && p->popUpState != POPUP_STATE::PASSIVE;
  }
  static bool shop_up() {
    SceneShop* s = SceneMain::Instance() ? SceneMain::Instance()->sceneShop.get() : nullptr;
    return s && s->GO_Content && s->GO_Content->active_self();
  }
};

}  // namespace

TEST_F(BackKeyTest, EscapeClosesWhatIsOnTopOneThingAPress) {
  messages_ = true;
  boot_to_tool({{"FirstInterstitial", 1}});
  // Past the ads' start and the full-screen ad's load.
  run(desktop::kInterstitialLoadSeconds + 0.5);
  // All at once: the shop, the OK pop-up over it, the message panel and a full-screen ad.
  ASSERT_TRUE(click("Button_Shop"));
  run(1.0);
  PopUpOk::Instance()->ActivateWithMessage("Nothing here opens it.", "OK");
  ASSERT_TRUE(click("Button_Show"));
  ManagerAds::ShowInterstitial();
  run(0.6);
  ASSERT_TRUE(ad_up() && panel_up() && popup_up() && shop_up());

  struct Step {
    const char* closes;
    bool ad, panel, popup, shop;
  };
  const Step steps[] = {
      // The ad's own screen takes the key, even under the open panel.
      {"the full-screen ad", false, true, true, true},
      {"the message panel", false, false, true, true},
      {"the OK pop-up", false, false, false, true},
      {"the shop", false, false, false, false},
      {"nothing: the tool's own screen", false, false, false, false},
  };
  for (const Step& s : steps) {
    escape();
    EXPECT_EQ(ad_up(), s.ad) << s.closes;
    EXPECT_EQ(panel_up(), s.panel) << s.closes;
    EXPECT_EQ(popup_up(), s.popup) << s.closes;
    EXPECT_EQ(shop_up(), s.shop) << s.closes;
  }
  // Left by Escape as by its back button: the tool is shown again and takes its buttons.
  ASSERT_NE(tool(), nullptr);
  ASSERT_TRUE(click("Button_Power"));
  EXPECT_TRUE(tool()->SC_ItemOnOff->IsOn());
}

TEST_F(BackKeyTest, ALoadingScreenKeepsTheKey) {
  boot_to_tool();
  ASSERT_TRUE(click("Button_Shop"));
  run(1.0);
  PopUpLoader::Message("Loading", true);
  run(0.3);
  escape();
  EXPECT_TRUE(shop_up());
  PopUpLoader::Hide();
  run(0.3);
  escape();
  EXPECT_FALSE(shop_up());
}
