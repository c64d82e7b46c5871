// The browser program: the app on one canvas, one frame per animation frame. A normal visit runs
// on the wall clock with sound through OpenAL (Web Audio) and preferences in IndexedDB; a page
// opened with ?script=FILE (a file of the site) or ?demo=1 plays that script or the built-in tour
// as a capture does, on exact 1/60 s steps, with its pictures, sound and state dump in /capture.
#include <AL/al.h>
#include <AL/alc.h>
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/demo_script.h"
#include "content/scenes/app_content.h"
#include "engine/core/decode.h"
#include "engine/core/engine.h"
#include "engine/core/letterbox.h"
#include "engine/core/mixer.h"
#include "engine/core/package.h"
#include "engine/core/state_dump.h"
#include "engine/core/stats.h"
#include "engine/core/ui_draw.h"
#include "engine/desktop/ads.h"
#include "engine/desktop/stand_ins.h"
#include "engine/headless/headless.h"
#include "engine/headless/script.h"
#include "engine/host/host.h"
#include "engine/host/portable_drivers.h"
#include "engine/web/web_gl.h"
#include "platform/engine.h"
#include "platform/engine/overlay.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"

// --- the page's side ----------------------------------------------------------------------------
// clang-format off

EM_JS(char*, bz_js_param, (const char* name), {
  const v = new URLSearchParams(location.search).get(UTF8ToString(name));
  if (v === null) return 0;
  const n = lengthBytesUTF8(v) + 1;
  const p = _malloc(n);
  stringToUTF8(v, p, n);
  return p;
});
// 1 means that the function exists and did not throw; its own return value is not looked at.
// vibrate() shakes the view instead on 0.
EM_JS(int, bz_js_vibrate, (int ms), {
  if (typeof navigator.vibrate !== 'function') return 0;
  try {
    navigator.vibrate(ms);
  } catch (e) {
    return 0;
  }
  return 1;
});
// Returns before the user has chosen anything: 0 only says that the browser has no share sheet,
// while a refusal or a cancel later is just logged.
EM_JS(int, bz_js_share, (const char* text), {
  if (typeof navigator.share !== 'function') return 0;
  const t = UTF8ToString(text);
  navigator.share({title: document.title, text: t}).catch(function(e) { console.log('share: ' + e); });
  return 1;
});
EM_JS(void, bz_js_copy, (const char* text), {
  const t = UTF8ToString(text);
  if (navigator.clipboard && navigator.clipboard.writeText)
    navigator.clipboard.writeText(t).catch(function(){});
});
// With noopener the new page gets no handle on this one.
EM_JS(void, bz_js_open, (const char* url), { window.open(UTF8ToString(url), '_blank', 'noopener'); });
// The false stores memory to IndexedDB; main() passes true for the other direction. The store
// finishes later, after this call has returned.
EM_JS(void, bz_js_sync_prefs, (), {
  FS.syncfs(
      false, function(e) {
        if (e) console.log('prefs: cannot store: ' + e);
      });
});
// The code is kept in Module.bzDone for a page that looks later, and handed to onBzDone for one
// that listens.
EM_JS(void, bz_js_done, (int code), {
  Module.bzDone = code;
  if (Module.onBzDone) Module.onBzDone(code);
});
EM_JS(void, bz_js_first_frame, (), {
  Module.bzFirstFrame = performance.now();
  const s = document.getElementById('status');
  if (s) s.style.display = 'none';
});
EM_JS(void, bz_js_ready_tool, (), {
  if (!Module.bzReadyTool) Module.bzReadyTool = performance.now();
});
// The list stops growing at 100000 entries, about 28 minutes at 60 frames a second.
EM_JS(void, bz_js_frame_ms, (double ms), {
  Module.bzFrameMs = Module.bzFrameMs || [];
  if (Module.bzFrameMs.length < 100000) Module.bzFrameMs.push(ms);
});
// Browsers hold an audio context suspended until the user makes a gesture, so the input handlers
// call this each time; it does nothing before a context exists or once it runs.
EM_JS(void, bz_js_resume_audio, (), {
  if (typeof AL !== 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx &&
      AL.currentCtx.audioCtx.state !== 'running')
    AL.currentCtx.audioCtx.resume();
});
EM_JS(double, bz_js_now, (), { return performance.now(); });

// clang-format on

