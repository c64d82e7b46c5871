// Runs the real buzzbox program under SDL's dummy video and audio drivers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/decode.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

const std::string kProgram = BZ_BUILD_DIR "/buzzbox";

struct ProgramRun {
  int code = -1;
  std::string out, err;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<uint8_t> bytes_of(const fs::path& p) {
  std::string s = slurp(p);
  return {s.begin(), s.end()};
}

struct SmokeTest : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
    char tmpl[] = "/tmp/buzzbox-smoke-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }

  // A private preference file, so no run touches the user's.
  ProgramRun run(const std::string& args, const std::string& audio_driver = "dummy") {
    return shell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=" + audio_driver + " '" + kProgram + "' --prefs '" +
                 (dir / "prefs.txt").string() + "' " + args);
  }
  // Any command line in the test's folder.
  ProgramRun shell(const std::string& command) {
    // The outputs go to the test's folder by full path: a command may change folder first, and
    // nothing is ever written into the build's package.
    std::string cmd = "cd '" + dir.string() + "' && (" + command + ") > '" + (dir / "out.txt").string() +
                      "' 2> '" + (dir / "err.txt").string() + "'";
    ProgramRun r;
    int status = std::system(cmd.c_str());
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(dir / "out.txt");
    r.err = slurp(dir / "err.txt");
    return r;
  }
};

}  // namespace

TEST_F(SmokeTest, CaptureClicksDrawsAndSounds) {
  write("tour.txt",
        "0.5 click DemoButton\n"
        "0.6 shot pressed.png\n"
        "1.0 quit\n");
  ProgramRun r = run("--engine-demo --capture cap --script tour.txt --stats");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("frames: "), std::string::npos) << r.out;

  auto img = bz::decode_image(bytes_of(dir / "cap/pressed.png"));
  ASSERT_TRUE(img) << "no screenshot";
  EXPECT_EQ(img->width, 540);
  EXPECT_EQ(img->height, 960);
  double sum = 0, sum2 = 0;
  size_t n = 0;
  for (size_t i = 0; i < img->rgba.size(); i += 4) {
    double lum = 0.3 * img->rgba[i] + 0.59 * img->rgba[i + 1] + 0.11 * img->rgba[i + 2];
    sum += lum, sum2 += lum * lum, ++n;
  }
  double mean = sum / n;
  EXPECT_GT(sum2 / n - mean * mean, 20.0) << "the screenshot is flat";

  auto wav = bz::decode_wav(bytes_of(dir / "cap/audio.wav"));
  ASSERT_TRUE(wav) << "no audio.wav";
  EXPECT_EQ(wav->channels, 2);
  // Frames at 0 .. 1.0 s inclusive, 800 audio frames each.
  EXPECT_EQ(wav->frames(), 61u * 800);
  auto rms = [&](double a, double b) {
    double s = 0;
    size_t i0 = static_cast<size_t>(a * 48000) * 2, i1 = static_cast<size_t>(b * 48000) * 2;
    for (size_t i = i0; i < i1; ++i) s += double(wav->samples[i]) * wav->samples[i];
    return std::sqrt(s / double(i1 - i0));
  };
  EXPECT_LT(rms(0.0, 0.45), 1e-3);
  EXPECT_GT(rms(0.5, 0.8), 0.05);
}

TEST_F(SmokeTest, CaptureRepeatsExactly) {
  write("tour.txt", "0.3 click DemoButton\n0.5 shot s.png\n0.7 quit\n");
  ASSERT_EQ(run("--engine-demo --capture a --script tour.txt").code, 0);
  ASSERT_EQ(run("--engine-demo --capture b --script tour.txt").code, 0);
  EXPECT_EQ(slurp(dir / "a/s.png"), slurp(dir / "b/s.png"));
  EXPECT_EQ(slurp(dir / "a/audio.wav"), slurp(dir / "b/audio.wav"));
}

