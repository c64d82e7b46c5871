// Frame pacing: with and without a present that waits for the display, at the display's rate.
#include "engine/host/pacing.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/draw_list.h"
#include "engine/core/frame_wake.h"

using bz::host::FramePacer;

namespace {

// Runs frames whose own work plus present takes `busy` seconds (a present that waits for the
// blank makes that a whole period); returns the frames shown per second of the last 60.
double steady_rate(FramePacer& p, double busy, int frames = 120) {
  double now = 0, last_window_start = 0;
  for (int i = 0; i < frames; ++i) {
    if (i == frames - 60) last_window_start = now;
    now += busy;
    now += p.after_present(now);
  }
  return 60 / (now - last_window_start);
}

}  // namespace

TEST(FramePacer, HoldsFramesToTheDisplayUnlessPresentingWaits) {
  struct Case {
    const char* name;
    double hz;
    bool vsync_claimed;
    double busy;  // seconds a frame takes by itself
    double want_fps;
    bool want_capping;
  };
  const std::vector<Case> cases = {
      {"no vsync, fast frames", 60, false, 0.001, 60, true},
      {"no vsync, 144 Hz display", 144, false, 0.001, 144, true},
      {"claimed vsync that returns at once", 60, true, 0.0005, 60, true},
      {"vsync that waits for the blank", 60, true, 1.0 / 60, 60, false},
      {"vsync on a 120 Hz display", 120, true, 1.0 / 120, 120, false},
      {"slow frames are never slowed further", 60, false, 0.05, 20, true},
      {"a display with no rate counts as 60 Hz", 0, false, 0.001, 60, true},
  };
  for (const Case& c : cases) {
    FramePacer p(c.hz, c.vsync_claimed);
    EXPECT_NEAR(steady_rate(p, c.busy), c.want_fps, c.want_fps * 0.01) << c.name;
    EXPECT_EQ(p.capping(), c.want_capping) << c.name;
  }
}

TEST(FramePacer, AStallRestartsTheScheduleInsteadOfRushing) {
  FramePacer p(60, false);
  double now = 0;
  for (int i = 0; i < 10; ++i) now += 0.001 + p.after_present(now + 0.001);
  // Half a second lost (a dragged window): the next frames are spaced again, not sent at once.
  now += 0.5;
  EXPECT_DOUBLE_EQ(p.after_present(now), 0.0);
  EXPECT_NEAR(p.after_present(now + 0.001), 1.0 / 60 - 0.001, 1e-9);
}

TEST(FramePacer, AFrameWokenEarlyRestartsTheSchedule) {
  FramePacer p(60, false);
  double now = 0;
  for (int i = 0; i < 10; ++i) now += 0.001 + p.after_present(now + 0.001);
  // The wait after a present is cut 5 ms in: the frame after the woken one is a whole period on,
  // not sooner and not a period plus what was left.
  now += 0.001;
  p.after_present(now);
  now += 0.005;
  p.restart(now);
  EXPECT_NEAR(p.after_present(now + 0.001), 1.0 / 60 - 0.001, 1e-9);
}

// Presents that only count what they were asked.
struct FakeVideo final : bz::host::VideoOut {
  bool can_vsync = true;
  bool vsync = true;
  std::vector<bool> asked;
  void render(const bz::DrawList&) override {}
  bool save_png(const std::string&) override { return false; }
  void present() override {}
  bool set_vsync(bool on) override {
    asked.push_back(on);
    return vsync = on && can_vsync;
  }
  bz::Letterbox view() const override { return bz::Letterbox::fit(1, 1); }
};

// While a sensor reports, the window drops the blank and caps frames itself; after, it goes back to
// what it had.
TEST(PacedVideo, ASensorTurnsTheBlankOffWhileItReports) {
  struct Case {
    const char* name;
    bool window_vsync;
    std::vector<bool> want_asked;
  };
  for (const Case& c :
       {Case{"a window with vsync", true, {false, true}}, Case{"one without", false, {false, false}}}) {
    FakeVideo inner;
    inner.vsync = c.window_vsync;
    bz::host::PacedVideo video(inner, 60, c.window_vsync);
    video.present();
    EXPECT_TRUE(inner.asked.empty()) << c.name;
    bz::set_sensor_pacing(true);
    video.present();
    EXPECT_TRUE(video.pacer().capping()) << c.name;
    video.present();
    bz::set_sensor_pacing(false);
    video.present();
    EXPECT_EQ(inner.asked, c.want_asked) << c.name;
    EXPECT_EQ(video.pacer().capping(), !c.window_vsync) << c.name;
  }
}

struct CountingVideo final : bz::host::VideoOut {
  bool lost = false;
  int renders = 0, presents = 0, shots = 0;
  bool take_picture_lost() override { return std::exchange(lost, false); }
  void render(const bz::DrawList&) override { ++renders; }
  bool save_png(const std::string&) override { return ++shots, true; }
  void present() override { ++presents; }
  bz::Letterbox view() const override { return bz::Letterbox::fit(1, 1); }
};

