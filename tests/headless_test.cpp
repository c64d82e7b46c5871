// The headless backend (fixed steps, captured audio, scripted input, recorded services), the
// script format, the state dump and the proximity latency probe.
#include "engine/headless/headless.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/decode.h"
#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "engine/headless/click.h"
#include "engine/headless/script.h"
#include "platform/engine.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"

using namespace bz;

namespace {

// Drives an engine with no window or device through fixed steps, then checks what came out: sample
// counts, loudness, frame hashes, recorded service calls, JSON text and latency figures. Input
// enters either through the app's own pointer, key and click helpers or as script text that is
// parsed into commands and played against a set of callbacks. A small scene with a beeping pad, an
// inactive object and a drifting dot gives those paths something to hit, hear and draw.
// Preferences, statistics and system services outlive a single test, so tests that touch them put
// them back.
std::shared_ptr<AudioClip> tone(float seconds, int silent_frames = 0) {
  int frames = static_cast<int>(seconds * Mixer::kSampleRate);
  // Two interleaved channels, hence two floats a frame, zeroed so that the lead-in stays silent
  // without being written.
  std::vector<float> s(2 * static_cast<size_t>(frames), 0.f);
  // The phase follows i and not the distance from the lead-in. With 100 silent frames the sound
  // opens at about -0.25, audible at once; with none, its first sample is sin(0), which is silent.
  // The latency tests depend on both.
  for (int i = silent_frames; i < frames; ++i)
    s[2 * i] = s[2 * i + 1] =
        0.5f * std::sin(6.2831853f * 440.f * static_cast<float>(i) / Mixer::kSampleRate);
  return AudioClip::from_samples("tone", 2, std::move(s));
}

// Beeps when the left button goes down over its collider.
class Beeper : public Component {
 public:
  void start() override {
    src_ = game_object().add_component<AudioSource>();
    src_->set_clip(tone(0.3f));
  }
  void update() override {
    // Input gives the button's state, not its change, so a press is found by comparing with the
    // previous frame. Without that, a button held for several frames would count and restart the
    // sound in each of them.
    bool down = Input::mouse_button(0);
    if (down && !was_) {
      Vec3 p = Camera::main()->screen_to_world(Input::pointer_position());
      // The point query answers with a collider, which has to be this object's own: a press that
      // lands on nothing, or on another object, is ignored.
      if (Physics2D::overlap_point(p.xy()) == game_object().get_component<BoxCollider2D>()) {
        ++presses;
        src_->play();
      }
    }
    // Stored whether or not the press hit, so a button pressed elsewhere and then dragged onto the
    // pad does not count as a new press.
    was_ = down;
  }
  int presses = 0;

 private:
  AudioSource* src_ = nullptr;
  bool was_ = false;
};

// Moves by random steps, so a run's frames depend on the seeded random numbers.
class Drifter : public Component {
 public:
  void update() override {
    // Braces evaluate their items left to right, so x always takes the first random number and y
    // the second. As plain call arguments their order would be unspecified, and a seed would not
    // fix the path.
    Vec3 p = transform().position();
    transform().set_position({p.x + random_range(-0.1f, 0.1f), p.y + random_range(-0.1f, 0.1f), 0});
  }
};

std::shared_ptr<Material> flat(Color c) {
  auto m = std::make_shared<Material>();
  m->color = c;
  return m;
}

// Tests rely on this layout. The pad's picture and collider are both 2 x 2 at (2, -4), so a click
// at the centre of its rect also hits the collider. The pad stands still while the dot moves, so
// clicks land in the same place whatever the seed.
void register_test_scene() {
  SceneManager::register_builder("HeadlessScene", [](Scene&) {
    GameObject::create("Main Camera")->add_component<Camera>();
    GameObject* pad = GameObject::create("Pad");
    pad->transform().set_position({2, -4, 0});
    pad->add_component<MeshRenderer>()->shared_material = flat({0.2f, 0.8f, 0.4f, 1});
    pad->get_component<MeshRenderer>()->size = {2, 2};
    pad->add_component<BoxCollider2D>()->size = {2, 2};
    pad->add_component<Beeper>();
    GameObject* hidden = GameObject::create("Hidden");
    hidden->add_component<BoxCollider2D>();
    // It keeps a collider, so a click on it can be refused for being inactive and not for having
    // nothing to hit.
    hidden->set_active(false);
    GameObject* dot = GameObject::create("Dot");
    dot->add_component<MeshRenderer>()->shared_material = flat({1, 1, 1, 1});
    dot->add_component<Drifter>();
  });
}

// Gives a test the scene already running. The builder must be registered before start asks for the
// scene by name, and the two steps let components start before a test sends input.
struct HeadlessFixture : ::testing::Test {
  HeadlessApp app{EngineConfig{}};
  void SetUp() override {
    register_test_scene();
    app.start("HeadlessScene");
    app.step(2);
  }
};

}  // namespace

