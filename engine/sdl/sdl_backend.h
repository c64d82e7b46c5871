#pragma once
// The window backend: one portrait window letterboxed to 540 x 960, the SDL renderer drawing the
// engine's draw list at the drawable's full resolution, input translated to engine events, the
// audio device, game controllers and the system services (browser, clipboard, rumble).
#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/draw_damage.h"
#include "engine/core/draw_list.h"
#include "engine/core/letterbox.h"
#include "engine/core/quad_rect.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_text.h"
#include "engine/sdl/url_handler.h"
#include "platform/engine/app.h"

namespace bz {
class Engine;
}

namespace bz::sdl {

// When an event stamped event_ms on SDL's millisecond clock happened, on the clock that reads now_s
// while SDL's reads now_ms; the stamps wrap after 49 days.
double event_arrival(uint32_t event_ms, uint32_t now_ms, double now_s);

struct BackendOptions {
  std::string title = "Buzzbox";
  bool software_renderer = false;  // skip the accelerated renderer (captures: same pixels everywhere)
  bool vsync = true;
  bool fixed_size = false;  // exactly 540 x 960 window points, whatever the display
  bool services = true;     // install browser, clipboard and rumble into system_services()
  // Keep each picture's pixels after its upload instead of reading it again after an eviction.
  bool keep_pixels = false;
  // Upload every picture at its own size, however small it is drawn (captures keep the frames
  // they always had); otherwise one drawn at half size or less is uploaded at half size.
  bool full_size_textures = false;
  // With SDL's software renderer, a picture drawn scaled also goes up at the size it is drawn, so
  // each frame copies it unscaled (off: every picture is scaled as it is drawn, halved as above).
  bool copies_at_drawn_size = true;
  // With SDL's software renderer, whose window keeps its pixels between frames, a frame draws
  // again only where its draws differ from the last frame's, and shows only that part.
  bool redraw_changes_only = true;
  // On X11 without a GPU, draw with SDL's software renderer straight into the window instead of
  // through an emulated GL, unless SDL_RENDER_DRIVER names a renderer.
  bool software_without_gpu = false;
};

// SDL's start connects to the session bus, and then to the system bus, with libdbus: it waits
// for ever on a bus that takes the connection and never answers, and where there is no session
// bus but an X display it starts a bus daemon that outlives the program. SDL's events start here,
// before any other thread runs, with the buses it may use: the others read as absent to it alone
// (it never asks again), and the environment is left as it was for the program and its children.
void start_sdl_events(bool session_bus, bool system_bus);

class Backend {
 public:
  Backend() = default;
  ~Backend();
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // Opens the window and renderer; false (logged) when there is no video at all.
  bool init(const BackendOptions& opt);
  // Feeds input to the engine and, with options.services, installs the system services.
  void attach(Engine& engine);
  // Restores the services; call before the engine goes away.
  void detach();
  // Closes the window and its renderer at once (a quit shows at once); the rest waits for the end.
  void close_window();

  // Delivers pending SDL events to the attached engine and audio device changes to audio().
  void pump();
  // Waits up to seconds, delivering events as they come as pump() does, until input that wants an
  // answer at once (a key, button, touch or trigger pressed or let go; a quit) or a wake_frame()
  // from another thread; true then. Motion and window events do not end it.
  bool wait_for_input(double seconds);
  bool quit_requested() const { return quit_; }

  void render(const DrawList& list);
  // The frame drawn by the last render(), as PNG; call before present().
  bool save_png(const std::string& path);
  void present();
  // True once after the window's picture may be gone (exposed, shown, resized): redraw it.
  bool take_picture_lost() { return std::exchange(picture_lost_, false); }

  // Window size in points (mouse and script coordinates) and the drawable size in pixels.
  void window_size(int* w, int* h) const;
  void drawable_size(int* w, int* h) const;
  Letterbox window_letterbox() const;
  const std::string& renderer_name() const { return renderer_name_; }
  // The display's refresh rate (0 when it reports none) and whether presenting waits for its blank.
  double refresh_hz() const { return refresh_hz_; }
  bool vsync() const { return vsync_; }
  // The software renderer was chosen because there is no GPU.
  bool drawing_without_gpu() const { return without_gpu_; }
  // Presents that wait for the blank, or not, where the renderer can change it; true when they do.
  bool set_vsync(bool on);
  AudioOut& audio() { return audio_; }
  bool text_available() const { return text_ && text_->available(); }
  // The size t went up to the renderer at, 0 x 0 when it is not there: for diagnostics.
  std::pair<int, int> uploaded_size(const Texture& t) const;
  // The sizes t is held at besides, for being drawn at them: for diagnostics.
  std::vector<std::pair<int, int>> drawn_sizes(const Texture& t) const;
  // The part of the window the last frame drew again.
  SDL_Rect drawn_part() const { return shown_; }

