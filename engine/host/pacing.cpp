#include "engine/host/pacing.h"

#include <algorithm>

#include "engine/core/stats.h"

namespace bz::host {

FramePacer::FramePacer(double refresh_hz, bool vsync_claimed)
    // Displays that report no rate are taken as the common 60 Hz.
    : period_(1.0 / (refresh_hz >= 20 && refresh_hz <= 1000 ? refresh_hz : 60.0)),
      vsync_claimed_(vsync_claimed),
      capping_(!vsync_claimed) {}

double FramePacer::after_present(double now) {
  if (!started_) {
    started_ = true;
    last_end_ = target_ = now;
    return 0;
  }
  // A present that waits for the blank makes a frame last a whole period by itself.
  const double busy = std::max(0.0, now - last_end_);
  busy_.push_back(busy);
  busy_sum_ += busy;
  if (static_cast<int>(busy_.size()) > kWindow) {
    busy_sum_ -= busy_.front();
    busy_.pop_front();
  }
  if (vsync_claimed_ && static_cast<int>(busy_.size()) == kWindow)
    capping_ = busy_sum_ / kWindow < 0.5 * period_;

  double wait = 0;
  if (capping_) {
    target_ += period_;
    // Late (a slow frame, a stall): start the schedule again from now rather than rush to catch up.
    if (target_ < now) target_ = now;
    wait = target_ - now;
  }
  last_end_ = now + wait;
  return wait;
}

void FramePacer::restart(double now) { last_end_ = target_ = now; }

double PacedVideo::seconds_now() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - epoch_).count();
}

void PacedVideo::render(const DrawList& list) {
  if (inner_.take_picture_lost()) memo_.forget();
  if (memo_.same_as_last(list)) {
    pending_ = &list;
    return;
  }
  pending_ = nullptr;
  inner_.render(list);
}

bool PacedVideo::save_png(const std::string& path) {
  // A screenshot needs the picture drawn, changed or not.
  if (pending_) {
    inner_.render(*pending_);
    pending_ = nullptr;
  }
  return inner_.save_png(path);
}

void PacedVideo::present() {
  if (pending_) {
    pending_ = nullptr;
    ++undrawn_;
    stats_frame_undrawn();
    const double wait = last_frame_end_ + pacer_.period() - seconds_now();
    if (wait > 0) inner_.wait(wait);
    last_frame_end_ = seconds_now();
    pacer_.restart(last_frame_end_);
    return;
  }
  inner_.present();
  if (sensor_pacing() != sensor_paced_) {
    sensor_paced_ = !sensor_paced_;
    // The display's blank again when the sensor goes, if the window had it.
    const bool vsync = inner_.set_vsync(!sensor_paced_ && vsync_);
    pacer_ = FramePacer(refresh_hz_, vsync);
  }
  const double wait = pacer_.after_present(seconds_now());
  if (wait > 0 && inner_.wait(wait)) pacer_.restart(seconds_now());
  last_frame_end_ = seconds_now();
}

}  // namespace bz::host
