// The floor for start-up and memory: the least an SDL program does to show what buzzbox shows.
// SDL_Init of video, audio and events, the same window, a renderer without flags, the same audio
// device, one cleared frame, then exit. With BZ_BARE_SECONDS it keeps presenting that long (the
// memory bench's run); with BZ_BARE_PICTURE each frame also draws one picture the size of the
// app's background, scaled over the window, which is what a GL driver without a GPU charges for
// drawing anything at all. Built by bench/lean_start.py; it has its own main, so it stays out of
// the benchmark executable.
#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
void silence(void*, Uint8* stream, int len) { std::memset(stream, 0, static_cast<size_t>(len)); }
}  // namespace

int main(int, char**) {
  // Without a sound device the audio part fails alone; the rest still starts.
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_EVENTS) != 0 &&
      SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
    return 1;
  SDL_Window* w = SDL_CreateWindow("Buzzbox", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, 0);
  if (!w) return 1;
  SDL_Renderer* r = SDL_CreateRenderer(w, -1, 0);
  if (!r) return 1;

  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 512;
  want.callback = silence;
  const SDL_AudioDeviceID dev = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (dev) SDL_PauseAudioDevice(dev, 0);

  SDL_Texture* picture = nullptr;
  if (std::getenv("BZ_BARE_PICTURE")) {
    const std::vector<Uint8> grey(270 * 480 * 4, 128);
    picture = SDL_CreateTexture(r, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, 270, 480);
    if (!picture) return 1;
    SDL_SetTextureScaleMode(picture, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(picture, SDL_BLENDMODE_BLEND);
    SDL_UpdateTexture(picture, nullptr, grey.data(), 270 * 4);
  }

  const char* hold = std::getenv("BZ_BARE_SECONDS");
  const Uint64 until = SDL_GetTicks64() + static_cast<Uint64>((hold ? std::atof(hold) : 0) * 1000);
  do {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    SDL_SetRenderDrawColor(r, 15, 18, 23, 255);
    SDL_RenderClear(r);
    if (picture) SDL_RenderCopy(r, picture, nullptr, nullptr);
    SDL_RenderPresent(r);
    if (hold) SDL_Delay(16);
  } while (SDL_GetTicks64() < until);

  if (dev) SDL_CloseAudioDevice(dev);
  SDL_DestroyRenderer(r);
  SDL_DestroyWindow(w);
  SDL_Quit();
  return 0;
}