// Sizes are in samples, twice the frames because the sound is stereo. Dropping the fraction would
// show here: 48000 / 70 is 685.71, and 70 steps of 685 give 47950 frames, not 48000.
TEST(HeadlessApp, MixesExactlyTheFramesOfTheStepsCarryingTheFraction) {
  struct Case {
    double step;
    int frames;
    size_t audio_frames;
  };
  // 48000 / 70 and 48000 / 144 are not whole: the carried fraction keeps the total exact.
  for (Case c : {Case{1.0 / 60, 37, 37 * 800}, Case{1.0 / 70, 70, 48000}, Case{1.0 / 144, 144, 48000},
                 Case{0.5, 3, 72000}}) {
    HeadlessApp app(EngineConfig{}, c.step);
    app.step(c.frames);
    EXPECT_EQ(app.audio().size(), 2 * c.audio_frames) << "step " << c.step;
    // The second count starts from an empty capture but on the same running app, so the total has
    // to hold in mid-run as well as from the start.
    app.clear_audio();
    app.run_seconds(1.0);
    EXPECT_EQ(app.audio().size(), 2u * 48000) << "step " << c.step;
  }
}

TEST_F(HeadlessFixture, ClickHitsTheActiveObjectAndItsSoundIsCaptured) {
  auto* beeper = GameObject::find("Pad")->get_component<Beeper>();
  // Puts the capture's zero here. Six steps of 1/60 s then make 0.1 s of silence before the click,
  // which is the boundary the two loudness checks use.
  app.clear_audio();
  app.step(6);
  ASSERT_TRUE(app.click("Pad"));
  app.step(30);
  EXPECT_EQ(beeper->presses, 1);
  EXPECT_LT(app.rms(0.0, 0.1), 1e-4f);
  // A sine of amplitude 0.5 has an RMS of about 0.35, so 0.2 leaves room for the start of the
  // sound while still ruling out silence.
  EXPECT_GT(app.rms(0.1, 0.3), 0.2f);

  // Clicking away from the pad, or at objects that are inactive or unknown, presses nothing.
  app.pointer_down(10, 10);
  app.pointer_up(10, 10);
  EXPECT_FALSE(app.click("Hidden"));
  EXPECT_FALSE(app.click("NoSuchObject"));
  app.step(2);
  // Still the one press from before: neither the point in the corner nor the two refused names
  // reached the pad.
  EXPECT_EQ(beeper->presses, 1);
}

TEST_F(HeadlessFixture, ClickPressesAtTheRectCentreAndReleasesAFrameLater) {
  using T = InputEvent::Type;
  // Only works out the events and posts none, so the lists can be examined without touching the
  // app's input. The x comes from 270 + 2 * 48 = 366, and the y from 480 + 4 * 48 = 672 down,
  // which is 960 - 672 = 288 up.
  Click c = click_object("Pad");
  ASSERT_TRUE(c.ok()) << c.error;
  std::vector<T> press, release;
  for (const InputEvent& e : c.press) press.push_back(e.type);
  for (const InputEvent& e : c.release) release.push_back(e.type);
  EXPECT_EQ(press, (std::vector<T>{T::PointerMove, T::PointerDown, T::MouseButton}));
  EXPECT_EQ(release, (std::vector<T>{T::PointerUp, T::MouseButton}));
  // The pad's centre: (366, 672) from the top, y up inside the engine.
  for (const InputEvent& e : c.press) EXPECT_EQ(e.pos, (Vec2{366, 288}));
  EXPECT_TRUE(c.press[2].down);
  EXPECT_FALSE(c.release[1].down);
  EXPECT_EQ(click_object("Hidden").error, "no active object of that name");
  // A refused click carries no events along with its error, so a caller that posts the list
  // regardless changes nothing.
  EXPECT_TRUE(click_object("Hidden").press.empty());

  // A direct click and a scripted one both hold the button for exactly one frame.
  auto* beeper = GameObject::find("Pad")->get_component<Beeper>();
  ScriptTarget t;
  // Sends the player's events into the same app that the direct click uses, so both ways meet the
  // same pad and the same press counter.
  t.post = [&](const InputEvent& e) { app.post(e); };
  ScriptPlayer player(parse_script("0 click Pad\n").commands, t);
  // Each way to click, and what it needs once the pressing frame has run.
  struct Way {
    std::function<void()> click, after_frame;
  };
  // The direct click releases by itself. The scripted one releases when the player is next run at
  // a later time, so its second entry must call run_due again after the pressing frame.
  const std::vector<Way> ways = {{[&] { ASSERT_TRUE(app.click("Pad")); }, [] {}},
                                 {[&] { player.run_due(0); }, [&] { player.run_due(1.0 / 60); }}};
  for (size_t i = 0; i < ways.size(); ++i) {
    ways[i].click();
    app.step();
    EXPECT_TRUE(Input::mouse_button(0)) << "way " << i;
    // Must come between the two steps: earlier, and the press and release would fall in one frame;
    // later, and the button would be held for two.
    ways[i].after_frame();
    app.step();
    EXPECT_FALSE(Input::mouse_button(0)) << "way " << i;
    // The counter runs on across both ways: 1 after the direct click, 2 after the scripted one.
    EXPECT_EQ(beeper->presses, static_cast<int>(i + 1));
  }
}

