// Every row of the tool table is a usable tool: its scene loads with its controller, its banner
// and its sounds are in the package, and the names its controller plays are among its clips.
// Whatever a tool starts ends with it: back from the shop every tool is off, silent and still, and
// after a swap no sound of the old tool plays on, from whichever state it was left in.
#include <functional>
#include <set>

#include "audio/ManagerSounds.h"
#include "content/scenes/Tools.h"
#include "core/ToolDef.h"
#include "engine/core/state_dump.h"
#include "shop/SceneShop.h"
#include "shop/ShopRow.h"
#include "tests/app_fixture.h"
#include "tools/ItemChain.h"
#include "tools/ItemParticles.h"
#include "tools/SceneActingTool.h"
#include "tools/SceneCircularSaw.h"
#include "tools/SceneJackHammer.h"
#include "ui/OnOffItem.h"

using namespace bz;
using bz::testing::AppFixture;

namespace {

// The clips of this tool that a channel carries, fading ones included.
std::vector<std::string> sounding(const std::vector<std::string>& clips) {
  std::vector<std::string> out;
  ManagerSounds* m = ManagerSounds::Instance();
  if (!m) return out;
  for (auto& r : m->arrayItemAudioSource)
    if (ItemAudioSource* c = r.get(); c && c->active && c->dataSound)
      for (const std::string& clip : clips)
        if (c->clipName == clip) out.push_back(clip);
  return out;
}

// What of the tool still moves: particles, the saw's drive, its chain, a shake, the chisel.
std::vector<std::string> moving(SceneBase* t) {
  std::vector<std::string> out;
  for (ItemParticles* g : t->GO_Content->game_object().get_components_in_children<ItemParticles>())
    for (ParticleSystem* ps : g->arrayParticleSystems)
      if (ps->is_emitting()) out.push_back(g->name() + "/" + ps->name());
  for (ItemChain* c : t->GO_Content->game_object().get_components_in_children<ItemChain>())
    if (c->isOn) out.push_back("chain");
  if (auto* saw = dynamic_cast<SceneCircularSaw*>(t); saw && saw->rotationOn) out.push_back("blade drive");
  if (auto* acting = dynamic_cast<SceneActingTool*>(t); acting && acting->shaking()) out.push_back("shake");
  if (auto* hammer = dynamic_cast<SceneJackHammer*>(t))
    if (hammer->TR_JackHummerHead->position().y != SceneJackHammer::kChiselRestY) out.push_back("chisel");
  return out;
}

// A state a tool can be left in, reached by its power button and the proximity sensor; called
// directly, as anything that reaches a tool behind the shop would.
struct State {
  const char* name;
  std::function<void()> reach;
};

class ToolLifetime : public AppFixture {
 protected:
  void power() { tool()->Trigger_ButtonClick_Power(); }
  const std::vector<State> states_{
      {"fresh", [] {}},
      {"starting",
       [this] {
         power();
         run(0.1);
       }},
      {"on",
       [this] {
         power();
         run(1.0);  // the saw's idle loop and its chain's loop have begun
       }},
      {"acting",
       [this] {
         power();
         run(1.0);
         report("true");
         run(0.5);
       }},
      {"switched off while acting",
       [this] {
         power();
         run(1.0);
         report("true");
         run(0.3);
         power();
         run(0.1);
       }},
      {"off after use",
       [this] {
         power();
         run(1.0);
         power();
         run(0.6);
       }},
  };

  // Opens the shop over the tool with its button: the tool is stopped. Waits past the moment after
  // the opening when the shop takes no taps.
  void open_shop() {
    ASSERT_TRUE(click("Button_Shop"));
    run(1.0);
    ASSERT_NE(SceneMain::Instance()->sceneShop.get(), nullptr);
  }
  void expect_off_and_silent(const char* when) {
    SCOPED_TRACE(when);
    SceneBase* t = tool();
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->SC_ItemOnOff->IsOn());
    EXPECT_FALSE(t->actionOn());
    EXPECT_EQ(sounding(t->sounds.clips), std::vector<std::string>{});
    EXPECT_EQ(moving(t), std::vector<std::string>{});
  }
};

}  // namespace