namespace {

using namespace bz;

constexpr double kStep = 1.0 / 60;
constexpr const char* kPackage = "/package";
constexpr const char* kPrefsDir = "/prefs";
constexpr const char* kCaptureDir = "/capture";
// Relative to the page's address, unlike kPackage, which is a path in the program's in-memory file
// system.
constexpr const char* kStorePage = "package/pages/games/appStore/buzzbox/index.html";

// nullopt when the address lacks the parameter, an empty string when it is there without a value.
// The text was allocated with _malloc on the page's side and is freed here.
std::optional<std::string> param(const char* name) {
  char* v = bz_js_param(name);
  if (!v) return std::nullopt;
  std::string s = v;
  std::free(v);
  return s;
}

// --- the phone's stand-ins ----------------------------------------------------------------------

using desktop::kCamera;
using desktop::kCommon;
using desktop::kParameters;
constexpr int kVibrateMs = 250;

// pointer is the engine's id for the finger. on_button is settled when the finger lands and stays
// so, wherever it moves.
struct Touch {
  int pointer = 0;
  bool on_button = false;
};

struct Stand {
  Engine* engine = nullptr;
  bool capture = false;  // a scripted run: the view shakes as in the native capture
  std::string proximity_object;
  bool held = false, near = false;
  double shake_start = -1;
  uint32_t shake_serial = 0;
  bool torch_logged = false;
  std::map<long, Touch> touches;
  int vibrations = 0;
  std::string flash_mode = "off";
  bool camera_open = false;
};

Stand& stand() {
  static Stand s;
  return s;
}

// Both the held inputs and a script's proximity commands end here. The app hears changes only, and
// nothing before it has named the object to receive them.
void report_proximity(bool near, const char* source) {
  Stand& st = stand();
  if (near == st.near || st.proximity_object.empty()) return;
  st.near = near;
  java_send_message(st.proximity_object, "CallBackProximity", near ? "true" : "false");
  stats_proximity_report(0, source);
}

// A finger held anywhere but on a button stands in for the sensor, as Space and the right mouse
// button do on a desktop browser.
void poll_proximity() {
  Stand& st = stand();
  if (st.proximity_object.empty()) return;
  bool finger = false;
  for (const auto& [id, t] : st.touches) finger = finger || !t.on_button;
  const bool held = finger || Input::key(Key::Space) || Input::mouse_button(1);
  // Compared with the last held state, not with near: when a script has reported near while
  // nothing is held, false equals false and the script's report stands.
  if (held == st.held) return;
  st.held = held;
  report_proximity(held, "held inputs");
}

Vec2 view_shake() { return desktop::view_shake_at(stand().shake_start, stand().shake_serial); }

// The site serves the package's pages beside the page; the store address opens the local store
// page. Nothing leads to a host the project does not own.
void open_page(const std::string& what, const std::string& url) {
  // Three outcomes: a store address opens the bundled store page, a file address opens if it lies
  // in the package, and any other scheme is logged and ignored.
  const std::string scheme = url_scheme(url);
  if (scheme == "market") {
    bz_js_open(kStorePage);
    return;
  }
  if (scheme == "file") {
    PackageFile page = package_file(url, kPackage);
    if (!page.ok()) {
      log_warning(what + ": " + page.error + ", ignored: " + url);
      return;
    }
    const std::string prefix = std::string(kPackage) + "/";
    // Tests that the path starts with the prefix. /package/pages/a.html passes and is opened as
    // package/pages/a.html, relative to the page.
    if (page.path.rfind(prefix, 0) != 0) {
      log_warning(what + ": not a page of the package, ignored: " + url);
      return;
    }
    bz_js_open(("package/" + page.path.substr(prefix.size())).c_str());
    return;
  }
  log_warning(what + ": the browser build opens only the pages it carries; ignored: " + url);
}

JavaValue vibrate(const JavaArgs&) {
  Stand& st = stand();
  ++st.vibrations;
  const bool motor = bz_js_vibrate(kVibrateMs) != 0;
  // On a visit the motor is enough. A capture shakes the view either way, so its pictures do not
  // depend on the browser it runs in.
  if (motor && !st.capture) return {};
  st.shake_start = Time::time();
  ++st.shake_serial;
  return {};
}

// Falls back to the clipboard and a notice only where there is no share sheet; closing the sheet
// does not trigger the copy.
JavaValue share(const JavaArgs& args) {
  const std::string text = java_arg_string(args, 0);
  if (bz_js_share(text.c_str())) return {};
  bz_js_copy(text.c_str());
  desktop::show_shared_notice();
  return {};
}

// The getter, the setter and the object's state share one string, so setParameters can read
// through java_state() what setFlashMode wrote.
JavaObject make_parameters(std::shared_ptr<std::string> mode) {
  JavaMethods m;
  m["getFlashMode"] = [mode](const JavaArgs&) -> JavaValue { return *mode; };
  m["setFlashMode"] = [mode](const JavaArgs& a) -> JavaValue {
    *mode = java_arg_string(a, 0);
    return {};
  };
  return JavaObject::make(kParameters, std::move(m), mode);
}

// A browser has no torch: the camera keeps its parameters and the first torch asked for is logged.
JavaObject make_camera() {
  JavaMethods m;
  m["getParameters"] = [](const JavaArgs&) -> JavaValue {
    // Each call copies the current mode into a new object: changing it leaves the camera alone
    // until setParameters hands it back.
    return make_parameters(std::make_shared<std::string>(stand().flash_mode));
  };
  m["setParameters"] = [](const JavaArgs& a) -> JavaValue {
    JavaObject p = java_arg_object(a, 0);
    // The class check is what makes the cast below valid, since objects of this class made here
    // carry a std::string as their state. Anything else is ignored.
    if (!p.valid() || p.class_name() != kParameters) return {};
    stand().flash_mode = *std::static_pointer_cast<std::string>(p.java_state());
    if (stand().flash_mode == "torch" && !stand().torch_logged) {
      stand().torch_logged = true;
      log_info("torch: a browser has none; nothing lights");
    }
    return {};
  };
  m["release"] = [](const JavaArgs&) -> JavaValue {
    stand().camera_open = false;
    return {};
  };
  return JavaObject::make(kCamera, std::move(m), nullptr);
}

// Clears the state first, then registers classes and hooks that reach it through stand() rather
// than by capture. start_app() calls this before the app is registered, so the classes are there
// when it looks for them.
void install_stand_ins(Engine& e, bool capture) {
  stand() = Stand{};
  stand().engine = &e;
  stand().capture = capture;
  java_register_class(kCommon, {{"Vibrate", vibrate},
                                {"CreateWebView",
                                 [](const JavaArgs& a) -> JavaValue {
                                   open_page("CreateWebView", java_arg_string(a, 1));
                                   return {};
                                 }},
                                {"CreateImageForDownload",
                                 [](const JavaArgs& a) -> JavaValue {
                                   open_page("CreateImageForDownload", java_arg_string(a, 1));
                                   return {};
                                 }},
                                {"IntentShare", share}});
  desktop::register_init_helpers([](const std::string& object) {
    stand().proximity_object = object;
    // Starting from not held lets a finger already down count as a change, so the next poll
    // reports it to the new object.
    stand().held = stand().near = false;
  });
  // Only camera 0 opens, and only while it is not open already; otherwise the caller gets an empty
  // value until release.
  java_register_class(kCamera, {{"open", [](const JavaArgs& a) -> JavaValue {
                                   if (java_arg_int(a, 0) != 0 || stand().camera_open) return {};
                                   stand().camera_open = true;
                                   return make_camera();
                                 }}});
  stats_proximity_source("held inputs");
  // Polled after the input so that Input::key() and Input::mouse_button() are current.
  e.hooks().after_input.push_back(&poll_proximity);
  desktop::desktop_ads_install();
  // Added to the offset already in the list, so one set earlier is kept.
  e.hooks().after_draw.push_back([](DrawList& d) { d.view_offset = d.view_offset + view_shake(); });
  desktop::register_bridge_dump();
  register_dump_section("web", [] { return "{\"vibrations\": " + std::to_string(stand().vibrations) + "}"; });
}

// --- video and input ----------------------------------------------------------------------------

// A button of any kind: something at or above the hit that answers a press or a click.
bool takes_taps(const GameObject* go) {
  // Climbs from the hit to the root, so a label inside a button counts as the button. A null
  // object gives false, and components marked destroyed do not count.
  for (; go; go = go->parent())
    for (const auto& c : go->components())
      if (!c->destroyed() && (dynamic_cast<const PointerClickHandler*>(c.get()) ||
                              dynamic_cast<const PointerDownHandler*>(c.get())))
        return true;
  return false;
}

// Keeps two sizes: css_w_ and css_h_ in page pixels, in which input arrives, and pw_ and ph_ in
// drawable pixels, in which frames are drawn. The page's handlers hold a bare pointer to this
// object, so it has to outlive them; run() keeps it.
class WebVideo final : public host::VideoOut {
 public:
  explicit WebVideo(bool capture) : capture_(capture) {}

