// The phone's own parts where a Linux phone has them: iio-sensor-proxy's proximity sensor and
// feedbackd's vibration, mocked on a private bus, through the whole app and the real program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/decode.h"
#include "engine/core/frame_wake.h"
#include "engine/desktop/bus_probe.h"
#include "engine/desktop/desktop.h"
#include "platform/engine/log.h"
#include "tests/app_fixture.h"
#include "tests/test_bus.h"

namespace fs = std::filesystem;

namespace bz::testing {
namespace {

using Mock = TestBus::Mock;
using Calls = std::vector<std::string>;

constexpr const char* kVibrate = "korvane.nativehelper.CommonHelper.Vibrate()";
constexpr const char* kAppId = "com.korvane.buzzbox";
constexpr const char* kEvent = "message-sent-instant";

// Every log line, from whichever thread wrote it.
class LogLines {
 public:
  LogLines() {
    id_ = add_log_sink([this](LogLevel, const std::string& t) {
      std::lock_guard lock(mu_);
      lines_.push_back(t);
    });
  }
  ~LogLines() { remove_log_sink(id_); }
  int count(const std::string& part) const {
    std::lock_guard lock(mu_);
    int n = 0;
    for (const std::string& l : lines_) n += l.find(part) != std::string::npos;
    return n;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> lines_;
  int id_ = 0;
};

std::string skip_reason() {
  std::string why = TestBus::missing_tools();
  return why.empty() ? why : "device tests skipped, " + why;
}

class DevicesTest : public AppFixture {
 protected:
  void SetUp() override {
    if (std::string why = skip_reason(); !why.empty()) GTEST_SKIP() << why;
    bus_ = std::make_unique<TestBus>();
    ASSERT_TRUE(bus_->ok()) << bus_->error();
    desktop_use_devices(config());
  }
  void TearDown() override {
    // The app goes first, so its last release still reaches the mock.
    AppFixture::TearDown();
    desktop_use_devices({});
    bus_.reset();
  }

  DeviceConfig config() const {
    DeviceConfig cfg;
    cfg.system_bus = cfg.session_bus = bus_->address();
    // Short, so a service that stopped answering is given up and asked again within a second.
    cfg.call_timeout_s = 0.5;
    cfg.retry_s = 0.3;
    return cfg;
  }

  // Steps frames until pred holds; false after 10 s of wall time.
  bool frames_until(const std::function<bool()>& pred) {
    return TestBus::wait_for([&] {
      frames(1);
      return pred();
    });
  }
  // Steps frames for this long of wall time, for the bus thread's retries to come and go.
  void frames_for(double seconds) {
    (void)TestBus::wait_for(
        [&] {
          frames(1);
          return false;
        },
        seconds);
  }

  bool acting() const { return tool() && tool()->actionOn(); }
  int claims() { return bus_->count(Mock::Sensor, "ClaimProximity"); }
  Calls triggers() {
    Calls out;
    for (const auto& args : bus_->calls_of(Mock::Feedback, "TriggerFeedback"))
      out.push_back(args.size() >= 2 ? args[0] + " " + args[1] : "?");
    return out;
  }
  void pause(bool paused) {
    InputEvent e;
    e.type = paused ? InputEvent::Type::Pause : InputEvent::Type::Resume;
    app().post(e);
  }
  // Boots to the tool, switched on, with the sensor claimed.
  void boot_claimed(const std::map<std::string, Stored>& prefs = {}) {
    boot_to_tool(prefs);
    ASSERT_TRUE(click("Button_Power"));
    ASSERT_TRUE(frames_until([&] { return claims() >= 1; }));
  }

