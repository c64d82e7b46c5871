#include "engine/sdl/sdl_backend.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <set>
#include <thread>

#include "engine/core/decode.h"
#include "engine/core/engine.h"
#include "engine/core/frame_wake.h"
#include "engine/core/stats.h"
#include "engine/sdl/sdl_select.h"
#include "engine/sdl/url_handler.h"
#include "platform/engine/log.h"
#include "platform/engine/texture.h"

namespace bz::sdl {
namespace {

// Textures not drawn for this many frames give back their video memory.
constexpr uint64_t kTextureKeepFrames = 600;
// An upload only the drawn sizes were made from goes sooner: they are what the window shows.
constexpr uint64_t kSourceKeepFrames = 120;
// Smaller pictures are not worth a second upload when drawn larger.
constexpr int kLeastHalvedSide = 64;
// A size a picture is held at goes once it has not been drawn for as long as an upload would.
constexpr uint64_t kSizedKeepFrames = kTextureKeepFrames;
// All pictures held at their drawn sizes take at most this many window-sized pictures' memory.
constexpr size_t kSizedBudgetScreens = 3;
// Freeing this much picture memory at once is worth handing it back to the system.
constexpr size_t kTrimAfterBytes = 256 << 10;

// Letters, digits and function keys map by offset, so Key must keep each of those ranges
// consecutive and in SDL's order: SDLK_c becomes Key::A + 2. Keypad Enter counts as Enter, and
// handle drops whatever comes out as Unknown.
Key key_from_sdl(SDL_Keycode k) {
  if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>(static_cast<int>(Key::A) + (k - SDLK_a));
  if (k >= SDLK_0 && k <= SDLK_9) return static_cast<Key>(static_cast<int>(Key::Num0) + (k - SDLK_0));
  if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<int>(Key::F1) + (k - SDLK_F1));
  switch (k) {
    case SDLK_SPACE:
      return Key::Space;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return Key::Enter;
    case SDLK_ESCAPE:
      return Key::Escape;
    case SDLK_BACKSPACE:
      return Key::Backspace;
    case SDLK_TAB:
      return Key::Tab;
    case SDLK_LEFT:
      return Key::Left;
    case SDLK_RIGHT:
      return Key::Right;
    case SDLK_UP:
      return Key::Up;
    case SDLK_DOWN:
      return Key::Down;
    default:
      return Key::Unknown;
  }
}

SDL_Color to_sdl(Rgba8 c) { return {c.r, c.g, c.b, c.a}; }

SDL_Color to_sdl(const Color& c) { return to_sdl(to_rgba8(c)); }

SDL_Vertex to_sdl(const QuadVertex& v) { return {{v.pos.x, v.pos.y}, to_sdl(v.color), {v.uv.x, v.uv.y}}; }

SDL_FRect to_sdl(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

SDL_Rect to_sdl(const TexelRect& r) { return {r.x, r.y, r.w, r.h}; }

// The texels of an upload halved halvings times that cover src, texels of the whole picture.
TexelRect in_upload(const TexelRect& src, int halvings) {
  if (halvings == 0) return src;
  const int x0 = src.x >> halvings, y0 = src.y >> halvings;
  const int x1 = (src.x + src.w + (1 << halvings) - 1) >> halvings;
  const int y1 = (src.y + src.h + (1 << halvings) - 1) >> halvings;
  return {x0, y0, x1 - x0, y1 - y0};
}

SDL_RendererFlip to_sdl(QuadFlip f) {
  return static_cast<SDL_RendererFlip>((f.horizontal ? SDL_FLIP_HORIZONTAL : 0) |
                                       (f.vertical ? SDL_FLIP_VERTICAL : 0));
}

// libdbus refuses an address of a transport it does not know at once.
constexpr const char* kNoBus = "disabled:";

// Environment variables set for one SDL call; what was there before comes back after it, so the
// processes the program starts later (the address opener) see the user's own.
class EnvForSdl {
 public:
  EnvForSdl() = default;
  EnvForSdl(const EnvForSdl&) = delete;
  EnvForSdl& operator=(const EnvForSdl&) = delete;
  void set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    saved_.push_back({name, old != nullptr, old ? old : ""});
    setenv(name, value, 1);
  }
  ~EnvForSdl() {
    for (auto v = saved_.rbegin(); v != saved_.rend(); ++v) {
      if (v->had)
        setenv(v->name, v->value.c_str(), 1);
      else
        unsetenv(v->name);
    }
  }

 private:
  struct Saved {
    const char* name;
    bool had;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// SDL's own messages (its disk driver's two notices, at every open of the device) reach the
// program's log like its other lines, warnings at most, each once: reopening says nothing new.
void SDLCALL to_log(void*, int, SDL_LogPriority priority, const char* message) {
  static std::mutex mu;
  static std::set<std::string> said;
  std::string text = message ? message : "";
  // For a text of blanks alone the search returns npos, so everything is erased and the message is
  // dropped below.
  text.erase(0, text.find_first_not_of(" \t"));
  {
    // The lock covers only the set of texts already said and is released before log runs. Two
    // threads with the same text still log it once.
    std::lock_guard lock(mu);
    if (text.empty() || !said.insert(text).second) return;
  }
  log(priority >= SDL_LOG_PRIORITY_WARN ? LogLevel::Warning : LogLevel::Info, "SDL: " + text);
}

// Another thread's wake_frame() reaches the window's wait as an event of its own; one at a time is
// enough, however many wakes come before the main thread reads it.
std::atomic<Uint32> g_wake_event{0};
std::atomic<bool> g_wake_queued{false};

void push_wake() {
  const Uint32 type = g_wake_event.load(std::memory_order_relaxed);
  if (type == 0 || g_wake_queued.exchange(true)) return;
  SDL_Event e{};
  e.type = type;
  if (SDL_PushEvent(&e) != 1) g_wake_queued.store(false);
}

// Both ways into SDL, start_sdl_events and Backend::init, call this before they initialise
// anything, because the signal hint must be in place when SDL starts its events.
void prepare_sdl() {
  // The program handles SIGINT and SIGTERM itself, through every step of its start.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  SDL_LogSetOutputFunction(to_log, nullptr);
}

}  // namespace

void start_sdl_events(bool session_bus, bool system_bus) {
  prepare_sdl();
  EnvForSdl env;
  if (!session_bus) env.set("DBUS_SESSION_BUS_ADDRESS", kNoBus);
  if (!system_bus) env.set("DBUS_SYSTEM_BUS_ADDRESS", kNoBus);
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) log_error(std::string("SDL events: ") + SDL_GetError());
}

Backend::~Backend() {
  detach();
  close_window();
  audio_.close();
  for (Pad& p : pads_) SDL_GameControllerClose(p.gc);
  pads_.clear();
  if (!sdl_inited_) return;
  if (!audio_.left_for_exit()) {
    SDL_Quit();
    return;
  }
  // SDL_Quit would close the device left for the process's end, and wait for it. What holds state
  // outside the process goes; the event queue stays, as the device's thread may still post to it.
  for (Uint32 s : {SDL_INIT_GAMECONTROLLER, SDL_INIT_JOYSTICK, SDL_INIT_HAPTIC, SDL_INIT_SENSOR, SDL_INIT_VIDEO})
    while (SDL_WasInit(s)) SDL_QuitSubSystem(s);
}

void Backend::close_window() {
  // The renderer frees its textures with it, so ours go first while their handles are valid.
  for (auto& [id, t] : textures_)
    if (t.tex) SDL_DestroyTexture(t.tex);
  textures_.clear();
  for (const SizedCopy& c : sized_)
    if (c.tex) SDL_DestroyTexture(c.tex);
  sized_.clear();
  sized_bytes_ = 0;
  text_.reset();
  text_for_w_ = text_for_h_ = 0;
  if (renderer_) SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  if (window_) SDL_DestroyWindow(window_);
  window_ = nullptr;
}

bool Backend::init(const BackendOptions& opt) {
  opt_ = opt;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  // The first click on an unfocused window should press the button under it.
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, opt.title.c_str());
  prepare_sdl();
  {
    // The program takes keys, never typed text, so the input method's compose table (parsed at
    // video start a character at a time, slower still once the process has threads; about 1 MB
    // kept) is of no use to it.
    EnvForSdl env;
    env.set("XCOMPOSEFILE", "/dev/null");
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
      log_error(std::string("SDL video: ") + SDL_GetError());
      return false;
    }
  }
  sdl_inited_ = true;
  if (const Uint32 type = SDL_RegisterEvents(1); type != static_cast<Uint32>(-1)) wake_event_ = type;
  const char* video = SDL_GetCurrentVideoDriver();
  without_gpu_ = opt.software_without_gpu && !opt.software_renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) &&
                 video && std::strcmp(video, "x11") == 0 && gpu_missing(live_system());
  // The window's own X11 image, not a GL texture: nothing of GL is loaded at all.
  if (without_gpu_) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  int w = Screen::kWidth, h = Screen::kHeight;
  SDL_Rect usable;
  // Keep the whole portrait window on small displays.
  if (!opt.fixed_size && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0 && usable.h < h + 64) {
    h = usable.h * 9 / 10;
    w = h * Screen::kWidth / Screen::kHeight;
  }
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(opt.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
  if (!window_) {
    log_error(std::string("SDL window: ") + SDL_GetError());
    return false;
  }
  SDL_SetWindowMinimumSize(window_, Screen::kWidth / 4, Screen::kHeight / 4);

  if (!opt.software_renderer && !without_gpu_) {
    Uint32 rf = SDL_RENDERER_ACCELERATED | (opt.vsync ? SDL_RENDERER_PRESENTVSYNC : 0);
    renderer_ = SDL_CreateRenderer(window_, -1, rf);
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    log_error(std::string("SDL renderer: ") + SDL_GetError());
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    renderer_name_ = info.name;
    // Drawing into the X image never waits for the blank, whatever the flag says: the pacer holds
    // frames to the display's rate from the first, even frames slow enough to look like waiting.
    vsync_ = !without_gpu_ && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    software_ = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  }
  sized_mode_ = software_ && opt.copies_at_drawn_size;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(std::max(SDL_GetWindowDisplayIndex(window_), 0), &mode) == 0)
    refresh_hz_ = mode.refresh_rate;
  // Fonts open with the first frame, once the drawable's size is known.
  return true;
}

