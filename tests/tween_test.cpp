/*
 * Checks easing curves first as plain functions of time, then tweens and sequences driven by
 * hand-fed time steps. The fixture-based tests start tweens on small counted values, advance them
 * with update, and compare values, write counts, callback logs and captured warnings. Tweens,
 * pools, default ease and log sinks live in state outside the handles, so the fixture sets these
 * up before each test and clears them afterwards. Time moves only when a test calls update, so a
 * frame count times its step tells where every tween must stand.
 */
#include "platform/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/tween_world.h"
#include "platform/engine/log.h"

namespace bz::tw {
namespace {

// Only the endpoint and continuity test walks this list, so an ease left out of it gets no such
// check.
constexpr Ease kAllEases[] = {
    Ease::Linear,    Ease::InQuad,     Ease::OutQuad,    Ease::InOutQuad, Ease::InCubic,
    Ease::OutCubic,  Ease::InOutCubic, Ease::InSine,     Ease::OutSine,   Ease::InOutSine,
    Ease::InExpo,    Ease::OutExpo,    Ease::InOutExpo,  Ease::InBack,    Ease::OutBack,
    Ease::InOutBack, Ease::OutBounce,  Ease::OutElastic, Ease::OutFlash,
};

TEST(TweenEase, EndpointsAreExactAndCurvesAreContinuous) {
  for (Ease e : kAllEases) {
    SCOPED_TRACE(static_cast<int>(e));
    // Exact comparison matters: later tests expect a finished tween to hold precisely its end
    // value. Times outside 0 to 1 must clamp to the nearer end.
    EXPECT_EQ(evaluate(e, 0), 0.f);
    EXPECT_EQ(evaluate(e, 1), 1.f);
    EXPECT_EQ(evaluate(e, -0.5f), 0.f);
    EXPECT_EQ(evaluate(e, 1.5f), 1.f);
    // A wrong piece of a piecewise curve shows up as a jump.
    float prev = 0;
    for (int k = 1; k <= 1000; ++k) {
      float v = evaluate(e, k / 1000.f);
      // Over a step of 0.001 this limit allows a slope of up to 50, enough for the steep elastic
      // and expo curves yet small enough to expose a jump. ASSERT ends the test at the first one
      // instead of reporting every later step.
      ASSERT_LT(std::abs(v - prev), 0.05f) << "at t=" << k / 1000.f;
      prev = v;
    }
  }
}

// In-out curves are mostly sampled at 0.25, inside their first half: InOutQuad gives 2 * 0.25 *
// 0.25 = 0.125. Back curves leave the 0 to 1 range, hence the negative values and those above 1.
TEST(TweenEase, KnownValues) {
  struct Case {
    Ease e;
    float t, expect;
  } cases[] = {
      {Ease::Linear, 0.3f, 0.3f},          {Ease::InQuad, 0.5f, 0.25f},
      {Ease::OutQuad, 0.5f, 0.75f},        {Ease::InOutQuad, 0.25f, 0.125f},
      {Ease::InCubic, 0.5f, 0.125f},       {Ease::OutCubic, 0.5f, 0.875f},
      {Ease::InOutCubic, 0.25f, 0.0625f},  {Ease::InSine, 0.5f, 0.2928932f},
      {Ease::OutSine, 0.5f, 0.7071068f},   {Ease::InOutSine, 0.25f, 0.1464466f},
      {Ease::InExpo, 0.5f, 0.03125f},      {Ease::OutExpo, 0.5f, 0.96875f},
      {Ease::InOutExpo, 0.25f, 0.015625f}, {Ease::InBack, 0.5f, -0.0876975f},
      {Ease::OutBack, 0.5f, 1.0876975f},   {Ease::InOutBack, 0.25f, -0.0996818f},
      {Ease::OutBounce, 0.5f, 0.765625f},  {Ease::OutElastic, 0.5f, 1.015625f},
      {Ease::OutFlash, 1 / 3.f, 1.f},      {Ease::OutFlash, 2 / 3.f, 0.8888889f},
  };
  for (const Case& c : cases) EXPECT_NEAR(evaluate(c.e, c.t), c.expect, 1e-5f) << static_cast<int>(c.e);
}

// Extends the known values to the other half of each curve: InOutQuad is 0.125 at 0.25, so
// symmetry demands 0.875 at 0.75. The tolerance absorbs the rounding of t and 1 - t.
TEST(TweenEase, InOutIsSymmetricAndOutMirrorsIn) {
  for (Ease e : {Ease::InOutQuad, Ease::InOutCubic, Ease::InOutSine, Ease::InOutExpo, Ease::InOutBack})
    for (float t = 0; t <= 1; t += 0.05f) EXPECT_NEAR(evaluate(e, t) + evaluate(e, 1 - t), 1, 1e-5f);
  std::pair<Ease, Ease> pairs[] = {{Ease::InQuad, Ease::OutQuad},
                                   {Ease::InCubic, Ease::OutCubic},
                                   {Ease::InSine, Ease::OutSine},
                                   {Ease::InExpo, Ease::OutExpo},
                                   {Ease::InBack, Ease::OutBack}};
  for (auto [in, out] : pairs)
    for (float t = 0; t <= 1; t += 0.05f) EXPECT_NEAR(evaluate(out, t), 1 - evaluate(in, 1 - t), 1e-5f);
}

class TweenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    set_log_to_stderr(false);
    sink_ = add_log_sink([this](LogLevel level, const std::string& text) {
      if (level == LogLevel::Warning) warnings.push_back(text);
    });
    setup(16, 4);
    // Linear makes expected values plain proportions: halfway from 0 to 10 is 5. Tests that need a
    // curve set it themselves.
    set_default_ease(Ease::Linear);
  }
  void TearDown() override {
    // Leftover tweens may hold references to locals of the test body that has just ended, so they
    // are dropped before anything could update them again.
    kill_all();
    set_default_ease(Ease::OutQuad);
    // The sink captures this fixture, so it must be gone before the fixture is destroyed.
    remove_log_sink(sink_);
    set_log_to_stderr(true);
  }