TEST_F(HeadlessFixture, PointerHelpersTakeWindowStyleCoordinates) {
  app.pointer_move(100, 900);
  // The screen is 960 high, so 900 from the top becomes 960 - 900 = 60 from the bottom.
  app.step();
  // y down in, y up inside the engine.
  EXPECT_EQ(Input::pointer_position(), (Vec2{100, 60}));
  app.key(Key::Space, true);
  app.step();
  EXPECT_TRUE(Input::key(Key::Space));
  app.key(Key::Space, false);
  app.step();
  EXPECT_FALSE(Input::key(Key::Space));
}

// Runs the same 40 frames with a given seed in a new app each time, hashing every frame and
// finally the whole capture. Only the frames are compared across seeds, because the sound comes
// from a click on the pad, which random numbers do not move.
TEST(HeadlessApp, SameRunGivesSameFramesAndSound) {
  auto run = [](uint32_t seed) {
    EngineConfig cfg;
    cfg.random_seed = seed;
    HeadlessApp app(cfg);
    register_test_scene();
    app.start("HeadlessScene");
    std::vector<uint64_t> hashes;
    for (int i = 0; i < 40; ++i) {
      // Posted before the step, so the press is seen in that step and the beep becomes part of the
      // audio hash.
      if (i == 10) app.click("Pad");
      app.step();
      hashes.push_back(app.frame_hash());
    }
    return std::make_pair(hashes, app.audio_hash());
  };
  auto a = run(7), b = run(7), c = run(8);
  EXPECT_EQ(a.first, b.first);
  EXPECT_EQ(a.second, b.second);
  // The hash sees the drifting dot: frames differ over time and with another seed.
  EXPECT_NE(a.first[20], a.first[30]);
  EXPECT_NE(a.first, c.first);
}

TEST(HeadlessApp, RecordsSystemServicesAndRestoresThemAfterwards) {
  int outer_calls = 0;
  // Set before the app exists, so there is something for it to take over and later give back.
  system_services().open_url = [&](const std::string&) { ++outer_calls; };
  {
    HeadlessApp app(EngineConfig{});
    Application::open_url("https://example.invalid/a");
    system_services().set_clipboard("shared text");
    EXPECT_TRUE(system_services().rumble(0.5f, 100));
    // An unavailable motor makes the call return false, yet the request is still recorded: the
    // list below holds both rumbles, the second with strength 1.
    app.rumble_available = false;
    EXPECT_FALSE(system_services().rumble(1.0f, 20));
    EXPECT_EQ(app.opened_urls, std::vector<std::string>{"https://example.invalid/a"});
    EXPECT_EQ(app.clipboard_texts, std::vector<std::string>{"shared text"});
    ASSERT_EQ(app.rumbles.size(), 2u);
    EXPECT_EQ(app.rumbles[0].ms, 100);
    EXPECT_FLOAT_EQ(app.rumbles[1].strength, 1.0f);
  }
  system_services().open_url("x");
  // One call, from the line above. The URL opened during the app's life went to its record and not
  // to this handler.
  EXPECT_EQ(outer_calls, 1);
  // The handler refers to a local counter, so it must be gone before the test returns.
  system_services() = {};
}

using namespace std::string_literals;