  bool open() {
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.alpha = false;
    a.antialias = false;
    // save_png() reads the canvas back, and without this the browser may clear the buffer once it
    // has shown the frame. A visit saves the cost.
    a.preserveDrawingBuffer = capture_;
    ctx_ = emscripten_webgl_create_context("#canvas", &a);
    if (ctx_ <= 0) return false;
    // The renderer compiles its shaders in whichever context is current, so this precedes
    // gl_.init().
    emscripten_webgl_make_context_current(ctx_);
    resize();
    return gl_.init();
  }

  void start(Engine& e) override {
    engine_ = &e;
    // A capture registers no handlers, so nothing done on the page can change its run.
    if (capture_) return;
    emscripten_set_touchstart_callback("#canvas", this, true, on_touch);
    emscripten_set_touchend_callback("#canvas", this, true, on_touch);
    emscripten_set_touchmove_callback("#canvas", this, true, on_touch);
    emscripten_set_touchcancel_callback("#canvas", this, true, on_touch);
    emscripten_set_mousedown_callback("#canvas", this, true, on_mouse);
    // Listened for on the window, so a button let go outside the canvas is still released. Touches
    // need no such care: their later events go to the element they began on.
    emscripten_set_mouseup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_mouse);
    emscripten_set_mousemove_callback("#canvas", this, true, on_mouse);
    emscripten_set_wheel_callback("#canvas", this, true, on_wheel);
    // Keys go to the focused element, which need not be the canvas, hence the window.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, on_key);
  }
  // The handlers stay registered; with engine_ null they post nothing more.
  void stop() override { engine_ = nullptr; }
  // The canvas is measured every frame, which catches layout and zoom changes without a resize
  // event.
  void pump() override { resize(); }
  void render(const DrawList& list) override { gl_.render(list, pw_, ph_); }
  bool save_png(const std::string& path) override {
    const std::vector<uint8_t> px = gl_.read_pixels(pw_, ph_);
    return encode_png(path, pw_, ph_, px.data());
  }
  // The browser shows the canvas by itself once the animation frame's callback returns.
  void present() override {}
  Letterbox view() const override {
    // A visit fits the screen into page pixels, not drawable pixels, because pointer positions
    // come in page pixels.
    return capture_ ? Letterbox::fit(Screen::kWidth, Screen::kHeight) : Letterbox::fit(css_w_, css_h_);
  }