  std::unique_ptr<TestBus> bus_;
  LogLines logs_;
};

TEST_F(DevicesTest, TheSensorIsClaimedWhileTheAppRunsAndReleasedOnPauseAndAtExit) {
  ASSERT_TRUE(bus_->start(Mock::Sensor));
  boot_to_tool();
  ASSERT_TRUE(frames_until([&] { return claims() == 1; }));
  pause(true);
  ASSERT_TRUE(frames_until([&] { return bus_->count(Mock::Sensor, "ReleaseProximity") == 1; }));
  pause(false);
  ASSERT_TRUE(frames_until([&] { return claims() == 2; }));
  app_.reset();
  ASSERT_TRUE(TestBus::wait_for([&] { return bus_->count(Mock::Sensor, "ReleaseProximity") == 2; }));

  Calls order;
  for (const std::string& c : bus_->calls(Mock::Sensor))
    if (c == "ClaimProximity" || c == "ReleaseProximity") order.push_back(c);
  EXPECT_EQ(order, (Calls{"ClaimProximity", "ReleaseProximity", "ClaimProximity", "ReleaseProximity"}));
  EXPECT_EQ(logs_.count("iio-sensor-proxy's sensor reports beside the held inputs"), 1);
}

TEST_F(DevicesTest, NearActsWithOneVibrationThroughFeedbackdAndFarGoesIdle) {
  ASSERT_TRUE(bus_->start(Mock::Sensor));
  ASSERT_TRUE(bus_->start(Mock::Feedback));
  struct Case {
    int stored_switch;
    int vibrations;
  };
  int boots = 0;
  for (Case c : {Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(c.stored_switch);
    bus_->clear_calls(Mock::Sensor);
    bus_->clear_calls(Mock::Feedback);
    boot_claimed({{"EnableVibration", c.stored_switch}});
    ++boots;
    ASSERT_TRUE(frames_until([&] { return logs_.count("feedbackd vibrates for the app") == boots; }));

    ASSERT_TRUE(bus_->set_near(true));
    ASSERT_TRUE(frames_until([&] { return acting(); }));
    bool shook = false;
    for (int i = 0; i < 20; ++i) {
      frames(1);
      shook = shook || desktop_view_shake() != Vec2{};
    }
    EXPECT_NE(channel("fx_actionloop"), nullptr);
    EXPECT_EQ(bridge_count(kVibrate), c.vibrations);
    EXPECT_EQ(app().rumbles.size(), static_cast<size_t>(c.vibrations));
    // The phone's motor stands in for the shake.
    EXPECT_FALSE(shook);
    ASSERT_TRUE(TestBus::wait_for([&] { return triggers().size() >= static_cast<size_t>(c.vibrations); }));

    ASSERT_TRUE(bus_->set_near(false));
    ASSERT_TRUE(frames_until([&] { return !acting(); }));
    run(0.3);
    EXPECT_NE(channel("fx_loop_2"), nullptr);
    EXPECT_EQ(channel("fx_actionloop"), nullptr);
    EXPECT_EQ(triggers(), c.vibrations ? Calls{std::string(kAppId) + " " + kEvent} : Calls{});
  }
}

// 20,000 readings, alternating from near, while the app is between two frames: the app follows
// the sensor's latest reading once a frame, so the flood (which ends far) changes nothing, the
// sound pool and the record of bridge calls stay within their ceilings, and the sensor works on.
TEST_F(DevicesTest, ASensorFloodIsFollowedOnceAFrameWithinTheCeilings) {
  ASSERT_TRUE(bus_->start(Mock::Sensor));
  boot_claimed();
  ASSERT_TRUE(frames_until([&] { return sensor_pacing(); }));
  java_bridge_clear_calls();
  ASSERT_TRUE(bus_->flood_near(20000));
  // The bus thread reads the last of them meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  run(0.5);
  EXPECT_FALSE(acting());
  EXPECT_EQ(java_bridge_call_count(), 0u);
  ManagerSounds* sounds = ManagerSounds::Instance();
  ASSERT_NE(sounds, nullptr);
  EXPECT_LE(sounds->arrayItemAudioSource.size(), ManagerSounds::kUsualChannels);
  EXPECT_LE(java_bridge_calls().size(), kJavaCallsKept);

  ASSERT_TRUE(bus_->set_near(true));
  ASSERT_TRUE(frames_until([&] { return acting(); }));
  EXPECT_EQ(bridge_count(kVibrate), 1);
}

TEST_F(DevicesTest, ASensorThatGoesAwayLeavesTheStandInsAndIsTakenBackWhenItReturns) {
  ASSERT_TRUE(bus_->start(Mock::Sensor));
  boot_claimed();
  // While it reports, frames follow a clock its changes can wake.
  ASSERT_TRUE(frames_until([&] { return sensor_pacing(); }));
  ASSERT_TRUE(bus_->set_near(true));
  ASSERT_TRUE(frames_until([&] { return acting(); }));

  bus_->stop(Mock::Sensor);
  // Its last word was near, but a sensor that is gone says nothing: the tool stops.
  ASSERT_TRUE(frames_until([&] { return !acting(); }));
  EXPECT_FALSE(sensor_pacing());
  // Logged by the bus thread, written out by the main thread in a frame soon after.
  ASSERT_TRUE(frames_until([&] { return logs_.count("iio-sensor-proxy went away") == 1; }));
  app().key(Key::Space, true);
  frames(2);
  EXPECT_TRUE(acting());
  app().key(Key::Space, false);
  frames(2);
  EXPECT_FALSE(acting());

  ASSERT_TRUE(bus_->start(Mock::Sensor));
  ASSERT_TRUE(frames_until([&] { return claims() == 1; }));
  // Logged by the bus thread, written out by the main thread in a frame soon after.
  ASSERT_TRUE(frames_until([&] { return logs_.count("iio-sensor-proxy's sensor is back") == 1; }));
  EXPECT_TRUE(sensor_pacing());
  ASSERT_TRUE(bus_->set_near(true));
  ASSERT_TRUE(frames_until([&] { return acting(); }));
  EXPECT_EQ(logs_.count("iio-sensor-proxy went away"), 1);
}

TEST_F(DevicesTest, WhileFeedbackdIsAwayTheViewShakesAgain) {
  ASSERT_TRUE(bus_->start(Mock::Feedback));
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  ASSERT_TRUE(frames_until([&] { return logs_.count("feedbackd vibrates for the app") == 1; }));
  // One press of Space: whether the view shook, and what reached feedbackd.
  auto press = [&] {
    bool shook = false;
    app().key(Key::Space, true);
    for (int i = 0; i < 10; ++i) {
      frames(1);
      shook = shook || desktop_view_shake() != Vec2{};
    }
    app().key(Key::Space, false);
    run(0.3);
    return shook;
  };
  EXPECT_FALSE(press());
  ASSERT_TRUE(TestBus::wait_for([&] { return triggers().size() == 1; }));

  bus_->stop(Mock::Feedback);
  ASSERT_TRUE(frames_until([&] { return logs_.count("feedbackd went away") == 1; }));
  EXPECT_TRUE(press());

  ASSERT_TRUE(bus_->start(Mock::Feedback));
  ASSERT_TRUE(frames_until([&] { return logs_.count("feedbackd is back") == 1; }));
  EXPECT_FALSE(press());
  ASSERT_TRUE(TestBus::wait_for([&] { return triggers().size() == 1; }));  // the new instance's log
  EXPECT_EQ(bridge_count(kVibrate), 3);
  EXPECT_EQ(app().rumbles.size(), 3u);
}

TEST_F(DevicesTest, AServiceThatNeverAnswersIsLoggedOnceAndAskedAgain) {
  ASSERT_TRUE(bus_->start(Mock::Sensor));
  bus_->freeze(Mock::Sensor, true);
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  ASSERT_TRUE(frames_until([&] { return logs_.count("iio-sensor-proxy does not answer") == 1; }));
  // Several more attempts come and fail meanwhile, quietly; the frames never wait for them.
  const auto before = std::chrono::steady_clock::now();
  frames_for(1.5);
  EXPECT_EQ(logs_.count("iio-sensor-proxy does not answer"), 1);
  app().key(Key::Space, true);
  frames(2);
  EXPECT_TRUE(acting());
  app().key(Key::Space, false);
  frames(2);
  EXPECT_FALSE(acting());
  EXPECT_GT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1));

