// The host loop over fake and portable drivers: when a run ends, what fails it, and where its
// pictures, dumps and sound go.
#include "engine/host/host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/decode.h"
#include "engine/core/engine.h"
#include "engine/core/stats.h"
#include "engine/host/portable_drivers.h"
#include "platform/engine.h"
#include "platform/engine/log.h"
#include "platform/prefs.h"

using namespace bz;
namespace fs = std::filesystem;

namespace {

// Records what the loop asks of a window; the window closes after close_after pumps.
struct FakeVideo final : host::VideoOut {
  std::vector<std::string> calls;
  int renders = 0, pumps = 0, close_after = -1;
  bool pictures_work = true;
  Letterbox box = Letterbox::fit(Screen::kWidth, Screen::kHeight);

  void pump() override { ++pumps; }
  bool quit_requested() const override { return close_after >= 0 && pumps > close_after; }
  void render(const DrawList&) override {
    ++renders;
    calls.push_back("render");
  }
  bool save_png(const std::string& path) override {
    calls.push_back("save " + path);
    return pictures_work;
  }
  void present() override { calls.push_back("present"); }
  void stop() override { calls.push_back("stop"); }
  Letterbox view() const override { return box; }
};

// Writes its stop into the window's record, so the two can be ordered.
struct FakeSound final : host::AudioOut {
  std::vector<std::string>* calls;
  explicit FakeSound(std::vector<std::string>* c) : calls(c) {}
  void frame_done(Mixer&, double) override {}
  bool stop() override {
    calls->push_back("sound stop");
    return true;
  }
};

// Asks the app to quit in frame quit_in_frame, when that is set.
int quit_in_frame = 0;
class Quitter : public Component {
 public:
  void update() override {
    if (static_cast<int>(Time::frame_count()) == quit_in_frame) Application::quit();
  }
};

void register_host_scene() {
  SceneManager::register_builder("HostScene", [](Scene&) {
    GameObject::create("Main Camera")->add_component<Camera>();
    GameObject* pad = GameObject::create("Pad");
    pad->transform().set_position({2, -4, 0});
    auto m = std::make_shared<Material>();
    m->color = {0.2f, 0.8f, 0.4f, 1};
    pad->add_component<MeshRenderer>()->shared_material = m;
    pad->get_component<MeshRenderer>()->size = {2, 2};
    pad->add_component<Quitter>();
  });
}

host::RunOptions options(const std::string& script) {
  host::RunOptions o;
  o.first_scene = "HostScene";
  ScriptParse p = parse_script(script);
  EXPECT_TRUE(p.ok()) << p.error;
  o.script = p.commands;
  return o;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct HostLoop : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    Prefs::use_memory();
    quit_in_frame = 0;
    char tmpl[] = "/tmp/buzzbox-host-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

}  // namespace

TEST_F(HostLoop, EndsWhereTheScriptTheTimeTheWindowOrTheAppSays) {
  struct Case {
    const char* what = "";
    std::string script = "";
    std::optional<double> seconds = {}, self_end = {};
    bool exit_after_first_frame = false;
    int app_quits_in_frame = 0, window_closes_after = -1;
    bool pictures_fail = false, sound_lost = false;
    int frames = 0, code = 0;
  };
  const std::vector<Case> cases = {
      {.what = "a scripted quit, after its frame", .script = "0.5 quit\n", .frames = 31},
      {.what = "--seconds in a window run", .seconds = 0.1, .frames = 6},
      {.what = "a capture without a script", .self_end = 0.25, .frames = 15},
      {.what = "a capture at its last command", .script = "0.5 shot a.png\n", .self_end = 5, .frames = 31},
      {.what = "a capture once its last click is released",
       .script = "0.5 click Pad\n",
       .self_end = 5,
       .frames = 32},
      {.what = "--seconds before the script ends",
       .script = "1 quit\n",
       .seconds = 0.2,
       .self_end = 5,
       .frames = 12},
      {.what = "the first frame", .script = "1 quit\n", .exit_after_first_frame = true, .frames = 1},
      {.what = "the app's own quit", .seconds = 1, .app_quits_in_frame = 10, .frames = 10},
      {.what = "a closed window, before the next frame", .seconds = 1, .window_closes_after = 3, .frames = 3},
      {.what = "a failed click, at the end",
       .script = "0.1 click Nobody\n0.2 quit\n",
       .frames = 13,
       .code = 1},
      {.what = "a failed picture, at the end",
       .script = "0.1 shot a.png\n",
       .self_end = 5,
       .pictures_fail = true,
       .frames = 7,
       .code = 1},
  };
  for (const Case& c : cases) {
    Engine engine(EngineConfig{});
    register_host_scene();
    quit_in_frame = c.app_quits_in_frame;
    FakeVideo video;
    video.close_after = c.window_closes_after;
    video.pictures_work = !c.pictures_fail;
    std::unique_ptr<host::AudioOut> audio = std::make_unique<host::NullAudio>();
    if (c.sound_lost)
      audio = std::make_unique<host::CaptureAudio>((dir / "no such folder" / "audio.wav").string());
    host::FixedClock clock;
    host::RunOptions o = options(c.script);
    o.seconds = c.seconds;
    o.self_end_seconds = c.self_end;
    o.exit_after_first_frame = c.exit_after_first_frame;
    o.out_dir = dir.string();
    EXPECT_EQ(host::run(engine, {video, *audio, clock}, o), c.code) << c.what;
    EXPECT_EQ(video.renders, c.frames) << c.what;
    EXPECT_EQ(engine.frame_count(), static_cast<uint64_t>(c.frames)) << c.what;
  }
}

TEST_F(HostLoop, PicturesDumpsAndSoundGoToTheRunsFilesInWindowCoordinates) {
  Engine engine(EngineConfig{});
  register_host_scene();
  FakeVideo video;
  // A window twice the logical size.
  video.box = Letterbox::fit(1080, 1920);
  host::CaptureAudio audio((dir / "audio.wav").string());
  host::FixedClock clock;
  host::RunOptions o = options("0.1 shot s.png\n0.1 dump d.json\n0.2 quit\n");
  o.out_dir = dir.string();
  o.dump_state = (dir / "end.json").string();
  ASSERT_EQ(host::run(engine, {video, audio, clock}, o), 0);

  // The picture is of the frame just drawn, before it is shown.
  auto at = std::find(video.calls.begin(), video.calls.end(), "save " + (dir / "s.png").string());
  ASSERT_NE(at, video.calls.end());
  EXPECT_EQ(*(at - 1), "render");
  EXPECT_EQ(*(at + 1), "present");
  const std::string pad =
      "{\"name\": \"Pad\", \"scene\": \"HostScene\", \"active\": true, \"rect\": [636, 1248, 192, 192], "
      "\"pos\": [2, -4]}";
  EXPECT_NE(slurp(dir / "d.json").find(pad), std::string::npos) << slurp(dir / "d.json");
  EXPECT_NE(slurp(dir / "end.json").find(pad), std::string::npos);
  // 13 frames of 800 sound frames each.
  std::string wav = slurp(dir / "audio.wav");
  auto pcm = decode_wav({wav.begin(), wav.end()});
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->frames(), 13u * 800);
}