void Backend::attach(Engine& engine) {
  engine_ = &engine;
  if (opt_.services && !services_installed_) {
    saved_services_ = system_services();
    SystemServices& s = system_services();
    s.open_url = [this](const std::string& url) {
      if (opener_.open(url)) return;
      log_warning("cannot open " + url + ": xdg-open is not installed (apt-get install xdg-utils)");
      if (engine_) engine_->link_not_opened(url);
    };
    s.can_open_url = [](const std::string& url) { return has_url_handler(url); };
    s.set_clipboard = [](const std::string& text) {
      if (SDL_SetClipboardText(text.c_str()) != 0) log_warning(std::string("clipboard: ") + SDL_GetError());
    };
    s.rumble = [this](float strength, int ms) { return rumble(strength, ms); };
    services_installed_ = true;
  }
  // Controllers plugged in before start arrive as device-added events.
  if (wake_event_) {
    g_wake_event.store(wake_event_);
    set_frame_waker(&push_wake);
  }
}

void Backend::detach() {
  if (engine_ && wake_event_) set_frame_waker(nullptr);
  if (services_installed_) {
    system_services() = saved_services_;
    services_installed_ = false;
  }
  engine_ = nullptr;
}

// The size in window units, which SDL's mouse positions use. With no window it gives the logical
// size, so callers still get a usable letterbox.
void Backend::window_size(int* w, int* h) const {
  *w = Screen::kWidth, *h = Screen::kHeight;
  if (window_) SDL_GetWindowSize(window_, w, h);
}