 private:
  struct CachedTexture {
    SDL_Texture* tex = nullptr;
    uint32_t version = 0;
    int w = 0, h = 0;
    int halvings = 0;  // w and h are the picture's sides halved this many times
    bool opaque = false;
    bool drawn = false;  // drawn from itself, not only the source of drawn sizes
    uint64_t last_used = 0;
  };
  // A picture's part at one drawn size; without tex, a size asked for once, made if asked again.
  struct SizedCopy {
    uint64_t id = 0;
    uint32_t version = 0;
    TexelRect src;
    int w = 0, h = 0;
    SDL_Texture* tex = nullptr;
    bool opaque = false;
    uint64_t last_used = 0;
  };
  struct Drawn {
    SDL_Texture* tex = nullptr;
    bool opaque = false;
  };
  // A text command of the frame as laid out: drawn where dst says.
  struct FrameText {
    TextCache::Rendered text;
    SDL_FRect dst{};
  };
  struct Pad {
    SDL_GameController* gc = nullptr;
    SDL_JoystickID id = -1;
    float left = 0, right = 0;
    bool a = false;
  };

  void draw_triangles(const uint32_t* idx, uint32_t count, const Texture* t, float texel_scale,
                      SDL_BlendMode blend);
  // True for an event that should be acted on at once rather than at the next frame.
  bool handle(const SDL_Event& e);
  void post_pointer(int type, Vec2 window_pos, int pointer);
  // True when the trigger went from let go to pressed or back.
  bool post_trigger(double arrived);
  void open_pad(int device_index);
  void close_pad(SDL_JoystickID id);
  // The uploaded texture for t, drawn with texels at most texel_scale output pixels wide.
  CachedTexture* texture_for(const Texture* t, float texel_scale);
  int halvings_for(const Texture& t, float texel_scale) const;
  bool uploaded(const Texture& t) const;
  // t's src texels at w x h, made from its upload once the size holds for two frames running (or
  // at once when no other size of it was drawn just before); nothing while it changes.
  Drawn sized_copy(const Texture* t, const TexelRect& src, int w, int h, float texel_scale);
  void drop_sized(size_t i);
  // t stays on screen undrawn this frame: what it was drawn from is kept.
  void keep_using(const Texture* t);
  // Uploads t's rows, halvings times halved; opaque stays true only if every pixel is.
  bool upload_rows(SDL_Texture* tex, const Texture& t, int halvings, bool& opaque);
  void evict_unused();
  bool rumble(float strength, int ms);

  BackendOptions opt_;
  UrlOpener opener_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::string renderer_name_;
  double refresh_hz_ = 0;
  bool vsync_ = false;
  bool without_gpu_ = false;
  bool sdl_inited_ = false;
  bool presented_ = false;
  bool picture_lost_ = true;  // until the first frame, and after the window lost its picture
  bool pads_started_ = false;
  bool quit_ = false;
  Uint32 wake_event_ = 0;  // 0: none registered
  bool minimized_ = false;
  bool backgrounded_ = false;
  Engine* engine_ = nullptr;
  AudioOut audio_;
  std::unique_ptr<TextCache> text_;
  int text_for_w_ = 0, text_for_h_ = 0;
  std::unordered_map<uint64_t, CachedTexture> textures_;
  // SDL's software renderer, whose scaled copies make and free temporaries every time.
  bool software_ = false;
  bool sized_mode_ = false;
  std::vector<SizedCopy> sized_;
  // What changed since the last drawn frame, for drawing only that; the frame's texts; the part to show.
  DrawDamage damage_;
  std::vector<FrameText> texts_;
  bool inexact_ = false;  // a scaled draw this frame: clipped, it may differ a little from whole
  bool show_part_ = false;
  SDL_Rect shown_{};
  size_t sized_bytes_ = 0, sized_budget_ = 0;
  uint64_t frame_ = 0;
  // The frame's vertices in output pixels: portable ones for the rect test, SDL ones to draw.
  std::vector<QuadVertex> quad_verts_;
  std::vector<SDL_Vertex> verts_;
  std::vector<Pad> pads_;
  float last_trigger_ = 0;
  std::unordered_map<SDL_FingerID, int> fingers_;
  SystemServices saved_services_;
  bool services_installed_ = false;
};

}  // namespace bz::sdl