// The app itself, not only the engine: the demo tour and a special tool acting, each run twice
// from fresh preferences, give the same pictures and the same sound to the byte.
// The demo tour is held to its stored digest (Demo.MatchesItsStoredDigest); a tool acting under
// a script must also repeat to the byte.
TEST_F(SmokeTest, AppCapturesRepeatExactly) {
  write("tool.txt",
        "0.5 click Button_Power\n0.9 near\n1.2 shot acting.png\n1.5 far\n1.8 shot idle.png\n2.0 quit\n");
  for (const char* run_dir : {"a", "b"}) {
    ASSERT_EQ(run(std::string("--pref result_gdpr=1 --pref CurrentSelectedSkin=jackhammer --capture tool_") +
                  run_dir + " --script tool.txt")
                  .code,
              0);
    fs::remove(dir / "prefs.txt");
  }
  for (const char* f : {"acting.png", "idle.png", "audio.wav"}) {
    ASSERT_TRUE(fs::exists(dir / "tool_a" / f)) << f;
    EXPECT_EQ(slurp(dir / "tool_a" / f), slurp(dir / "tool_b" / f)) << f;
  }
}

// Relative paths are taken from the current folder: a relative package used to load nothing
// and still exit 0.
TEST_F(SmokeTest, RelativePathsWorkLikeAbsoluteOnes) {
  fs::create_directory_symlink(BZ_PACKAGE_DIR, dir / "pkg");
  write("tool.txt", "0.5 click Button_Power\n1.0 shot on.png\n1.2 quit\n");
  ProgramRun rel = run("--pref result_gdpr=1 --package pkg --capture rel --script tool.txt");
  ASSERT_EQ(rel.code, 0) << rel.err;
  fs::remove(dir / "prefs.txt");
  ProgramRun abs = run("--pref result_gdpr=1 --package '" + (dir / "pkg").string() + "' --capture '" +
                       (dir / "abs").string() + "' --script '" + (dir / "tool.txt").string() + "'");
  ASSERT_EQ(abs.code, 0) << abs.err;
  EXPECT_EQ(rel.err, abs.err);
  for (const char* f : {"on.png", "audio.wav"}) {
    ASSERT_TRUE(fs::exists(dir / "rel" / f)) << f;
    EXPECT_TRUE(slurp(dir / "rel" / f) == slurp(dir / "abs" / f)) << f;
  }
  auto wav = bz::decode_wav(bytes_of(dir / "rel/audio.wav"));
  ASSERT_TRUE(wav);
  EXPECT_TRUE(std::any_of(wav->samples.begin(), wav->samples.end(), [](float v) { return v != 0; }));
}

TEST_F(SmokeTest, PreferencesFromTheCommandLineReachTheStateDump) {
  ProgramRun r =
      run("--engine-demo --capture c --seconds 0.1 --pref coins=250 --pref greeting=hi=there "
          "--dump-state state.json");
  ASSERT_EQ(r.code, 0) << r.err;
  std::string j = slurp(dir / "state.json");
  EXPECT_NE(j.find("\"coins\": 250"), std::string::npos) << j;
  EXPECT_NE(j.find("\"greeting\": \"hi=there\""), std::string::npos) << j;
  EXPECT_NE(j.find("\"name\": \"DemoButton\""), std::string::npos) << j;
  EXPECT_NE(slurp(dir / "prefs.txt").find("coins"), std::string::npos);
}

// Every capture's wall clock follows app time from a fixed start, which --wall-clock may move: the
// shop button's stored time stamp is that start plus the app time of the press. A window keeps the
// real time and refuses the option.
TEST_F(SmokeTest, ACapturesWallClockStartsWhereItIsToldAndFollowsAppTime) {
  write("shop.txt", "1.0 click Button_Shop\n3.0 quit\n");
  struct Case {
    std::string option;
    long long start;
  };
  for (const Case& c : {Case{"", 1798020800}, Case{"--wall-clock 1900000000", 1900000000}}) {
    fs::remove(dir / "prefs.txt");
    ProgramRun r = run("--pref result_gdpr=1 --capture c --script shop.txt --dump-state s.json " + c.option);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(slurp(dir / "s.json").find("\"TimeStamp\": " + std::to_string(c.start + 1)), std::string::npos)
        << c.option << "\n"
        << slurp(dir / "s.json");
  }
  ProgramRun w = run("--wall-clock 1900000000 --seconds 0.1");
  EXPECT_EQ(w.code, 2);
  EXPECT_NE(w.err.find("--wall-clock is for a capture"), std::string::npos) << w.err;
}

