#pragma once
// The test and capture backend: fixed frame steps, captured audio, scripted input and recorded
// system services. It drives the same Engine as the window.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/draw_list.h"
#include "engine/core/engine.h"
#include "engine/headless/audio_capture.h"

namespace bz {

class HeadlessApp {
 public:
  explicit HeadlessApp(EngineConfig cfg, double step = 1.0 / 60);
  ~HeadlessApp();
  HeadlessApp(const HeadlessApp&) = delete;
  HeadlessApp& operator=(const HeadlessApp&) = delete;

  Engine& engine() { return *engine_; }
  double step_seconds() const { return step_; }

  void start(const std::string& first_scene);
  // Each frame: engine.frame(step), then exactly step * 48000 frames of audio (the fraction carried).
  void step(int frames = 1);
  void run_seconds(double s);

  // Stereo interleaved, since construction or the last clear_audio().
  const std::vector<float>& audio() const { return audio_.samples(); }
  void clear_audio() { audio_.clear(); }
  // Root mean square over both channels of [from_s, to_s) of the captured audio.
  float rms(double from_s, double to_s) const;
  uint64_t audio_hash() const;

  // Logical pixels with y down, like a window; delivered in the next frame.
  void pointer_down(float x, float y);
  void pointer_up(float x, float y);
  void pointer_move(float x, float y);
  // Down at the centre of the active object's screen rect, up after the next frame, like a real
  // tap; false if there is none.
  bool click(const std::string& object_name);
  void key(Key k, bool down);
  void post(const InputEvent& e) { engine_->post(e); }

  void set_wall_clock(int64_t unix_seconds);

  // The draw list of the last frame, and a hash of it for determinism checks.
  const DrawList& last_draw_list() const { return last_; }
  uint64_t frame_hash() const;

  // System services calls seen while this app lives.
  struct Rumble {
    float strength;
    int ms;
  };
  std::vector<std::string> opened_urls;
  std::vector<std::string> clipboard_texts;
  std::vector<Rumble> rumbles;
  bool rumble_available = true;  // what rumble() answers
  // Schemes that nothing opens here: like a desktop, this machine has no store app.
  std::vector<std::string> schemes_without_handler{"market", "appstream"};

 private:
  void pointer(InputEvent::Type type, float x, float y);

  std::unique_ptr<Engine> engine_;
  double step_;
  AudioCapture audio_;
  std::vector<InputEvent> after_frame_;
  DrawList last_;
  SystemServices saved_services_;
};

// FNV-1a over a draw list's geometry, texts and states; texture identity by id and version.
uint64_t hash_draw_list(const DrawList& list);

}  // namespace bz