  bus_->freeze(Mock::Sensor, false);
  ASSERT_TRUE(frames_until([&] { return claims() == 1; }));
  // Logged by the bus thread, written out by the main thread in a frame soon after.
  ASSERT_TRUE(frames_until([&] { return logs_.count("iio-sensor-proxy's sensor is back") == 1; }));
  ASSERT_TRUE(bus_->set_near(true));
  ASSERT_TRUE(frames_until([&] { return acting(); }));
}

// A daemon that takes the connection and then says nothing holds even sd-bus's reply timeouts
// back; the app must neither wait for it nor hang on its way out.
TEST_F(DevicesTest, ABusThatNeverAnswersLeavesTheStandInsAndLetsTheAppExit) {
  bus_->freeze_daemon(true);
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  ASSERT_TRUE(frames_until([&] { return logs_.count("the system bus does not answer") == 1; }));
  // Logged by the bus thread, written out by the main thread in a frame soon after.
  ASSERT_TRUE(frames_until([&] { return logs_.count("the session bus does not answer") == 1; }));
  app().key(Key::Space, true);
  frames(2);
  EXPECT_TRUE(acting());
  app_.reset();
  bus_->freeze_daemon(false);
}

// Both bus variables name one address while it lives.
class BusVariables {
 public:
  explicit BusVariables(const std::string& address) {
    for (int i = 0; i < 2; ++i) {
      const char* was = std::getenv(kNames[i]);
      saved_[i] = was ? std::optional<std::string>(was) : std::nullopt;
      setenv(kNames[i], address.c_str(), 1);
    }
  }
  ~BusVariables() {
    for (int i = 0; i < 2; ++i)
      saved_[i] ? setenv(kNames[i], saved_[i]->c_str(), 1) : unsetenv(kNames[i]);
  }