// A writer stopped mid-save holds the preference lock: a start waits the stated two seconds, says
// so once, and runs without saving. It used to wait in flock for ever.
TEST_F(SmokeTest, AHeldPreferenceLockDelaysTheStartOnlyBriefly) {
  int held = ::open((dir / "prefs.txt.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ProgramRun r = shell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 '" + kProgram +
                       "' --prefs prefs.txt --capture c --seconds 1");
  ::close(held);
  EXPECT_EQ(r.code, 0) << r.err;
  size_t lines = 0;
  for (size_t at = r.err.find("prefs:"); at != std::string::npos; at = r.err.find("prefs:", at + 1)) ++lines;
  EXPECT_EQ(lines, 1u) << r.err;
  EXPECT_NE(r.err.find("prefs.txt.lock is held by another process; waited 2 s"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "prefs.txt"));
}

// A Unix socket as the preference file used to be moved aside and replaced by a file.
TEST_F(SmokeTest, APreferencePathThatIsNoFileIsLeftAsItWas) {
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, (dir / "sock").c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(s);
  ProgramRun r = shell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + kProgram +
                       "' --prefs sock --capture c --seconds 1");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("sock cannot be opened"), std::string::npos) << r.err;
  EXPECT_EQ(fs::symlink_status(dir / "sock").type(), fs::file_type::socket);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"c", "err.txt", "out.txt", "sock"}));
}

TEST_F(SmokeTest, BadInputIsRefusedBeforeAnythingRuns) {
  write("bad.txt", "0.5 click DemoButton\n1 wiggle\n");
  ProgramRun r = run("--engine-demo --capture d --script bad.txt");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "d/audio.wav"));

  // A folder used to be taken as an empty script; "1e300" as a time made a capture run for ever.
  fs::create_directory(dir / "scripts");
  r = run("--engine-demo --capture d --script scripts");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("is a folder"), std::string::npos) << r.err;
  write("endless.txt", "0.1 click DemoButton\n1e300 quit\n");
  r = run("--engine-demo --capture d --script endless.txt");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("line 2"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "d/audio.wav"));

  r = run("--no-such-option");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("--no-such-option"), std::string::npos) << r.err;

  // A click on nothing fails the run at the end, after the capture is written.
  write("miss.txt", "0.1 click Nobody\n0.2 quit\n");
  r = run("--engine-demo --capture e --script miss.txt");
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Nobody"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(dir / "e/audio.wav"));
}

// A script is outside data: a name that leaves the capture folder, or a link in it, is refused
// with its line before anything runs (a script used to overwrite a user's file with JSON), and
// its text reaches the terminal escaped.
TEST_F(SmokeTest, AScriptWritesOnlyInsideItsCaptureFolder) {
  write("users.txt", "the user's");
  fs::create_directory(dir / "cap");
  fs::create_symlink(dir / "users.txt", dir / "cap/state.json");
  struct Case {
    std::string script, error;
  };
  for (const Case& c : {Case{"0.1 near\n0.2 dump ../users.txt\n", "line 2: dump '../users.txt': '..' leaves"},
                        Case{"0.1 shot " + (dir / "users.txt").string() + "\n", "line 1: shot '/"},
                        Case{"0.1 far\n0.1 near\n0.3 dump state.json\n", "line 3: 'state.json' is a link"},
                        Case{"1 wig\x1b[2J\0gle\n"s, "line 1: unknown command 'wig\\x1b[2J\\x00gle'"}}) {
    write("s.txt", c.script);
    ProgramRun r = run("--engine-demo --capture cap --script s.txt");
    EXPECT_EQ(r.code, 2) << c.script;
    EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "cap/audio.wav"));
  }
  EXPECT_EQ(slurp(dir / "users.txt"), "the user's");
}

TEST_F(SmokeTest, HelpListsEveryOption) {
  ProgramRun r = run("--help");
  ASSERT_EQ(r.code, 0);
  for (const char* opt : {"--help", "--prefs", "--pref", "--script", "--capture", "--dump-state", "--stats",
                          "--demo", "--package", "--engine-demo", "--exit-after-first-frame", "--seconds",
                          "--verbose", "--version", "--wall-clock"})
    EXPECT_NE(r.out.find(opt), std::string::npos) << opt;
  // The user's words, not the phone port's.
  EXPECT_NE(r.out.find("native helper calls"), std::string::npos);
  EXPECT_EQ(r.out.find("Java"), std::string::npos);
  r = run("--version");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "buzzbox " BZ_VERSION "\n");
}