 private:
  // The drawable follows the canvas's size on the page times the pixel ratio; a capture keeps the
  // design size, like the native capture's window.
  void resize() {
    double cw = 0, ch = 0;
    emscripten_get_element_css_size("#canvas", &cw, &ch);
    // At least 1, as a canvas that is not laid out measures 0.
    css_w_ = std::max(1, static_cast<int>(std::lround(cw)));
    css_h_ = std::max(1, static_cast<int>(std::lround(ch)));
    int w = Screen::kWidth, h = Screen::kHeight;
    if (!capture_) {
      const double dpr = emscripten_get_device_pixel_ratio();
      // Scaled before rounding: 360.4 page pixels at a ratio of 3 give 1081 drawable pixels, where
      // the rounded 360 would give 1080.
      w = std::max(1, static_cast<int>(std::lround(cw * dpr)));
      h = std::max(1, static_cast<int>(std::lround(ch * dpr)));
    }
    // Setting a canvas's size clears it and reallocates its buffer, even to the same numbers, so
    // it is done only on a change.
    if (w != pw_ || h != ph_) {
      emscripten_set_canvas_element_size("#canvas", w, h);
      pw_ = w, ph_ = h;
    }
  }

  Vec2 logical(double x, double y) const {
    return view().to_logical({static_cast<float>(x), static_cast<float>(y)});
  }
  void post_pointer(InputEvent::Type type, Vec2 pos, int pointer) {
    if (!engine_) return;
    InputEvent ev;
    ev.type = type;
    ev.pos = pos;
    ev.pointer = pointer;
    engine_->post(ev);
  }