// A link in the run's folder is not written through, though it appeared after the script was
// read: the shot and the dump fail the run with their lines, and the link's target is untouched.
TEST_F(HostLoop, ScriptFilesAreNotWrittenThroughLinks) {
  Engine engine(EngineConfig{});
  register_host_scene();
  FakeVideo video;
  host::NullAudio audio;
  host::FixedClock clock;
  std::ofstream(dir / "target.txt") << "the user's";
  fs::create_directory(dir / "run");
  fs::create_symlink(dir / "target.txt", dir / "run/s.png");
  fs::create_symlink(dir / "target.txt", dir / "run/d.json");
  std::vector<std::string> errors;
  int sink = add_log_sink([&](LogLevel level, const std::string& t) {
    if (level == LogLevel::Error) errors.push_back(t);
  });
  host::RunOptions o = options("0.1 shot s.png\n0.1 dump d.json\n0.1 dump fine.json\n0.2 quit\n");
  o.out_dir = (dir / "run").string();
  EXPECT_EQ(host::run(engine, {video, audio, clock}, o), 1);
  remove_log_sink(sink);
  EXPECT_EQ(std::count_if(video.calls.begin(), video.calls.end(),
                          [](const std::string& c) { return c.rfind("save", 0) == 0; }),
            0);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].rfind("script line 1: shot s.png: 's.png' is a link", 0), 0u) << errors[0];
  EXPECT_EQ(errors[1].rfind("script line 2: dump d.json: 'd.json' is a link", 0), 0u) << errors[1];
  EXPECT_EQ(slurp(dir / "target.txt"), "the user's");
  EXPECT_TRUE(fs::exists(dir / "run/fine.json"));
}