TEST_F(SmokeTest, WindowModeShowsAFrameAndExits) {
  ProgramRun r = run("--engine-demo --exit-after-first-frame --stats");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("start-up to first_frame: "), std::string::npos) << r.out;
}

// A window run's chance differs from launch to launch (the first pull of the saw's cord used to
// start it every time, with the same sound); a capture keeps its fixed seed, so it repeats.
TEST_F(SmokeTest, WindowRunsDrawFreshChanceAndCapturesAFixedOne) {
  auto seed_of = [](const ProgramRun& r) {
    const std::string mark = "random seed ";
    const size_t at = r.err.find(mark);
    return at == std::string::npos
               ? std::string("none")
               : r.err.substr(at + mark.size(),
                              r.err.find_first_of(" \n", at + mark.size()) - at - mark.size());
  };
  std::vector<std::string> window, capture;
  for (int k = 0; k < 3; ++k) {
    ProgramRun w = run("--verbose --seconds 0.05");
    ASSERT_EQ(w.code, 0) << w.err;
    window.push_back(seed_of(w));
    ProgramRun c = run("--verbose --capture c --seconds 0.05");
    ASSERT_EQ(c.code, 0) << c.err;
    capture.push_back(seed_of(c));
  }
  EXPECT_NE(window[0], "none");
  EXPECT_TRUE(window[0] != window[1] && window[1] != window[2] && window[0] != window[2])
      << window[0] << " " << window[1] << " " << window[2];
  EXPECT_EQ(capture, std::vector<std::string>(3, "12345"));
}