TEST(ToolTable, RowsCoverTheCatalogueOnceWithConsistentNames) {
  std::set<AppProduct> products;
  std::set<std::string> ids;
  for (const ToolDef& def : ToolTable()) {
    SCOPED_TRACE(std::string(def.productId));
    products.insert(def.product);
    ids.insert(def.itemId());
    EXPECT_EQ(ProductEnum::GetProduct(def.product).ProductID(), def.productId);
    EXPECT_EQ(FindTool(def.itemId()), &def);
    EXPECT_EQ(def.sceneName(), "Scene_" + def.itemId());
    EXPECT_EQ(def.controllerName(), "Scene" + def.itemId());
    EXPECT_EQ(def.banner(), "shop_" + def.itemId());
    // Every name the controller plays is a clip the catalogue loads for it.
    std::set<std::string_view> clips;
    for (const SoundDef& s : def.clips) clips.insert(s.name);
    for (std::string_view n : {def.powerOn, def.powerOff, def.idle, def.working, def.start, def.cordPulls[0],
                               def.cordPulls[1], def.chainStart, def.chainLoop})
      if (!n.empty()) {
        EXPECT_TRUE(clips.count(n)) << n;
      }
  }
  EXPECT_EQ(products.size(), ToolTable().size());
  EXPECT_EQ(ids.size(), ToolTable().size());
  for (int i = 0; i < static_cast<int>(ToolTable().size()); ++i)
    EXPECT_NE(FindTool(static_cast<AppProduct>(i)), nullptr) << i;
}

// A picture or sound a tool names that the package lacks is only a warning at run time, so the
// table test counts every warning of the tool's load and first frames as a failure.
TEST_F(AppFixture, EveryToolLoadsWithItsControllerBannerAndSounds) {
  for (const ToolDef& def : ToolTable()) {
    SCOPED_TRACE(std::string(def.productId));
    EXPECT_NE(scenes::find_device(def.device), nullptr) << "no device builder for " << def.device;
    std::vector<std::string> warnings;
    const int sink = add_log_sink([&](LogLevel level, const std::string& text) {
      if (level != LogLevel::Info) warnings.push_back(text);
    });
    boot_to_tool({{"CurrentSelectedSkin", def.itemId()}});
    frames(2);
    remove_log_sink(sink);
    EXPECT_TRUE(warnings.empty()) << ::testing::PrintToString(warnings);
    ASSERT_EQ(tool()->name(), def.controllerName());
    EXPECT_EQ(tool()->sounds.idle, def.idle);
    EXPECT_EQ(tool()->sounds.working, def.working);
    EXPECT_NE(Sprite::load(def.banner()), nullptr);
    for (const SoundDef& s : def.clips)
      EXPECT_NE(ManagerSounds::Instance()->GetAudioClip(std::string(s.name)), nullptr) << s.name;
    for (const char* button : {"Button_Power", "Button_Shop", "Button_Share", "Button_Rate", "Button_Others",
                               "Button_Sound", "Button_Vibrate"})
      EXPECT_NE(GameObject::find(button), nullptr) << button;
  }
}

// Left for the shop in any state the tool stops; whatever then reaches it behind the shop, back
// from the shop it is off, silent and still as it was left, and one press of power starts it.
TEST_F(ToolLifetime, BackFromTheShopEveryToolIsOffSilentAndStillFromEveryState) {
  for (const ToolDef& def : ToolTable()) {
    for (const State& st : states_) {
      SCOPED_TRACE(def.itemId() + ", " + st.name);
      boot_to_tool({{"CurrentSelectedSkin", def.itemId()}});
      st.reach();
      open_shop();
      expect_off_and_silent("in the shop");

      st.reach();
      ASSERT_TRUE(click("Button_Back"));
      run(0.5);
      expect_off_and_silent("back from the shop");

      ASSERT_TRUE(click("Button_Power"));
      run(0.6);
      EXPECT_TRUE(tool()->SC_ItemOnOff->IsOn());
      EXPECT_FALSE(sounding(tool()->sounds.clips).empty());
    }
  }
}