  static EM_BOOL on_touch(int type, const EmscriptenTouchEvent* e, void* self) {
    auto* v = static_cast<WebVideo*>(self);
    bz_js_resume_audio();
    Stand& st = stand();
    for (int i = 0; i < e->numTouches; ++i) {
      const EmscriptenTouchPoint& t = e->touches[i];
      // The event lists the other fingers on the page too; only those that changed are of
      // interest.
      if (!t.isChanged) continue;
      const Vec2 p = v->logical(t.targetX, t.targetY);
      // Browser identifiers need not be small or reused, so each is mapped to an engine id. With
      // pointers 0 and 1 down and 0 lifted, the next finger becomes 0 again.
      auto it = st.touches.find(t.identifier);
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        // The lowest free id, so a lone touch is pointer 0 like the mouse.
        int id = 0;
        while (std::any_of(st.touches.begin(), st.touches.end(),
                           [id](auto& f) { return f.second.pointer == id; }))
          ++id;
        // The hit test runs only as the finger lands: one that slides off a button does not turn
        // into a held finger for poll_proximity().
        const std::optional<UiHit> hit = ui_raycast(p);
        const bool button = hit && takes_taps(hit->object);
        st.touches[t.identifier] = {id, button};
        v->post_pointer(InputEvent::Type::PointerDown, p, id);
      } else if (it != st.touches.end()) {
        // Copied before the erase, which invalidates the iterator. A finger that was not seen
        // landing has no entry and is skipped.
        const int id = it->second.pointer;
        const bool up = type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL;
        if (up) st.touches.erase(it);
        v->post_pointer(up ? InputEvent::Type::PointerUp : InputEvent::Type::PointerMove, p, id);
      }
    }
    // True stops the browser's default action, so a touch neither scrolls the page nor comes again
    // as an emulated mouse click.
    return EM_TRUE;
  }

  static EM_BOOL on_mouse(int type, const EmscriptenMouseEvent* e, void* self) {
    auto* v = static_cast<WebVideo*>(self);
    if (!v->engine_) return EM_FALSE;
    // targetX is relative to the target, which is the window for the button's release.
    double cx = static_cast<double>(e->targetX), cy = static_cast<double>(e->targetY);
    // For a release the position is worked out from the viewport: clientX 350 with the canvas
    // starting at 200 gives 150.
    if (type == EMSCRIPTEN_EVENT_MOUSEUP)
      cx = static_cast<double>(e->clientX) - v->canvas_left(),
      cy = static_cast<double>(e->clientY) - v->canvas_top();
    const Vec2 p = v->logical(cx, cy);
    // A move returns before the audio is resumed, since browsers do not count it as a gesture.
    if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
      v->post_pointer(InputEvent::Type::PointerMove, p, 0);
      return EM_TRUE;
    }
    bz_js_resume_audio();
    const bool down = type == EMSCRIPTEN_EVENT_MOUSEDOWN;
    // The page numbers the buttons left 0, middle 1, right 2; the engine's order is left 0, right
    // 1, middle 2, and poll_proximity() relies on 1 being the right one. Further buttons become -1
    // and post nothing.
    const int button = e->button == 0 ? 0 : e->button == 2 ? 1 : e->button == 1 ? 2 : -1;
    // The left button is posted twice: here as pointer 0, like a lone finger, and below as a mouse
    // button.
    if (button == 0)
      v->post_pointer(down ? InputEvent::Type::PointerDown : InputEvent::Type::PointerUp, p, 0);
    if (button >= 0) {
      InputEvent ev;
      ev.type = InputEvent::Type::MouseButton;
      ev.button = button;
      ev.down = down;
      ev.pos = p;
      v->engine_->post(ev);
    }
    return EM_TRUE;
  }

  static EM_BOOL on_wheel(int, const EmscriptenWheelEvent* e, void* self) {
    auto* v = static_cast<WebVideo*>(self);
    if (!v->engine_ || e->deltaY == 0) return EM_FALSE;
    InputEvent ev;
    // The sign is turned round: deltaY 100 in pixels becomes -1, and -3 in lines becomes 3.
    ev.type = InputEvent::Type::Wheel;
    // A notch is about 100 pixels of scrolling in most browsers; up (negative) is away from the user.
    ev.value = static_cast<float>(-e->deltaY / (e->deltaMode == DOM_DELTA_PIXEL ? 100.0 : 1.0));
    ev.pos = v->logical(e->mouse.targetX, e->mouse.targetY);
    v->engine_->post(ev);
    return EM_TRUE;
  }

  static EM_BOOL on_key(int type, const EmscriptenKeyboardEvent* e, void* self) {
    auto* v = static_cast<WebVideo*>(self);
    // A held key repeats on the page, but the engine gets one KeyDown for it.
    if (!v->engine_ || e->repeat) return EM_FALSE;
    // code names the key's place on the keyboard, not its letter: the key marked A on a French
    // layout arrives as KeyQ.
    const Key k = key_from_code(e->code);
    // False leaves keys the engine does not know to the browser, so its own shortcuts go on
    // working.
    if (k == Key::Unknown) return EM_FALSE;
    InputEvent ev;
    ev.type = type == EMSCRIPTEN_EVENT_KEYDOWN ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
    ev.key = k;
    v->engine_->post(ev);
    return EM_TRUE;
  }

  static Key key_from_code(const std::string& code) {
    // KeyC is Key::A plus 2 and Digit7 is Key::Num0 plus 7, so the letters and the digits must
    // each stay consecutive in Key. The number pad's digits match neither form and come out as
    // Unknown.
    if (code.size() == 4 && code.rfind("Key", 0) == 0 && code[3] >= 'A' && code[3] <= 'Z')
      return static_cast<Key>(static_cast<int>(Key::A) + (code[3] - 'A'));
    if (code.size() == 6 && code.rfind("Digit", 0) == 0 && code[5] >= '0' && code[5] <= '9')
      return static_cast<Key>(static_cast<int>(Key::Num0) + (code[5] - '0'));
    static const std::map<std::string, Key> named = {
        {"Space", Key::Space},    {"Enter", Key::Enter},         {"NumpadEnter", Key::Enter},
        {"Escape", Key::Escape},  {"Backspace", Key::Backspace}, {"Tab", Key::Tab},
        {"ArrowLeft", Key::Left}, {"ArrowRight", Key::Right},    {"ArrowUp", Key::Up},
        {"ArrowDown", Key::Down}};
    auto it = named.find(code);
    return it == named.end() ? Key::Unknown : it->second;
  }

  // Measured anew at each call, since scrolling or a new layout moves the canvas in the viewport.
  double canvas_left() const {
    return EM_ASM_DOUBLE({ return Module.canvas.getBoundingClientRect().left; });
  }
  double canvas_top() const {
    return EM_ASM_DOUBLE({ return Module.canvas.getBoundingClientRect().top; });
  }

  bool capture_;
  EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx_ = 0;
  web::GlRenderer gl_;
  Engine* engine_ = nullptr;
  // A drawable of 0 x 0 matches no real size, so the first resize() always sets the canvas.
  int pw_ = 0, ph_ = 0, css_w_ = Screen::kWidth, css_h_ = Screen::kHeight;
};

