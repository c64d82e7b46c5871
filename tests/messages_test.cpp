// The on-screen message log: rows by type and colour, what reaches it, the panel and its buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "content/scenes/PopUps.h"
#include "engine/core/state_dump.h"
#include "engine/desktop/ads.h"
#include "platform/ads.h"
#include "services/ManagerAds.h"
#include "tests/app_fixture.h"
#include "tests/scene_fixture.h"
#include "ui/ManagerMessage.h"
#include "ui/PopUpLoader.h"
#include "ui/PopUpOk.h"
#include "ui/RowMessage.h"

using namespace bz;
using bz::test::SceneRunner;

namespace {

struct LogCapture {
  std::vector<std::pair<LogLevel, std::string>> entries;
  int id;
  LogCapture() : id(add_log_sink([this](LogLevel l, const std::string& t) { entries.emplace_back(l, t); })) {}
  ~LogCapture() { remove_log_sink(id); }
  int count(const std::string& text) const {
    int n = 0;
    for (auto& e : entries) n += e.second == text;
    return n;
  }
};

std::vector<MessageRow> rows() {
  ManagerMessage* m = ManagerMessage::Instance();
  return m ? m->Rows() : std::vector<MessageRow>{};
}

std::vector<std::pair<std::string, Message_Type>> row_texts() {
  std::vector<std::pair<std::string, Message_Type>> out;
  for (const MessageRow& r : rows()) out.emplace_back(r.text, r.type);
  return out;
}

// The row objects under the list, shown or not.
std::vector<RowMessage*> row_objects() {
  std::vector<RowMessage*> out;
  ManagerMessage* m = ManagerMessage::Instance();
  if (!m || !m->GO_ContainerRow) return out;
  for (auto& child : m->GO_ContainerRow->game_object().children())
    if (auto* r = child->get_component<RowMessage>()) out.push_back(r);
  return out;
}

void expect_color(Color got, Color want, const std::string& what) {
  EXPECT_NEAR(got.r, want.r, 1e-6) << what;
  EXPECT_NEAR(got.g, want.g, 1e-6) << what;
  EXPECT_NEAR(got.b, want.b, 1e-6) << what;
  EXPECT_NEAR(got.a, want.a, 1e-6) << what;
}

bool active(const char* name) { return GameObject::find(name) != nullptr; }

// The texts an object and everything under it show.
void texts_under(const GameObject& go, std::vector<std::string>& out) {
  if (const Text* t = go.get_component<Text>(); t && !t->text.empty()) out.push_back(t->text);
  for (const auto& child : go.children()) texts_under(*child, out);
}

// The manager and its panel as the main scene makes them, with messaging as given.
ManagerMessage* build_log(bool messaging) {
  auto* m = GameObject::create("Managers")->add_component<ManagerMessage>();
  m->enableMessaging = messaging;
  scenes::build_message_log(m);
  return m;
}

}  // namespace

TEST(MessageLog, BeforeTheManagerExistsAMessageIsOnlyALogEntry) {
  LogCapture log;
  // No engine at all.
  ManagerMessage::Warning("before anything");
  EXPECT_EQ(log.count("before anything"), 1);
  EXPECT_EQ(log.entries.back().first, LogLevel::Info);

  // During the build of the scene that then makes the manager, with messaging on.
  SceneRunner r;
  r.load([] {
    ManagerMessage::Error("while building");
    build_log(true);
  });
  r.step();
  EXPECT_EQ(log.count("while building"), 1);
  ASSERT_NE(ManagerMessage::Instance(), nullptr);
  EXPECT_TRUE(rows().empty());
}

