// The whole app under a long seeded run of random input: pointer presses, moves and releases at
// random points, clicks on whichever buttons exist at that moment, proximity reports, pause and
// resume. After every frame the app must hold together: one tool scene, no loading pop-up once
// nothing loads, a channel pool no larger than the sounds that were ever busy at once, and no
// error in the log. BZ_RANDOM_SEED and BZ_RANDOM_EVENTS set another seed or length.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "audio/ItemAudioSource.h"
#include "audio/ManagerSounds.h"
#include "core/SceneMain.h"
#include "tests/app_fixture.h"
#include "tools/SceneBase.h"
#include "ui/PopUpLoader.h"

using namespace bz;
using bz::testing::AppFixture;

namespace {

uint64_t env_or(const char* name, uint64_t def) {
  const char* v = std::getenv(name);
  return v && *v ? std::strtoull(v, nullptr, 10) : def;
}

// Every active object that takes a press or a click, by name: buttons and the tools' scale
// buttons, and the shop's, the ads' and the message panel's as soon as they exist.
std::vector<std::string> clickable_buttons() {
  std::vector<Scene*> scenes = SceneManager::loaded_scenes();
  if (Scene* kept = SceneManager::kept_scene()) scenes.push_back(kept);
  std::set<std::string> names;
  for (Scene* s : scenes)
    for (GameObject* root : s->root_objects())
      for (Component* c : root->get_components_in_children<Component>())
        if (dynamic_cast<PointerClickHandler*>(c) || dynamic_cast<PointerDownHandler*>(c))
          names.insert(c->game_object().name());
  return {names.begin(), names.end()};
}

int tool_scenes_loaded() {
  int n = 0;
  for (Scene* s : SceneManager::loaded_scenes()) n += s->is_loaded() && s->name().rfind("Scene_", 0) == 0;
  return n;
}

bool loader_shown() {
  PopUpLoader* p = PopUpLoader::Instance();
  return p && p->CG_Content && p->CG_Content->game_object().active_self();
}

class RandomInputTest : public AppFixture {
 protected:
  void SetUp() override {
    set_log_to_stderr(false);
    sink_ = add_log_sink([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Error) errors_.push_back(text);
    });
  }
  void TearDown() override {
    AppFixture::TearDown();
    remove_log_sink(sink_);
    set_log_to_stderr(true);
  }

  // One frame, then every rule; the first broken one as text, or empty.
  std::string frame_and_check() {
    frames(1);
    std::ostringstream why;
    if (!errors_.empty()) why << "error logged: " << errors_.front() << "; ";

    // A load runs from the main scene's start or a tool choice until the main scene holds the new
    // tool; its start step, in that same frame, says it is ready.
    SceneBase* t = tool();
    if (t != tracked_tool_ && t) ready_at_ = Time::time();
    tracked_tool_ = t;
    // The shop's first opening loads its scene under the same pop-up.
    const bool shop_loading = SceneMain::Instance() && SceneMain::Instance()->shopLoading();
    if (shop_loading_ && !shop_loading) ready_at_ = Time::time();
    shop_loading_ = shop_loading;
    const bool loading = SceneMain::Instance() && (!t || shop_loading);
    const int tools = tool_scenes_loaded();
    first_tool_loaded_ = first_tool_loaded_ || tools > 0;
    if (first_tool_loaded_ && !loading && tools != 1) why << tools << " tool scenes loaded; ";
    if (tools > 2) why << tools << " tool scenes loaded during a load; ";
    // The pop-up fades out over a moment after the load.
    if (!loading && loader_shown() && (!SceneMain::Instance() || Time::time() - ready_at_ > 0.5))
      why << "the loading pop-up shows with no load under way; ";

    // A channel is only made when every other one is busy, so the pool never outgrows the most
    // channels busy together; a channel busy at either end of a frame counts for that frame.
    if (ManagerSounds* m = ManagerSounds::Instance()) {
      std::set<const ItemAudioSource*> busy;
      for (auto& r : m->arrayItemAudioSource)
        if (const ItemAudioSource* c = r.get(); c && c->active) busy.insert(c);
      std::set<const ItemAudioSource*> either = busy;
      either.insert(busy_before_.begin(), busy_before_.end());
      busy_before_ = std::move(busy);
      peak_busy_ = std::max(peak_busy_, either.size());
      const size_t pool = m->arrayItemAudioSource.size();
      if (pool > peak_busy_)
        why << "pool of " << pool << " channels, at most " << peak_busy_ << " busy at once; ";
      if (pool > m->arraySounds.size())
        why << "pool of " << pool << " channels for " << m->arraySounds.size() << " sounds; ";
    }
    return why.str();
  }