// The size in output pixels, used for drawing and screenshots. On a high-DPI display it can be
// larger than window_size, so the two must not be mixed.
void Backend::drawable_size(int* w, int* h) const {
  *w = Screen::kWidth, *h = Screen::kHeight;
  if (renderer_) SDL_GetRendererOutputSize(renderer_, w, h);
}

Letterbox Backend::window_letterbox() const {
  int w, h;
  window_size(&w, &h);
  return Letterbox::fit(w, h);
}

// Returns whether vsync is on afterwards, not whether the change worked: a refused change returns
// the earlier state. Without a renderer, or when drawing into the X image, the answer is false.
bool Backend::set_vsync(bool on) {
  if (!renderer_ || without_gpu_) return false;
  if (SDL_RenderSetVSync(renderer_, on ? 1 : 0) != 0) return vsync_;
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  return vsync_;
}

void Backend::pump() {
  // Game controllers open once the first frame is out: opening them scans the input devices, and
  // pads already plugged in arrive as device-added events all the same.
  if (presented_ && !pads_started_) {
    // Set before the attempt, so a failure is logged once and not tried again on each pump.
    pads_started_ = true;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
      log_info(std::string("game controllers cannot be opened: ") + SDL_GetError());
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) handle(e);
  if (opener_.running() > 0)
    for (const std::string& url : opener_.failed()) {
      log_warning("cannot open " + url + ": the desktop's opener found nothing to open it with");
      if (engine_) engine_->link_not_opened(url);
    }
}

bool Backend::wait_for_input(double seconds) {
  using Clock = std::chrono::steady_clock;
  const auto until =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  for (;;) {
    const double left_ms = std::chrono::duration<double, std::milli>(until - Clock::now()).count();
    // SDL waits in whole milliseconds and its own ticks end a wait up to one early; the rest is
    // slept exactly, or every undrawn frame would run late by a fraction.
    if (left_ms < 1) {
      std::this_thread::sleep_until(until);
      return false;
    }
    SDL_Event e;
    if (!SDL_WaitEventTimeout(&e, static_cast<int>(left_ms))) {
      std::this_thread::sleep_until(until);
      return false;
    }
    if (handle(e)) return true;
  }
}

// Turns SDL's millisecond stamp into a time on the caller's clock in seconds. With now_ms at 5 and
// a stamp of 4294967290, from just before the wrap, the age is 11 ms. A stamp 5 ms ahead of now
// gives an age of over four billion, so now_s is returned.
double event_arrival(uint32_t event_ms, uint32_t now_ms, double now_s) {
  // Unsigned: a stamp from before the wrap still comes out as a short age.
  const uint32_t age_ms = now_ms - event_ms;
  // A stamp from after now (another clock, or none) says nothing: count from now.
  if (age_ms > 60'000) return now_s;
  return now_s - age_ms / 1000.0;
}

// Maps a window position to the logical screen and posts it as a pointer event. type is an
// InputEvent::Type passed as an int.
void Backend::post_pointer(int type, Vec2 window_pos, int pointer) {
  if (!engine_) return;
  InputEvent ev;
  ev.type = static_cast<InputEvent::Type>(type);
  ev.pos = window_letterbox().to_logical(window_pos);
  ev.pointer = pointer;
  engine_->post(ev);
}

bool Backend::handle(const SDL_Event& e) {
  using T = InputEvent::Type;
  if (wake_event_ && e.type == wake_event_) {
    g_wake_queued.store(false);
    return true;
  }
  bool at_once = false;
  const double arrived = event_arrival(e.common.timestamp, SDL_GetTicks(), stats_wall_now());
  auto post = [this, arrived](InputEvent ev) {
    ev.arrived = arrived;
    if (engine_) engine_->post(ev);
  };
  auto post_simple = [&post](T type) {
    InputEvent ev;
    ev.type = type;
    post(ev);
  };
  switch (e.type) {
    case SDL_QUIT: {
      quit_ = true;
      InputEvent ev;
      ev.type = T::Quit;
      post(ev);
      at_once = true;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      // Touches arrive as finger events; skip the mouse copies SDL makes of them.
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      bool down = e.type == SDL_MOUSEBUTTONDOWN;
      Vec2 p{static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
      int button = e.button.button == SDL_BUTTON_LEFT     ? 0
                   : e.button.button == SDL_BUTTON_RIGHT  ? 1
                   : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                          : -1;
      if (button == 0) post_pointer(static_cast<int>(down ? T::PointerDown : T::PointerUp), p, 0);
      at_once = button >= 0;
      if (button >= 0) {
        InputEvent ev;
        ev.type = T::MouseButton;
        ev.button = button;
        ev.down = down;
        ev.pos = window_letterbox().to_logical(p);
        post(ev);
      }
      break;
    }
    case SDL_MOUSEMOTION:
      if (e.motion.which == SDL_TOUCH_MOUSEID) break;
      post_pointer(static_cast<int>(T::PointerMove),
                   {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)}, 0);
      break;
    case SDL_MOUSEWHEEL: {
      if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
      float notches = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      if (notches == 0) break;
      int x = 0, y = 0;
      SDL_GetMouseState(&x, &y);
      InputEvent ev;
      ev.type = T::Wheel;
      ev.value = notches;
      ev.pos = window_letterbox().to_logical({static_cast<float>(x), static_cast<float>(y)});
      post(ev);
      break;
    }
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
    case SDL_FINGERMOTION: {
      int w, h;
      window_size(&w, &h);
      Vec2 p{e.tfinger.x * static_cast<float>(w), e.tfinger.y * static_cast<float>(h)};
      auto it = fingers_.find(e.tfinger.fingerId);
      if (e.type == SDL_FINGERDOWN) {
        // The lowest free id, so a lone touch is pointer 0 like the mouse.
        int id = 0;
        while (std::any_of(fingers_.begin(), fingers_.end(), [id](auto& f) { return f.second == id; })) ++id;
        fingers_[e.tfinger.fingerId] = id;
        post_pointer(static_cast<int>(T::PointerDown), p, id);
        at_once = true;
      } else if (it != fingers_.end()) {
        int id = it->second;
        at_once = e.type == SDL_FINGERUP;
        if (e.type == SDL_FINGERUP) fingers_.erase(it);
        post_pointer(static_cast<int>(e.type == SDL_FINGERUP ? T::PointerUp : T::PointerMove), p, id);
      }
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      if (e.key.repeat) break;
      Key k = key_from_sdl(e.key.keysym.sym);
      if (k == Key::Unknown) break;
      InputEvent ev;
      ev.type = e.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp;
      ev.key = k;
      post(ev);
      at_once = true;
      break;
    }
    case SDL_CONTROLLERDEVICEADDED:
      open_pad(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      close_pad(e.cdevice.which);
      break;
    case SDL_CONTROLLERAXISMOTION:
      for (Pad& p : pads_) {
        if (p.id != e.caxis.which) continue;
        float v = std::clamp(static_cast<float>(e.caxis.value) / 32767.f, 0.f, 1.f);
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT) p.left = v;
        if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) p.right = v;
      }
      at_once = post_trigger(arrived);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      if (e.cbutton.button != SDL_CONTROLLER_BUTTON_A) break;
      for (Pad& p : pads_)
        if (p.id == e.cbutton.which) p.a = e.type == SDL_CONTROLLERBUTTONDOWN;
      at_once = post_trigger(arrived);
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESTORED ||
          e.window.event == SDL_WINDOWEVENT_MAXIMIZED)
        picture_lost_ = true, damage_.forget();
      if (e.window.event == SDL_WINDOWEVENT_MINIMIZED && !minimized_) {
        minimized_ = true;
        if (!backgrounded_) post_simple(T::Pause);
      } else if ((e.window.event == SDL_WINDOWEVENT_RESTORED ||
                  e.window.event == SDL_WINDOWEVENT_MAXIMIZED) &&
                 minimized_) {
        minimized_ = false;
        if (!backgrounded_) post_simple(T::Resume);
      }
      break;
    case SDL_APP_WILLENTERBACKGROUND:
      if (!backgrounded_) {
        backgrounded_ = true;
        if (!minimized_) post_simple(T::Pause);
      }
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      if (backgrounded_) {
        backgrounded_ = false;
        if (!minimized_) post_simple(T::Resume);
      }
      break;
    case SDL_AUDIODEVICEADDED:
    case SDL_AUDIODEVICEREMOVED:
      audio_.handle_event(e);
      break;
    default:
      break;
  }
  return at_once;
}