TEST(MessageLog, WithMessagingOffNothingIsOnScreenAndNoRowsAreMade) {
  SceneRunner r;
  r.load([] { build_log(false); });
  EXPECT_FALSE(active("Button_Show"));
  EXPECT_FALSE(active("Button_Hide"));
  EXPECT_FALSE(active("Panel_Message"));

  LogCapture log;
  ManagerMessage::Warning("x");
  log_error("from the engine");
  r.step(2);
  EXPECT_EQ(log.count("x"), 1);
  EXPECT_TRUE(rows().empty());
  for (const DrawCmd& c : r.eng.draw_list().cmds) EXPECT_NE(c.kind, DrawCmd::Kind::Text) << c.text;
}

class MessagesTest : public bz::testing::AppFixture {
 protected:
  void SetUp() override {
    messages_ = true;
    boot_to_tool();
  }
};

TEST_F(MessagesTest, EachTypeMakesOneRowOfItsColourAndOnePlainLogEntry) {
  const struct {
    void (*report)(const std::string&);
    const char* text;
    Message_Type type;
    Color color;
  } cases[] = {
      {ManagerMessage::Message, "a message", Message_Type::MESSAGE, Color::rgb8(233, 233, 233)},
      {ManagerMessage::Warning, "a warning", Message_Type::WARNING, Color::rgb8(255, 241, 47)},
      {ManagerMessage::Error, "an error", Message_Type::ERROR, Color::rgb8(255, 0, 0)},
  };
  // Open, so the newest rows have their objects.
  ASSERT_TRUE(click("Button_Show"));
  ManagerMessage* m = ManagerMessage::Instance();
  const size_t before = rows().size();
  for (const auto& c : cases) {
    LogCapture log;
    c.report(c.text);
    ASSERT_EQ(log.entries.size(), 1u) << c.text;
    EXPECT_EQ(log.entries[0], std::make_pair(LogLevel::Info, std::string(c.text)));
    const std::vector<MessageRow> now = rows();
    ASSERT_EQ(now.size(), before + 1 + static_cast<size_t>(&c - cases)) << c.text;
    EXPECT_EQ(now.back().text, c.text);
    EXPECT_EQ(now.back().type, c.type);
    RowMessage* shown = m->ShownRow(now.size() - 1);
    ASSERT_NE(shown, nullptr) << c.text;
    EXPECT_EQ(shown->Text_Message->text, c.text);
    EXPECT_EQ(shown->type(), c.type);
    expect_color(shown->Image_Back->color(), c.color, c.text);
  }

  // A value outside the table sets the text and keeps the colour the row had.
  RowMessage* last = m->ShownRow(rows().size() - 1);
  ASSERT_NE(last, nullptr);
  last->SetMessage("odd", static_cast<Message_Type>(7));
  EXPECT_EQ(last->Text_Message->text, "odd");
  expect_color(last->Image_Back->color(), Color::rgb8(255, 0, 0), "outside the table");
}

TEST_F(MessagesTest, EngineWarningsAndErrorsBecomeRowsInTheirOrderFromAnyThread) {
  const size_t before = rows().size();
  log_info("details only");
  log_warning("w1");
  std::thread([] { log_error("e1 from another thread"); }).join();
  // A report takes the engine's earlier entries first.
  ManagerMessage::Message("m1");
  log_warning("w2");
  frames(1);
  auto got = row_texts();
  got.erase(got.begin(), got.begin() + static_cast<long>(before));
  EXPECT_EQ(
      got, (std::vector<std::pair<std::string, Message_Type>>{{"w1", Message_Type::WARNING},
                                                              {"e1 from another thread", Message_Type::ERROR},
                                                              {"m1", Message_Type::MESSAGE},
                                                              {"w2", Message_Type::WARNING}}));
}

TEST_F(MessagesTest, TheSoundManagersAndTheChannelsDiagnosticsReachTheLog) {
  ManagerSounds::PlayEffect("nope");
  // A channel without its audio player fails to start.
  GameObject::create("Broken")->add_component<ItemAudioSource>()->PlayEffect(
      AudioClip::from_samples("tone", 1, std::vector<float>(480, 0.1f)));
  auto got = row_texts();
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[got.size() - 2], std::make_pair(std::string("No audio file - nope"), Message_Type::WARNING));
  EXPECT_EQ(got.back(), std::make_pair(std::string("Exception Message: the channel has no audio player"),
                                       Message_Type::MESSAGE));
}