// A quit shows at once: the last dump is taken while the window still maps its points, then the
// window goes, and only then does the sound device close (which waits out its drain).
TEST_F(HostLoop, AtTheEndTheWindowGoesBeforeTheSoundDevice) {
  Engine engine(EngineConfig{});
  register_host_scene();
  FakeVideo video;
  FakeSound sound(&video.calls);
  host::FixedClock clock;
  host::RunOptions o = options("0.05 quit\n");
  o.dump_state = (dir / "end.json").string();
  ASSERT_EQ(host::run(engine, {video, sound, clock}, o), 0);
  ASSERT_GE(video.calls.size(), 3u);
  EXPECT_EQ(video.calls[video.calls.size() - 3], "present");
  EXPECT_EQ(video.calls[video.calls.size() - 2], "stop");
  EXPECT_EQ(video.calls.back(), "sound stop");
  EXPECT_TRUE(fs::exists(dir / "end.json"));
}

// A paused app draws nothing new (the window is minimised or the page hidden), while the script's
// clock and the captured sound go on; a picture asked for meanwhile is still taken.
TEST_F(HostLoop, APausedRunDrawsNothingNewYetTakesItsPicturesAndKeepsTheSoundInStep) {
  Engine engine(EngineConfig{});
  register_host_scene();
  FakeVideo video;
  host::CaptureAudio audio((dir / "audio.wav").string());
  host::FixedClock clock;
  host::RunOptions o = options("0.2 pause\n0.5 shot p.png\n0.8 resume\n1.0 quit\n");
  o.out_dir = dir.string();
  ASSERT_EQ(host::run(engine, {video, audio, clock}, o), 0);
  // 61 steps; the 36 from the pause to the resume draw nothing, and after the one that pauses none
  // runs a frame.
  EXPECT_EQ(engine.frame_count(), 26u);
  EXPECT_EQ(video.renders, 26);
  EXPECT_NE(std::find(video.calls.begin(), video.calls.end(), "save " + (dir / "p.png").string()),
            video.calls.end());
  std::string wav = slurp(dir / "audio.wav");
  auto pcm = decode_wav({wav.begin(), wav.end()});
  ASSERT_TRUE(pcm);
  EXPECT_EQ(pcm->frames(), 61u * 800);
}

namespace {
class ReadyInFrameThree : public Component {
 public:
  void update() override {
    if (Time::frame_count() == 3) Application::report_milestone("first_tool_ready");
  }
};
}  // namespace

TEST_F(HostLoop, TheStartsBurstIsDeclaredOverOnceAfterTheFrameThatMadeTheFirstToolReady) {
  stats_reset();
  Engine engine(EngineConfig{});
  SceneManager::register_builder("ReadyScene", [](Scene&) {
    GameObject::create("Main Camera")->add_component<Camera>();
    GameObject::create("Tool")->add_component<ReadyInFrameThree>();
  });
  FakeVideo video;
  host::NullAudio audio;
  host::FixedClock clock;
  host::RunOptions o = options("");
  o.first_scene = "ReadyScene";
  std::vector<uint64_t> calls;
  o.start_burst_over = [&] { calls.push_back(engine.frame_count()); };
  host::Loop loop(engine, {video, audio, clock}, o);
  loop.start();
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(loop.frame());
    EXPECT_EQ(calls.size(), engine.frame_count() >= 3 ? 1u : 0u) << "after frame " << engine.frame_count();
  }
  loop.finish();
  EXPECT_EQ(calls, std::vector<uint64_t>{3});
  stats_reset();
}