 private:
  static constexpr const char* kNames[2] = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"};
  std::optional<std::string> saved_[2];
};

// The program asks its buses on a thread while its start goes on. A question given up, as a start
// that fails early gives it up, ends at once instead of at its limit.
TEST(BusesAsking, AnswersAndSilenceAreToldApartAndAQuestionGivenUpEndsAtOnce) {
  if (std::string why = skip_reason(); !why.empty()) GTEST_SKIP() << why;
  TestBus bus;
  ASSERT_TRUE(bus.ok()) << bus.error();
  using desktop::BusAnswer;
  const auto both = [](double limit_s) {
    const desktop::BusesAnswer a = desktop::BusesAsking(limit_s).answer();
    return std::pair{a.session, a.system};
  };
  {
    BusVariables vars("unix:path=" + (fs::temp_directory_path() / "bz-no-such-bus").string());
    EXPECT_EQ(both(10), std::pair(BusAnswer::Absent, BusAnswer::Absent));
  }
  BusVariables vars(bus.address());
  EXPECT_EQ(both(10), std::pair(BusAnswer::Answers, BusAnswer::Answers));
  bus.freeze_daemon(true);
  EXPECT_EQ(both(0.2), std::pair(BusAnswer::Silent, BusAnswer::Silent));
  // Waited out, it would end only at sd-bus's own limit for the greeting, a minute and a half on.
  const auto asked = std::chrono::steady_clock::now();
  { desktop::BusesAsking given_up(3600); }
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(30));
  bus.freeze_daemon(false);
}

TEST_F(DevicesTest, AServiceWithoutAProximitySensorIsNeverClaimed) {
  ASSERT_TRUE(bus_->start(Mock::Sensor, /*has_proximity=*/false));
  boot_to_tool();
  ASSERT_TRUE(click("Button_Power"));
  ASSERT_TRUE(frames_until([&] { return logs_.count("iio-sensor-proxy has no proximity sensor") == 1; }));
  frames(30);
  EXPECT_EQ(claims(), 0);
  app().key(Key::Space, true);
  frames(2);
  EXPECT_TRUE(acting());
}

// No services on the bus is today's desktop: the same presses give the same view shake and sound
// as with the devices switched off.
TEST_F(DevicesTest, WithoutTheServicesTheAppIsTheDesktopStandIn) {
  struct Run {
    std::vector<Vec2> view;  // the view's offset in each frame
    uint64_t audio = 0;
    size_t rumbles = 0;
    bool shook = false;
  };
  auto play = [&](const DeviceConfig& cfg) {
    desktop_use_devices(cfg);
    boot_to_tool();
    Run r;
    auto frame = [&] {
      frames(1);
      r.view.push_back(app().last_draw_list().view_offset);
      r.shook = r.shook || desktop_view_shake() != Vec2{};
    };
    EXPECT_TRUE(click("Button_Power"));
    for (int i = 0; i < 30; ++i) frame();
    app().key(Key::Space, true);
    for (int i = 0; i < 30; ++i) frame();
    app().key(Key::Space, false);
    for (int i = 0; i < 30; ++i) frame();
    r.audio = app().audio_hash();
    r.rumbles = app().rumbles.size();
    return r;
  };
  DeviceConfig off;
  off.enabled = false;
  const Run without = play(off);
  const Run empty_bus = play(config());
  EXPECT_TRUE(without.shook);
  EXPECT_EQ(without.rumbles, 1u);
  EXPECT_EQ(empty_bus.view, without.view);
  EXPECT_EQ(empty_bus.audio, without.audio);
  EXPECT_EQ(empty_bus.rumbles, without.rumbles);
  EXPECT_EQ(empty_bus.shook, without.shook);
  // Said once each, whenever the bus thread has heard; the main thread writes its lines at a frame.
  EXPECT_TRUE(frames_until([&] { return logs_.count("proximity: no iio-sensor-proxy") == 1; }));
  EXPECT_TRUE(frames_until([&] { return logs_.count("vibration: no feedbackd") == 1; }));
}

// --- the real program ----------------------------------------------------------------------------

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The text of one top-level section of a state dump ("channels", "bridge").
std::string section(const std::string& json, const std::string& key) {
  const size_t at = json.find("\"" + key + "\"");
  if (at == std::string::npos) return {};
  const size_t open = json.find_first_of("[{", at);
  int depth = 0;
  for (size_t i = open; i < json.size(); ++i) {
    if (json[i] == '[' || json[i] == '{') ++depth;
    if ((json[i] == ']' || json[i] == '}') && --depth == 0) return json.substr(open, i - open + 1);
  }
  return {};
}

class DevicesProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string why = skip_reason(); !why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(fs::exists(kProgram)) << kProgram << " is not built";
    bus_ = std::make_unique<TestBus>();
    ASSERT_TRUE(bus_->ok()) << bus_->error();
    char tmpl[] = "/tmp/buzzbox-devices-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    bus_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  // Starts a capture run of the razor on the test bus; out/ gets its pictures, dumps and sound.
  pid_t start_capture(const std::string& out, const std::string& script) {
    std::ofstream(dir_ / (out + ".txt")) << script;
    return bus_->spawn({"env", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", kProgram, "--prefs",
                        (dir_ / (out + "-prefs.txt")).string(), "--pref", "result_gdpr=1", "--capture",
                        (dir_ / out).string(), "--script", (dir_ / (out + ".txt")).string(), "--stats"},
                       (dir_ / (out + ".log")).string());
  }

