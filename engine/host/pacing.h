#pragma once
// Frame pacing for a window run: frames follow the display's vertical blank when presenting waits
// for it, and are held to the display's rate when it does not (no vsync, or a driver that claims
// it and returns at once), so a window never spins a core on frames nobody sees.
#include <chrono>
#include <deque>

#include "engine/core/draw_memo.h"
#include "engine/core/host_drivers.h"

namespace bz::host {

class FramePacer {
 public:
  // Frames measured before trusting or doubting a renderer that claims vsync.
  static constexpr int kWindow = 30;

  FramePacer(double refresh_hz, bool vsync_claimed);

  // Call right after each present, with seconds on a steady clock; returns the seconds to wait
  // before the next frame starts (0: go on at once).
  double after_present(double now);
  // The wait before a frame ended early at now: the schedule goes on from there.
  void restart(double now);
  bool capping() const { return capping_; }
  double period() const { return period_; }

 private:
  double period_;
  bool vsync_claimed_;
  bool capping_;
  bool started_ = false;
  double last_end_ = 0;      // when the previous frame's wait ended
  double target_ = 0;        // when the next present is due while capping
  std::deque<double> busy_;  // each frame's own time from the end of the last wait to its present
  double busy_sum_ = 0;
};

// Presents through another VideoOut and then waits as its FramePacer says, in the other's wait: a
// press or a sensor's change ends it, and the frame it starts goes on at once, so the press is
// acted on (its sound started) without waiting out the period; the schedule then goes on from that
// frame, a whole period per frame again. While a sensor reports, presents stop waiting for the
// blank and the pacer holds frames to the display's rate itself.
class PacedVideo final : public VideoOut {
 public:
  PacedVideo(VideoOut& inner, double refresh_hz, bool vsync_claimed)
      : inner_(inner), refresh_hz_(refresh_hz), vsync_(vsync_claimed), pacer_(refresh_hz, vsync_claimed) {}

  void start(Engine& e) override { inner_.start(e); }
  void stop() override { inner_.stop(); }
  void pump() override { inner_.pump(); }
  bool quit_requested() const override { return inner_.quit_requested(); }
  // A frame that would draw what is already on screen is not drawn nor presented; it only waits
  // out its period, so an idle window costs almost nothing.
  void render(const DrawList& list) override;
  bool save_png(const std::string& path) override;
  void present() override;
  bool set_vsync(bool on) override { return inner_.set_vsync(on); }
  Letterbox view() const override { return inner_.view(); }
  const FramePacer& pacer() const { return pacer_; }
  long frames_left_undrawn() const { return undrawn_; }

 private:
  double seconds_now() const;

  VideoOut& inner_;
  double refresh_hz_;
  bool vsync_;
  bool sensor_paced_ = false;
  FramePacer pacer_;
  DrawMemo memo_;
  const DrawList* pending_ = nullptr;  // the frame left undrawn, until present()
  double last_frame_end_ = 0;
  long undrawn_ = 0;
  std::chrono::steady_clock::time_point epoch_ = std::chrono::steady_clock::now();
};

}  // namespace bz::host
