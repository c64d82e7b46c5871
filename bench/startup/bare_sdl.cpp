// The floor for start-up: the same window, renderer and audio device as buzzbox, one cleared
// frame presented, then exit. Built by bench/startup_compare.sh (it has its own main, so it stays
// out of the benchmark executable).
#include <SDL.h>

#include <cstring>

namespace {
void silence(void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }
}  // namespace

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return 1;
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_Window* w = SDL_CreateWindow("Buzzbox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!w) return 1;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
  if (!r) r = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
  if (!r) return 1;

  SDL_AudioDeviceID dev = 0;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = silence;
    dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (dev) SDL_PauseAudioDevice(dev, 0);
  }

  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  SDL_SetRenderDrawColor(r, 15, 18, 23, 255);
  SDL_RenderClear(r);
  SDL_RenderPresent(r);

  if (dev) SDL_CloseAudioDevice(dev);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