TEST(Script, BadLinesAreNamedByNumber) {
  struct Case {
    std::string text;
    const char* error_start;
  };
  for (Case c :
       {Case{"0 quit\nsoon quit\n", "line 2:"}, Case{"# header\n\n1.5 dance\n", "line 3: unknown command"},
        Case{"1 down 10\n", "line 1: down needs X and Y"}, Case{"1 move 10 y\n", "line 1: move needs"},
        Case{"1 down 1e39 5\n", "line 1: down needs X and Y"}, Case{"1 up 5 -1e300\n", "line 1: up needs"},
        Case{"-1 quit\n", "line 1:"}, Case{"1 key press space\n", "line 1: key needs"},
        Case{"1 key down nokey\n", "line 1: unknown key"},
        Case{"1 click\n", "line 1: click needs an object name"},
        Case{"0 quit\n1 shot   # no file\n", "line 2: shot needs a file name"},
        Case{"2 near now\n", "line 1: near takes no arguments"}, Case{"3\n", "line 1: a command must follow"},
        // Times are plain decimals within a day: an endless or misread capture is refused.
        Case{"1e300 quit\n", "line 1: '1e300' is not a time"}, Case{"0x10 quit\n", "line 1: '0x10' is not"},
        Case{"0 near\n1e3 quit\n", "line 2: '1e3' is not"}, Case{"inf quit\n", "line 1: 'inf' is not"},
        Case{"nan quit\n", "line 1: 'nan' is not"}, Case{"86400.5 quit\n", "line 1: '86400.5' is not"},
        Case{"+1 quit\n", "line 1: '+1' is not"}, Case{"1,5 quit\n", "line 1: '1,5' is not"},
        Case{". quit\n", "line 1: '.' is not"}, Case{"1.2.3 quit\n", "line 1: '1.2.3' is not"},
        // So are coordinates, and they must fit a double.
        Case{"0 down 1e300 1e300\n", "line 1: down needs X and Y"},
        Case{"0 move 0x10 5\n", "line 1: move needs"}, Case{"0 up 5 -inf\n", "line 1: up needs"},
        Case{"0 up 5 --1\n", "line 1: up needs"},
        Case{"0 move 1" + std::string(400, '0') + " 5\n", "line 1: move needs"},
        // What a script writes stays in the capture folder.
        Case{"0 shot /home/u/.bashrc\n", "line 1: shot '/home/u/.bashrc': an absolute name"},
        Case{"0 near\n1 dump ../state.json\n", "line 2: dump '../state.json': '..' leaves"},
        Case{"0 shot a/../../b.png\n", "line 1: shot 'a/../../b.png': '..' leaves"},
        Case{"0 shot sub/\n", "line 1: shot 'sub/': names a folder"},
        Case{"0 shot a\x1b[2Jb.png\n", "line 1: shot 'a\\x1b[2Jb.png': a control character"}}) {
    ScriptParse p = parse_script(c.text);
    EXPECT_FALSE(p.ok()) << c.text;
    // Searching backwards from position 0 can match only there, which makes this a test for a
    // prefix.
    EXPECT_EQ(p.error.rfind(c.error_start, 0), 0u) << c.text << " -> " << p.error;
    // One bad line refuses the whole script: the good quit or near ahead of it in some cases is
    // not kept either.
    EXPECT_TRUE(p.commands.empty());
  }
}

// Script text reaches the terminal in errors: controls, stray bytes and backslashes are escaped, a
// NUL no longer ends the message, and well-formed UTF-8 is kept.
TEST(Script, ErrorsShowScriptTextEscaped) {
  struct Case {
    std::string text, error;
  };
  // The s suffix carries the NUL into the string; a plain literal would end at "wig". In the third
  // case 0xc3 opens a two-byte character but "(" cannot continue it, so the byte is escaped and
  // the bracket is kept. In the fourth it is followed by 0xa9 and both pass unchanged.
  for (const Case& c : {
           Case{"0 \x1b]0;owned\x07quit\n", "line 1: unknown command '\\x1b]0;owned\\x07quit'"},
           Case{"0 wig\0gle\n"s, "line 1: unknown command 'wig\\x00gle'"},
           Case{"0 \xff\xc3(\\n\n", "line 1: unknown command '\\xff\\xc3(\\x5cn'"},
           Case{"0 h\xc3\xa9h\xe2\x9c\x93\n", "line 1: unknown command 'h\xc3\xa9h\xe2\x9c\x93'"},
           // C1 controls, an overlong '/', a surrogate.
           Case{"0 \xc2\x9b\xc0\xaf\xed\xa0\x80\n",
                "line 1: unknown command '\\xc2\\x9b\\xc0\\xaf\\xed\\xa0\\x80'"},
           Case{"\x01 quit\n", "line 1: '\\x01' is not a time"},
           Case{"0 key down \x7f\n", "line 1: unknown key '\\x7f'"},
       }) {
    ScriptParse p = parse_script(c.text);
    EXPECT_EQ(p.error.substr(0, c.error.size()), c.error);
  }
}

// Names are checked against the folder as the shot or dump is taken: no link is followed, and no
// FIFO or folder is written into.
TEST(Script, FilesAreWrittenOnlyToPlainFilesInsideTheFolder) {
  std::string tmpl = ::testing::TempDir() + "script_files_XXXXXX";
  // Replaces the Xs in place, so the path must be copied from the string after this call.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  std::filesystem::create_directories(dir / "cap/sub");
  std::ofstream(dir / "cap/old.png") << "x";
  std::ofstream(dir / "outside.txt") << "x";
  std::filesystem::create_symlink(dir / "outside.txt", dir / "cap/link.json");
  std::filesystem::create_symlink(dir, dir / "cap/up");
  // The target is relative to the link's own folder, so this one leads to a place inside the
  // capture folder. It is refused all the same: being a link is enough, wherever it points.
  std::filesystem::create_symlink("sub", dir / "cap/inner");
  ASSERT_EQ(::mkfifo((dir / "cap/fifo.png").c_str(), 0600), 0);
  struct Case {
    std::string name, error;
  };
  // An empty error means that the name may be written. That holds for an existing regular file,
  // for a name with "./" or a doubled slash, and for one whose folder does not exist yet. A link
  // or a plain file is caught in the middle of a path as well as at its end.
  for (const Case& c :
       {Case{"new.png", ""}, Case{"old.png", ""}, Case{"sub/new.png", ""}, Case{"./sub//a", ""},
        Case{"nowhere/a.png", ""}, Case{"link.json", "'link.json' is a link"},
        Case{"up/outside.txt", "'up' is a link"}, Case{"inner/a.png", "'inner' is a link"},
        Case{"fifo.png", "'fifo.png' is there and is not a regular file"},
        Case{"sub", "'sub' is there and is not a regular file"},
        Case{"old.png/a", "'old.png' is not a folder"}}) {
    const std::string err = script_file_problem((dir / "cap").string(), c.name);
    EXPECT_EQ(err.substr(0, c.error.size()), c.error) << c.name << " -> " << err;
    // Needed beside the prefix check, since an empty prefix matches every message and would let a
    // wrongly refused name pass.
    EXPECT_EQ(err.empty(), c.error.empty()) << c.name << " -> " << err;
  }
  // Removes links themselves and not what they point to, so the link back up to this folder causes
  // no loop.
  std::filesystem::remove_all(dir);
}

