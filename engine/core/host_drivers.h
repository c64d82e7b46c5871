#pragma once
// The host loop's driver tables, one per kind of device: where frames go, where sound goes and
// what each frame steps by. Each kind has a real, a capture and a null implementation; the loop
// sees only these.
#include <string>

#include "engine/core/frame_wake.h"
#include "engine/core/letterbox.h"

namespace bz {
class Engine;
class Mixer;
struct DrawList;
}  // namespace bz

namespace bz::host {

// A window, a capture's fixed-size picture, or nothing at all.
class VideoOut {
 public:
  virtual ~VideoOut() = default;
  // Around the run: a window takes over the engine's input and system services.
  virtual void start(Engine&) {}
  virtual void stop() {}
  // Window events, once a frame; a closed window ends the run.
  virtual void pump() {}
  virtual bool quit_requested() const { return false; }

  // True when the picture on screen may be gone (first frame, the window shown again, exposed or
  // resized), so the next frame must be drawn even if nothing changed; reading it clears it.
  virtual bool take_picture_lost() { return true; }
  virtual void render(const DrawList& list) = 0;
  // The frame drawn by the last render(), as PNG; called before present().
  [[nodiscard]] virtual bool save_png(const std::string& path) = 0;
  virtual void present() = 0;
  // Between frames: waits up to seconds, less when wake_frame() or input that wants an answer
  // at once cuts it short; true then.
  virtual bool wait(double seconds) { return wait_frame(seconds); }
  // Asks for presents that wait for the display's blank, or not; true when they now do.
  virtual bool set_vsync(bool) { return false; }
  // How window points (script input, dumped rects) map to the logical screen.
  virtual Letterbox view() const = 0;
};

// A device pulling the mixer, a capture of every sample, or nothing at all.
class AudioOut {
 public:
  virtual ~AudioOut() = default;
  virtual void start(Mixer&) {}
  // After each frame, with the seconds that frame stepped.
  virtual void frame_done(Mixer& mixer, double step) = 0;
  // After the last frame; false when the sound could not be kept.
  [[nodiscard]] virtual bool stop() { return true; }
};

// The wall clock or fixed steps.
class FrameClock {
 public:
  virtual ~FrameClock() = default;
  // The seconds the frame about to run steps by.
  virtual double begin_frame() = 0;
  // The frame is stepped, drawn and written out: now() moves on by its step.
  virtual void end_frame() = 0;
  // App time, the sum of the steps of the frames ended so far.
  virtual double now() const = 0;
  // Called between frames while the app is paused.
  virtual void idle() {}
};

}  // namespace bz::host