TEST_F(MessagesTest, WarningsFromBeforeTheManagerExistsShowOnceItDoes) {
  // Started, but its first scene not yet built: what goes wrong in building it must show too.
  boot({{"result_gdpr", 1}});
  log_warning("while starting");
  run(1.0);
  auto got = row_texts();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], std::make_pair(std::string("while starting"), Message_Type::WARNING));
}

TEST_F(MessagesTest, ThePanelOpensOverEverythingStacksItsRowsAndScrollsToTheNewest) {
  ManagerMessage* m = ManagerMessage::Instance();
  EXPECT_EQ(m->game_object().scene(), app().engine().kept_scene());
  EXPECT_TRUE(active("Button_Show"));
  EXPECT_FALSE(active("Button_Hide"));
  EXPECT_FALSE(active("Panel_Message"));

  const size_t before = rows().size();
  for (int i = 0; i < 40; ++i)
    ManagerMessage::Message(
        i == 3 ? "row 3 is a long line that wraps over more than one line of the panel's width"
               : "row " + std::to_string(i));
  const std::vector<MessageRow> all = rows();
  ASSERT_EQ(all.size(), before + 40);
  // Each row under the one before, none overlapping; the long one taller.
  for (size_t i = before + 1; i < all.size(); ++i)
    EXPECT_NEAR(all[i].top - (all[i - 1].top + all[i - 1].height), m->rowSpacing, 1e-3) << i;
  EXPECT_GT(all[before + 3].height, all[before + 2].height);

  // Opened under a loading screen, the newest row shows at the bottom of the list.
  PopUpLoader::Message("Loading", true);
  frames(2);
  ASSERT_TRUE(click("Button_Show"));
  EXPECT_FALSE(active("Button_Show"));
  EXPECT_TRUE(active("Button_Hide"));
  EXPECT_TRUE(active("Panel_Message"));
  const Rect view = GameObject::find("List")->get_component<RectTransform>()->world_rect();
  RowMessage* newest = m->ShownRow(all.size() - 1);
  ASSERT_NE(newest, nullptr);
  const Rect nr = newest->get_component<RectTransform>()->world_rect();
  EXPECT_GE(nr.y, view.y - 1e-3);
  EXPECT_LE(nr.y + nr.h, view.y + view.h + 1e-3);
  // Every row in view has its object where its place in the list is, stacked like the rows.
  const Rect container = m->GO_ContainerRow->game_object().get_component<RectTransform>()->world_rect();
  for (size_t i = 0; i < all.size(); ++i) {
    RowMessage* r = m->ShownRow(i);
    const float top = container.y + container.h - all[i].top;
    const bool in_view = top - all[i].height < view.y + view.h && top > view.y;
    if (in_view) {
      ASSERT_NE(r, nullptr) << "row " << i << " in view";
    }
    if (!r) continue;
    const Rect got = r->get_component<RectTransform>()->world_rect();
    EXPECT_NEAR(got.y + got.h, top, 1e-3) << i;
    EXPECT_NEAR(got.h, all[i].height, 1e-3) << i;
    EXPECT_EQ(r->Text_Message->text, all[i].text) << i;
  }

  // A click that passes any other button changes nothing.
  m->Button_Click(GameObject::find("Button_Power")->get_component<Button>());
  EXPECT_TRUE(active("Panel_Message"));
  ASSERT_TRUE(click("Button_Hide"));
  EXPECT_TRUE(active("Button_Show"));
  EXPECT_FALSE(active("Button_Hide"));
  EXPECT_FALSE(active("Panel_Message"));
}