TEST(Script, ParsesEveryCommandInTimeOrder) {
  ScriptParse p = parse_script(
      "# a tour\n"
      "2.5 shot after click.png   # names may hold spaces\n"
      "0.5 down 10 20\n"
      "0.5 up 10.5 20\n"
      "1 click Power Button\n"
      "1 key down space\n"
      "1.25 key up f1\n"
      "2 near\n2 far\n2 pause\n2 resume\n"
      "3 dump state.json\n"
      "4 quit\n");
  ASSERT_TRUE(p.ok()) << p.error;
  using K = ScriptCommand::Kind;
  std::vector<K> kinds;
  for (auto& c : p.commands) kinds.push_back(c.kind);
  // Commands are ordered by time, and those with equal times keep their script order: down before
  // up at 0.5, and near, far, pause, resume at 2. The shot is written first but comes tenth.
  EXPECT_EQ(kinds, (std::vector<K>{K::Down, K::Up, K::Click, K::KeyDown, K::KeyUp, K::Near, K::Far, K::Pause,
                                   K::Resume, K::Shot, K::Dump, K::Quit}));
  EXPECT_EQ(p.commands[1].x, 10.5f);
  EXPECT_EQ(p.commands[2].arg, "Power Button");
  EXPECT_EQ(p.commands[3].key, Key::Space);
  EXPECT_EQ(p.commands[4].key, Key::F1);
  EXPECT_EQ(p.commands[9].arg, "after click.png");
  EXPECT_EQ(p.commands[9].line, 2);
}

// Only a regular file is a script: a folder used to read as an empty script, a FIFO would block.
TEST(Script, FileMustBeARegularFile) {
  std::string tmpl = ::testing::TempDir() + "script_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::filesystem::path dir = tmpl;
  std::ofstream(dir / "tour.txt") << "1 quit\n";
  // Opening a FIFO to read waits for a writer, and there is none here, so a reader that opened it
  // blindly would hang the test.
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  struct Case {
    std::string name, error;
  };
  // Joining an empty name gives the folder's own path, which is how the folder case is reached.
  for (const Case& c : {Case{"tour.txt", ""}, Case{"", "is a folder"}, Case{"fifo", "is not a regular file"},
                        Case{"missing.txt", "cannot open"}}) {
    // Starts with old content to show that a failed read leaves the text empty and not as it was.
    std::string text = "left over";
    std::string err = read_script_file((dir / c.name).string(), text);
    EXPECT_EQ(err.rfind(c.error, 0), 0u) << c.name << " -> " << err;
    EXPECT_EQ(text, c.error.empty() ? "1 quit\n" : "") << c.name;
  }
  std::filesystem::remove_all(dir);
}

// The limit itself is allowed: 86400 passes where 86400.5 is refused. It is written first and
// sorted last.
TEST(Script, LatestTimeIsADayAndDecimalsNeedNoLeadingDigit) {
  ScriptParse p = parse_script("86400 quit\n.5 near\n1. far\n");
  ASSERT_TRUE(p.ok()) << p.error;
  EXPECT_EQ(p.commands[0].time, 0.5);
  EXPECT_EQ(p.commands[1].time, 1.0);
  EXPECT_EQ(p.commands[2].time, 86400.0);
}