  const std::string kProgram = BZ_BUILD_DIR "/buzzbox";
  std::unique_ptr<TestBus> bus_;
  fs::path dir_;
};

// Each pause releases the sensor and each resume claims it again: the second claim is the cue for
// the mock to read near and the third for far, at times the key run copies.
constexpr const char* kTour =
    "0.5 click Button_Power\n"
    "1.0 pause\n"
    "1.1 resume\n"
    "KEYDOWN"
    "2.5 dump acting.json\n"
    "2.5 shot acting.png\n"
    "3.0 pause\n"
    "3.1 resume\n"
    "KEYUP"
    "4.5 dump idle.json\n"
    "4.5 shot idle.png\n"
    "5.0 quit\n";

std::string tour(bool with_key) {
  std::string s = kTour;
  s.replace(s.find("KEYDOWN"), 7, with_key ? "1.1 key down space\n" : "");
  s.replace(s.find("KEYUP"), 5, with_key ? "3.1 key up space\n" : "");
  return s;
}

TEST_F(DevicesProgramTest, ACaptureActsOnTheSensorExactlyAsOnTheKey) {
  ASSERT_TRUE(bus_->start(Mock::Sensor));
  ASSERT_TRUE(bus_->start(Mock::Feedback));

  const pid_t key_run = start_capture("key", tour(true));
  ASSERT_GT(key_run, 0);
  ASSERT_EQ(TestBus::wait_exit(key_run), 0) << slurp(dir_ / "key.log");
  ASSERT_EQ(bus_->count(Mock::Feedback, "TriggerFeedback"), 1);
  bus_->clear_calls(Mock::Sensor);
  bus_->clear_calls(Mock::Feedback);

  const pid_t sensor_run = start_capture("sensor", tour(false));
  ASSERT_GT(sensor_run, 0);
  const bool near_sent =
      TestBus::wait_for([&] { return bus_->count(Mock::Sensor, "ClaimProximity") >= 2; }) &&
      bus_->set_near(true);
  const bool far_sent = TestBus::wait_for([&] { return bus_->count(Mock::Sensor, "ClaimProximity") >= 3; }) &&
                        bus_->set_near(false);
  const int code = TestBus::wait_exit(sensor_run);
  const std::string log = slurp(dir_ / "sensor.log");
  ASSERT_TRUE(near_sent && far_sent) << log;
  ASSERT_EQ(code, 0) << log;

  // Acting and idle show in the dumps and pictures exactly as with the key.
  for (const char* f : {"acting.json", "idle.json", "acting.png", "idle.png"}) {
    SCOPED_TRACE(f);
    const std::string want = slurp(dir_ / "key" / f);
    EXPECT_FALSE(want.empty());
    EXPECT_EQ(slurp(dir_ / "sensor" / f), want);
  }
  EXPECT_NE(section(slurp(dir_ / "sensor/acting.json"), "channels").find("fx_actionloop"), std::string::npos);
  EXPECT_EQ(section(slurp(dir_ / "sensor/idle.json"), "channels").find("fx_actionloop"), std::string::npos);
  EXPECT_EQ(bus_->count(Mock::Feedback, "TriggerFeedback"), 1);
  // Two pauses and the exit; the last one reaches the mock after the program has gone.
  EXPECT_TRUE(TestBus::wait_for([&] { return bus_->count(Mock::Sensor, "ReleaseProximity") == 3; }));

  // The sound: as loud as the key's while acting and while idle again, away from the moments
  // where the two runs change state a few frames apart.
  auto wav_of = [&](const char* run) {
    const std::string bytes = slurp(dir_ / run / "audio.wav");
    return decode_wav(std::vector<uint8_t>(bytes.begin(), bytes.end()));
  };
  const auto key_wav = wav_of("key"), sensor_wav = wav_of("sensor");
  ASSERT_TRUE(key_wav && sensor_wav);
  auto rms = [](const auto& wav, double a, double b) {
    double s = 0;
    const size_t i0 = static_cast<size_t>(a * 48000) * 2, i1 = static_cast<size_t>(b * 48000) * 2;
    for (size_t i = i0; i < i1 && i < wav->samples.size(); ++i)
      s += double(wav->samples[i]) * wav->samples[i];
    return std::sqrt(s / double(i1 - i0));
  };
  const double acting_key = rms(key_wav, 1.6, 2.9), idle_key = rms(key_wav, 3.6, 4.4);
  EXPECT_GT(acting_key, idle_key * 1.2);
  EXPECT_NEAR(rms(sensor_wav, 1.6, 2.9), acting_key, acting_key * 0.05);
  EXPECT_NEAR(rms(sensor_wav, 3.6, 4.4), idle_key, idle_key * 0.05);

  EXPECT_NE(log.find("proximity source: iio-sensor-proxy"), std::string::npos) << log;
  EXPECT_NE(log.find("from iio-sensor-proxy: count 2"), std::string::npos) << log;
}

}  // namespace
}  // namespace bz::testing