// However many rows came, only those in and near the view have an object; scrolled to the top the
// oldest rows show, each with its own text.
TEST_F(MessagesTest, OnlyTheRowsInViewHaveObjectsAsTheListScrolls) {
  ManagerMessage* m = ManagerMessage::Instance();
  const size_t before = rows().size();
  for (int i = 0; i < 2000; ++i) ManagerMessage::Warning("report " + std::to_string(i));
  ASSERT_EQ(rows().size(), before + 2000);
  EXPECT_LE(row_objects().size(), 1u) << "closed, one object at most (it measures the rows)";
  ASSERT_TRUE(click("Button_Show"));
  const size_t objects = row_objects().size();
  EXPECT_GT(objects, 10u);
  EXPECT_LT(objects, 100u);
  EXPECT_NE(m->ShownRow(rows().size() - 1), nullptr);
  EXPECT_EQ(m->ShownRow(0), nullptr);

  auto* list = GameObject::find("List")->get_component<ScrollRect>();
  ASSERT_NE(list, nullptr);
  list->set_normalized_position(1);
  frames(1);
  for (size_t i = 0; i < 5; ++i) {
    RowMessage* r = m->ShownRow(i);
    ASSERT_NE(r, nullptr) << i;
    EXPECT_EQ(r->Text_Message->text, rows()[i].text) << i;
    EXPECT_TRUE(r->game_object().active_self()) << i;
  }
  EXPECT_EQ(m->ShownRow(rows().size() - 1), nullptr);
  EXPECT_EQ(row_objects().size(), objects) << "the objects are reused";
}

TEST_F(MessagesTest, TheStateDumpListsEachRowsTextAndType) {
  ManagerMessage::Error("a \"quoted\" error");
  const std::string dump = dump_state_json(Letterbox::fit(540, 960));
  EXPECT_NE(dump.find("{\"text\": \"a \\\"quoted\\\" error\", \"type\": \"ERROR\"}"), std::string::npos)
      << dump;
}

// Open, the panel is drawn over every other overlay that may be up, so it stays readable exactly
// when something covers the app.
TEST_F(MessagesTest, OpenThePanelDrawsAboveTheBannerTheLoaderTheOkPopUpAndAFullScreenAd) {
  boot_to_tool({{"FirstInterstitial", 1}});
  // Past the ads' start and the full-screen ad's load.
  run(desktop::kInterstitialLoadSeconds + 0.5);
  ManagerAds::ShowInterstitial();
  PopUpLoader::Message("Loading", true);
  PopUpOk::Instance()->ActivateWithMessage("An OK pop-up over the loader", "OK");
  run(1.0);
  const std::vector<std::string> ads = Ads::on_screen();
  ASSERT_EQ(ads, (std::vector<std::string>{"banner", "interstitial"}));
  ASSERT_TRUE(click("Button_Show"));

  const std::vector<DrawCmd>& cmds = app().engine().draw_list().cmds;
  size_t panel = cmds.size();
  for (size_t i = 0; i < cmds.size() && panel == cmds.size(); ++i)
    if (cmds[i].kind == DrawCmd::Kind::Text && cmds[i].text == "Messages") panel = i;
  ASSERT_LT(panel, cmds.size()) << "the panel's title is drawn";
  for (const char* name : {"AdBanner", "AdInterstitial", "PopUpLoader", "PopUpOk"}) {
    Overlay* o = Overlay::find(name);
    ASSERT_TRUE(o && o->shown()) << name;
    std::vector<std::string> texts;
    texts_under(*o->content(), texts);
    ASSERT_FALSE(texts.empty()) << name;
    int drawn = 0;
    for (size_t i = 0; i < cmds.size(); ++i) {
      if (cmds[i].kind != DrawCmd::Kind::Text) continue;
      if (std::find(texts.begin(), texts.end(), cmds[i].text) == texts.end()) continue;
      ++drawn;
      EXPECT_LT(i, panel) << name << ": \"" << cmds[i].text << "\" over the panel";
    }
    EXPECT_GT(drawn, 0) << name;
  }
}