// A frame that would show what the window already shows is neither drawn nor presented; any
// change of what is drawn, a lost picture or a screenshot draws it.
TEST(PacedVideo, AFrameThatChangesNothingIsNotDrawn) {
  auto picture = std::make_shared<bz::Texture>(2, 2, std::vector<uint8_t>(16, 255), "p");
  auto other = std::make_shared<bz::Texture>(2, 2, std::vector<uint8_t>(16, 255), "q");
  auto base = [&] {
    bz::DrawList l;
    const bz::DrawVertex v[4] = {{0, 0, 0, 0, bz::Color(1, 1, 1, 1)},
                                 {10, 0, 1, 0, bz::Color(1, 1, 1, 1)},
                                 {10, 10, 1, 1, bz::Color(1, 1, 1, 1)},
                                 {0, 10, 0, 1, bz::Color(1, 1, 1, 1)}};
    l.add_quad(picture.get(), bz::BlendMode::Alpha, v, {}, 0);
    bz::DrawCmd& text = l.cmds.emplace_back();
    text.kind = bz::DrawCmd::Kind::Text;
    text.text = "Rate us!";
    return l;
  };
  struct Case {
    const char* name;
    std::function<void(bz::DrawList&)> change;  // null: the same list again
    bool drawn;
  };
  const Case cases[] = {
      {"the same list", nullptr, false},
      {"a vertex moved", [](bz::DrawList& l) { l.vertices[1].x += 0.5f; }, true},
      {"a colour", [](bz::DrawList& l) { l.vertices[0].color.a = 0.5f; }, true},
      {"another text", [](bz::DrawList& l) { l.cmds.back().text = "Rate us?"; }, true},
      {"another picture", [&](bz::DrawList& l) { l.cmds.front().texture = other.get(); }, true},
      {"a shake", [](bz::DrawList& l) { l.view_offset.x = 3; }, true},
      {"the picture's pixels changed",
       [&](bz::DrawList&) { picture->set_pixels(std::vector<uint8_t>(16, 0)); }, true},
  };
  for (const Case& c : cases) {
    CountingVideo inner;
    bz::host::PacedVideo video(inner, 1000, true);
    bz::DrawList first = base();
    video.render(first);
    video.present();
    bz::DrawList second = base();
    if (c.change) c.change(second);
    video.render(second);
    video.present();
    EXPECT_EQ(inner.renders, c.drawn ? 2 : 1) << c.name;
    EXPECT_EQ(inner.presents, c.drawn ? 2 : 1) << c.name;
  }

  CountingVideo inner;
  bz::host::PacedVideo video(inner, 1000, true);
  bz::DrawList l = base();
  for (int i = 0; i < 3; ++i) {
    video.render(l);
    video.present();
  }
  EXPECT_EQ(inner.renders, 1);
  inner.lost = true;  // exposed, shown again, resized
  video.render(l);
  video.present();
  EXPECT_EQ(inner.renders, 2);
  video.render(l);
  EXPECT_TRUE(video.save_png("shot.png"));
  video.present();
  EXPECT_EQ(inner.renders, 3) << "a screenshot draws the frame";
  EXPECT_EQ(inner.presents, 3);
  EXPECT_EQ(video.frames_left_undrawn(), 2);
}

// The pacer waits in the window's own wait (where input ends it); a woken wait starts the next
// frame at once and the schedule goes on from there, a whole period per frame, not sooner.
TEST(PacedVideo, WaitsInTheWindowsWaitAndGoesOnFromAWokenOne) {
  struct WaitingVideo final : bz::host::VideoOut {
    std::vector<double> asked;
    bool woken = false;
    void render(const bz::DrawList&) override {}
    bool save_png(const std::string&) override { return false; }
    void present() override {}
    bool wait(double seconds) override {
      asked.push_back(seconds);
      return woken;
    }
    bz::Letterbox view() const override { return bz::Letterbox::fit(1, 1); }
  };
  // A slow display, so that a stalled test thread cannot pass for a woken wait.
  const double period = 1.0 / 20;
  WaitingVideo inner;
  bz::host::PacedVideo video(inner, 20, false);
  video.present();
  video.present();
  // The fake wait returns at once: unwoken, the schedule keeps its slots and the next wait is for
  // two periods; woken, it starts again from now.
  video.present();
  ASSERT_EQ(inner.asked.size(), 2u);
  EXPECT_GT(inner.asked[1], 1.5 * period) << "not woken: the slot already passed is kept";
  inner.woken = true;
  video.present();
  inner.woken = false;
  video.present();
  ASSERT_EQ(inner.asked.size(), 4u);
  EXPECT_LE(inner.asked[3], period) << "after a woken wait, one period from that frame";
  EXPECT_GT(inner.asked[3], 0.5 * period);
}

// Another thread's wake ends the wait between frames, whether it comes during the wait or before.
TEST(FrameWake, AWakeEndsTheWaitBetweenFrames) {
  using Clock = std::chrono::steady_clock;
  const auto waited = [](auto&& during) {
    const auto t0 = Clock::now();
    std::thread other(during);
    bz::wait_frame(60);
    other.join();
    return std::chrono::duration<double>(Clock::now() - t0).count();
  };
  EXPECT_LT(waited([] {
              std::this_thread::sleep_for(std::chrono::milliseconds(20));
              bz::wake_frame();
            }),
            30);
  bz::wake_frame();
  EXPECT_LT(waited([] {}), 30) << "a wake before the wait";
  // Used up: the next wait runs its time.
  const auto t0 = Clock::now();
  bz::wait_frame(0.05);
  EXPECT_GE(std::chrono::duration<double>(Clock::now() - t0).count(), 0.04);
}
