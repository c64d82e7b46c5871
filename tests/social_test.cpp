// Rating, the maker's pages, sharing and the pause reports, on the whole app; and the local site
// those pages come from.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/ToolDef.h"
#include "services/ManagerSocial.h"
#include "tests/app_fixture.h"

namespace bz::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIntentShare = "korvane.nativehelper.CommonHelper.IntentShare";
const std::string kStore = "market://details?id=com.korvane.buzzbox";

class SocialFixture : public AppFixture {
 protected:
  void SetUp() override {
    sink_ = add_log_sink([this](LogLevel l, const std::string& t) { log_.push_back({l, t}); });
  }
  void TearDown() override {
    remove_log_sink(sink_);
    AppFixture::TearDown();
  }

  int shares() const {
    const auto& calls = java_bridge_calls();
    return static_cast<int>(std::count_if(
        calls.begin(), calls.end(), [](const std::string& c) { return c.rfind(kIntentShare, 0) == 0; }));
  }
  std::vector<std::string> logged(LogLevel level, const std::string& part) const {
    std::vector<std::string> out;
    for (const auto& [l, t] : log_)
      if (l == level && t.find(part) != std::string::npos) out.push_back(t);
    return out;
  }
  // The OK pop-up's message, on screen.
  bool popup_says(const std::string& text) const {
    for (const DrawCmd& c : app_->last_draw_list().cmds)
      if (c.kind == DrawCmd::Kind::Text && c.text.find(text) != std::string::npos) return true;
    return false;
  }

  std::vector<std::pair<LogLevel, std::string>> log_;
  int sink_ = 0;
};

TEST_F(SocialFixture, SharesCrossTheBridgeWithTheirTextsExceptInAnEditorRun) {
  for (bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "editor" : "device");
    editor_ = editor;
    boot_to_tool();
    ManagerSocial* social = ManagerSocial::Instance();
    ASSERT_NE(social, nullptr);
    for (auto [share, text] : {std::pair{&ManagerSocial::ShareFacebook, social->Android_ShareLinkFacebook},
                               std::pair{&ManagerSocial::ShareTweet, social->Android_ShareTextTwitter}}) {
      ASSERT_FALSE(text.empty());
      java_bridge_clear_calls();
      share();
      if (editor) {
        EXPECT_EQ(shares(), 0);
      } else {
        EXPECT_EQ(bridge_count(std::string(kIntentShare) + "(\"" + text + "\")"), 1) << text;
      }
    }
  }
}

TEST_F(SocialFixture, RatingOpensTheStoreOutsideTheEditorAndTheLinksOpenTheirPagesEverywhere) {
  const std::vector<std::pair<void (*)(), std::string>> links = {
      {&ManagerSocial::SubscribeYoutube, "videos.html"},
      {&ManagerSocial::JoinCommunity, "group.html"},
      {&ManagerSocial::LikeFacebookPage, "page.html"},
      {&ManagerSocial::FollowOnTwitter, "follow.html"},
  };
  for (bool editor : {false, true}) {
    SCOPED_TRACE(editor ? "editor" : "device");
    editor_ = editor;
    boot_to_tool();
    // A machine with a store app.
    app().schemes_without_handler.clear();
    ManagerSocial::RateGame();
    EXPECT_EQ(app().opened_urls, editor ? std::vector<std::string>{} : std::vector<std::string>{kStore});
    app().opened_urls.clear();
    for (const auto& [open, page] : links) {
      open();
      ASSERT_FALSE(app().opened_urls.empty()) << page;
      const std::string& url = app().opened_urls.back();
      EXPECT_EQ(url.rfind("file://", 0), 0u) << url;
      EXPECT_EQ(url.substr(url.size() - page.size() - 8), "/social/" + page);
      // The page is one the package ships.
      EXPECT_TRUE(package_file(url, BZ_PACKAGE_DIR).ok()) << url;
    }
    EXPECT_EQ(app().opened_urls.size(), links.size());
  }
}

TEST_F(SocialFixture, PauseAndResumeEachReportToTheMessageLog) {
  boot_to_tool();
  InputEvent e;
  e.type = InputEvent::Type::Pause;
  app().post(e);
  frames(1);
  e.type = InputEvent::Type::Resume;
  app().post(e);
  frames(1);
  std::vector<std::string> reports;
  for (const auto& [level, text] : log_)
    if (text.find('=') != std::string::npos && (text.ends_with("=True") || text.ends_with("=False")))
      reports.push_back(text);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_TRUE(reports[0].ends_with("=True")) << reports[0];
  EXPECT_TRUE(reports[1].ends_with("=False")) << reports[1];
  EXPECT_EQ(reports[0].substr(0, reports[0].find('=')), reports[1].substr(0, reports[1].find('=')));
}

TEST_F(SocialFixture, AStoreAddressNothingHereOpensIsToldByTheOkPopUp) {
  const std::string told = "Nothing on this computer can open " + kStore;
  // The tool's rate button (the rate prompt) and the shop's rate link (the social manager).
  for (const char* button : {"Button_Rate", "Link_Rate"}) {
    for (bool handler : {false, true}) {
      SCOPED_TRACE(std::string(button) + (handler ? " with a store app" : " without"));
      boot_to_tool();
      if (handler) app().schemes_without_handler.clear();
      if (std::string(button) == "Link_Rate") {
        ASSERT_TRUE(click("Button_Shop"));
        run(0.5);
        // The links sit at the foot of the list, out of sight until it is scrolled: pressed as they are.
        GameObject* link = GameObject::find(button);
        ASSERT_NE(link, nullptr);
        link->get_component<Button>()->click();
      } else {
        ASSERT_TRUE(click(button));
      }
      run(0.5);
      EXPECT_EQ(app().opened_urls, handler ? std::vector<std::string>{kStore} : std::vector<std::string>{});
      EXPECT_EQ(popup_says(told), !handler);
      // Said by the pop-up, not left in the log as a warning.
      EXPECT_TRUE(logged(LogLevel::Warning, told).empty());
      log_.clear();
    }
  }
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(LocalSite, NamesEveryToolAndLinksOnlyToItsOwnPages) {
  const fs::path site = fs::canonical(fs::path(BZ_PACKAGE_DIR) / "pages");
  const std::string others = slurp(site / "games" / "appStore" / "buzzbox" / "index.html");
  EXPECT_NE(others.find("<title>You May Like</title>"), std::string::npos);
  for (const ToolDef& def : ToolTable())
    EXPECT_NE(others.find("<b>" + std::string(def.name) + "</b>"), std::string::npos) << def.name;

  const std::regex link(R"re((?:href|src)="([^"]*)")re");
  int pages = 0, links = 0;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (entry.path().extension() != ".html") continue;
    ++pages;
    const std::string html = slurp(entry.path());
    for (auto m = std::sregex_iterator(html.begin(), html.end(), link); m != std::sregex_iterator(); ++m) {
      const std::string target = (*m)[1];
      SCOPED_TRACE(entry.path().string() + " -> " + target);
      ++links;
      EXPECT_EQ(target.find(':'), std::string::npos);
      std::error_code ec;
      const fs::path to = fs::canonical(entry.path().parent_path() / target, ec);
      ASSERT_FALSE(ec);
      EXPECT_EQ(to.string().rfind(site.string() + "/", 0), 0u);
    }
  }
  EXPECT_EQ(pages, 6);
  EXPECT_GT(links, 20);
}

}  // namespace
}  // namespace bz::testing