// --- sound --------------------------------------------------------------------------------------

// The mixer feeds a short queue of OpenAL streaming buffers from the frame: whatever has been
// played is refilled, so about kBuffers * kFrames of sound is queued ahead.
class OpenAlAudio final : public host::AudioOut {
 public:
  // Four buffers hold 4096 frames, about 85 ms. A page frame later than that lets the source run
  // dry, and frame_done() starts it again.
  static constexpr int kBuffers = 4;
  static constexpr int kFrames = 1024;  // 21 ms at 48 kHz

  void start(Mixer&) override {
    device_ = alcOpenDevice(nullptr);
    // Without a device ctx_ stays null, which frame_done() and stop() take as running silent.
    if (!device_) {
      log_warning("no audio device in this browser; running silent");
      return;
    }
    const ALCint attrs[] = {ALC_FREQUENCY, 48000, 0};
    ctx_ = alcCreateContext(device_, attrs);
    alcMakeContextCurrent(ctx_);
    alGenSources(1, &source_);
    alGenBuffers(kBuffers, buffers_);
    // All the buffers begin free, so the first frame_done() fills the whole queue before playing.
    free_.assign(buffers_, buffers_ + kBuffers);
  }

  void frame_done(Mixer& mixer, double step) override {
    mixer.flush();
    if (!ctx_) {
      // The mixer still moves on by the frame's step, so sounds advance and end as if heard; what
      // was pulled is thrown away so that it does not pile up.
      silent_.pull(mixer, step);
      silent_.clear();
      stats_poll(mixer);
      return;
    }
    ALint done = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &done);
    // Only buffers that have been played may be unqueued; they come back oldest first.
    while (done-- > 0) {
      ALuint b = 0;
      alSourceUnqueueBuffers(source_, 1, &b);
      free_.push_back(b);
    }
    // What is queued now is heard after the buffers ahead of it.
    const double ahead = static_cast<double>((kBuffers - static_cast<int>(free_.size())) * kFrames) / 48000.0;
    // n counts the buffers filled in this call. With two of four free, 2048 frames are still
    // queued, so the first refill is stamped 42.7 ms ahead and the second 64 ms.
    int n = 0;
    while (!free_.empty()) {
      const ALuint b = free_.back();
      free_.pop_back();
      mix_.resize(2 * kFrames);
      mixer.mix(mix_.data(), kFrames, stats_now() + ahead + static_cast<double>(n * kFrames) / 48000.0);
      pcm_.resize(mix_.size());
      float peak = 0;
      for (size_t i = 0; i < mix_.size(); ++i) {
        // Loud sounds added together can pass 1.0, which would overflow 16 bits: 1.2 is held at
        // 1.0 and written as 32767.
        const float v = std::clamp(mix_[i], -1.0f, 1.0f);
        peak = std::max(peak, std::fabs(v));
        pcm_[i] = static_cast<int16_t>(std::lrint(v * 32767.0f));
      }
      // Rises to a louder peak at once and falls by a tenth per buffer: after 1.0, two silent
      // buffers leave 0.9 and then 0.81.
      level_ = std::max(level_ * 0.9f, peak);
      alBufferData(b, AL_FORMAT_STEREO16, pcm_.data(), static_cast<ALsizei>(pcm_.size() * 2), 48000);
      alSourceQueueBuffers(source_, 1, &b);
      ++n;
    }
    ALint state = 0;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    // Covers the first start and also a source that stopped because its queue ran out: queueing
    // more does not restart it.
    if (state != AL_PLAYING) alSourcePlay(source_);
    stats_poll(mixer);
    EM_ASM({ Module.bzLevel = $0; }, static_cast<double>(level_));
  }

  bool stop() override {
    if (ctx_) {
      alSourceStop(source_);
      // The source goes before its buffers, as a buffer still attached to a source cannot be
      // deleted, and the context before its device. Clearing ctx_ makes a second stop() harmless.
      alDeleteSources(1, &source_);
      alDeleteBuffers(kBuffers, buffers_);
      alcMakeContextCurrent(nullptr);
      alcDestroyContext(ctx_);
      alcCloseDevice(device_);
      ctx_ = nullptr;
    }
    return true;
  }

 private:
  ALCdevice* device_ = nullptr;
  ALCcontext* ctx_ = nullptr;
  ALuint source_ = 0;
  ALuint buffers_[kBuffers] = {};
  // The buffers not in the source's queue, waiting to be filled.
  std::vector<ALuint> free_;
  std::vector<float> mix_;
  std::vector<int16_t> pcm_;
  float level_ = 0;
  AudioCapture silent_{false};
};