void Backend::open_pad(int device_index) {
  if (!SDL_IsGameController(device_index)) return;
  SDL_GameController* gc = SDL_GameControllerOpen(device_index);
  if (!gc) return;
  // Device indices shift as controllers come and go, so pads are known by instance id, which the
  // later events carry.
  SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(gc));
  for (Pad& p : pads_)
    if (p.id == id) {
      SDL_GameControllerClose(gc);  // already open: the open call took a second reference
      return;
    }
  pads_.push_back({gc, id});
  log_info(std::string("game controller connected: ") +
           (SDL_GameControllerName(gc) ? SDL_GameControllerName(gc) : "?"));
  if (engine_) {
    InputEvent ev;
    ev.type = InputEvent::Type::GamepadConnected;
    ev.down = true;
    engine_->post(ev);
  }
}

void Backend::close_pad(SDL_JoystickID id) {
  auto it = std::find_if(pads_.begin(), pads_.end(), [id](const Pad& p) { return p.id == id; });
  if (it == pads_.end()) return;
  SDL_GameControllerClose(it->gc);
  pads_.erase(it);
  log_info("game controller disconnected");
  if (engine_) {
    InputEvent ev;
    ev.type = InputEvent::Type::GamepadConnected;
    // Here down tells whether any controller is left, so unplugging one of two still posts true.
    ev.down = !pads_.empty();
    engine_->post(ev);
  }
  // A controller pulled out with its trigger held sends no release, so the value is worked out
  // again from those that remain.
  post_trigger(stats_wall_now());
}

bool Backend::post_trigger(double arrived) {
  float v = 0;
  for (const Pad& p : pads_) v = std::max({v, p.left, p.right, p.a ? 1.f : 0.f});
  if (v == last_trigger_ || !engine_) return false;
  // A trigger's travel comes in many small steps; only its press and its release are urgent.
  const bool pressed_or_let_go = (v > 0) != (last_trigger_ > 0);
  last_trigger_ = v;
  InputEvent ev;
  ev.type = InputEvent::Type::GamepadTrigger;
  ev.value = v;
  ev.arrived = arrived;
  engine_->post(ev);
  return pressed_or_let_go;
}

// Drives both motors of each controller at the same level, 0.5 becoming 32768 of 65535. True if at
// least one controller accepted; a negative time counts as 0.
bool Backend::rumble(float strength, int ms) {
  auto level = static_cast<Uint16>(std::lround(clamp01(strength) * 0xFFFF));
  bool any = false;
  for (Pad& p : pads_)
    if (SDL_GameControllerRumble(p.gc, level, level, static_cast<Uint32>(std::max(ms, 0))) == 0) any = true;
  return any;
}

