#include "engine/desktop/desktop.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/frame_wake.h"
#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "engine/desktop/ads.h"
#include "engine/desktop/device_loop.h"
#include "engine/desktop/feedback.h"
#include "engine/desktop/sensor_proxy.h"
#include "engine/desktop/stand_ins.h"
#include "platform/engine.h"
#include "platform/java_bridge.h"

namespace bz::desktop {

namespace {

constexpr float kRumbleStrength = 0.8f;
constexpr int kRumbleMs = 250;

// Proximity sources as the stats report names them.
constexpr const char* kHeldSource = "held inputs";
constexpr const char* kSensorSource = "iio-sensor-proxy";
constexpr const char* kScriptSource = "script";

struct CameraState {
  bool released = false;
  std::string flash_mode = "off";  // as last written with setParameters
};
struct ParametersState {
  std::string flash_mode;
};

// The phone's own parts where a Linux phone has them: one bus thread for both services.
struct Devices {
  DeviceLoop loop;
  SensorProxy sensor;
  Feedback feedback;
  Devices(const DeviceConfig& cfg, const std::string& app_id)
      // A reading is taken in the next frame's first step: start that frame now.
      : sensor(loop, cfg, wake_frame), feedback(loop, cfg, app_id) {}
};

DeviceConfig& device_config() {
  static DeviceConfig c;
  return c;
}

struct State {
  Engine* engine = nullptr;
  std::string proximity_object;  // empty until the sensor helper is set up
  bool held = false;             // last polled held inputs
  bool sensor_near = false;      // last reading of the sensor
  bool input_near = false;       // held inputs or the sensor, as last reported from them
  bool near = false;             // last reported state
  double shake_start = -1;       // game time of the last vibration
  uint32_t shake_serial = 0;
  std::shared_ptr<CameraState> camera;  // the one camera while it is open
  std::unique_ptr<Devices> devices;     // none when switched off
  const char* source = kHeldSource;
};

State& state() {
  static State s;
  return s;
}

bool logged_uninitialised_script = false;

// --- proximity ----------------------------------------------------------------------------------

void report_proximity(bool near, double signal_age_s, const char* source) {
  State& st = state();
  if (near == st.near) return;
  st.near = near;
  java_send_message(st.proximity_object, "CallBackProximity", near ? "true" : "false");
  stats_proximity_report(signal_age_s, source);
}

// Near while a held input or the sensor says so; a change of either is reported.
void report_inputs(double signal_age_s, const char* source) {
  State& st = state();
  const bool near = st.held || st.sensor_near;
  if (near == st.input_near) return;
  st.input_near = near;
  report_proximity(near, signal_age_s, source);
}

// The sensor's readings reach the app here, in the frame's first step like the keys: its latest
// reading, so at most one report a frame however fast it changes (each report is a vibration and
// a change of sound).
void poll_sensor(State& st) {
  SensorProxy& sensor = st.devices->sensor;
  // Claimed while the app listens and is not paused.
  sensor.want(!st.proximity_object.empty() && st.engine && !st.engine->paused());
  if (const std::optional<SensorProxy::Change> c = sensor.take_latest()) {
    st.sensor_near = c->near;
    if (!st.proximity_object.empty())
      report_inputs(std::chrono::duration<double>(std::chrono::steady_clock::now() - c->at).count(),
                    kSensorSource);
  }
  const char* source = sensor.ready() ? kSensorSource : kHeldSource;
  if (source != st.source) {
    stats_proximity_source(source);
    set_sensor_pacing(source == kSensorSource);
  }
  st.source = source;
}

void poll_proximity() {
  State& st = state();
  flush_bus_log();
  if (st.devices) poll_sensor(st);
  if (st.proximity_object.empty()) return;
  const bool held = Input::key(Key::Space) || Input::mouse_button(1) || Input::gamepad_trigger() > 0.5f;
  if (held == st.held) return;
  st.held = held;
  // Counted from the input's arrival, so the wait for this frame is part of the latency.
  const std::optional<double> arrived = st.engine ? st.engine->input().arrived : std::nullopt;
  report_inputs(arrived ? std::max(0.0, stats_wall_now() - *arrived) : 0, kHeldSource);
}

// --- common helper ------------------------------------------------------------------------------

bool is_web_address(const std::string& url) {
  std::string head = url.substr(0, 8);
  std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
  if (head.rfind("http://", 0) != 0 && head.rfind("https://", 0) != 0) return false;
  return std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
}

// Web pages go to the browser; a file page only from inside the package, so the pages the app
// shows on a desktop are the ones it ships. The opener starts the browser without a shell.
void open_web_page(const std::string& what, const std::string& url) {
  std::string address = url;
  if (url_scheme(url) == "file") {
    const Engine* e = Engine::current();
    PackageFile page = package_file(url, e ? e->config().data_path : std::string());
    if (!page.ok()) {
      log_warning(what + ": " + page.error + ", ignored: " + url);
      return;
    }
    address = file_address(page.path);
  } else if (!is_web_address(url)) {
    log_warning(what + ": not a web address, ignored: " + url);
    return;
  }
  // Through the app's opener, so a page nothing opens is told to the user like any other link.
  Application::open_url(address);
}

JavaValue vibrate(const JavaArgs&) {
  if (system_services().rumble) (void)system_services().rumble(kRumbleStrength, kRumbleMs);
  State& st = state();
  // The phone's own motor, where feedbackd drives it, instead of the shake that stands in for it.
  if (st.devices && st.devices->feedback.available()) {
    st.devices->feedback.trigger();
    return {};
  }
  st.shake_start = Time::time();
  ++st.shake_serial;
  return {};
}

JavaValue create_web_view(const JavaArgs& args) {
  open_web_page("CreateWebView", java_arg_string(args, 1));
  return {};
}

JavaValue create_image_for_download(const JavaArgs& args) {
  open_web_page("CreateImageForDownload", java_arg_string(args, 1));
  return {};
}

JavaValue intent_share(const JavaArgs& args) {
  if (!system_services().set_clipboard) {
    log_warning("IntentShare: no clipboard, nothing shared");
    return {};
  }
  system_services().set_clipboard(java_arg_string(args, 0));
  show_shared_notice();
  return {};
}

// --- camera -------------------------------------------------------------------------------------

JavaObject make_parameters(const std::string& flash_mode) {
  auto ps = std::make_shared<ParametersState>(ParametersState{flash_mode});
  JavaMethods m;
  m["getFlashMode"] = [ps](const JavaArgs&) -> JavaValue { return ps->flash_mode; };
  m["setFlashMode"] = [ps](const JavaArgs& a) -> JavaValue {
    ps->flash_mode = java_arg_string(a, 0);
    return {};
  };
  return JavaObject::make(kParameters, std::move(m), ps);
}

bool usable(const std::shared_ptr<CameraState>& cs, const char* method) {
  if (!cs->released) return true;
  log_warning(std::string("Camera.") + method + ": the camera was released");
  return false;
}

JavaObject make_camera(std::shared_ptr<CameraState> cs) {
  JavaMethods m;
  m["getParameters"] = [cs](const JavaArgs&) -> JavaValue {
    if (!usable(cs, "getParameters")) return {};
    return make_parameters(cs->flash_mode);
  };
  m["setParameters"] = [cs](const JavaArgs& a) -> JavaValue {
    if (!usable(cs, "setParameters")) return {};
    JavaObject p = java_arg_object(a, 0);
    if (!p.valid() || p.class_name() != kParameters) {
      log_warning("Camera.setParameters: not a parameters object");
      return {};
    }
    cs->flash_mode = std::static_pointer_cast<ParametersState>(p.java_state())->flash_mode;
    return {};
  };
  m["release"] = [cs](const JavaArgs&) -> JavaValue {
    if (cs->released) return {};
    cs->released = true;
    if (state().camera == cs) state().camera.reset();
    return {};
  };
  return JavaObject::make(kCamera, std::move(m), cs);
}

// Only the first camera exists, and only one holder may have it open.
JavaValue camera_open(const JavaArgs& args) {
  if (java_arg_int(args, 0) != 0) return {};
  State& st = state();
  if (st.camera) {
    log_warning("Camera.open: the camera is in use");
    return {};
  }
  st.camera = std::make_shared<CameraState>();
  return make_camera(st.camera);
}

// --- registration -------------------------------------------------------------------------------

void register_classes() {
  java_register_class(kCommon, {{"Vibrate", vibrate},
                                {"CreateWebView", create_web_view},
                                {"CreateImageForDownload", create_image_for_download},
                                {"IntentShare", intent_share}});
  register_init_helpers([](const std::string& object) {
    State& st = state();
    st.proximity_object = object;
    st.held = st.input_near = st.near = false;
  });
  java_register_class(kCamera, {{"open", camera_open}});
}

}  // namespace

void desktop_install() {
  register_classes();
  Engine* e = Engine::current();
  if (!e) {
    log_warning("desktop: no engine; the proximity poll is not installed");
    return;
  }
  // Read right after the input, so a press reaches the app in the same frame.
  auto& hooks = e->hooks().after_input;
  const bool installed = std::any_of(hooks.begin(), hooks.end(), [](const std::function<void()>& f) {
    auto* p = f.target<void (*)()>();
    return p && *p == &poll_proximity;
  });
  if (installed) return;
  // A new engine starts from a phone at rest.
  state() = State{};
  logged_uninitialised_script = false;
  State& st = state();
  st.engine = e;
  stats_proximity_source(kHeldSource);
  set_sensor_pacing(false);
  if (device_config().enabled)
    st.devices = std::make_unique<Devices>(device_config(), e->config().identifier);
  // A claimed sensor is released before the engine goes, and the bus thread ends with it.
  e->hooks().before_shutdown.push_back([e] {
    if (state().engine == e) state().devices.reset();
    flush_bus_log();
  });
  hooks.push_back(&poll_proximity);
  desktop_ads_install();
  // Vibration shows as a shake of the whole view.
  e->hooks().after_draw.push_back([](DrawList& d) { d.view_offset = d.view_offset + desktop_view_shake(); });
  register_bridge_dump();
  // Only once the record has dropped its oldest calls: how many there were in all.
  register_dump_section("bridge_total", []() -> std::string {
    const uint64_t total = java_bridge_call_count();
    return total > java_bridge_calls().size() ? std::to_string(total) : "";
  });
}

void script_proximity(bool near) {
  if (state().proximity_object.empty()) {
    if (!logged_uninitialised_script) log_warning("script: the proximity sensor is not set up; ignored");
    logged_uninitialised_script = true;
    return;
  }
  report_proximity(near, 0, kScriptSource);
}

void desktop_use_devices(const DeviceConfig& cfg) { device_config() = cfg; }

Vec2 desktop_view_shake() {
  const State& st = state();
  if (!Engine::current()) return {};
  return view_shake_at(st.shake_start, st.shake_serial);
}

bool desktop_torch_lit() {
  const State& st = state();
  return st.camera && !st.camera->released && st.camera->flash_mode == "torch";
}

}  // namespace bz::desktop
