// The native helper bridge against the desktop stand-ins: what crosses, and what comes back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/draw_list.h"
#include "engine/core/engine.h"
#include "engine/core/mixer.h"
#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "engine/desktop/desktop.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"
#include "services/ManagerPlugin.h"

using namespace bz;

namespace {

using Calls = std::vector<std::string>;

struct Switches {
  bool common = true, camera = true, proximity = true;
  std::string prefix;  // empty keeps the default
};

// Records the messages its object receives as "method: text".
class MessageProbe : public Component {
 public:
  explicit MessageProbe(Calls& log) : log_(log) {}
  bool on_message(const std::string& method, const std::string& arg) override {
    log_.push_back(method + ": " + arg);
    return true;
  }

 private:
  Calls& log_;
};

// An engine with the stand-ins and a "Managers" object carrying the plug-in manager; the system
// services record what reaches the desktop.
struct PluginWorld {
  Engine eng;
  // Null until the scene builder has run, which the constructor brings about through start() and a
  // first frame.
  ManagerPlugin* plugin = nullptr;
  Text* label = nullptr;
  std::vector<bool> reports;
  std::vector<std::string> urls, clipboard;
  std::vector<std::pair<float, int>> rumbles;
  // Copied before the constructor's body replaces the hooks, as member initialisers run first. The
  // destructor puts it back, since the new hooks capture this and would otherwise outlive the
  // object they point to.
  SystemServices saved = system_services();

  // package: the app package the engine runs on, if the test needs one.
  explicit PluginWorld(Switches sw = {}, const std::string& package = "") : eng(config(package)) {
    system_services().open_url = [this](const std::string& u) { urls.push_back(u); };
    system_services().set_clipboard = [this](const std::string& t) { clipboard.push_back(t); };
    system_services().rumble = [this](float s, int ms) {
      rumbles.push_back({s, ms});
      return true;
    };
    desktop_install();
    // Emptied before the scene is built, so that what tests find in the record afterwards is the
    // plug-in's own startup.
    java_bridge_clear_calls();
    SceneManager::register_builder("S", [this, sw](Scene&) {
      GameObject* go = GameObject::create("Managers");
      label = GameObject::create("Label")->add_component<Text>();
      plugin = go->add_component<ManagerPlugin>();
      plugin->enableCommon = sw.common;
      plugin->enableCamera = sw.camera;
      plugin->enableProximitySensor = sw.proximity;
      if (!sw.prefix.empty()) plugin->prefix = sw.prefix;
      plugin->Text_L = label;
    });
    eng.start("S");
    // Runs one frame so that tests begin with startup done; this is why those interested in later
    // calls alone clear the record first.
    step();
  }
  ~PluginWorld() { system_services() = saved; }
  // Static, because it is called to build eng, when the other members do not exist yet.
  static EngineConfig config(const std::string& package) {
    EngineConfig c;
    c.data_path = package;
    return c;
  }
  void listen() {
    plugin->callBackProximitySensor.add([this](bool b) { reports.push_back(b); });
  }
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) eng.frame(1.0 / 60);
  }
  // Only queues the event; the app reads it in the next step().
  void key(Key k, bool down) {
    InputEvent e;
    e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    e.key = k;
    eng.post(e);
  }
};

struct PluginTest : ::testing::Test {
  void SetUp() override { Prefs::use_memory(); }
};

}  // namespace