// --- the run ------------------------------------------------------------------------------------

struct Run {
  // One of headless and engine is set, by the kind of run. The loop is declared after the engine
  // and the drivers it was built from, so it is destroyed before them.
  std::unique_ptr<HeadlessApp> headless;  // a scripted run's engine, its services recorded
  std::unique_ptr<Engine> engine;         // a visit's engine
  std::unique_ptr<WebVideo> video;
  std::unique_ptr<host::AudioOut> audio;
  std::unique_ptr<host::FrameClock> clock;
  std::unique_ptr<host::Loop> loop;
  bool capture = false;
  bool hidden = false;
  bool first = true;
  bool ready_seen = false;
  // The preferences file as it was when last loaded or handed to IndexedDB.
  struct stat prefs_seen {};
};

// Static because start_app() returns to the page long before the frames and events that use this
// state.
Run& run() {
  static Run r;
  return r;
}

// Every change the store writes goes to IndexedDB at once.
void sync_prefs_if_changed() {
  Run& r = run();
  struct stat st {};
  if (::stat((std::string(kPrefsDir) + "/prefs.txt").c_str(), &st) != 0) return;
  // The time is compared in whole seconds, so a second write within the same second is told by its
  // size, or by the inode if the file was replaced.
  if (st.st_mtime == r.prefs_seen.st_mtime && st.st_size == r.prefs_seen.st_size &&
      st.st_ino == r.prefs_seen.st_ino)
    return;
  r.prefs_seen = st;
  bz_js_sync_prefs();
}

void frame() {
  Run& r = run();
  // A capture runs several exact frames per display frame, up to a budget, as fast as it can.
  const double budget_ms = r.capture ? 12 : 0;
  const double start = bz_js_now();
  // A visit's budget of 0 gives exactly one pass. In a capture with frames of 5 ms the clock reads
  // 5, 10 and 15 after them, so three run before control returns to the browser.
  do {
    const double t0 = bz_js_now();
    // False ends the run: the loop is cancelled so that this is not called again, and the last
    // preferences are handed over before the page hears the code.
    if (!r.loop->frame()) {
      const int code = r.loop->finish();
      emscripten_cancel_main_loop();
      if (!r.capture) sync_prefs_if_changed();
      bz_js_done(code);
      return;
    }
    bz_js_frame_ms(bz_js_now() - t0);
    if (r.first) {
      r.first = false;
      bz_js_first_frame();
    }
    if (!r.ready_seen && stats_milestone("first_tool_ready")) {
      r.ready_seen = true;
      bz_js_ready_tool();
    }
  } while (bz_js_now() - start < budget_ms);
  if (!r.capture) sync_prefs_if_changed();
  // The page is hidden: the pause reached the app in the frame just run; no more frames now.
  if (r.hidden) emscripten_pause_main_loop();
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  Run& r = run();
  Engine* engine = r.engine.get();
  if (!engine) return EM_FALSE;
  InputEvent ev;
  ev.type = e->hidden ? InputEvent::Type::Pause : InputEvent::Type::Resume;
  // A repeated state is ignored, so the engine sees pauses and resumes in turn.
  if (e->hidden == r.hidden) return EM_TRUE;
  r.hidden = e->hidden;
  // Only queued here. Hiding does not stop the main loop yet, as frame() must first run once to
  // deliver the pause; showing restarts the loop, whose first frame then finds the resume.
  engine->post(ev);
  if (!e->hidden) emscripten_resume_main_loop();
  return EM_TRUE;
}

