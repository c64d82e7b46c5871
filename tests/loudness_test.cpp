// Tool levels as a listener hears them: the ITU-R BS.1770 K-weighted, gated loudness of each
// tool's states in the captured mix. Every tool idles at about one level, works 3-5 LU harder, the
// hums left after switching off sit at least 6 LU under the working loop, and no state peaks
// above -1 dBFS.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/ToolDef.h"
#include "tests/app_fixture.h"

namespace bz::testing {
namespace {

// One biquad over a channel (direct form I), coefficients for 48 kHz.
std::vector<double> biquad(const std::vector<double>& x, const double b[3], const double a[2]) {
  std::vector<double> y(x.size());
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const double o = b[0] * x[i] + b[1] * x1 + b[2] * x2 - a[0] * y1 - a[1] * y2;
    x2 = x1, x1 = x[i], y2 = y1, y1 = o;
    y[i] = o;
  }
  return y;
}

struct Level {
  double lufs = -200;
  double peak_dbfs = -200;
};

// BS.1770-4: the K filter (high shelf, then high pass), mean square per 400 ms block with 75%
// overlap, an absolute gate at -70 LUFS and a relative one 10 LU under the gated mean.
Level measure(const std::vector<float>& stereo, double from_s, double to_s) {
  constexpr int kRate = 48000;
  static const double shelf_b[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
  static const double shelf_a[2] = {-1.69065929318241, 0.73248077421585};
  static const double hp_b[3] = {1.0, -2.0, 1.0};
  static const double hp_a[2] = {-1.99004745483398, 0.99007225036621};
  const size_t f0 = static_cast<size_t>(from_s * kRate),
               f1 = std::min(stereo.size() / 2, size_t(to_s * kRate));
  Level out;
  std::vector<std::vector<double>> k(2);
  double peak = 0;
  for (int c = 0; c < 2; ++c) {
    std::vector<double> x;
    for (size_t i = f0; i < f1; ++i) {
      x.push_back(stereo[2 * i + c]);
      peak = std::max(peak, std::fabs(double(stereo[2 * i + c])));
    }
    k[c] = biquad(biquad(x, shelf_b, shelf_a), hp_b, hp_a);
  }
  if (peak > 0) out.peak_dbfs = 20 * std::log10(peak);
  const size_t block = kRate * 4 / 10, hop = kRate / 10;
  std::vector<double> z;
  for (size_t s = 0; s + block <= k[0].size(); s += hop) {
    double sum = 0;
    for (int c = 0; c < 2; ++c)
      for (size_t i = s; i < s + block; ++i) sum += k[c][i] * k[c][i];
    z.push_back(sum / block);
  }
  auto loudness = [](double ms) { return ms > 0 ? -0.691 + 10 * std::log10(ms) : -200.0; };
  auto gated_mean = [&](double gate) {
    double sum = 0;
    int n = 0;
    for (double v : z)
      if (loudness(v) > gate) sum += v, ++n;
    return n ? sum / n : 0.0;
  };
  const double relative = loudness(gated_mean(-70)) - 10;
  out.lufs = loudness(gated_mean(std::max(-70.0, relative)));
  return out;
}

TEST(Loudness, TheMeasureMatchesTheStandardsReferenceTone) {
  // The standard's check: a full-scale 997 Hz sine on one channel reads -3.01 LUFS.
  std::vector<float> tone;
  for (int i = 0; i < 48000 * 2; ++i) {
    tone.push_back(float(std::sin(2 * M_PI * 997 * i / 48000.0)));
    tone.push_back(0);
  }
  const Level l = measure(tone, 0, 2);
  EXPECT_NEAR(l.lufs, -3.01, 0.05);
  EXPECT_NEAR(l.peak_dbfs, 0, 0.01);
}

class ToolLoudness : public AppFixture {};

TEST_F(ToolLoudness, StatesMatchTheLevelTable) {
  constexpr double kIdle = -16, kIdleSpread = 1.5;
  for (const char* id : {"simple", "jackhammer", "circularsaw", "welding", "gasstorch"}) {
    SCOPED_TRACE(id);
    boot_to_tool({{"CurrentSelectedSkin", std::string(id)}});
    app().clear_audio();
    ASSERT_TRUE(click("Button_Power"));
    run(2.5);  // on, and settled
    report("true");
    run(2.0);
    report("false");
    run(0.5);
    ASSERT_TRUE(click("Button_Power"));
    run(2.5);  // off: what hums on after use
    const std::vector<float>& a = app().audio();
    const Level idle = measure(a, 1.0, 2.5), acting = measure(a, 3.0, 4.5), after = measure(a, 5.5, 7.5);
    std::printf("%-12s idle %6.1f LUFS (peak %5.1f)  acting %6.1f (%5.1f)  after use %6.1f (%5.1f)\n", id,
                idle.lufs, idle.peak_dbfs, acting.lufs, acting.peak_dbfs, after.lufs, after.peak_dbfs);
    EXPECT_NEAR(idle.lufs, kIdle, kIdleSpread);
    const bool works_from_the_switch = std::string(id) == "welding" || std::string(id) == "gasstorch";
    if (works_from_the_switch) {
      // No acting state: the working loop runs from the switch, and the hum after it is far softer.
      EXPECT_NEAR(acting.lufs, idle.lufs, 0.5);
      EXPECT_LE(after.lufs, idle.lufs - 6);
    } else {
      EXPECT_GE(acting.lufs - idle.lufs, 3);
      EXPECT_LE(acting.lufs - idle.lufs, 5);
    }
    for (const Level& l : {idle, acting, after}) EXPECT_LT(l.peak_dbfs, -1);
  }
}

}  // namespace
}  // namespace bz::testing