// A point far outside the window (even beyond what a float holds) lands on the window's edge.
TEST(Script, PointsAreClampedToTheWindow) {
  // 1e45 is beyond a float's 3.4e38 but well within a double, so the parser accepts it and the
  // clamping has to deal with it.
  const std::string huge = "1" + std::string(45, '0');
  struct Case {
    std::string xy;
    int win_w, win_h;
    Vec2 logical;
  };
  // Points go in as window pixels with y down and come out logical with y up. In the 1080 x 1920
  // window the scale is 2, so the far right and top edge 1080, 0 gives (540, 960). The 2000 x 960
  // window has scale 1 and bars of (2000 - 540) / 2 = 730, so its right edge lies at 2000 - 730 =
  // 1270.
  const std::vector<Case> cases = {
      {huge + " -" + huge, 1080, 1920, {540, 960}},
      {"-" + huge + " " + huge, 1080, 1920, {0, 0}},
      {"-0.5 2000", 1080, 1920, {0, 0}},
      {"270.5 480", 540, 960, {270.5f, 480}},
      // In a wide window the bars are part of the window: clamped to its edge, not the screen's.
      {huge + " 480", 2000, 960, {1270, 480}},
  };
  for (const Case& c : cases) {
    ScriptParse p = parse_script("0 move " + c.xy + "\n");
    ASSERT_TRUE(p.ok()) << c.xy << ": " << p.error;
    std::vector<InputEvent> events;
    ScriptTarget t;
    t.post = [&](const InputEvent& e) { events.push_back(e); };
    t.letterbox = [&] { return Letterbox::fit(c.win_w, c.win_h); };
    ScriptPlayer player(p.commands, t);
    player.run_due(0);
    ASSERT_FALSE(events.empty()) << c.xy;
    EXPECT_EQ(events[0].pos, c.logical) << c.xy;
  }
}

TEST(Script, PlayerRunsDueCommandsWithWindowCoordinatesAndReportsFailedClicks) {
  ScriptParse p = parse_script("0 down 540 0\n1 up 270 960\n1 near\n1 click Missing\n2 shot a.png\n2 quit\n");
  ASSERT_TRUE(p.ok());
  HeadlessApp app(EngineConfig{});  // for GameObject::find
  std::vector<InputEvent> events;
  std::vector<std::string> shots;
  std::vector<bool> prox;
  bool quit = false;
  ScriptTarget t;
  t.post = [&](const InputEvent& e) { events.push_back(e); };
  // A 1080 x 1920 window: twice the logical size.
  t.letterbox = [] { return Letterbox::fit(1080, 1920); };
  t.proximity = [&](bool n) { prox.push_back(n); };
  t.shot = [&](const std::string& f, int) { shots.push_back(f); };
  t.quit = [&] { quit = true; };
  ScriptPlayer player(p.commands, t);

  // Runs whatever is due by this time, here just the command at 0. Its point (540, 0) halves to
  // (270, 0) from the top, which is (270, 960) with y up.
  player.run_due(0.5);
  ASSERT_EQ(events.size(), 2u);  // pointer and left button
  EXPECT_EQ(events[0].type, InputEvent::Type::PointerDown);
  EXPECT_EQ(events[0].pos, (Vec2{270, 960}));
  EXPECT_EQ(events[1].type, InputEvent::Type::MouseButton);
  EXPECT_TRUE(events[1].down);
  player.run_due(1.0);
  EXPECT_EQ(events[2].pos, (Vec2{135, 480}));
  EXPECT_EQ(prox, std::vector<bool>{true});
  // The click on a missing object is noted with its script line and does not stop the player: the
  // shot and the quit at 2 still run.
  ASSERT_EQ(player.errors().size(), 1u);
  EXPECT_NE(player.errors()[0].find("line 4"), std::string::npos);
  EXPECT_FALSE(player.finished());
  player.run_due(2.0);
  EXPECT_EQ(shots, std::vector<std::string>{"a.png"});
  EXPECT_TRUE(quit);
  EXPECT_TRUE(player.finished());
}

TEST(StateDump, ListsScenesObjectsPrefsAndSections) {
  // Starts from an empty store, so the dump's prefs hold exactly the two keys set below.
  Prefs::use_memory();
  ASSERT_TRUE(Prefs::set_int("coins", 12));
  ASSERT_TRUE(Prefs::set_string("name", "a \"quoted\"\nline"));
  java_bridge_clear_calls();  // the record is process-wide; earlier tests may have left calls
  HeadlessApp app(EngineConfig{});
  register_test_scene();
  app.start("HeadlessScene");
  app.step(2);
  // An object that shows a text gives it; the others have no such key.
  GameObject* canvas = GameObject::create("Canvas");
  canvas->add_component<Canvas>();
  GameObject* label = GameObject::create("Label", &canvas->transform());
  label->add_component<RectTransform>()->size_delta = {100, 40};
  label->add_component<Text>()->text = "Say \"hi\"";
  // The returned text goes into the dump as it stands, as JSON and not as a quoted string. The
  // section is removed right after the dump so that later dumps do not carry it.
  register_dump_section("channels", [] { return std::string("[{\"id\": 1}]"); });
  std::string j = dump_state_json(Letterbox::fit(1080, 1920));
  unregister_dump_section("channels");

  EXPECT_NE(j.find("\"scenes\": [\"HeadlessScene\"]"), std::string::npos) << j;
  // The pad is 2 x 2 units at (2, -4): 48 px a unit, centred at (366, 672) logical y down,
  // doubled for a window twice the size; its world position comes beside it.
  EXPECT_NE(j.find("{\"name\": \"Pad\", \"scene\": \"HeadlessScene\", \"active\": true, "
                   "\"rect\": [636, 1248, 192, 192], \"pos\": [2, -4]}"),
            std::string::npos)
      << j;
  // A 100 x 40 label centred on the 540 x 960 screen starts at (220, 460), doubled to (440, 920)
  // with size 200 x 80. Unlike the pad, it is listed without a world position.
  EXPECT_NE(j.find("{\"name\": \"Label\", \"scene\": \"HeadlessScene\", \"active\": true, "
                   "\"rect\": [440, 920, 200, 80], \"text\": \"Say \\\"hi\\\"\"}"),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("{\"name\": \"Hidden\", \"scene\": \"HeadlessScene\", \"active\": false, "),
            std::string::npos)
      << j;
  EXPECT_NE(j.find("\"channels\": [{\"id\": 1}]"), std::string::npos);
  EXPECT_NE(j.find("\"bridge\": []"), std::string::npos);
  EXPECT_NE(j.find("\"prefs\": {\"coins\": 12, \"name\": \"a \\\"quoted\\\"\\nline\"}"), std::string::npos)
      << j;
  Prefs::use_memory();
}