int start_app() {
  Run& r = run();
  const std::optional<std::string> script_file = param("script");
  // Only the presence of the parameter counts, not its value, and it wins over a script named
  // beside it.
  const bool demo = param("demo").has_value();
  r.capture = demo || script_file.has_value();
  std::string script_text;
  if (demo) {
    script_text = bz::app::kDemoScript;
  } else if (script_file) {
    // A file of the site, preloaded or fetched by the page into /site before the start.
    if (std::string err = read_script_file("/site/" + *script_file, script_text); !err.empty()) {
      log_error("script " + *script_file + ": " + err);
      bz_js_done(2);
      return 2;
    }
  }
  // A visit comes through here too, with an empty text.
  ScriptParse script = parse_script(script_text);
  if (!script.ok()) {
    log_error("script: " + script.error);
    bz_js_done(2);
    return 2;
  }
  if (r.capture) {
    ::mkdir(kCaptureDir, 0755);
    // Set before the app exists, so its first read finds the right file. A capture has its own, so
    // it neither depends on a visitor's preferences nor changes them.
    Prefs::use_file(std::string(kCaptureDir) + "/demo-prefs.txt");
  } else {
    Prefs::use_file(std::string(kPrefsDir) + "/prefs.txt");
    struct stat st {};
    // What was just loaded from IndexedDB counts as stored; otherwise the first frame would write
    // it straight back.
    if (::stat((std::string(kPrefsDir) + "/prefs.txt").c_str(), &st) == 0) r.prefs_seen = st;
  }

  r.video = std::make_unique<WebVideo>(r.capture);
  if (!r.video->open()) {
    EM_ASM({
      if (Module.bzNoWebGL) Module.bzNoWebGL();
    });
    bz_js_done(2);
    return 2;
  }
  EngineConfig cfg;
  cfg.data_path = kPackage;
  host::RunOptions opt;
  opt.script = std::move(script.commands);
  opt.proximity = [](bool near) { report_proximity(near, "script"); };
  Engine* engine = nullptr;
  if (r.capture) {
    r.headless = std::make_unique<HeadlessApp>(cfg, kStep);
    engine = &r.headless->engine();
    install_stand_ins(*engine, true);
    // Every capture's wall clock follows app time from the fixed start the native capture uses.
    r.clock = std::make_unique<host::FixedClock>(kStep);
    r.audio = std::make_unique<host::CaptureAudio>(std::string(kCaptureDir) + "/audio.wav");
    opt.self_end_seconds = 5.0;
    opt.out_dir = kCaptureDir;
    opt.dump_state = std::string(kCaptureDir) + "/dump.json";
    opt.stats = true;
  } else {
    r.engine = std::make_unique<Engine>(cfg);
    engine = r.engine.get();
    install_stand_ins(*engine, false);
    r.clock = std::make_unique<host::WallClock>();
    r.audio = std::make_unique<OpenAlAudio>();
    // Registered for a visit only: a capture is not paused by hiding the page.
    emscripten_set_visibilitychange_callback(nullptr, true, on_visibility);
  }
  bz_register_app({});
  opt.first_scene = bz_first_scene();
  r.loop = std::make_unique<host::Loop>(*engine, host::Drivers{*r.video, *r.audio, *r.clock}, std::move(opt));
  r.loop->start();
  // 0 asks for one call per animation frame, and false makes this return instead of unwinding the
  // stack, so the 0 below reaches the page while the frames follow later.
  emscripten_set_main_loop(frame, 0, false);
  return 0;
}

}  // namespace

extern "C" {

// Called by the page once IndexedDB's preferences are in /prefs.
EMSCRIPTEN_KEEPALIVE int bz_web_start() { return start_app(); }

// The page's own handlers call these too (a gesture anywhere on the page).
EMSCRIPTEN_KEEPALIVE void bz_web_resume_audio() { bz_js_resume_audio(); }

// The state dump of the running app, for the browser tests (window rects in CSS pixels).
EMSCRIPTEN_KEEPALIVE const char* bz_web_dump() {
  // Static so that the pointer stays good after the return; the next call overwrites the text.
  static std::string text;
  if (!run().video) return "";
  text = dump_state_json(run().video->view());
  return text.c_str();
}
}

// Returns before the app has started, since syncfs() answers later. Starting sooner would let the
// app read an empty /prefs and take its defaults for the stored values.
int main() {
  // Preferences live in IndexedDB; the app starts once they are read back.
  EM_ASM({
    FS.mkdir('/prefs');
    FS.mount(IDBFS, {}, '/prefs');
    FS.syncfs(
        true, function(e) {
          // A failed read is only logged: the app starts all the same, with whatever /prefs holds.
          if (e) console.log('prefs: cannot read IndexedDB: ' + e);
          Module.ccall('bz_web_start', 'number', [], []);
        });
  });
  return 0;
}