// A real window on a virtual display, when one can be had. Under the sanitizers this used to exit 1
// with leaks reported in the unloaded GL driver's frames.
TEST_F(SmokeTest, WindowRunOnAVirtualDisplayExitsCleanly) {
  if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  const std::string cmd = "cd '" + dir.string() + "' && env -u SDL_VIDEODRIVER xvfb-run -a '" + kProgram +
                          "' --seconds 1 --prefs '" + (dir / "prefs.txt").string() + "' > out.txt 2> err.txt";
  const int status = std::system(cmd.c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << slurp(dir / "err.txt");
  EXPECT_EQ(slurp(dir / "err.txt").find("LeakSanitizer"), std::string::npos);
}

// SDL's disk driver writing to /dev/full opens and then dies at its first write, again and again.
// The program goes on silent, tells the loss once, and does not reopen it 30 times a second.
TEST_F(SmokeTest, AudioDeviceThatKeepsDyingIsToldOnceAndTriedSeldom) {
  ProgramRun r = run("--pref result_gdpr=1 --seconds 2", "disk SDL_DISKAUDIOFILE=/dev/full");
  ASSERT_EQ(r.code, 0) << r.err;
  auto count = [&](const std::string& text) {
    size_t n = 0;
    for (size_t at = r.err.find(text); at != std::string::npos; at = r.err.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("audio device lost"), 1u) << r.err;
  EXPECT_EQ(count("audio device opened"), 0u) << r.err;
  // Opened at start, then after 0.5 s and 1.5 s: SDL's notice of its driver, at every open, is
  // told once, in the program's log.
  EXPECT_EQ(count("[warning] SDL: You are using the SDL disk i/o audio driver!"), 1u) << r.err;
  EXPECT_EQ(count("disk i/o audio driver"), 1u) << r.err;
  EXPECT_EQ(count("CRITICAL"), 0u) << r.err;
}

// Nothing pulls the mixer then, yet the sounds must still end, or every press would take a new
// channel for good.
TEST_F(SmokeTest, WithoutAnAudioDeviceSoundsStillEndAndFreeTheirChannels) {
  std::string script;
  for (int k = 0; k < 6; ++k) script += std::to_string(1.5 + 0.3 * k) + " click Button_Power\n";
  // Near while on: work starts, but nothing is heard.
  write("presses.txt", script + "1.6 near\n1.7 far\n3.5 quit\n");
  ProgramRun r =
      run("--pref result_gdpr=1 --script presses.txt --dump-state state.json --stats", "no_such_driver");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("running silent"), std::string::npos) << r.err;
  EXPECT_NE((r.out + r.err).find("proximity to sound: count 0,"), std::string::npos) << r.out << r.err;
  const std::string all = slurp(dir / "state.json");
  const size_t from = all.find("\"channels\"");
  ASSERT_NE(from, std::string::npos) << all;
  const std::string j = all.substr(from, all.find(']', from) - from);
  const auto count = [&j](const std::string& what) {
    size_t n = 0;
    for (size_t at = j.find(what); at != std::string::npos; at = j.find(what, at + 1)) ++n;
    return n;
  };
  // A press's sounds outlast the next press by a little, so up to three effects overlap; without
  // freeing, the six presses would hold six or more. The loops: idle and working.
  EXPECT_LE(count("\"type\":\"EFFECT\""), 3u) << j;
  EXPECT_LE(count("\"type\":\"BACKGROUND\""), 2u) << j;
  // Switched off at the end: nothing is still playing.
  EXPECT_EQ(j.find("\"active\":true"), std::string::npos) << j;
}

// Over SSH or in a container: no invisible window, no fallback driver, no library noise.
TEST_F(SmokeTest, AWindowWithoutADisplayIsRefusedInOneLine) {
  const std::string line = "no display: run it in a desktop session, or use --demo or --capture DIR\n";
  // Unset, and named but not answering.
  for (const char* display : {"", ":9999"}) {
    ProgramRun r = shell(std::string("env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=") + display + " '" +
                         kProgram + "' --prefs '" + (dir / "prefs.txt").string() + "'");
    EXPECT_EQ(r.code, 2) << display;
    EXPECT_EQ(r.err, line) << display;
    EXPECT_EQ(r.out, "") << display;
  }
  EXPECT_FALSE(fs::exists(dir / "prefs.txt")) << "refused before touching the preferences";
}

// SDL_VIDEODRIVER=dummy or offscreen used to run a window nobody could see, for ever. Told when to
// end, it is a run like any other, and a capture never needs a window to show.
TEST_F(SmokeTest, AWindowThatShowsNothingIsRefusedUnlessItEnds) {
  for (const char* driver : {"dummy", "offscreen"}) {
    SCOPED_TRACE(driver);
    const std::string env = std::string("SDL_VIDEODRIVER=") + driver + " SDL_AUDIODRIVER=dummy '" + kProgram +
                            "' --prefs '" + (dir / "prefs.txt").string() + "' ";
    ProgramRun r = shell(env);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("shows no window"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "prefs.txt")) << "refused before touching the preferences";
    write("quit.txt", "0.2 quit\n");
    for (const char* bounded :
         {"--seconds 0.2", "--script quit.txt", "--engine-demo --capture c --seconds 0.2"})
      EXPECT_EQ(shell(env + bounded).code, 0) << bounded;
  }
}

// The program finds its package from its own file, not the working folder or the build path.
TEST_F(SmokeTest, AMovedProgramFindsItsPackageOrSaysWhereItLooked) {
  fs::create_directories(dir / "moved/bin");
  fs::copy_file(kProgram, dir / "moved/bin/buzzbox");
  const std::string moved = (dir / "moved/bin/buzzbox").string();
  ProgramRun r = shell("SDL_VIDEODRIVER=dummy '" + moved + "' --demo --capture out");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find((dir / "moved/bin/package").string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find((dir / "moved/share/buzzbox").string()), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));

  r = shell("SDL_VIDEODRIVER=dummy '" + moved + "' --package nowhere --demo --capture out");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("nowhere"), std::string::npos) << r.err;

  // Installed layout, run from another working folder: the same pictures and sound as the build.
  fs::create_directories(dir / "moved/share");
  fs::copy(fs::path(BZ_PACKAGE_DIR), dir / "moved/share/buzzbox", fs::copy_options::recursive);
  fs::create_directories(dir / "elsewhere");
  r = shell("cd elsewhere && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + moved +
            "' --demo --capture ../moved_demo");
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(run("--demo --capture build_demo").code, 0);
  for (const char* f : {"demo_02_razor_off.png", "demo_04_acting.png", "audio.wav"}) {
    ASSERT_TRUE(fs::exists(dir / "moved_demo" / f)) << f;
    EXPECT_EQ(slurp(dir / "moved_demo" / f), slurp(dir / "build_demo" / f)) << f;
  }
}

