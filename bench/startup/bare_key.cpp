// The floor for key-to-sound latency: the least an SDL program does to answer Space with sound,
// making the choices buzzbox makes in a window without a GPU: SDL's software renderer straight
// into the window, one window-sized picture drawn and presented each frame at 60 Hz, and the same
// audio device (48 kHz float stereo, 512-frame buffers). A tone plays while Space is held. The
// loop is the plain one: poll the events, draw, present, sleep to the next frame. Run by
// bench/key_latency.py; it has its own main, so it stays out of the benchmark executable.
#include <SDL.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

std::atomic<bool> g_held{false};
int g_phase = 0;  // the audio thread's alone

// A square wave: loud from its first sample, so its start is plain to hear and to find.
void tone(void*, Uint8* stream, int len) {
  auto* out = reinterpret_cast<float*>(stream);
  const int frames = len / static_cast<int>(2 * sizeof(float));
  if (!g_held.load(std::memory_order_relaxed)) {
    std::memset(stream, 0, static_cast<size_t>(len));
    g_phase = 0;
    return;
  }
  constexpr int kHalfWave = 48000 / 440 / 2;
  for (int i = 0; i < frames; ++i, ++g_phase) {
    const float v = (g_phase / kHalfWave) % 2 ? -0.25f : 0.25f;
    out[2 * i] = out[2 * i + 1] = v;
  }
}

}  // namespace

int main(int, char**) {
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("Buzzbox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, 0);
  if (!w) return 1;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return 1;

  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = tone;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (!dev) return 1;
  SDL_PauseAudioDevice(dev, 0);

  const std::vector<Uint8> grey(270 * 480 * 4, 128);
  SDL_Texture* picture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 270, 480);
  if (!picture) return 1;
  SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
  SDL_UpdateTexture(picture, nullptr, grey.data(), 270 * 4);

  const Uint64 freq = SDL_GetPerformanceFrequency();
  const Uint64 period = freq / 60;
  Uint64 next = SDL_GetPerformanceCounter();
  for (bool quit = false; !quit;) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      if (e.type == SDL_QUIT) quit = true;
      if ((e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) && !e.key.repeat && e.key.keysym.sym == SDLK_SPACE)
        g_held.store(e.type == SDL_KEYDOWN, std::memory_order_relaxed);
    }
    SDL_SetRenderDrawColor(r, 15, 18, 23, 255);
    SDL_RenderClear(r);
    SDL_RenderCopy(r, picture, nullptr, nullptr);
    SDL_RenderPresent(r);
    next += period;
    const Uint64 now = SDL_GetPerformanceCounter();
    if (next > now)
      SDL_Delay(static_cast<Uint32>((next - now) * 1000 / freq));
    else
      next = now;
  }

  SDL_CloseAudioDevice(dev);
  SDL_DestroyTexture(picture);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