int Backend::halvings_for(const Texture& t, float texel_scale) const {
  // Half the pixels when none is drawn wider than half an output pixel (a little over, for
  // rounding): what the smaller window shows, at a quarter of the memory. Even sides only, so the
  // half picture covers exactly the same texture coordinates.
  const bool can_halve = !opt_.full_size_textures && t.width() % 2 == 0 && t.height() % 2 == 0 &&
                         std::min(t.width(), t.height()) >= kLeastHalvedSide;
  return can_halve && texel_scale > 0 && texel_scale <= 0.505f ? 1 : 0;
}

bool Backend::uploaded(const Texture& t) const {
  auto found = textures_.find(t.id());
  return found != textures_.end() && found->second.tex && found->second.version == t.version();
}

Backend::CachedTexture* Backend::texture_for(const Texture* t, float texel_scale) {
  if (!t || t->width() <= 0 || t->height() <= 0) return nullptr;
  const int halvings = halvings_for(*t, texel_scale);
  auto found = textures_.find(t->id());
  // A texture drawn larger than it was uploaded for goes up again in full; never down again.
  if (found != textures_.end() && found->second.tex && found->second.version == t->version() &&
      found->second.halvings <= halvings) {
    found->second.last_used = frame_;
    return &found->second;
  }
  // A picture whose pixels went after an earlier upload reads them again (after an eviction);
  // one that keeps them reads them whole, the others come in rows below.
  if (opt_.keep_pixels ? !t->reload_pixels() || t->pixels().size() < static_cast<size_t>(t->width()) * t->height() * 4
                       : !t->readable())
    return nullptr;
  CachedTexture& c = textures_[t->id()];
  c.last_used = frame_;
  const int w = t->width() >> halvings, h = t->height() >> halvings;
  if (c.tex && (c.w != w || c.h != h)) {
    SDL_DestroyTexture(c.tex);
    c.tex = nullptr;
  }
  if (!c.tex) {
    // The software renderer blends rows of its window's byte order fastest, and reads its pictures
    // back to make the drawn sizes.
    c.tex = software_
                ? SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING, w, h)
                : SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, w, h);
    if (!c.tex) {
      log_error("texture " + t->name() + ": " + SDL_GetError());
      return nullptr;
    }
    c.w = w, c.h = h;
    SDL_SetTextureScaleMode(c.tex, SDL_ScaleModeLinear);
  }
  bool opaque = true;
  if (!upload_rows(c.tex, *t, halvings, opaque)) {
    SDL_DestroyTexture(c.tex);
    textures_.erase(t->id());
    return nullptr;
  }
  c.version = t->version();
  c.halvings = halvings;
  c.opaque = opaque;
  // The renderer holds its own copy now.
  if (!opt_.keep_pixels) t->release_pixels();
  return &c;
}

bool Backend::upload_rows(SDL_Texture* tex, const Texture& t, int halvings, bool& opaque) {
  // Row by row, halved as they come: no whole copy of the picture is made, neither decoded nor
  // halved, so a start that loads large pictures does not peak at twice their size. The software
  // renderer's streaming textures take the rows in place, in its byte order; the others take
  // bands of them.
  constexpr int kBandRows = 32;
  const int w = t.width() >> halvings;
  const size_t stride = static_cast<size_t>(w) * 4;
  uint8_t* locked = nullptr;
  int pitch = 0;
  if (software_) {
    void* p = nullptr;
    if (SDL_LockTexture(tex, nullptr, &p, &pitch) != 0) return false;
    locked = static_cast<uint8_t*>(p);
  }
  std::vector<uint8_t> band(software_ ? 0 : stride * kBandRows);
  std::vector<uint8_t> top(halvings ? static_cast<size_t>(t.width()) * 4 : 0);
  int band_y = 0, rows = 0;
  const bool ok = t.for_each_row([&](int y, const uint8_t* rgba) {
    if (halvings && y % 2 == 0) {
      std::memcpy(top.data(), rgba, top.size());
      return;
    }
    const int out_y = y >> halvings;
    // Drawn with full alpha, a picture needs no blending: the software renderer then copies rows.
    if (software_) {
      uint8_t* row = locked + static_cast<size_t>(out_y) * pitch;
      opaque &= halvings ? halve_rgba_rows_to_bgra(top.data(), rgba, t.width(), row) : rgba_row_to_bgra(rgba, w, row);
      return;
    }
    uint8_t* row = band.data() + rows * stride;
    if (halvings)
      halve_rgba_rows(top.data(), rgba, t.width(), row);
    else
      std::memcpy(row, rgba, stride);
    for (int x = 0; opaque && x < w; ++x) opaque = row[4 * x + 3] == 255;
    if (++rows == kBandRows || y == t.height() - 1) {
      const SDL_Rect r{0, band_y, w, rows};
      SDL_UpdateTexture(tex, &r, band.data(), static_cast<int>(stride));
      band_y += rows;
      rows = 0;
    }
  });
  if (software_) SDL_UnlockTexture(tex);
  return ok;
}

// The size as uploaded, so a halved picture reports half its sides, and {0, 0} means it has no
// texture at present.
std::pair<int, int> Backend::uploaded_size(const Texture& t) const {
  auto found = textures_.find(t.id());
  if (found == textures_.end() || !found->second.tex) return {0, 0};
  return {found->second.w, found->second.h};
}

std::vector<std::pair<int, int>> Backend::drawn_sizes(const Texture& t) const {
  std::vector<std::pair<int, int>> sizes;
  for (const SizedCopy& c : sized_)
    if (c.id == t.id() && c.tex) sizes.emplace_back(c.w, c.h);
  return sizes;
}

void Backend::keep_using(const Texture* t) {
  if (auto found = textures_.find(t->id()); found != textures_.end() && found->second.drawn)
    found->second.last_used = frame_;
  for (SizedCopy& c : sized_)
    if (c.id == t->id() && c.tex) c.last_used = frame_;
}