// A package that is not one is refused before anything runs: one line, exit 2.
TEST_F(SmokeTest, APackageThatIsARegularFileButNotAZipIsRefusedInOneLine) {
  write("notes.txt", "these are notes, not an app package\n");
  ProgramRun r = run("--package notes.txt --capture out --seconds 0.5");
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.err, "buzzbox: no app package: " + (dir / "notes.txt").string() +
                       " is not a zip file (Not a zip archive)\n");
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// Pictures and sounds that are FIFOs, or a sparse picture of gigabytes, in a folder package: each
// is refused with a line of its own and the run goes on; nothing waits on them or reads them whole.
TEST_F(SmokeTest, PackageEntriesThatAreFifosOrHugeAreRefusedAndTheRunGoesOn) {
  const fs::path pkg = dir / "pkg";
  fs::copy(fs::path(BZ_PACKAGE_DIR), pkg, fs::copy_options::recursive);
  // The first picture is read ahead on a worker thread; the sound is read on the main thread.
  for (const char* entry : {"assets/Sprites/background.bytes", "assets/fx_on.wav"}) {
    fs::remove(pkg / entry);
    ASSERT_EQ(mkfifo((pkg / entry).c_str(), 0600), 0) << entry;
  }
  fs::resize_file(pkg / "assets/Sprites/razor_simple_body.bytes", uint64_t{3} << 30);
  write("tour.txt", "0.5 click Button_Power\n1.5 quit\n");
  // A run that waits on a FIFO is ended by the timeout, and fails.
  ProgramRun r = shell("timeout -s KILL 60 env SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + kProgram +
                       "' --prefs '" + (dir / "prefs.txt").string() +
                       "' --pref result_gdpr=1 --package pkg --capture out --script tour.txt");
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* what : {"background.bytes is not a regular file", "fx_on.wav is not a regular file",
                           "razor_simple_body.bytes is 3221225472 bytes, more than the"})
    EXPECT_NE(r.err.find(what), std::string::npos) << what << "\n" << r.err;
}

// The libraries a start loads: never SDL2_image's codecs, nor a text stack (texts are drawn by the
// engine's own rasteriser, and the first frame of the app, its consent screen, and of the engine
// demo both have some); libzip (with libcrypto behind it) only when the package is a zip file.
TEST_F(SmokeTest, OptionalLibrariesLoadOnlyWhenARunNeedsThem) {
  const std::string package = BZ_PACKAGE_DIR;
  ProgramRun r =
      shell("cd '" + package +
            "' && python3 -c \"import os, zipfile, sys; z = zipfile.ZipFile(sys.argv[1], 'w'); "
            "[z.write(os.path.join(d, f), os.path.relpath(os.path.join(d, f), '.')) for d, _, fs in "
            "os.walk('.') for f in fs]\" '" +
            (dir / "pkg.zip").string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
  struct Case {
    std::string package, args;
    bool zip;
  };
  const Case cases[] = {
      {package, "", false}, {(dir / "pkg.zip").string(), "", true}, {package, "--engine-demo", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.package + " " + c.args);
    r = shell("LD_DEBUG=files SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy '" + kProgram + "' --prefs '" +
              (dir / "prefs.txt").string() + "' --package '" + c.package + "' " + c.args +
              " --exit-after-first-frame --stats");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("start-up to first_frame"), std::string::npos);
    EXPECT_EQ(r.err.find("libzip") != std::string::npos, c.zip);
    for (const char* lib : {"libSDL2_ttf", "libfreetype", "libharfbuzz", "libglib"})
      EXPECT_EQ(r.err.find(lib), std::string::npos) << lib;
    EXPECT_EQ(r.err.find("libSDL2_image"), std::string::npos);
    EXPECT_EQ(r.err.find("could not be read"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("texts are not drawn"), std::string::npos) << r.err;
  }
}