  // A value the tweens drive, counting writes so "never touched" is checkable.
  struct Value {
    float v = 0;
    int writes = 0;
  };
  // Both lambdas keep a reference to the value, so it must outlive the tween and stay at the same
  // address. Reading through a getter is what lets the tween pick up its start later than its
  // creation.
  static Tween tween(Value& p, float end, float duration) {
    return to([&p] { return p.v; },
              [&p](float v) {
                p.v = v;
                ++p.writes;
              },
              end, duration);
  }
  static void run(float dt, int frames) {
    for (int k = 0; k < frames; ++k) update(dt);
  }

  Value x, y, z;
  int completions = 0;
  std::vector<std::string> log;  // what callbacks saw, in order
  std::vector<std::string> warnings;

 private:
  // Exists before SetUp runs and until after TearDown. Being declared after the values and logs,
  // it is destroyed before them.
  tw::WorldOwner world_;
  int sink_ = 0;
};

TEST_F(TweenTest, EndsExactlyOnTheFrameThatReachesItsDuration) {
  // 0.02 and 0.01 round down as floats: summed naively they fall just short of 1 s.
  struct Case {
    float dt;
    int frames;
  } cases[] = {{0.25f, 4},       {0.1f, 10}, {0.02f, 50}, {0.01f, 100}, {1 / 60.f, 60},
               {1 / 144.f, 144}, {0.3f, 4},  {1.f, 1},    {5.f, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    x = {};
    completions = 0;
    Tween t = tween(x, 10, 1).on_complete([this] { ++completions; });
    // Stops one frame short, where the tween must still be running. With a single frame this runs
    // nothing and checks the fresh tween. The 0.3 case stands at 0.9 s here and passes the end at
    // 1.2 s, yet must land on exactly 10.
    run(c.dt, c.frames - 1);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(t.active());
    update(c.dt);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(x.v, 10.f);
    EXPECT_FALSE(t.active());
    // A finished tween must not write again, even the same value, so the count is compared as well
    // as the value.
    const int writes = x.writes;
    run(c.dt, 3);
    EXPECT_EQ(x.writes, writes);
    EXPECT_EQ(completions, 1);
  }
}

// A tween without length is over at time 0, so even an update of 0 seconds writes the end value 7,
// not the start value 3, and completes.
TEST_F(TweenTest, ZeroDurationCompletesOnFirstUpdate) {
  float v = 0;
  from_to([&](float f) { v = f; }, 3, 7, 0).on_complete([this] { ++completions; });
  update(0);
  EXPECT_EQ(v, 7.f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(running_count(), 0);
}

TEST_F(TweenTest, StartValueIsReadWhenTheDelayEnds) {
  Tween t = tween(x, 10, 1).set_delay(0.5f);
  update(0.25f);
  EXPECT_EQ(x.writes, 0);
  x.v = 4;  // moved by someone else during the delay
  // Of the 0.75 s passed, 0.5 s is delay, leaving 0.25 s of tweening. From the new start 4 that
  // gives 4 + 6 * 0.25 = 5.5, and elapsed leaves the delay out.
  update(0.5f);
  EXPECT_FLOAT_EQ(x.v, 5.5f);
  EXPECT_FLOAT_EQ(t.elapsed(), 0.25f);
  run(0.25f, 3);
  EXPECT_EQ(x.v, 10.f);
  EXPECT_FALSE(t.active());
}

TEST_F(TweenTest, EaseComesFromDefaultUnlessSet) {
  set_default_ease(Ease::InQuad);
  tween(x, 10, 1);
  tween(y, 10, 1).set_ease(Ease::OutQuad);
  update(0.5f);
  EXPECT_FLOAT_EQ(x.v, 2.5f);
  EXPECT_FLOAT_EQ(y.v, 7.5f);
}

// On a cycle boundary the value belongs to the next cycle, except at the very end: Restart shows 0
// at 1 s but 10 at 3 s. For the eased yoyo, 1.25 s mirrors to 0.75, and 0.75 squared times 10 is
// 5.625; easing the way back afresh would give 9.375.
TEST_F(TweenTest, LoopsInSmallStepsAndInOneBigStep) {
  struct Case {
    LoopType type;
    int loops;
    Ease ease;
    float time, expect;
    bool done;
  } cases[] = {
      {LoopType::Restart, 3, Ease::Linear, 1.0f, 0, false},  // a new cycle starts from the start
      {LoopType::Restart, 3, Ease::Linear, 2.25f, 2.5f, false},
      {LoopType::Restart, 3, Ease::Linear, 3.0f, 10, true},
      {LoopType::Yoyo, 3, Ease::Linear, 1.25f, 7.5f, false},
      {LoopType::Yoyo, 3, Ease::Linear, 2.25f, 2.5f, false},
      {LoopType::Yoyo, 3, Ease::Linear, 3.0f, 10, true},
      {LoopType::Yoyo, 2, Ease::Linear, 2.0f, 0, true},
      {LoopType::Yoyo, 2, Ease::InQuad, 1.25f, 5.625f, false},  // the way back replays the curve
      {LoopType::Restart, -1, Ease::Linear, 1000.25f, 2.5f, false},
      {LoopType::Yoyo, -1, Ease::Linear, 1001.25f, 7.5f, false},
  };
  for (const Case& c : cases) {
    for (bool one_step : {false, true}) {
      SCOPED_TRACE(testing::Message() << "loops " << c.loops << " t=" << c.time << " one step " << one_step);
      x = {};
      completions = 0;
      Tween t =
          tween(x, 10, 1).set_ease(c.ease).set_loops(c.loops, c.type).on_complete([this] { ++completions; });
      // The case times are multiples of 0.25, which floats hold exactly, so the division loses no
      // frame: 1001.25 s becomes 4005 frames. Both ways of stepping must agree.
      if (one_step)
        update(c.time);
      else
        run(0.25f, static_cast<int>(c.time / 0.25f));
      EXPECT_NEAR(x.v, c.expect, 1e-4f);
      EXPECT_EQ(completions, c.done ? 1 : 0);
      EXPECT_EQ(t.active(), !c.done);
      // Cases that are not done would go on writing x during the next case.
      kill_all();
    }
  }
}

TEST_F(TweenTest, KillLeavesTheValueAndCompleteJumpsToTheEnd) {
  Tween a = tween(x, 10, 1).on_complete([this] { ++completions; });
  update(0.5f);
  a.kill();
  update(1);
  EXPECT_FLOAT_EQ(x.v, 5);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(a.active());

  struct Case {
    int loops;
    LoopType type;
    float expect;
  } cases[] = {{1, LoopType::Restart, 10}, {2, LoopType::Yoyo, 2}, {-1, LoopType::Yoyo, 10}};
  // Completing jumps to where the loops would finish: two yoyo cycles return to the start 2, while
  // an endless tween has no finish and takes the end value 10.
  for (const Case& c : cases) {
    y = {2, 0};  // never updated: the start is read at the kill
    completions = 0;
    Tween t = tween(y, 10, 1).set_loops(c.loops, c.type).on_complete([this] { ++completions; });
    t.kill(true);
    // The handle is already dead, so a second kill must not count another completion.
    t.kill(true);
    EXPECT_EQ(y.v, c.expect) << c.loops;
    EXPECT_EQ(completions, 1);
  }
}

TEST_F(TweenTest, KillingAndCreatingFromInsideCallbacksIsSafe) {
  Tween self;
  // The callback refers to the handle variable, which is assigned only after the chain returns.
  // That works because callbacks first run in a later update.
  self = tween(x, 10, 1).on_update([&] {
    if (x.v >= 5) self.kill();
  });
  // Completes on the first update and kills a tween later in the update order.
  Tween victim;
  // This tween lasts one frame and was made before its victim, so the victim dies before its first
  // write and z stays untouched.
  tween(y, 10, 0.25f).on_complete([&] { victim.kill(); });
  victim = tween(z, 10, 1);
  // Tweens after the killed ones must each still advance exactly once per update.
  Value b1, b2;
  tween(b1, 10, 1);
  tween(b2, 10, 1);
  // Three steps of 0.25 s put both at 7.5. A tween skipped or advanced twice because of the kills
  // would show 5 or 10.
  run(0.25f, 3);
  EXPECT_FLOAT_EQ(b1.v, 7.5f);
  EXPECT_FLOAT_EQ(b2.v, 7.5f);
  update(0.25f);
  EXPECT_FLOAT_EQ(x.v, 5);
  EXPECT_FALSE(self.active());
  EXPECT_EQ(z.writes, 0);
  EXPECT_EQ(running_count(), 0);

  // A chained tween starts on the next update, so the chain ends at exactly 2 s.
  Tween second;
  x = {};
  tween(x, 1, 1).on_complete([&] { second = tween(y, 20, 1).on_complete([this] { ++completions; }); });
  // The first tween ends in update 4 and the second runs through updates 5 to 8. Had it also
  // advanced in update 4, it would complete within these seven.
  run(0.25f, 7);
  EXPECT_EQ(completions, 0);
  update(0.25f);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(y.v, 20.f);

  // kill_all from inside a callback stops everything, the caller included.
  tween(z, 0, 1);
  tween(x, 5, 1).on_update([] { kill_all(); });
  update(0.1f);
  EXPECT_EQ(running_count(), 0);
}

TEST_F(TweenTest, PoolGrowsWithOneWarningEvenFromInsideACallback) {
  setup(2, 1);
  // Sized once up front, because each tween keeps a reference to its element and a reallocation
  // would leave it dangling.
  std::vector<Value> values(20);
  int next = 0;
  // Grows the pool while this tween's own callback is running.
  tween(x, 1, 1).on_update([&] {
    for (int k = 0; k < 5 && next < 20; ++k) tween(values[next++], 1, 0.5f);
  });
  // Updates 1 to 4 of x start five tweens each. The last five need updates 5 and 6 for their 0.5
  // s, hence six frames. Growing several times must still log one warning.
  run(0.25f, 6);
  EXPECT_EQ(warnings.size(), 1u);
  for (const Value& v : values) EXPECT_EQ(v.v, 1.f);
}

// A component may start tweens in its creation step before another one sizes the pools.
TEST_F(TweenTest, SetupWhileTweensRunKeepsThemAndOnlyGrows) {
  Tween running = tween(x, 10, 1);
  sequence().append_interval(1).append_callback([this] { ++completions; });
  setup(64, 8);
  EXPECT_TRUE(running.active());
  run(0.25f, 4);
  EXPECT_EQ(x.v, 10.f);
  EXPECT_EQ(completions, 1);
  // Forty tweens exceed the 16 set by the fixture, so the lack of a warning shows that the larger
  // setup took effect while tweens were running.
  std::vector<Value> values(40);
  for (Value& v : values) tween(v, 1, 0.5f);
  EXPECT_TRUE(warnings.empty());
}

TEST_F(TweenTest, RecycledSlotsKeepOldHandlesInert) {
  setup(2, 1);
  Tween old = tween(x, 10, 1);
  old.kill();
  Tween fresh = tween(y, 10, 1);
  EXPECT_FALSE(old.active());
  EXPECT_TRUE(fresh.active());
  // If the stale handle reached the new tween, the loops or the delay would keep y from finishing
  // in four frames, and the completing kill would write y at once.
  old.set_loops(5).set_delay(3).on_complete([this] { ++completions; });
  old.kill(true);
  EXPECT_EQ(y.writes, 0);
  run(0.25f, 4);
  EXPECT_EQ(y.v, 10.f);
  EXPECT_FALSE(fresh.active());
  EXPECT_EQ(completions, 0);

  // Steady state: tweens come and go without ever outgrowing the pool.
  for (int k = 0; k < 500; ++k) {
    tween(x, 1, 0.1f);
    update(0.1f);
  }
  EXPECT_TRUE(warnings.empty());
}

TEST_F(TweenTest, FailedAliveCheckKillsSilently) {
  bool alive = true;
  Tween t = tween(x, 10, 1).set_alive_check([&] { return alive; }).on_complete([this] { ++completions; });
  Sequence s = sequence().append_callback([this] { log.push_back("a"); }).append_interval(1).set_loops(-1);
  s.set_alive_check([&] { return alive; });
  update(0.5f);
  alive = false;
  const int writes = x.writes;
  // The endless sequence would log "a" again at 1 s and 2 s if its check were ignored, and x would
  // receive more writes.
  run(0.5f, 4);
  EXPECT_EQ(x.writes, writes);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(t.active());
  EXPECT_FALSE(s.active());
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(TweenTest, SafeModeTurnsAThrowIntoAKill) {
  int calls = 0;
  Tween bad = from_to(
      [&](float) {
        if (++calls == 2) throw std::runtime_error("gone");
      },
      0, 1, 1);
  tween(x, 10, 1);
  // The exception must not escape update or hold up the tween behind it: x still reaches 10 in the
  // same four frames.
  run(0.25f, 4);
  EXPECT_EQ(calls, 2);
  EXPECT_FALSE(bad.active());
  EXPECT_EQ(x.v, 10.f);
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(TweenTest, PausedTweenHoldsItsValue) {
  Tween t = tween(x, 10, 1);
  update(0.25f);
  t.pause();
  // A full second passes while paused and must not count: the remaining 0.75 s is still needed
  // after play.
  run(0.25f, 4);
  EXPECT_FLOAT_EQ(x.v, 2.5f);
  EXPECT_TRUE(t.active());
  EXPECT_FALSE(t.playing());
  t.play();
  run(0.25f, 3);
  EXPECT_EQ(x.v, 10.f);
}

TEST_F(TweenTest, VectorAndColorValues) {
  Vec2 a;
  Vec3 b{1, 1, 1};
  Color c{0, 0, 0, 0};
  to([&] { return a; }, [&](Vec2 v) { a = v; }, Vec2{2, -4}, 1);
  to([&] { return b; }, [&](Vec3 v) { b = v; }, Vec3{3, 5, -1}, 1);
  from_to([&](Color v) { c = v; }, Color{1, 0, 0, 0}, Color{0, 1, 0.5f, 1}, 1);
  update(0.5f);
  EXPECT_EQ(a, (Vec2{1, -2}));
  EXPECT_EQ(b, (Vec3{2, 3, 0}));
  EXPECT_EQ(c, (Color{0.5f, 0.5f, 0.25f, 0.5f}));
  update(0.5f);
  EXPECT_EQ(a, (Vec2{2, -4}));
  EXPECT_EQ(b, (Vec3{3, 5, -1}));
  EXPECT_EQ(c, (Color{0, 1, 0.5f, 1}));
}

TEST_F(TweenTest, KillTargetHitsTweensSequencesAndSequencesHoldingTheTarget) {
  Tween own = tween(x, 10, 1).set_target(7);
  Tween other = tween(y, 10, 1).set_target(8);
  Sequence by_key = sequence().append_interval(1).set_target(7);
  Sequence holding = sequence().append(tween(z, 10, 1).set_target(7)).on_complete([this] { ++completions; });
  update(0.5f);
  // The holding sequence has no key of its own, so 0 must not match things without a target.
  EXPECT_EQ(kill_target(0), 0);
  // Counts the tween on x and the two sequences. The tween on z goes down with its sequence and is
  // not counted separately.
  EXPECT_EQ(kill_target(7), 3);
  EXPECT_FALSE(own.active());
  EXPECT_FALSE(by_key.active());
  EXPECT_FALSE(holding.active());
  EXPECT_TRUE(other.active());
  const float z_at_kill = z.v;
  run(0.5f, 2);
  EXPECT_EQ(z.v, z_at_kill);
  EXPECT_EQ(completions, 0);
  EXPECT_FLOAT_EQ(x.v, 5);

  Sequence again = sequence().append(tween(x, 20, 1).set_target(9)).on_complete([this] { ++completions; });
  EXPECT_EQ(kill_target(9, true), 1);
  EXPECT_EQ(x.v, 20.f);
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(again.active());
}

// The layout is x from 0 to 1, a gap to 1.5, y from 1.5 to 2.5, z joined at y's start until 2, and
// the callback at 2.5. Appended tweens belong to the sequence, so only one thing counts as
// running.
TEST_F(TweenTest, SequenceLaysItemsOutOnATimeline) {
  Tween a = tween(x, 10, 1);
  Sequence s = sequence()
                   .append(a)
                   .append_interval(0.5f)
                   .append(tween(y, 10, 1))
                   .join(tween(z, 10, 0.5f))
                   .append_callback([this] { log.push_back("end"); })
                   .on_complete([this] { ++completions; });
  EXPECT_FLOAT_EQ(s.duration(), 2.5f);
  EXPECT_EQ(running_count(), 1);
  run(0.25f, 2);
  EXPECT_FLOAT_EQ(x.v, 5);  // not also advanced on its own
  run(0.25f, 3);
  EXPECT_EQ(x.v, 10.f);
  EXPECT_EQ(y.writes, 0);
  run(0.25f, 3);
  EXPECT_FLOAT_EQ(y.v, 5);
  EXPECT_EQ(z.v, 10.f);
  // The tween on x ended a second ago, but its handle lives as long as the sequence that owns it.
  EXPECT_TRUE(a.active());
  EXPECT_TRUE(log.empty());
  run(0.25f, 2);
  EXPECT_EQ(y.v, 10.f);
  EXPECT_EQ(log, std::vector<std::string>{"end"});
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(s.active());
  EXPECT_FALSE(a.active());
}

TEST_F(TweenTest, SequenceCallbacksFireOncePerPassInOrder) {
  auto mark = [this](const char* name) { return [this, name] { log.push_back(name); }; };
  const std::vector<std::string> pass = {"a", "b", "c", "d"};
  struct Case {
    float dt;
    int frames;
  } cases[] = {{3.f, 1}, {0.25f, 12}, {0.02f, 150}, {1 / 60.f, 180}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dt);
    log.clear();
    completions = 0;
    // Added out of order on purpose: "a" sits at 0, "b" at 0.5, "c" and "d" both at 1. Time
    // decides the order, and for equal times the order of adding.
    Sequence s = sequence()
                     .append_callback(mark("a"))
                     .insert_callback(1, mark("c"))
                     .append_callback(mark("d"))
                     .insert_callback(0.5f, mark("b"))
                     .set_loops(3)
                     .on_complete([this] { ++completions; });
    EXPECT_FLOAT_EQ(s.duration(), 1);
    // The single 3 s frame skips this, so that one update has to fire all twelve callbacks,
    // including the one at time 0.
    if (c.frames > 1) {
      update(0);
      EXPECT_EQ(log, std::vector<std::string>{"a"});  // time 0 fires on the first update
    }
    run(c.dt, c.frames - 1);
    EXPECT_EQ(completions, 0);
    update(c.dt);
    std::vector<std::string> expect;
    for (int k = 0; k < 3; ++k) expect.insert(expect.end(), pass.begin(), pass.end());
    EXPECT_EQ(log, expect);
    EXPECT_EQ(completions, 1);
  }

  log.clear();
  Sequence only = sequence().append_callback(mark("only"));
  update(0);
  EXPECT_EQ(log, std::vector<std::string>{"only"});
  EXPECT_FALSE(only.active());
}

// A step fires at the start of each pass, so whole seconds plus one are expected: 40 frames of
// 0.25 s make 10 s and 11 steps. Fifty frames of 0.02 s must count as a full second despite
// rounding.
TEST_F(TweenTest, StepPauseRepeatForever) {
  struct Case {
    float dt;
    int frames, steps;
  } cases[] = {{0.25f, 40, 11}, {0.02f, 49, 1}, {0.02f, 50, 2}, {1 / 60.f, 60, 2}, {5.f, 1, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dt << " x " << c.frames);
    int steps = 0;
    Sequence s = sequence().append_callback([&] { ++steps; }).append_interval(1).set_loops(-1);
    run(c.dt, c.frames);
    EXPECT_EQ(steps, c.steps);
    EXPECT_TRUE(s.active());
    // The sequence never ends by itself, and its callback refers to a counter that goes away with
    // this iteration.
    s.kill();
  }
}

TEST_F(TweenTest, SequenceLoopsResetOrReverseItsTweens) {
  // Two tweens of one value: a new pass must start from the first one's start.
  x.v = 2;
  Sequence s = sequence().append_interval(0.5f).append(tween(x, 10, 1)).append(tween(x, 20, 1)).set_loops(2);
  // One pass lasts 2.5 s. At 2.25 s the second tween is 0.75 s in, having started from the 10 the
  // first one left: 10 + 10 * 0.75 = 17.5.
  run(0.25f, 9);
  EXPECT_FLOAT_EQ(x.v, 17.5f);
  update(0.25f);
  EXPECT_EQ(x.v, 2.f);  // the second pass starts the moment the first ends
  update(0.25f);
  EXPECT_EQ(x.v, 2.f);
  // Now 3.5 s, or 1 s into the second pass: after the 0.5 s gap the first tween is halfway from 2
  // to 10, which is 6.
  run(0.25f, 3);
  EXPECT_FLOAT_EQ(x.v, 6);
  run(0.25f, 6);
  EXPECT_EQ(x.v, 20.f);
  EXPECT_FALSE(s.active());

  Sequence yoyo = sequence().append(tween(y, 10, 1)).set_loops(2, LoopType::Yoyo);
  run(0.25f, 6);
  EXPECT_FLOAT_EQ(y.v, 5);
  run(0.25f, 2);
  EXPECT_EQ(y.v, 0.f);
  EXPECT_FALSE(yoyo.active());
}

TEST_F(TweenTest, SequenceKilledFromItsOwnCallback) {
  Sequence s;
  s = sequence()
          .append_callback([this] { log.push_back("a"); })
          .append(tween(x, 10, 1))
          .append_callback([&] {
            log.push_back("b");
            s.append_callback([] {});  // refused while it runs
            s.kill();
          })
          .append(tween(y, 10, 1))
          .append_callback([this] { log.push_back("c"); })
          .on_complete([this] { ++completions; });
  // One step longer than the whole timeline, so the kill must cut short an update already under
  // way: what lies before "b" has happened, and nothing after it may.
  update(5);
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(x.v, 10.f);
  EXPECT_EQ(y.writes, 0);
  EXPECT_EQ(completions, 0);
  EXPECT_FALSE(s.active());
  EXPECT_EQ(warnings.size(), 1u);
}

TEST_F(TweenTest, SequenceKillCompleteSetsFinalValuesAndSkipsCallbacks) {
  Sequence s = sequence()
                   .append(tween(x, 10, 1))
                   .append_callback([this] { log.push_back("skipped"); })
                   .append(tween(y, 4, 1))
                   .on_complete([this] { ++completions; });
  update(0.5f);
  // At 0.5 s x is halfway and y has not started, yet both must take their end values. The callback
  // between them is passed over, while on_complete still runs.
  s.kill(true);
  EXPECT_EQ(x.v, 10.f);
  EXPECT_EQ(y.v, 4.f);
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, AppendRejectsTweensItCannotOwn) {
  Tween t = tween(x, 10, 1);
  Sequence first = sequence().append(t);
  // Both appends are refused with a warning each: the tween already belongs to the first sequence,
  // and a default handle refers to no tween. The second sequence stays empty, with length 0.
  Sequence second = sequence().append(t).append(Tween{});
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_FLOAT_EQ(first.duration(), 1);
  EXPECT_FLOAT_EQ(second.duration(), 0);
}

}  // namespace
}  // namespace bz::tw
