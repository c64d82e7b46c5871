// Drawing texts into coverage bitmaps, as a new text costs the window the first frame it shows:
// the consent screen's body (a wrapped paragraph) and a button label, at the design size and at
// twice it (a large window).
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/text_raster.h"

namespace {

const std::string kBody =
    "The ads in this app are for its own tools, drawn by the app itself: nothing about you or this "
    "device is sent anywhere. Your answer stays on this computer, kept only so that it is honoured. "
    "Decline, and every tool still works.";

void BM_TextRasterConsentBody(benchmark::State& state) {
  bz::TextRaster raster;
  if (!raster.available()) {
    state.SkipWithError("no interface fonts installed");
    return;
  }
  const int scale = static_cast<int>(state.range(0));
  for (auto _ : state) {
    bz::TextBitmap b = raster.render(kBody, 21 * scale, false, 400 * scale, 1);
    benchmark::DoNotOptimize(b.alpha.data());
  }
}
BENCHMARK(BM_TextRasterConsentBody)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_TextRasterButtonLabel(benchmark::State& state) {
  bz::TextRaster raster;
  if (!raster.available()) {
    state.SkipWithError("no interface fonts installed");
    return;
  }
  for (auto _ : state) {
    bz::TextBitmap b = raster.render("Accept", 24, true, 0, 1);
    benchmark::DoNotOptimize(b.alpha.data());
  }
}
BENCHMARK(BM_TextRasterButtonLabel)->Unit(benchmark::kMicrosecond);

}  // namespace
