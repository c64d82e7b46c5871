// Every row of the tool table is a usable tool: its scene loads with its controller, its banner
// and its sounds are in the package, and the names its controller plays are among its clips.
#include <set>

#include "audio/ManagerSounds.h"
#include "content/scenes/Tools.h"
#include "core/ToolDef.h"
#include "tests/app_fixture.h"

using namespace bz;
using bz::testing::AppFixture;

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
    for (std::string_view n : {def.powerOn, def.powerOff, def.idle, def.working, def.start})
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