void Backend::drop_sized(size_t i) {
  if (sized_[i].tex) {
    SDL_DestroyTexture(sized_[i].tex);
    sized_bytes_ -= static_cast<size_t>(sized_[i].w) * sized_[i].h * 4;
  }
  sized_.erase(sized_.begin() + static_cast<std::ptrdiff_t>(i));
}

Backend::Drawn Backend::sized_copy(const Texture* t, const TexelRect& src, int w, int h, float texel_scale) {
  // The first frame draws its pictures scaled as they are: it shows that much sooner, and the
  // copies, several milliseconds of resizing, come with the next frame.
  if (frame_ == 1) return {};
  size_t same = sized_.size();
  bool changing = false;  // another size or version of this part was drawn this frame or the last
  for (size_t i = 0; i < sized_.size(); ++i) {
    const SizedCopy& c = sized_[i];
    if (c.id != t->id() || c.src != src) continue;
    if (c.w == w && c.h == h) {
      same = i;
      if (c.tex && c.version == t->version()) {
        sized_[i].last_used = frame_;
        return {c.tex, c.opaque};
      }
    }
    if ((c.w != w || c.h != h || c.version != t->version()) && c.last_used + 1 >= frame_) changing = true;
  }
  const bool asked_last_frame =
      same < sized_.size() && sized_[same].version == t->version() && sized_[same].last_used + 1 == frame_;
  if (same < sized_.size()) drop_sized(same);
  // While the size changes frame by frame, a copy per frame would cost more than scaling as drawn.
  if (changing && !asked_last_frame) {
    sized_.push_back({t->id(), t->version(), src, w, h, nullptr, false, frame_});
    return {};
  }
  // Sizes of this part drawn neither now nor just before make way (a resized window's old sizes).
  for (size_t i = sized_.size(); i-- > 0;)
    if (sized_[i].id == t->id() && sized_[i].src == src && sized_[i].last_used + 1 < frame_) drop_sized(i);
  // Over the budget, the sizes drawn longest ago make room; none drawn now or just before.
  const size_t bytes = static_cast<size_t>(w) * h * 4;
  while (sized_bytes_ + bytes > sized_budget_) {
    size_t oldest = sized_.size();
    for (size_t i = 0; i < sized_.size(); ++i)
      if (sized_[i].tex && sized_[i].last_used + 1 < frame_ &&
          (oldest == sized_.size() || sized_[i].last_used < sized_[oldest].last_used))
        oldest = i;
    if (oldest == sized_.size()) return {};
    drop_sized(oldest);
  }
  const CachedTexture* base = texture_for(t, texel_scale);
  if (!base) return {};
  // A part drawn at half size or less is made from the halved upload, which covers it exactly.
  const TexelRect from = in_upload(src, base->halvings);
  // A halved upload may already be the drawn size: it is drawn as it is.
  if ((from.w == w && from.h == h) || from.x < 0 || from.y < 0 || from.w <= 0 || from.h <= 0 ||
      from.x + from.w > base->w || from.y + from.h > base->h)
    return {};
  SDL_Texture* tex = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_BGRA32, SDL_TEXTUREACCESS_STREAMING, w, h);
  if (!tex) return {};
  void *pixels = nullptr, *to = nullptr;
  int from_pitch = 0, to_pitch = 0;
  bool made = false;
  if (SDL_LockTexture(base->tex, nullptr, &pixels, &from_pitch) == 0) {
    if (SDL_LockTexture(tex, nullptr, &to, &to_pitch) == 0) {
      resize_rgba(static_cast<const uint8_t*>(pixels), from_pitch, from, w, h, static_cast<uint8_t*>(to),
                  to_pitch);
      SDL_UnlockTexture(tex);
      made = true;
    }
    SDL_UnlockTexture(base->tex);
  }
  if (!made) {
    SDL_DestroyTexture(tex);
    return {};
  }
  sized_.push_back({t->id(), t->version(), src, w, h, tex, base->opaque, frame_});
  sized_bytes_ += bytes;
  return {tex, base->opaque};
}