// A tool swapped for another, from any state it was driven into behind the shop, leaves no
// channel of its sounds behind, its parts' (the saw's chain and cord) included.
TEST_F(ToolLifetime, NoSoundOfTheOldToolOutlivesASwapFromAnyState) {
  const auto table = ToolTable();
  for (size_t i = 0; i < table.size(); ++i) {
    const ToolDef& def = table[i];
    const ToolDef& next = table[(i + 1) % table.size()];
    for (const State& st : states_) {
      SCOPED_TRACE(def.itemId() + ", " + st.name);
      boot_to_tool({{"CurrentSelectedSkin", def.itemId()}});
      const std::vector<std::string> clips = tool()->sounds.clips;
      ASSERT_FALSE(clips.empty());
      open_shop();
      st.reach();
      GameObject* row = GameObject::find("ShopRow_" + next.itemId());
      ASSERT_NE(row, nullptr);
      row->get_component<ShopRow>()->Button_Click();
      run(1.0);
      ASSERT_NE(tool(), nullptr);
      ASSERT_EQ(tool()->name(), next.controllerName());
      // The new tool is fresh and plays nothing; every frame for a while, nothing of the old one.
      for (int f = 0; f < 90; ++f) {
        frames(1);
        ASSERT_EQ(sounding(clips), std::vector<std::string>{}) << "frame " << f;
      }
    }
  }
}

namespace {

bool meets(const Rect& a, const Rect& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The art of the tool scene, by name, and the rect it drew at (window rect, y up).
void world_rects(const GameObject& go, std::vector<std::pair<std::string, Rect>>& out) {
  if (!go.active_in_hierarchy()) return;
  if (auto r = object_screen_rect(go); r && !go.get_component<RectTransform>())
    out.push_back({go.name(), *r});
  for (auto& ch : go.children()) world_rects(*ch, out);
}

}  // namespace

// No tool's art reaches into the top bar's buttons or under the "Rate us!" bubble, off, on or at
// work (a shaking or hammering tool is sampled over a second), as the state dump's rects say.
TEST_F(AppFixture, NoToolArtMeetsTheTopBarOrTheRateBubble) {
  for (const ToolDef& def : ToolTable()) {
    SCOPED_TRACE(def.itemId());
    boot_to_tool({{"CurrentSelectedSkin", def.itemId()}});
    ASSERT_EQ(tool()->name(), def.controllerName());
    std::vector<std::pair<std::string, Rect>> chrome;
    for (const char* name : {"Button_Shop", "Button_Others", "Button_Share", "Button_Rate", "Button_Sound",
                             "Button_Vibrate", "Bubble"}) {
      GameObject* go = GameObject::find(name);
      ASSERT_NE(go, nullptr) << name;
      auto r = object_screen_rect(*go);
      ASSERT_TRUE(r) << name;
      chrome.push_back({name, *r});
    }
    Scene* scene = SceneManager::get_scene_by_name(def.sceneName());
    ASSERT_NE(scene, nullptr);
    auto check = [&](const char* state) {
      for (int i = 0; i < 60; ++i) {
        frames(1);
        std::vector<std::pair<std::string, Rect>> art;
        for (GameObject* root : scene->root_objects()) world_rects(*root, art);
        ASSERT_FALSE(art.empty());
        for (const auto& [name, r] : art)
          for (const auto& [bar, b] : chrome)
            ASSERT_FALSE(meets(r, b))
                << state << ": " << name << " {" << r.x << ", " << r.y << ", " << r.w << ", " << r.h
                << "} meets " << bar << " {" << b.x << ", " << b.y << ", " << b.w << ", " << b.h << "}";
      }
    };
    check("off");
    ASSERT_TRUE(click("Button_Power"));
    run(1.0);
    check("on");
    report("true");
    check("acting");
    report("false");
  }
}