  std::vector<std::string> errors_;
  int sink_ = 0;
  SceneBase* tracked_tool_ = nullptr;
  double ready_at_ = 0;
  bool shop_loading_ = false;
  bool first_tool_loaded_ = false;
  std::set<const ItemAudioSource*> busy_before_;
  size_t peak_busy_ = 0;
};

TEST_F(RandomInputTest, ThousandsOfRandomEventsKeepTheAppWhole) {
  const uint64_t seed = env_or("BZ_RANDOM_SEED", 20261224);
  const uint64_t events = env_or("BZ_RANDOM_EVENTS", 5000);
  std::mt19937_64 rng(seed);
  auto pick = [&](uint64_t n) { return rng() % n; };
  // Window points with a margin around the screen, where a finger may also land.
  auto point = [&] {
    return Vec2{static_cast<float>(pick(620)) - 40.f, static_cast<float>(pick(1040)) - 40.f};
  };

  boot();  // first run: the consent screen is part of the ride
  std::deque<std::string> recent;
  size_t clicks = 0, tools_seen = 0;
  bool paused = false;
  for (uint64_t step = 0; step < events; ++step) {
    std::ostringstream what;
    int frames_after = 1 + static_cast<int>(pick(3));
    const uint64_t roll = pick(100);
    if (roll < 30) {
      const std::vector<std::string> buttons = clickable_buttons();
      if (!buttons.empty()) {
        const std::string& name = buttons[pick(buttons.size())];
        what << "click " << name;
        clicks += app().click(name);
      }
    } else if (roll < 60) {
      Vec2 p = point();
      const uint64_t kind = pick(3);
      what << (kind == 0 ? "down " : kind == 1 ? "move " : "up ") << p.x << " " << p.y;
      if (kind == 0) app().pointer_down(p.x, p.y);
      if (kind == 1) app().pointer_move(p.x, p.y);
      if (kind == 2) app().pointer_up(p.x, p.y);
    } else if (roll < 80) {
      const bool near = pick(2) == 0;
      what << (near ? "near" : "far");
      report(near ? "true" : "false");
    } else if (roll < 86) {
      paused = !paused;
      what << (paused ? "pause" : "resume");
      InputEvent e;
      e.type = paused ? InputEvent::Type::Pause : InputEvent::Type::Resume;
      app().post(e);
    } else {
      // Long enough for sounds to end, fades to finish and the hint to time out.
      frames_after = 1 + static_cast<int>(pick(60));
      what << "wait " << frames_after << " frames";
    }
    recent.push_back(what.str());
    if (recent.size() > 8) recent.pop_front();
    for (int f = 0; f < frames_after; ++f) {
      const std::string broken = frame_and_check();
      if (broken.empty()) continue;
      std::string last;
      for (const std::string& r : recent) last += "\n  " + r;
      FAIL() << "seed " << seed << " step " << step << " frame " << f << ": " << broken
             << "\nlast events:" << last;
    }
    tools_seen += tool() != nullptr;
  }
  // The run reached the tool and pressed things there, or it proved little.
  EXPECT_GT(tools_seen, events / 2) << "seed " << seed;
  EXPECT_GT(clicks, events / 5) << "seed " << seed;
  EXPECT_GT(peak_busy_, 1u) << "seed " << seed;
}

}  // namespace
