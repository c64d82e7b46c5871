#pragma once
// The SDL backend's drivers for the host loop: frames to the window, sound to the audio device.
#include "engine/core/host_drivers.h"
#include "engine/sdl/sdl_audio.h"
#include "engine/sdl/sdl_backend.h"

namespace bz::sdl {

// Frames to the backend's window. A window run takes the window's input and system services and
// maps script coordinates through the window's letterbox. A capture ignores window input so that
// it repeats exactly, and its scripts address the logical screen; closing the window still ends it.
class WindowVideo final : public host::VideoOut {
 public:
  enum class Mode { Window, Capture };
  WindowVideo(Backend& backend, Mode mode) : backend_(backend), mode_(mode) {}

  void start(Engine& engine) override;
  void stop() override;
  void pump() override { backend_.pump(); }
  bool quit_requested() const override { return backend_.quit_requested(); }
  bool take_picture_lost() override { return mode_ == Mode::Capture || backend_.take_picture_lost(); }
  void render(const DrawList& list) override { backend_.render(list); }
  bool save_png(const std::string& path) override { return backend_.save_png(path); }
  void present() override { backend_.present(); }
  bool set_vsync(bool on) override { return backend_.set_vsync(on); }
  // A window waits on its event queue, where X input arrives: a press ends the wait.
  bool wait(double seconds) override {
    return mode_ == Mode::Window ? backend_.wait_for_input(seconds) : VideoOut::wait(seconds);
  }
  Letterbox view() const override;

 private:
  Backend& backend_;
  Mode mode_;
};

// The audio device pulls the mixer on its own thread; without a device the mixer runs silent on
// the wall clock, and a lost device is looked for again.
class DeviceAudio final : public host::AudioOut {
 public:
  explicit DeviceAudio(sdl::AudioOut& device) : device_(device) {}

  void start(Mixer& mixer) override { device_.open(&mixer); }
  void frame_done(Mixer&, double) override;
  bool stop() override;
  // The run's end is the process's end: stop() does not wait for the device to close.
  void end_with_process() { ends_with_process_ = true; }

 private:
  sdl::AudioOut& device_;
  bool ends_with_process_ = false;
};

}  // namespace bz::sdl
