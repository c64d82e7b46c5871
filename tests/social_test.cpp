// Rating, the maker's pages, sharing and the pause reports, on the whole app; and the local site
// those pages come from.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "core/ToolDef.h"
#include "engine/core/state_dump.h"
#include "services/ManagerSocial.h"
#include "tests/app_fixture.h"

namespace bz::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kIntentShare = "korvane.nativehelper.CommonHelper.IntentShare";
const std::string kStore = "market://details?id=com.korvane.buzzbox";
const std::string kSoftwareCentre = "appstream://org.buzzbox.Buzzbox";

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
      // What a friend gets: the app's name and what it does, no site the project does not own.
      EXPECT_EQ(text.find("://"), std::string::npos) << text;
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
    // A desktop with a software centre.
    app().schemes_without_handler.clear();
    ManagerSocial::RateGame();
    EXPECT_EQ(app().opened_urls,
              editor ? std::vector<std::string>{} : std::vector<std::string>{kSoftwareCentre});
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

// Rate on a desktop: the software centre where something takes appstream: addresses, else the
// package's store page in the browser, else a short pop-up without any address. Both the tool's
// rate button and the shop's rate link; the state dump's "links" says what was tried.
TEST_F(SocialFixture, RateOpensTheSoftwareCentreOrTheLocalStorePageOrSaysNeitherCan) {
  const std::string store_page = file_address(fs::canonical(BZ_PACKAGE_DIR).string() + "/pages/store.html");
  const std::string told = "No software centre or browser here can show the app's page.";
  struct Case {
    const char* what;
    std::vector<std::string> without;
    std::string opened;
  };
  const Case cases[] = {
      {"a software centre", {"market"}, kSoftwareCentre},
      {"a browser only", {"market", "appstream"}, store_page},
      {"neither", {"market", "appstream", "file"}, ""},
  };
  for (const char* button : {"Button_Rate", "Link_Rate"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(button) + " with " + c.what);
      boot_to_tool();
      app().schemes_without_handler = c.without;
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
      EXPECT_EQ(app().opened_urls,
                c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened});
      EXPECT_EQ(popup_says(told), c.opened.empty());
      EXPECT_FALSE(popup_says("market:"));
      // Said by the pop-up, not left in the log as a warning.
      EXPECT_TRUE(logged(LogLevel::Warning, told).empty());
      const std::string dump = dump_state_json(Letterbox::fit(540, 960));
      const std::string tried = c.opened == kSoftwareCentre
                                    ? "[" + json_quote(kSoftwareCentre) + "]"
                                    : "[" + json_quote(kSoftwareCentre) + ", " + json_quote(store_page) + "]";
      EXPECT_NE(dump.find("\"asked\": " + json_quote(kStore) + ", \"tried\": " + tried +
                          ", \"opened\": " + json_quote(c.opened)),
                std::string::npos)
          << dump.substr(dump.find("\"links\""), 400);
      log_.clear();
    }
  }
}

// Every page button answers: where nothing opens file pages (no xdg-open), or the opener says
// afterwards that it found no browser, the pop-up says so and where the page's file is.
TEST_F(SocialFixture, EveryPageLinkThatCannotOpenSaysSoAndWhereTheFileIs) {
  const std::vector<std::pair<void (*)(), std::string>> links = {
      {&ManagerSocial::SubscribeYoutube, "social/videos.html"},
      {&ManagerSocial::JoinCommunity, "social/group.html"},
      {&ManagerSocial::LikeFacebookPage, "social/page.html"},
      {&ManagerSocial::FollowOnTwitter, "social/follow.html"},
      {nullptr, "games/appStore/buzzbox/index.html"},
  };
  const std::string pages = fs::canonical(BZ_PACKAGE_DIR).string() + "/pages/";
  for (bool later : {false, true}) {
    for (const auto& [open, page] : links) {
      SCOPED_TRACE(page + (later ? ": the opener fails" : ": no opener"));
      boot_to_tool();
      if (!later) app().schemes_without_handler.push_back("file");
      if (page.starts_with("games/"))
        ASSERT_TRUE(click("Button_Others"));
      else
        open();
      if (later) {
        ASSERT_EQ(app().opened_urls.size(), 1u);
        app().engine().link_not_opened(app().opened_urls.back());
      }
      run(0.5);
      EXPECT_TRUE(popup_says("The page could not be opened")) << page;
      EXPECT_TRUE(popup_says(pages + page)) << page;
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
  EXPECT_EQ(pages, 7);
  EXPECT_GT(links, 20);
}

}  // namespace
}  // namespace bz::testing