TEST(StateDump, QuotesJsonStrings) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : {Case{"plain", "\"plain\""}, Case{"a\"b\\c", "\"a\\\"b\\\\c\""},
                        Case{"\t\n\r\b\f", "\"\\t\\n\\r\\b\\f\""},
                        Case{std::string("\x01\x1f", 2), "\"\\u0001\\u001f\""}, Case{"Grün ✓", "\"Grün ✓\""}})
    EXPECT_EQ(json_quote(c.in), c.out);
}

TEST(Stats, ProximityLatencyCountsFromReportToTheFirstAudibleSample) {
  stats_reset();
  double now = 0;
  // The clock reads a local variable, so the test sets time by assignment. It has to be taken out
  // again before that variable goes away.
  stats_use_clock([&now] { return now; });
  HeadlessApp app(EngineConfig{});
  Mixer& mixer = app.engine().mixer();
  std::vector<float> buf(2 * 800);
  VoiceId v = mixer.create_voice();
  // 100 silent frames lead into the sound.
  mixer.set_clip(v, tone(0.1f, 100)->data());

  // A voice started with no report pending is not measured.
  stats_voice_started(mixer, v);
  mixer.play(v);
  mixer.mix(buf.data(), 800, now + 0.01);
  stats_poll(mixer);
  EXPECT_EQ(stats_latency().count, 0);

  // Mixed at 1.02 s into a device that holds a buffer for 10 ms.
  now = 1.0;
  stats_proximity_report();
  now = 1.005;
  stats_voice_started(mixer, v);
  mixer.play(v);
  mixer.mix(buf.data(), 800, 1.02 + 0.01);
  stats_poll(mixer);
  LatencySummary s = stats_latency();
  ASSERT_EQ(s.count, 1);
  // The last argument of mix is when the buffer's first sample is heard, here 1.03. The first
  // audible sample is 100 frames later, so the latency is 0.03 + 0.00208 = 0.03208 s from the
  // report at 1.0. The voice's start at 1.005 does not enter into it.
  EXPECT_NEAR(s.max, 0.02 + 100.0 / 48000 + 0.01, 1e-9);

  // A second report whose sound starts in the next buffer.
  now = 2.0;
  stats_proximity_report();
  stats_voice_started(mixer, v);
  mixer.play(v);
  // Stopped before mixing, so the first buffer is silent and the measurement must stay open across
  // the poll.
  mixer.stop(v);
  mixer.mix(buf.data(), 800, 2.0);
  stats_poll(mixer);
  mixer.play(v);
  mixer.mix(buf.data(), 800, 2.1);
  stats_poll(mixer);
  s = stats_latency();
  ASSERT_EQ(s.count, 2);
  // Playing again starts the clip from its beginning, so the 100 silent frames count once more:
  // 2.1 + 0.00208 - 2.0. It exceeds the first result and becomes the maximum.
  EXPECT_NEAR(s.max, 0.1 + 100.0 / 48000, 1e-9);

  std::string report = stats_report();
  EXPECT_NE(report.find("proximity to sound: count 2"), std::string::npos) << report;
  stats_use_clock({});
  stats_reset();
}

