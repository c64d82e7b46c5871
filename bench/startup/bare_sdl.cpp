// The floor buzzbox's window runs are measured against: the least an SDL program does to show a
// picture in a window, making the choices buzzbox makes. The same video and audio drivers, picked
// by the same code (engine/sdl/sdl_select.cpp, built in); the same window; without a GPU, SDL's
// software renderer straight into the window's X image; one window-sized picture drawn each
// frame, paced to the display's rate (60 Hz where it reports none); no audio subsystem where no
// sound device is found, else the same audio device, opened once the first frame is out.
//
// Without BZ_BARE_SECONDS it exits after its first frame (the start-up floor); with it, it keeps
// presenting that long, or until a quit event (SIGTERM, a closed window). Built as build/bare_sdl
// (target bz_floor) with the program's flags; it has its own main, so it stays out of
// buzzbox_bench.
#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/sdl/sdl_select.h"

namespace {

void silence(void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }

constexpr int kWidth = 540, kHeight = 960;

}  // namespace

int main(int, char**) {
  const bz::sdl::SystemProbe sys = bz::sdl::live_system();
  const std::string video = bz::sdl::pick_video_drivers(sys);
  const std::string audio = bz::sdl::pick_audio_drivers(sys);
  bz::sdl::use_drivers(video, audio);
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool without_gpu = driver && std::strcmp(driver, "x11") == 0 && bz::sdl::gpu_missing(sys);
  if (without_gpu) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

  SDL_Window* w = SDL_CreateWindow("Buzzbox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kWidth, kHeight,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w) return 1;
  SDL_Renderer* r = nullptr;
  if (!without_gpu) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return 1;
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(r, &info);
  // Drawing into the X image never waits for the blank; only a GL present does.
  const bool vsync = !without_gpu && (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
  SDL_DisplayMode mode{};
  double hz = 60;
  if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.refresh_rate >= 20 && mode.refresh_rate <= 1000)
    hz = mode.refresh_rate;

  // One opaque picture the window's size, as a decoded picture would be.
  int dw = kWidth, dh = kHeight;
  SDL_GetRendererOutputSize(r, &dw, &dh);
  std::vector<Uint8> pixels(static_cast<size_t>(dw) * dh * 4);
  for (int y = 0; y < dh; ++y)
    for (int x = 0; x < dw; ++x) {
      Uint8* p = &pixels[(static_cast<size_t>(y) * dw + x) * 4];
      p[0] = static_cast<Uint8>(x * 255 / dw), p[1] = static_cast<Uint8>(y * 255 / dh), p[2] = 96, p[3] = 255;
    }
  SDL_Texture* picture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, dw, dh);
  if (!picture || SDL_UpdateTexture(picture, nullptr, pixels.data(), dw * 4) != 0) return 1;
  pixels = {};

  const char* hold = std::getenv("BZ_BARE_SECONDS");
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / hz));
  const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(hold ? std::atof(hold) : 0));
  auto next = Clock::now();
  SDL_AudioDeviceID dev = 0;
  bool first = true, quit = false;
  do {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) quit = true;
    SDL_RenderCopy(r, picture, nullptr, nullptr);
    SDL_RenderPresent(r);
    if (first) {
      first = false;
      // As buzzbox does: the sound device opens once the first frame is out.
      if (!audio.empty() && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{}, have{};
        want.freq = 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = 512;
        want.callback = silence;
        dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (dev) SDL_PauseAudioDevice(dev, 0);
      }
    }
    if (!hold) break;
    next += period;
    const auto now = Clock::now();
    // Late by more than a frame: start the schedule again rather than rush to catch up.
    if (next < now - period) next = now;
    if (!vsync) std::this_thread::sleep_until(next);
  } while (!quit && Clock::now() < until);

  if (dev) {
    SDL_PauseAudioDevice(dev, 1);
    SDL_CloseAudioDevice(dev);
  }
  SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