TEST_F(PluginTest, StartupBindsTheHelpersAndMarksTheLabel) {
  struct Case {
    Switches sw;
    const char* label;
    Calls calls;
  };
  // The label shows which parts came up: -1 and -3 appear in each case, -2 only when the proximity
  // switch is on. The camera switch changes the recorded calls but not the label, as the third
  // case shows with camera off and -1-2-3 still there.
  const Case cases[] = {
      {{true, true, true, ""},
       "-1-2-3",
       {R"(korvane.nativehelper.CameraHelper.InitHelper("Managers"))",
        R"(korvane.nativehelper.ProximitySensorHelper.InitHelper("Managers"))"}},
      {{true, true, false, ""}, "-1-3", {R"(korvane.nativehelper.CameraHelper.InitHelper("Managers"))"}},
      {{false, false, true, "other.pkg"},
       "-1-2-3",
       {R"(other.pkg.ProximitySensorHelper.InitHelper("Managers"))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    PluginWorld w(c.sw);
    EXPECT_EQ(w.label->text, c.label);
    EXPECT_EQ(java_bridge_calls(), c.calls);
    // Binding the common helper makes no recorded call, so its switch shows only here.
    EXPECT_EQ(w.plugin->javaClass_Common.valid(), c.sw.common);
  }
}

TEST_F(PluginTest, VibrationSwitchDecidesWhetherVibrateCrosses) {
  struct Case {
    int stored;  // -1 = missing
    bool on;
  };
  // A missing value counts as on, and of the stored ones only 1 does; 2 shows that the rule is not
  // simply non-zero.
  for (Case c : {Case{-1, true}, Case{1, true}, Case{0, false}, Case{2, false}}) {
    SCOPED_TRACE(c.stored);
    Prefs::use_memory();
    if (c.stored >= 0) (void)Prefs::set_int("EnableVibration", c.stored);
    PluginWorld w;
    java_bridge_clear_calls();
    EXPECT_EQ(ManagerPlugin::VibrationOn, c.on);
    ManagerPlugin::Vibrate();
    EXPECT_EQ(java_bridge_calls(), c.on ? Calls{"korvane.nativehelper.CommonHelper.Vibrate()"} : Calls{});
    EXPECT_EQ(w.rumbles.size(), c.on ? 1u : 0u);
  }
}

// A flood of calls keeps the latest ones for the state dump and counts them all.
TEST_F(PluginTest, TheRecordOfCallsKeepsTheLatestAndCountsThemAll) {
  PluginWorld w;
  java_bridge_clear_calls();
  // With no calls recorded the dump leaves the key out instead of writing 0.
  EXPECT_EQ(dump_state_json(Letterbox{}).find("bridge_total"), std::string::npos);
  constexpr int kCalls = 10000;
  for (int i = 0; i < kCalls; ++i)
    ManagerPlugin::CreateWebView("t", "https://example.invalid/" + std::to_string(i));
  ASSERT_EQ(java_bridge_calls().size(), kJavaCallsKept);
  EXPECT_EQ(java_bridge_call_count(), static_cast<uint64_t>(kCalls));
  auto page = [](int i) {
    return "korvane.nativehelper.CommonHelper.CreateWebView(\"t\", \"https://example.invalid/" +
           std::to_string(i) + "\")";
  };
  // Calls are numbered 0 to 9999, so with K kept the oldest is 10000 - K and the newest 9999.
  EXPECT_EQ(java_bridge_calls().front(), page(kCalls - static_cast<int>(kJavaCallsKept)));
  EXPECT_EQ(java_bridge_calls().back(), page(kCalls - 1));
  const std::string dump = dump_state_json(Letterbox{});
  EXPECT_NE(dump.find("\"bridge_total\": " + std::to_string(kCalls)), std::string::npos);
  EXPECT_EQ(dump.find(page(kCalls - static_cast<int>(kJavaCallsKept) - 1)), std::string::npos);
}

TEST_F(PluginTest, VibrationRumblesAndShakesTheViewBriefly) {
  PluginWorld w;
  EXPECT_EQ(desktop_view_shake(), Vec2{});
  ManagerPlugin::Vibrate();
  ASSERT_EQ(w.rumbles.size(), 1u);
  EXPECT_EQ(w.rumbles[0], (std::pair<float, int>{0.8f, 250}));
  w.step();
  const Vec2 early = desktop_view_shake();
  EXPECT_GT(length(early), 0.0f);
  EXPECT_LT(length(early), 6.0f);
  EXPECT_EQ(desktop_view_shake(), early);  // steady within a frame
  // With the step above this makes 17 frames, about 283 ms, just past the 250 ms of the rumble.
  w.step(16);
  EXPECT_EQ(desktop_view_shake(), Vec2{});
}

TEST_F(PluginTest, OnlyExactlyTrueIsNear) {
  PluginWorld w;
  // Without a handler the report is dropped.
  java_send_message("Managers", "CallBackProximity", "true");
  // This frame uses up the message while no handler is set; without it the report would still be
  // waiting and reach the handler added next as a sixth entry.
  w.step();
  w.listen();
  for (const char* v : {"true", "True", "1", "", "false"})
    java_send_message("Managers", "CallBackProximity", v);
  java_send_message("Managers", "CallBackTrace", "ignored");
  EXPECT_TRUE(w.reports.empty());  // delivered in the next frame, not on the sending call
  w.step();
  EXPECT_EQ(w.reports, (std::vector<bool>{true, false, false, false, false}));
}

TEST_F(PluginTest, HeldInputsReportChangesOnly) {
  PluginWorld w;
  w.listen();
  w.key(Key::Space, true);
  w.step();
  // A press reaches the app in the frame that reads it: a frame later would add 17 ms to the sound.
  EXPECT_EQ(w.reports, (std::vector<bool>{true}));
  w.step(4);
  w.key(Key::Space, false);
  w.step(3);
  EXPECT_EQ(w.reports, (std::vector<bool>{true, false}));

  InputEvent right;
  right.type = InputEvent::Type::MouseButton;
  right.button = 1;
  right.down = true;
  w.eng.post(right);
  w.step(2);
  right.down = false;
  w.eng.post(right);
  w.step(2);

  InputEvent trigger;
  trigger.type = InputEvent::Type::GamepadTrigger;
  trigger.value = 0.4f;
  w.eng.post(trigger);
  w.step(2);
  trigger.value = 0.7f;
  w.eng.post(trigger);
  w.step(2);
  EXPECT_EQ(w.reports, (std::vector<bool>{true, false, true, false, true}));

  // A scripted report overrides the held trigger until the inputs change again.
  desktop::script_proximity(false);
  // The repeat changes nothing, so the two calls add one report: the five above become six.
  desktop::script_proximity(false);
  w.step();
  EXPECT_EQ(w.reports.back(), false);
  EXPECT_EQ(w.reports.size(), 6u);
}

TEST_F(PluginTest, NoSensorSetUpMeansNoReports) {
  PluginWorld w({true, true, false, ""});
  w.listen();
  w.key(Key::Space, true);
  desktop::script_proximity(true);
  w.step(3);
  EXPECT_TRUE(w.reports.empty());
}

TEST_F(PluginTest, TorchTwiceThenRelease) {
  PluginWorld w;
  java_bridge_clear_calls();
  ManagerPlugin::FlashLightOn(true);
  EXPECT_TRUE(desktop_torch_lit());
  ManagerPlugin::FlashLightOn(true);
  // A second true while lit turns the torch off but keeps the camera, which is released by the
  // first false.
  EXPECT_FALSE(desktop_torch_lit());
  ManagerPlugin::FlashLightOn(false);
  ManagerPlugin::FlashLightOn(false);  // nothing held any more
  // The first call opens the camera and goes straight to torch. The second reuses the open camera,
  // asks for the flash mode and sets off. The third releases, and the fourth leaves no trace. An
  // object argument is written as its class name.
  const Calls want = {
      "android.hardware.Camera.open(0)",
      "android.hardware.Camera.getParameters()",
      R"(android.hardware.Camera$Parameters.setFlashMode("torch"))",
      "android.hardware.Camera.setParameters(android.hardware.Camera$Parameters)",
      "android.hardware.Camera.getParameters()",
      "android.hardware.Camera$Parameters.getFlashMode()",
      R"(android.hardware.Camera$Parameters.setFlashMode("off"))",
      "android.hardware.Camera.setParameters(android.hardware.Camera$Parameters)",
      "android.hardware.Camera.release()",
  };
  EXPECT_EQ(java_bridge_calls(), want);

  // A camera someone else holds cannot be opened: the request ends without effect.
  JavaObject other = JavaClass::bind("android.hardware.Camera").call_static_object("open", {0});
  // Opened directly through the bridge, other takes the camera, so the plug-in's own open fails
  // below.
  ASSERT_TRUE(other.valid());
  java_bridge_clear_calls();
  ManagerPlugin::FlashLightOn(true);
  ManagerPlugin::FlashLightOn(false);
  // Only the failed open is recorded: with no camera held, switching off has nothing to release.
  EXPECT_EQ(java_bridge_calls(), Calls{"android.hardware.Camera.open(0)"});
  EXPECT_FALSE(desktop_torch_lit());
}

TEST_F(PluginTest, WebPagesOpenInTheBrowserOnlyForWebAddresses) {
  PluginWorld w;
  ManagerPlugin::CreateWebView("You May Like", "https://example.org/games/appStore/7");
  ManagerPlugin::CreateImageForDownload("Save", "http://example.org/a.png");
  ManagerPlugin::CreateWebView("x", "file:///etc/passwd");
  ManagerPlugin::CreateWebView("x", "javascript:alert(1)");
  ManagerPlugin::CreateWebView("x", "https://example.org/a b");
  // Of the five requests, two open, one https and one http. The last is refused for its space,
  // though it too is https.
  EXPECT_EQ(w.urls,
            (std::vector<std::string>{"https://example.org/games/appStore/7", "http://example.org/a.png"}));
  // The record is made whether or not the desktop acts on the call, so the refused address still
  // appears last.
  EXPECT_EQ(java_bridge_calls().back(),
            R"(korvane.nativehelper.CommonHelper.CreateWebView("x", "https://example.org/a b"))");

  JavaClass::bind("korvane.nativehelper.CommonHelper")
      .call_static("IntentShare", {std::string("look \"here\"")});
  // The clipboard gets the raw text, while the record escapes the inner quotes.
  EXPECT_EQ(w.clipboard, std::vector<std::string>{"look \"here\""});
  EXPECT_EQ(java_bridge_calls().back(), R"(korvane.nativehelper.CommonHelper.IntentShare("look \"here\""))");

  // The stand-in draws nothing itself: it asks the app's notice object to say where the text went.
  Calls notices;
  // IntentShare ran before this object existed. Its notice arrives in the step below, so the
  // receiver has to be there only by then.
  GameObject::create(kNoticeObject)->add_component<MessageProbe>(notices);
  w.step();
  EXPECT_EQ(notices, Calls{"ShowNotice: Copied to the clipboard"});
  const auto& cmds = w.eng.draw_list().cmds;
  EXPECT_TRUE(
      std::none_of(cmds.begin(), cmds.end(), [](const DrawCmd& c) { return c.kind == DrawCmd::Kind::Text; }));
}

TEST_F(PluginTest, WebViewsOpenFilePagesOnlyFromInsideThePackage) {
  PluginWorld w({}, BZ_PACKAGE_DIR);
  // Opened pages are reported by their resolved paths, so the expected addresses start from a
  // canonical path too.
  const std::string pkg = std::filesystem::canonical(BZ_PACKAGE_DIR).string();
  const std::string site = file_address(pkg + "/pages");
  const std::string build = file_address(std::filesystem::canonical(BZ_BUILD_DIR).string());
  // A folder opens as its index; the browser gets the page's own path, links resolved.
  ManagerPlugin::CreateWebView("You May Like", site + "/games/appStore/buzzbox");
  ManagerPlugin::CreateWebView("Privacy", site + "/social/../privacy.html");
  // One missing page inside, and files outside reached directly, through .. and through escaped
  // slashes; none may add to urls.
  for (const std::string& outside :
       {build + "/CMakeCache.txt", site + "/../../CMakeCache.txt", site + "/missing.html",
        std::string("file:///etc/passwd"), file_address(pkg) + "%2f..%2fCMakeCache.txt"})
    ManagerPlugin::CreateWebView("x", outside);
  EXPECT_EQ(w.urls,
            (std::vector<std::string>{site + "/games/appStore/buzzbox/index.html", site + "/privacy.html"}));
}

// With a prefix for which no class is registered, calls are still recorded, with arguments as 1,
// 2.5, true and a quoted string, but nothing reaches the desktop and the returned object is
// invalid.
TEST_F(PluginTest, UnregisteredClassesRecordTheirCallsAndDoNothingElse) {
  PluginWorld w({true, true, true, "missing.pkg"});
  EXPECT_FALSE(w.plugin->javaClass_Common.valid());
  java_bridge_clear_calls();
  ManagerPlugin::Vibrate();
  ManagerPlugin::CreateWebView("t", "https://example.org/");
  JavaClass nobody = JavaClass::bind("missing.pkg.Nobody");
  EXPECT_FALSE(nobody.call_static_object("make", {1, 2.5f, true, std::string("s")}).valid());
  EXPECT_EQ(java_bridge_calls(),
            (Calls{"missing.pkg.CommonHelper.Vibrate()",
                   R"(missing.pkg.CommonHelper.CreateWebView("t", "https://example.org/"))",
                   R"(missing.pkg.Nobody.make(1, 2.5, true, "s"))"}));
  EXPECT_TRUE(w.urls.empty());
  EXPECT_TRUE(w.rumbles.empty());
}

TEST_F(PluginTest, AHeldKeysLatencyCountsFromWhenItsEventArrived) {
  PluginWorld w;
  w.listen();
  Mixer mixer;
  const VoiceId v = mixer.create_voice();
  mixer.set_clip(v, AudioClip::from_samples("click", 2, std::vector<float>(2 * 800, 0.5f))->data());
  std::vector<float> buf(2 * 800);
  // Pressed and released 30 ms before the frame that reads them; a script's inputs have no arrival.
  for (const double age : {0.030, 0.030, -1.0}) {
    stats_reset();
    InputEvent e;
    // Each pass adds one report, so their count picks the direction: 0 down, 1 up, 2 down. A
    // repeated direction would be no change and report nothing.
    e.type = w.reports.size() % 2 == 0 ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    e.key = Key::Space;
    // A negative age leaves arrived at its default, which is measured as no wait.
    if (age >= 0) e.arrived = stats_wall_now() - age;  // may be before the stats clock began
    w.eng.post(e);
    w.step();
    // The order matters: the step has read the input, the voice is marked as started, mix()
    // renders it at a wall time, and stats_poll() then gathers the finished measurement.
    stats_voice_started(mixer, v);
    mixer.play(v);
    mixer.mix(buf.data(), 800, stats_wall_now());
    stats_poll(mixer);
    mixer.stop(v);
    const LatencySummary s = stats_latency("held inputs");
    ASSERT_EQ(s.count, 1);
    if (age >= 0) {
      // Only lower bounds, as real time passes between building the event and reading it; the 30
      // ms of age must show in full in both the wait and the total.
      EXPECT_GE(s.wait_max, age);
      EXPECT_GE(s.max, age);
    } else {
      EXPECT_EQ(s.wait_max, 0);
    }
  }
  EXPECT_EQ(w.reports, (std::vector<bool>{true, false, true}));
  stats_reset();
}