// A sensor's change waits for the frame before it is reported; its latency counts from the signal.
TEST(Stats, ASensorsLatencyCountsFromItsSignalAndIsReportedBySource) {
  stats_reset();
  double now = 0;
  stats_use_clock([&now] { return now; });
  HeadlessApp app(EngineConfig{});
  Mixer& mixer = app.engine().mixer();
  std::vector<float> buf(2 * 800);
  VoiceId v = mixer.create_voice();
  mixer.set_clip(v, tone(0.1f, 0)->data());
  // Plays one report through to its sound and returns with the voice stopped, so rounds do not
  // overlap. The age says how long before now the signal came, and is added to the latency: 0.012
  // + 0.005 + 0.01 = 0.027 s for the sensor, 0.015 s for the held inputs.
  auto sound = [&](double age, const std::string& source, double mixed_at) {
    now = 1.0;
    stats_proximity_report(age, source);
    stats_voice_started(mixer, v);
    mixer.play(v);
    // Into a device that holds a buffer for 10 ms.
    mixer.mix(buf.data(), 800, mixed_at + 0.01);
    stats_poll(mixer);
    mixer.stop(v);
  };
  stats_proximity_source("iio-sensor-proxy");
  sound(0.012, "iio-sensor-proxy", 1.005);
  sound(0, "held inputs", 1.005);
  // The tone's first sample is silent: its first audible one comes a frame in.
  EXPECT_NEAR(stats_latency("iio-sensor-proxy").max, 0.012 + 0.005 + 0.01, 1e-4);
  EXPECT_NEAR(stats_latency("held inputs").max, 0.005 + 0.01, 1e-4);
  EXPECT_EQ(stats_latency().count, 2);
  const std::string r = stats_report();
  EXPECT_NE(r.find("proximity source: iio-sensor-proxy\n"), std::string::npos) << r;
  // Both sources together: the mean of 27 and 15 ms is 21. The lines by source follow from the
  // same two measurements.
  EXPECT_NE(r.find("proximity to sound: count 2, max 27.0 ms, mean 21.0 ms"), std::string::npos) << r;
  EXPECT_NE(
      r.find(
          "  from iio-sensor-proxy: count 1, max 27.0 ms, mean 27.0 ms (waiting for the frame: max 12.0 ms"),
      std::string::npos)
      << r;
  EXPECT_NE(r.find("  from held inputs: count 1, max 15.0 ms"), std::string::npos) << r;
  stats_use_clock({});
  stats_reset();
  // A reset also forgets the source's name and returns to the held inputs.
  EXPECT_NE(stats_report().find("proximity source: held inputs"), std::string::npos);
}

TEST(Stats, MilestonesKeepTheirFirstTimeAndFrameTimesGivePercentiles) {
  stats_reset();
  double now = 0.25;
  stats_use_clock([&now] { return now; });
  stats_mark("first_frame");
  now = 0.5;
  stats_mark("first_frame");
  // The second mark at 0.5 changes nothing, so a milestone may be reported repeatedly without
  // moving.
  EXPECT_EQ(stats_milestone("first_frame"), 0.25);
  EXPECT_FALSE(stats_milestone("first_tool_ready"));
  // Later milestones follow in the order reached, not by name.
  now = 2.0;
  stats_mark("zoom_ready");
  now = 3.0;
  stats_mark("apply_done");
  // Times go in as seconds, 0.001 to 0.1, and are reported in milliseconds. The expected values
  // fit a rank of the fraction times 99, rounded and counted from 0: 0.9 * 99 = 89.1 gives rank
  // 89, which is 90 ms.
  for (int i = 1; i <= 100; ++i) stats_frame_time(i / 1000.0);
  std::string r = stats_report();
  EXPECT_NE(r.find("frames: 100, frame time ms p50 51.00 p90 90.00 p99 99.00 max 100.00"), std::string::npos)
      << r;
  EXPECT_NE(r.find("first_frame: 250.0 ms"), std::string::npos) << r;
  // This milestone has a line even when it was not reached, ahead of those that were recorded
  // later.
  EXPECT_NE(r.find("first_tool_ready: not reached\nstart-up to zoom_ready: 2000.0 ms\n"
                   "start-up to apply_done: 3000.0 ms\n"),
            std::string::npos)
      << r;
  stats_use_clock({});
  stats_reset();
}

namespace bz {
namespace {

// Two packages with a sound of the same name: each engine plays its own package's.
TEST(AudioClipCache, EachPackageGetsItsOwnSounds) {
  // The process number keeps test runs at the same time out of each other's folders.
  const std::string root = ::testing::TempDir() + "clip_cache_" + std::to_string(::getpid());
  for (int frames : {480, 960}) {
    const std::string pkg = root + "/p" + std::to_string(frames);
    std::filesystem::create_directories(pkg + "/assets");
    ASSERT_TRUE(write_wav(pkg + "/assets/beep.wav", 48000, 1, std::vector<float>(frames, 0.25f)));
  }
  // Returns to the first package at the end, so a clip kept under its bare name from either
  // package would give the wrong length: 480 frames are 10 ms and 960 are 20 ms.
  for (int frames : {480, 960, 480}) {
    EngineConfig cfg;
    cfg.data_path = root + "/p" + std::to_string(frames);
    HeadlessApp app(cfg);
    auto clip = AudioClip::load("beep");
    ASSERT_TRUE(clip);
    EXPECT_FLOAT_EQ(clip->length(), frames / 48000.0f) << cfg.data_path;
  }
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace bz