void Backend::evict_unused() {
  size_t freed = 0;
  for (size_t i = sized_.size(); i-- > 0;) {
    const SizedCopy& c = sized_[i];
    if (c.tex ? frame_ - c.last_used > kSizedKeepFrames : c.last_used + 1 < frame_) {
      if (c.tex) freed += static_cast<size_t>(c.w) * c.h * 4;
      drop_sized(i);
    }
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (frame_ - it->second.last_used > (it->second.drawn ? kTextureKeepFrames : kSourceKeepFrames)) {
      if (it->second.tex) SDL_DestroyTexture(it->second.tex);
      freed += static_cast<size_t>(it->second.w) * it->second.h * 4;
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
#ifdef __GLIBC__
  // Pictures are freed into the middle of the heap, where glibc keeps them unless asked.
  if (freed >= kTrimAfterBytes) malloc_trim(0);
#endif
}

void Backend::draw_triangles(const uint32_t* idx, uint32_t count, const Texture* t, float texel_scale,
                             SDL_BlendMode blend) {
  // The upload is fetched once it is needed: a picture drawn only at held sizes needs none.
  CachedTexture* cached = nullptr;
  bool fetched = false;
  auto upload = [&]() {
    if (!fetched) cached = texture_for(t, texel_scale), fetched = true;
    return cached;
  };
  int tex_w = 0, tex_h = 0;
  if (t) {
    // Parts are found in the picture's own texels; an upload halved for them is read at half.
    if (sized_mode_) {
      tex_w = t->width(), tex_h = t->height();
    } else if (upload()) {
      tex_w = cached->w, tex_h = cached->h;
    } else {
      return;
    }
  }
  auto blend_for = [blend](bool opaque, uint8_t alpha) {
    return opaque && alpha == 255 && blend == SDL_BLENDMODE_BLEND ? SDL_BLENDMODE_NONE : blend;
  };
  // Rectangles go through copies and fills: the software renderer rasterises triangles pixel by
  // pixel but has fast scaled blits, and the accelerated ones draw both alike.
  uint32_t run_start = 0;
  auto flush = [&](uint32_t end) {
    if (end <= run_start || (t && !upload())) return;
    SDL_Texture* tex = t ? cached->tex : nullptr;
    if (tex) {
      cached->drawn = true;
      // The vertices carry the colour; a rectangle's modulation before must not add to it.
      SDL_SetTextureColorMod(tex, 255, 255, 255);
      SDL_SetTextureAlphaMod(tex, 255);
      SDL_SetTextureBlendMode(tex, blend);
    }
    // Signed and unsigned ints of one size may alias.
    SDL_RenderGeometry(renderer_, tex, verts_.data(), static_cast<int>(verts_.size()),
                       reinterpret_cast<const int*>(idx + run_start), static_cast<int>(end - run_start));
  };
  auto draw = [&](SDL_Texture* tex, bool opaque, const QuadRect& r, const SDL_Rect* src,
                  const SDL_FRect& dst) {
    SDL_SetTextureColorMod(tex, r.color.r, r.color.g, r.color.b);
    SDL_SetTextureAlphaMod(tex, r.color.a);
    SDL_SetTextureBlendMode(tex, blend_for(opaque, r.color.a));
    // The software renderer's turning copy makes frame-sized temporaries even for no turn.
    if (r.flip == QuadFlip{})
      SDL_RenderCopyF(renderer_, tex, src, &dst);
    else
      SDL_RenderCopyExF(renderer_, tex, src, &dst, 0, nullptr, to_sdl(r.flip));
  };
  uint32_t i = 0;
  for (; i + 6 <= count; i += 6) {
    const std::optional<QuadRect> r =
        quad_rect(quad_verts_, std::span<const uint32_t, 6>(idx + i, 6), tex_w, tex_h);
    if (!r) continue;
    flush(i);
    run_start = i + 6;
    const SDL_FRect dst = to_sdl(r->dst);
    if (!t) {
      SDL_SetRenderDrawColor(renderer_, r->color.r, r->color.g, r->color.b, r->color.a);
      SDL_RenderFillRectF(renderer_, &dst);
      continue;
    }
    if (sized_mode_ && r->flip == QuadFlip{}) {
      // The whole pixels the software renderer covers for dst, truncating as it does.
      const SDL_Rect at{static_cast<int>(dst.x), static_cast<int>(dst.y), static_cast<int>(dst.w),
                        static_cast<int>(dst.h)};
      if (at.w <= 0 || at.h <= 0) continue;
      if (at.w != r->src.w || at.h != r->src.h) {
        if (const Drawn d = sized_copy(t, r->src, at.w, at.h, texel_scale); d.tex) {
          const SDL_FRect whole{static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.w),
                                static_cast<float>(at.h)};
          draw(d.tex, d.opaque, *r, nullptr, whole);
          continue;
        }
      }
    }
    if (!upload()) continue;
    const SDL_Rect src = to_sdl(sized_mode_ ? in_upload(r->src, cached->halvings) : r->src);
    if (static_cast<int>(dst.w) != src.w || static_cast<int>(dst.h) != src.h || r->flip != QuadFlip{})
      inexact_ = true;
    cached->drawn = true;
    draw(cached->tex, cached->opaque, *r, &src, dst);
  }
  flush(count);
}

void Backend::render(const DrawList& list) {
  if (!renderer_) return;
  ++frame_;
  int pw, ph;
  drawable_size(&pw, &ph);
  if (pw != text_for_w_ || ph != text_for_h_) {
    // Text is rendered at the drawable's pixel size; a new size needs new glyphs.
    text_.reset();
    text_ = std::make_unique<TextCache>(renderer_);
    text_for_w_ = pw, text_for_h_ = ph;
  }
  sized_budget_ = kSizedBudgetScreens * static_cast<size_t>(pw) * ph * 4;
  const Letterbox box = Letterbox::fit(pw, ph);
  const float s = box.scale;
  const float ox = box.offset_x + list.view_offset.x * s;
  const float oy = box.offset_y + list.view_offset.y * s;

  const SDL_Rect screen{
      static_cast<int>(std::lround(box.offset_x)), static_cast<int>(std::lround(box.offset_y)),
      static_cast<int>(std::lround(Screen::kWidth * s)), static_cast<int>(std::lround(Screen::kHeight * s))};
  const SDL_Color clear = to_sdl(list.clear);
  const bool bars = screen.x > 0 || screen.y > 0 || screen.w < pw || screen.h < ph;

  quad_verts_.resize(list.vertices.size());
  verts_.resize(list.vertices.size());
  for (size_t i = 0; i < list.vertices.size(); ++i) {
    const DrawVertex& v = list.vertices[i];
    quad_verts_[i] = {{ox + v.x * s, oy + v.y * s}, {v.u, v.v}, to_rgba8(v.color)};
    verts_[i] = to_sdl(quad_verts_[i]);
  }

  // What changed since the last frame; texts are laid out here, as they will be drawn.
  texts_.resize(list.cmds.size());
  const DamageView view{pw, ph, s, box.offset_x, box.offset_y, {screen.x, screen.y, screen.w, screen.h}};
  // Two pointers: std::function holds it without allocating.
  const struct {
    float s, ox, oy;
  } at{s, ox, oy};
  const PixelRect changed = damage_.changed(list, view, [this, &at](size_t i, const DrawCmd& c) -> PixelRect {
    if (!text_ || !text_->available()) return {};
    const float s = at.s, ox = at.ox, oy = at.oy;
    int px = static_cast<int>(std::lround(c.font_px * s));
    int wrap = static_cast<int>(std::lround(c.rect.w * s));
    int align = c.align == TextAlign::Left ? 0 : c.align == TextAlign::Right ? 2 : 1;
    FrameText& t = texts_[i];
    t.text = text_->get(c.text, px, c.bold, wrap, align);
    if (!t.text.texture) return {};
    float rx = ox + c.rect.x * s, ry = oy + c.rect.y * s, rw = c.rect.w * s, rh = c.rect.h * s;
    float x = align == 0 ? rx : align == 2 ? rx + rw - t.text.w : rx + (rw - t.text.w) * 0.5f;
    t.dst = {std::round(x), std::round(ry + (rh - t.text.h) * 0.5f), static_cast<float>(t.text.w),
             static_cast<float>(t.text.h)};
    return {static_cast<int>(t.dst.x), static_cast<int>(t.dst.y), t.text.w, t.text.h};
  });
  // Only the changed part is drawn again where the window keeps its pixels.
  show_part_ = software_ && opt_.redraw_changes_only && !damage_.whole();
  const SDL_Rect part = show_part_ ? SDL_Rect{changed.x, changed.y, changed.w, changed.h} : SDL_Rect{0, 0, pw, ph};
  inexact_ = false;
  shown_ = part;

  if (part.w > 0 && part.h > 0) {
    SDL_RenderSetClipRect(renderer_, nullptr);
    if (!show_part_) {
      // Black bars around the screen; one clear when the screen fills the window (the software
      // renderer pays for every full-window pass).
      if (bars)
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      else
        SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
      SDL_RenderClear(renderer_);
    } else if (bars) {
      // A clear ignores the clip: the part is filled instead.
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
      SDL_RenderFillRect(renderer_, &part);
    }
    SDL_Rect back = screen;
    if ((bars || show_part_) && SDL_IntersectRect(&screen, &part, &back)) {
      SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, 255);
      SDL_RenderFillRect(renderer_, &back);
    }
  }

  // New pictures that go up halved take a quarter of what their decoded pixels free, so they go
  // first: a start has every picture of its first screen decoded at once, and the full-size ones
  // then fit where those pixels were instead of adding to the peak.
  for (size_t i = 0; i < list.cmds.size(); ++i) {
    const DrawCmd& c = list.cmds[i];
    if (c.kind != DrawCmd::Kind::Triangles || !c.texture || uploaded(*c.texture) ||
        damage_.drawn()[i].bounds.empty())
      continue;
    const float scale = texel_scale(quad_verts_, std::span<const uint32_t>(list.indices.data() + c.first_index, c.index_count),
                                    c.texture->width(), c.texture->height());
    if (halvings_for(*c.texture, scale) == 1) texture_for(c.texture, scale);
  }

  for (size_t i = 0; i < list.cmds.size(); ++i) {
    const DrawCmd& c = list.cmds[i];
    const DrawDamage::Drawn& d = damage_.drawn()[i];
    const SDL_Rect bounds{d.bounds.x, d.bounds.y, d.bounds.w, d.bounds.h};
    const SDL_Rect cmd_clip{d.clip.x, d.clip.y, d.clip.w, d.clip.h};
    SDL_Rect clip;
    if (!SDL_HasIntersection(&bounds, &part) || !SDL_IntersectRect(&cmd_clip, &part, &clip)) {
      // Still on screen: its picture is in use.
      if (c.kind == DrawCmd::Kind::Triangles && c.texture && !d.bounds.empty()) keep_using(c.texture);
      continue;
    }
    SDL_RenderSetClipRect(renderer_, &clip);
    SDL_BlendMode blend = c.blend == BlendMode::Additive ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND;

    if (c.kind == DrawCmd::Kind::Triangles) {
      const uint32_t* idx = list.indices.data() + c.first_index;
      float scale = 0;
      if (c.texture)
        scale = texel_scale(quad_verts_, std::span<const uint32_t>(idx, c.index_count), c.texture->width(),
                            c.texture->height());
      else
        SDL_SetRenderDrawBlendMode(renderer_, blend);
      draw_triangles(idx, c.index_count, c.texture, scale, blend);
    } else {
      SDL_Color col = to_sdl(c.color);
      const FrameText& t = texts_[i];
      SDL_SetTextureColorMod(t.text.texture, col.r, col.g, col.b);
      SDL_SetTextureAlphaMod(t.text.texture, col.a);
      SDL_SetTextureBlendMode(t.text.texture, blend);
      SDL_RenderCopyF(renderer_, t.text.texture, nullptr, &t.dst);
    }
  }
  // Scaled draws, clipped to a part, may land a little apart from drawn whole: the next frame draws
  // everything again, and after a part it is drawn even if its draw list has not changed.
  if (inexact_) {
    damage_.forget();
    if (show_part_) picture_lost_ = true;
  }
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (text_) text_->end_frame();
  evict_unused();
}

// Reads back the frame that render drew, so call it before present, after which SDL no longer
// promises the buffer's contents.
bool Backend::save_png(const std::string& path) {
  if (!renderer_) return false;
  int w, h;
  drawable_size(&w, &h);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  SDL_RenderSetClipRect(renderer_, nullptr);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGBA32, rgba.data(), w * 4) != 0) {
    log_error(std::string("screenshot: ") + SDL_GetError());
    return false;
  }
  // The frame is opaque; some renderers leave alpha undefined.
  for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  bool ok = encode_png(path, w, h, rgba.data());
  if (!ok) log_error("screenshot: cannot write " + path);
  return ok;
}

void Backend::present() {
  if (!renderer_) return;
  if (show_part_) {
    // The window's own picture keeps the rest: only the part drawn again goes to the display.
    SDL_RenderFlush(renderer_);
    if (shown_.w > 0 && shown_.h > 0 && SDL_UpdateWindowSurfaceRects(window_, &shown_, 1) != 0)
      SDL_RenderPresent(renderer_);
  } else {
    SDL_RenderPresent(renderer_);
  }
  presented_ = true;
}

}  // namespace bz::sdl
