// A capture of the whole app over the host loop, as the program runs one: the same script gives the
// same ads, preferences, dump and sound, however fast the machine runs it and whatever holds it up.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "content/scenes/app_content.h"
#include "engine/desktop/desktop.h"
#include "engine/headless/headless.h"
#include "engine/host/host.h"
#include "engine/host/portable_drivers.h"
#include "platform/ads.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"

using namespace bz;
namespace fs = std::filesystem;

namespace {

// Steps as the capture's clock does, and once, at hold_at seconds of app time, stalls the process
// as a loaded machine or a stopped process would.
class StallingClock final : public host::FrameClock {
 public:
  StallingClock(double hold_at, double stall_s) : hold_at_(hold_at), stall_s_(stall_s) {}
  double begin_frame() override {
    if (!stalled_ && clock_.now() >= hold_at_) {
      stalled_ = true;
      std::this_thread::sleep_for(std::chrono::duration<double>(stall_s_));
    }
    return clock_.begin_frame();
  }
  void end_frame() override { clock_.end_frame(); }
  double now() const override { return clock_.now(); }

 private:
  host::FixedClock clock_;
  double hold_at_, stall_s_;
  bool stalled_ = false;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct Capture {
  std::string dump;
  std::string sound;  // the WAV file
  int interstitials = 0;
};

// Twenty visits to the shop over five minutes of app time; whatever full-screen ad comes is closed
// with Escape.
std::string twenty_shop_visits() {
  std::ostringstream s;
  for (int k = 0; k < 20; ++k) {
    const double t = 2 + 15.0 * k;
    s << t << " click Button_Shop\n"
      << t + 2 << " click Button_Back\n"
      << t + 3.5 << " key down escape\n"
      << t + 3.6 << " key up escape\n";
  }
  s << "301 dump end.json\n301.1 quit\n";
  return s.str();
}

Capture capture(const fs::path& dir, double stall_s) {
  Prefs::use_memory();
  (void)Prefs::set_int("result_gdpr", 1);
  Ads::clear_calls();
  java_bridge_clear_calls();
  EngineConfig cfg;
  cfg.data_path = BZ_PACKAGE_DIR;
  HeadlessApp app(cfg);
  desktop_install();
  bz_register_app({});
  StallingClock clock(150, stall_s);
  host::NullVideo video;
  host::CaptureAudio audio((dir / "audio.wav").string());
  host::RunOptions o;
  o.first_scene = bz_first_scene();
  ScriptParse p = parse_script(twenty_shop_visits());
  EXPECT_TRUE(p.ok()) << p.error;
  o.script = p.commands;
  o.proximity = desktop::script_proximity;
  o.self_end_seconds = 5;
  o.out_dir = dir.string();
  EXPECT_EQ(host::run(app.engine(), {video, audio, clock}, o), 0);
  Capture c;
  c.dump = slurp(dir / "end.json");
  c.sound = slurp(dir / "audio.wav");
  c.interstitials = static_cast<int>(
      std::count(Ads::calls().begin(), Ads::calls().end(), std::string("Show(3,StaticInterstitial1)")));
  return c;
}

}  // namespace

TEST(AppCapture, TwentyShopVisitsGiveTheSameAdsAndFilesHoweverTheRunIsHeldUp) {
  char tmpl[] = "/tmp/buzzbox-capture-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  const Capture steady = capture(dir / "a", 0);
  const Capture held = capture(dir / "b", 2.0);
  std::error_code ec;
  fs::remove_all(dir, ec);

  // As in a window: the first close only marks the first request; then one ad per 61 s of app time.
  EXPECT_EQ(steady.interstitials, 4);
  EXPECT_EQ(held.interstitials, steady.interstitials);
  ASSERT_FALSE(steady.dump.empty());
  EXPECT_NE(
      steady.dump.find("\"TimeStampForInterstitial\": " + std::to_string(host::kCaptureWallClockStart + 244)),
      std::string::npos)
      << steady.dump;
  EXPECT_TRUE(held.dump == steady.dump);

  EXPECT_GT(steady.sound.size(), 300u * 48000 * 4);
  EXPECT_TRUE(held.sound == steady.sound);
}
