/*
 * Runs the engine in fixed steps without a window and reduces what it drew and played to hashes
 * and levels a test can compare. While an app lives, the shared system services are replaced by
 * recorders. Input is posted straight to the engine, except a click's release, which waits until a
 * frame has run.
 */
#include "engine/headless/headless.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/headless/click.h"

namespace bz {
namespace {

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void bytes(const void* p, size_t n) {
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  }
  // Hashes the raw bytes of v, so it suits only types without padding, whose stray bytes could
  // differ between equal values.
  template <class T>
  void pod(const T& v) {
    bytes(&v, sizeof v);
  }
  void f(float v) {
    // One bit pattern for zero, so -0 and +0 hash alike.
    if (v == 0) v = 0;
    pod(v);
  }
  void color(const Color& c) { f(c.r), f(c.g), f(c.b), f(c.a); }
  void rect(const Rect& r) { f(r.x), f(r.y), f(r.w), f(r.h); }
};

}  // namespace

uint64_t hash_draw_list(const DrawList& list) {
  Fnv h;
  h.color(list.clear);
  h.f(list.view_offset.x), h.f(list.view_offset.y);
  for (const DrawVertex& v : list.vertices) {
    h.f(v.x), h.f(v.y), h.f(v.u), h.f(v.v);
    h.color(v.color);
  }
  h.bytes(list.indices.data(), list.indices.size() * sizeof(uint32_t));
  for (const DrawCmd& c : list.cmds) {
    h.pod(c.kind), h.pod(c.blend);
    uint64_t tex = c.texture ? c.texture->id() : 0;
    uint32_t ver = c.texture ? c.texture->version() : 0;
    h.pod(tex), h.pod(ver), h.pod(c.first_index), h.pod(c.index_count);
    // The length goes in before the bytes, so the end of a text cannot be mistaken for the field
    // after it.
    uint64_t n = c.text.size();
    h.pod(n);
    h.bytes(c.text.data(), c.text.size());
    h.f(c.font_px);
    h.color(c.color);
    h.rect(c.rect);
    h.pod(c.align), h.pod(c.bold);
    h.rect(c.clip);
  }
  return h.h;
}

HeadlessApp::HeadlessApp(EngineConfig cfg, double step)
    : engine_(std::make_unique<Engine>(std::move(cfg))), step_(step > 0 ? step : 1.0 / 60) {
  // If two apps are alive at once, the later one must end first; otherwise it would put back the
  // recorders of an app already gone.
  saved_services_ = system_services();
  SystemServices& s = system_services();
  s.open_url = [this](const std::string& url) { opened_urls.push_back(url); };
  s.can_open_url = [this](const std::string& url) {
    const std::string scheme = url_scheme(url);
    return std::find(schemes_without_handler.begin(), schemes_without_handler.end(), scheme) ==
           schemes_without_handler.end();
  };
  s.set_clipboard = [this](const std::string& text) { clipboard_texts.push_back(text); };
  s.rumble = [this](float strength, int ms) {
    rumbles.push_back({strength, ms});
    return rumble_available;
  };
}

HeadlessApp::~HeadlessApp() {
  // The recorders capture this, so they go first; calls made while the engine is torn down reach
  // the saved services.
  system_services() = saved_services_;
  engine_.reset();
}

void HeadlessApp::start(const std::string& first_scene) { engine_->start(first_scene); }

void HeadlessApp::step(int frames) {
  for (int i = 0; i < frames; ++i) {
    engine_->frame(step_);
    last_ = engine_->draw_list();
    for (const InputEvent& e : after_frame_) engine_->post(e);
    after_frame_.clear();
    audio_.pull(engine_->mixer(), step_);
  }
}

void HeadlessApp::run_seconds(double s) {
  // Rounds up to whole frames; the 1e-9 keeps a quotient a hair above a whole number from costing
  // one more. At 1/60 a step, 1 s is 60 frames and 1.01 s is 61.
  int frames = static_cast<int>(std::ceil(s / step_ - 1e-9));
  step(frames > 0 ? frames : 0);
}

float HeadlessApp::rms(double from_s, double to_s) const {
  const std::vector<float>& samples = audio();
  size_t total = samples.size() / 2;
  // Times outside the capture are moved to its nearest end. At 48000 frames a second, 0.5 s is
  // frame 24000, whose two samples start at index 48000.
  auto frame_at = [&](double t) {
    double f = std::floor(t * Mixer::kSampleRate);
    if (f < 0) return size_t{0};
    return std::min(total, static_cast<size_t>(f));
  };
  size_t a = frame_at(from_s), b = frame_at(to_s);
  // An empty or reversed range is silence, and it would divide by zero below.
  if (b <= a) return 0;
  double sum = 0;
  for (size_t i = 2 * a; i < 2 * b; ++i) sum += double(samples[i]) * samples[i];
  return static_cast<float>(std::sqrt(sum / double(2 * (b - a))));
}

uint64_t HeadlessApp::audio_hash() const {
  Fnv h;
  h.bytes(audio().data(), audio().size() * sizeof(float));
  return h.h;
}

void HeadlessApp::pointer(InputEvent::Type type, float x, float y) {
  // Flips y to count upwards, so 0, the top edge, becomes Screen::kHeight.
  for (const InputEvent& e : pointer_events(type, {x, Screen::kHeight - y})) engine_->post(e);
}

void HeadlessApp::pointer_down(float x, float y) { pointer(InputEvent::Type::PointerDown, x, y); }
void HeadlessApp::pointer_up(float x, float y) { pointer(InputEvent::Type::PointerUp, x, y); }
void HeadlessApp::pointer_move(float x, float y) { pointer(InputEvent::Type::PointerMove, x, y); }

bool HeadlessApp::click(const std::string& object_name) {
  Click c = click_object(object_name);
  for (const InputEvent& e : c.press) engine_->post(e);
  after_frame_.insert(after_frame_.end(), c.release.begin(), c.release.end());
  return c.ok();
}

void HeadlessApp::key(Key k, bool down) {
  InputEvent e;
  e.type = down ? InputEvent::Type::KeyDown : InputEvent::Type::KeyUp;
  e.key = k;
  engine_->post(e);
}

void HeadlessApp::set_wall_clock(int64_t unix_seconds) { Clock::set_fixed(unix_seconds); }

uint64_t HeadlessApp::frame_hash() const { return hash_draw_list(last_); }

}  // namespace bz
