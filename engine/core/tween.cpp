/*
 * Runs timed value changes (tweens) and timelines of them (sequences) in pooled slots of the
 * current World. Callers hold handles made of an index and a generation, and each handle call
 * looks its slot up again, so a stale handle does nothing. update() steps the free-standing tweens
 * and then the sequences, which drive their own children. User callbacks may create or kill
 * anything meanwhile: a kill only marks a slot Dead, and collect() frees it once the outermost
 * Busy scope ends. Code that has called a callback must therefore check with same() that its slot
 * still lives.
 */
#include "platform/tween.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/tween_world.h"
#include "platform/engine/log.h"

namespace bz::tw {

namespace {

constexpr float kPi = 3.14159265358979323846f;
// Float frame steps summed over a second can land a hair short of it; anything this close
// to a boundary counts as on it, so a 1 s tween ends on the frame that reaches 1 s.
constexpr double kEps = 1e-6;
// Stands for "no slot", both for a tween without a sequence and for a timeline item without a
// tween.
constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

// Four parabolas of equal width factor, joined where each reaches 1. At t = 1/2.75 the first gives
// 7.5625 / 7.5625 = 1; the second then dips to 0.75 and is back at 1 at t = 2/2.75.
float bounce_out(float t) {
  constexpr float n = 7.5625f, d = 2.75f;
  if (t < 1 / d) return n * t * t;
  if (t < 2 / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// --- Values -------------------------------------------------------------------------------

using Packed = std::array<float, 4>;

// Every value type travels as four floats, so a slot has one layout. unpack must read the places
// in the order written here.
Packed pack(float v) { return {v, 0, 0, 0}; }
Packed pack(Vec2 v) { return {v.x, v.y, 0, 0}; }
Packed pack(Vec3 v) { return {v.x, v.y, v.z, 0}; }
Packed pack(Color v) { return {v.r, v.g, v.b, v.a}; }

template <class T>
T unpack(const Packed& p) {
  if constexpr (std::is_same_v<T, float>) return p[0];
  if constexpr (std::is_same_v<T, Vec2>) return {p[0], p[1]};
  if constexpr (std::is_same_v<T, Vec3>) return {p[0], p[1], p[2]};
  if constexpr (std::is_same_v<T, Color>) return {p[0], p[1], p[2], p[3]};
}

template <class T>
struct Prop {
  using Type = T;
  // Empty for from_to tweens. They are created with started set, so capture() never calls it.
  std::function<T()> get;
  std::function<void(T)> set;
};
using Props = std::variant<std::monostate, Prop<float>, Prop<Vec2>, Prop<Vec3>, Prop<Color>>;

// A slot goes from Free to Live to Dead and back to Free. While Dead it keeps its callbacks and
// properties, because one of them may still be running.
enum class State : uint8_t { Free, Live, Dead };

struct TweenSlot {
  // Must equal the handle's generation; a reused slot gets a new one, which cuts off old handles.
  uint32_t gen = 0;
  State state = State::Free;
  bool paused = false;
  bool started = false;  // start value known
  Ease ease = Ease::Linear;
  LoopType loop_type = LoopType::Restart;
  int loops = 1;
  double duration = 0;
  double delay = 0;
  double time = 0;  // since creation, delay included
  Packed start{}, end{};
  TargetKey target = 0;
  // Once set, update() no longer steps this tween and collect() leaves it to the sequence to free.
  uint32_t owner = kNone;  // sequence slot
  Props props;
  std::function<bool()> alive;
  std::function<void()> complete;
  std::function<void()> update;
};

struct Item {
  double at = 0;
  uint32_t tween = kNone;  // kNone: a callback
  std::function<void()> fn;
  bool done = false;  // tween reached the far end of the current pass
};

struct SeqSlot {
  uint32_t gen = 0;
  State state = State::Free;
  bool paused = false;
  bool busy = false;  // inside its own step: items must not move
  bool pass_open = false;
  bool inclusive = false;  // next range includes its lower edge (a fresh pass)
  bool forward = true;
  int loops = 1;
  LoopType loop_type = LoopType::Restart;
  // Rises from 0 to the length in both directions; a backward pass converts it to length - pos.
  double pos = 0;  // progress through the current pass
  // Completed passes. Its parity gives the direction of a yoyo.
  double passes = 0;
  double cursor = 0;      // where the next append goes
  double last_start = 0;  // where a join goes
  TargetKey target = 0;
  std::vector<Item> items;  // by time; ties keep insertion order
  std::function<bool()> alive;
  std::function<void()> complete;
};

// Chunked so slots never move: callbacks run from inside them while the pool grows.
template <class Slot>
struct Pool {
  // Index 130 is slot 2 of chunk 2. Growing adds chunks and leaves existing ones in place, so a
  // Slot& stays valid while callbacks create more.
  static constexpr uint32_t kChunk = 64;
  std::vector<std::unique_ptr<Slot[]>> chunks;
  uint32_t capacity = 0;
  uint32_t used = 0;  // slots handed out at least once
  std::vector<uint32_t> free;
  std::vector<uint32_t> active;  // in creation order
  bool warned = false;

  Slot& operator[](uint32_t i) { return chunks[i / kChunk][i % kChunk]; }
  void reserve(uint32_t n) {
    while (chunks.size() * kChunk < n) chunks.push_back(std::make_unique<Slot[]>(kChunk));
    capacity = n;
    free.reserve(n);
    active.reserve(n);
  }
  // Takes the most recently freed slot first, then an unused one, and doubles the capacity when
  // neither is left. The caller must fill in the slot and add it to active.
  uint32_t acquire(const char* what) {
    if (!free.empty()) {
      uint32_t i = free.back();
      free.pop_back();
      return i;
    }
    if (used == capacity) {
      uint32_t grown = std::max<uint32_t>(capacity * 2, 16);
      if (!warned) {
        log_warning(std::string("tween: ") + what + " pool of " + std::to_string(capacity) +
                    " is full; growing to " + std::to_string(grown));
        warned = true;
      }
      reserve(grown);
    }
    return used++;
  }
};

}  // namespace

struct World {
  Pool<TweenSlot> tweens;
  Pool<SeqSlot> seqs;
  bool ready = false;
  // When false, freed slots are not handed out again and new tweens use up fresh ones.
  bool recycle = true;
  bool safe = true;
  bool updating = false;
  bool collecting = false;
  int depth = 0;  // inside update or a kill: slots must not be freed yet
  // Starts at 1, because generation 0 marks an empty handle.
  uint32_t next_gen = 1;
  Ease default_ease = Ease::OutQuad;
  std::vector<uint32_t> dead_tweens, dead_seqs;
};

namespace {

World* g_world = nullptr;

// Calls with no world are a programmer error; a release build lets them reach a world of their own
// instead of crashing.
World& w() {
  assert(g_world && "no tween world: an Engine or a tw::WorldOwner owns it");
  if (!g_world) {
    static World orphan;
    return orphan;
  }
  return *g_world;
}

uint32_t new_gen() {
  uint32_t g = w().next_gen++;
  // After wrapping around the counter skips 0, which would make a valid tween look like an empty
  // handle.
  if (w().next_gen == 0) w().next_gen = 1;
  return g;
}

void ensure_ready() {
  if (!w().ready) setup(64, 16);
}

// Frees slots killed since the last collection; deferred while anything is running so a
// callback never sees its own slot reused.
void collect() {
  World& g = w();
  // Destroying a captured object below may kill another tween and so arrive here again. That call
  // returns at once, and the slot it marked waits for a later collection.
  if (g.collecting) return;
  g.collecting = true;
  auto& tp = g.tweens;
  auto& sp = g.seqs;
  std::erase_if(tp.active, [&](uint32_t i) {
    TweenSlot& t = tp[i];
    // A child leaves the active list even while alive, since from now on only its sequence steps
    // it.
    if (t.owner != kNone) return true;  // the sequence frees it
    if (t.state == State::Live) return false;
    if (t.state == State::Dead) g.dead_tweens.push_back(i);
    return true;
  });
  std::erase_if(sp.active, [&](uint32_t i) {
    SeqSlot& s = sp[i];
    if (s.state == State::Live) return false;
    if (s.state == State::Dead) g.dead_seqs.push_back(i);
    return true;
  });
  // Releasing captures may run user destructors that touch tweens; the lists are settled.
  for (size_t k = 0; k < g.dead_seqs.size(); ++k) {
    // Sequences go first because they add their children to dead_tweens, which the second loop
    // then frees in the same collection.
    uint32_t i = g.dead_seqs[k];
    SeqSlot& s = sp[i];
    for (Item& it : s.items)
      if (it.tween != kNone) g.dead_tweens.push_back(it.tween);
    s.items.clear();
    s.alive = nullptr;
    s.complete = nullptr;
    s.state = State::Free;
    if (g.recycle) sp.free.push_back(i);
  }
  g.dead_seqs.clear();
  for (size_t k = 0; k < g.dead_tweens.size(); ++k) {
    uint32_t i = g.dead_tweens[k];
    TweenSlot& t = tp[i];
    t.props = std::monostate{};
    t.alive = nullptr;
    t.complete = nullptr;
    t.update = nullptr;
    t.owner = kNone;
    t.state = State::Free;
    if (g.recycle) tp.free.push_back(i);
  }
  g.dead_tweens.clear();
  g.collecting = false;
}

// Held around code that may run callbacks. Scopes nest, and only the outermost one collects, also
// when it is left by an exception.
struct Busy {
  Busy() { ++w().depth; }
  ~Busy() {
    if (--w().depth == 0) collect();
  }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;
};

// Runs user code; in safe mode a throw is logged and reported as failure.
template <class F>
bool guarded(F&& f) {
  // Outside safe mode exceptions pass straight through to the caller of update or kill.
  if (!w().safe) {
    f();
    return true;
  }
  try {
    f();
    return true;
  } catch (const std::exception& e) {
    log_warning(std::string("tween: callback threw: ") + e.what());
  } catch (...) {
    log_warning("tween: callback threw");
  }
  return false;
}

// The stored function is moved out while it runs, so it may replace itself or kill its owner.
bool fire(std::function<void()>& stored) {
  if (!stored) return true;
  std::function<void()> fn = std::move(stored);
  stored = nullptr;
  bool ok = guarded(fn);
  // Put back unless the callback installed a successor, since update callbacks run each step and a
  // child's completion runs on each forward pass.
  if (!stored) stored = std::move(fn);
  return ok;
}

bool passes_alive_check(std::function<bool()>& alive) {
  // Without safe mode the check is not run at all. With it, a check that throws counts as not
  // alive.
  if (!w().safe || !alive) return true;
  bool ok = false;
  return guarded([&] { ok = alive(); }) && ok;
}

// --- Tween evaluation -----------------------------------------------------------------

double total_time(const TweenSlot& t) {
  // Excludes the delay. An endless tween is infinitely long, so the "finished" comparisons never
  // hold for it.
  return t.loops < 0 ? std::numeric_limits<double>::infinity() : t.duration * t.loops;
}

// Eased progress at play time p (after the delay), direction of yoyo cycles included.
float eased_at(const TweenSlot& t, double p) {
  // These defaults put a tween of zero duration straight at its end.
  double cycle = 0, frac = 1;
  if (t.duration > 0) {
    if (p >= total_time(t)) {
      // The end belongs to the last cycle at full progress, not to the start of a next one. A yoyo
      // of 2 loops has cycle 1 here, which turns 1 into 0: it ends at its start value.
      cycle = t.loops - 1;
    } else {
      double q = p / t.duration;
      double r = std::round(q);
      // Snaps to a cycle boundary when float error lands just beside it. With duration 0.5 and p =
      // 0.9999999, q is 1.9999998, which is 1e-7 s off, so it becomes 2.
      if (std::abs(q - r) * t.duration < kEps) q = r;
      cycle = std::floor(q);
      frac = q - cycle;
    }
  } else if (t.loops > 0) {
    cycle = t.loops - 1;
  }
  if (t.loop_type == LoopType::Yoyo && std::fmod(cycle, 2.0) == 1.0) frac = 1 - frac;
  return evaluate(t.ease, static_cast<float>(frac));
}

bool apply(TweenSlot& t, float e) {
  return guarded([&] {
    std::visit(
        [&](auto& prop) {
          using P = std::decay_t<decltype(prop)>;
          if constexpr (!std::is_same_v<P, std::monostate>) {
            using T = typename P::Type;
            T a = unpack<T>(t.start), b = unpack<T>(t.end);
            // The ends are passed on exactly, without the rounding error lerp could add. Eases
            // that overshoot give e outside 0..1 and extrapolate.
            prop.set(e == 1 ? b : e == 0 ? a : lerp(a, b, e));
          }
        },
        t.props);
  });
}

// Reads the current value as the start. started is set even when the getter throws; the caller
// then marks the tween Dead.
bool capture(TweenSlot& t) {
  bool ok = guarded([&] {
    std::visit(
        [&](auto& prop) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(prop)>, std::monostate>)
            t.start = pack(prop.get());
        },
        t.props);
  });
  t.started = true;
  return ok;
}

bool same(const TweenSlot& t, uint32_t gen) { return t.gen == gen && t.state == State::Live; }

void finish_tween(TweenSlot& t) {
  // Dead before the callback runs, so the handle is already inactive there and killing it again
  // has no effect.
  t.state = State::Dead;
  std::function<void()> fn = std::move(t.complete);
  t.complete = nullptr;
  if (fn) guarded(fn);
}

// Sets the value for eased progress e; false if the tween died on the way.
bool render_eased(TweenSlot& t, float e, uint32_t gen) {
  // The start value is read at the first render, not at creation. A delayed tween therefore starts
  // from whatever the value is when the delay ends.
  if (!t.started && (!capture(t) || !same(t, gen))) {
    if (same(t, gen)) t.state = State::Dead;
    return false;
  }
  if (!apply(t, e)) {
    t.state = State::Dead;
    return false;
  }
  if (!same(t, gen)) return false;
  // Runs after the value is set, so the callback sees the new one. A throw ends the tween.
  if (t.update && (!fire(t.update) || !same(t, gen))) {
    if (same(t, gen)) t.state = State::Dead;
    return false;
  }
  return true;
}

bool render(TweenSlot& t, double p, uint32_t gen) { return render_eased(t, eased_at(t, p), gen); }

// Expects a live tween without an owner. A pause stops the clock as well, so no time is caught up
// on resuming.
void step_tween(uint32_t i, double dt) {
  TweenSlot& t = w().tweens[i];
  const uint32_t gen = t.gen;
  if (t.paused) return;
  if (!passes_alive_check(t.alive)) {
    t.state = State::Dead;
    return;
  }
  if (!same(t, gen)) return;
  t.time += dt;
  double p = t.time - t.delay;
  // Still within the delay: nothing is read or set yet.
  if (p < -kEps) return;
  p = std::max(p, 0.0);
  const double total = total_time(t);
  const bool finished = p >= total - kEps;
  // A finishing step renders exactly the total. A 1 s tween stepped to 1.02 s shows its end value,
  // not a point beyond it.
  if (!render(t, finished ? total : p, gen)) return;
  if (finished) finish_tween(t);
}

// Without complete, the value stays where it is and no callback runs. With it, the tween jumps to
// its end, then runs its update and completion callbacks. busy keeps the slot from being freed in
// between.
void kill_tween(uint32_t i, bool complete) {
  Busy busy;
  TweenSlot& t = w().tweens[i];
  const uint32_t gen = t.gen;
  if (!complete) {
    t.state = State::Dead;
    return;
  }
  if (!passes_alive_check(t.alive)) {
    t.state = State::Dead;
    return;
  }
  if (!same(t, gen)) return;
  // An endless tween has no last cycle; its end value is the one it heads for.
  float e = t.loops < 0 ? 1.f : eased_at(t, total_time(t));
  if (render_eased(t, e, gen)) finish_tween(t);
}

// --- Sequences --------------------------------------------------------------------------

bool same(const SeqSlot& s, uint32_t gen) { return s.gen == gen && s.state == State::Live; }

// Time a child takes inside a sequence.
double span(const TweenSlot& t) { return t.delay + total_time(t); }

// Worked out afresh on each call, because a child's delay or loops can still change through its
// handle. A child at 1 s with a 0.5 s delay and two 1 s loops ends at 3.5 s; the cursor also
// counts trailing intervals.
double seq_length(SeqSlot& s) {
  double d = s.cursor;
  for (const Item& it : s.items)
    if (it.tween != kNone) d = std::max(d, it.at + span(w().tweens[it.tween]));
  return d;
}

// Children die with their sequence, so their handles turn inactive too.
void mark_seq_dead(SeqSlot& s) {
  s.state = State::Dead;
  for (Item& it : s.items)
    if (it.tween != kNone) w().tweens[it.tween].state = State::Dead;
}

void finish_seq(SeqSlot& s) {
  mark_seq_dead(s);
  std::function<void()> fn = std::move(s.complete);
  s.complete = nullptr;
  if (fn) guarded(fn);
}

// A child that fails its alive check is dropped alone; the sequence goes on without it and keeps
// its time.
bool child_usable(TweenSlot& c) {
  if (c.state != State::Live) return false;
  if (passes_alive_check(c.alive)) return c.state == State::Live;
  c.state = State::Dead;
  return false;
}

// Forward over sequence time (from, to]; [from, to] on a fresh pass.
bool run_forward(SeqSlot& s, uint32_t gen, double from, double to, bool inclusive) {
  auto& tp = w().tweens;
  for (size_t k = 0; k < s.items.size(); ++k) {
    Item& it = s.items[k];
    if (it.tween == kNone) {
      // Leaving out the lower edge keeps a callback from running twice. With steps 0 to 0.5 and
      // 0.5 to 1, one placed at 0.5 runs in the first step only.
      bool crossed = (inclusive ? it.at >= from : it.at > from) && it.at <= to;
      if (crossed && it.fn && (!guarded(it.fn) || !same(s, gen))) return false;
      continue;
    }
    // A finished child is not rendered again in this pass, so it cannot overwrite a later child
    // that animates the same value.
    if (it.done || to < it.at) continue;
    TweenSlot& c = tp[it.tween];
    const uint32_t cgen = c.gen;
    if (!child_usable(c)) continue;
    double p = to - it.at - c.delay;
    if (p < -kEps) continue;
    const double total = total_time(c);
    const bool end = p >= total - kEps;
    if (render(c, end ? total : std::max(p, 0.0), cgen) && end) {
      it.done = true;
      // The child stays Live after completing, unlike a free-standing tween, because another pass
      // may need it.
      if (!fire(c.complete)) c.state = State::Dead;
    }
    if (!same(s, gen)) return false;
  }
  return true;
}

// Backward over sequence time [to, from).
bool run_backward(SeqSlot& s, uint32_t gen, double from, double to) {
  auto& tp = w().tweens;
  // Later items go first, the mirror of the forward order.
  for (size_t k = s.items.size(); k-- > 0;) {
    Item& it = s.items[k];
    if (it.tween == kNone) {
      // Here the upper edge is left out: a callback at the turning point already ran on the way
      // forward. One at 0 runs when the backward pass gets there.
      bool crossed = it.at >= to && it.at < from;
      if (crossed && it.fn && (!guarded(it.fn) || !same(s, gen))) return false;
      continue;
    }
    TweenSlot& c = tp[it.tween];
    const uint32_t cgen = c.gen;
    // A child that never started has no start value to return to, and one that ends before this
    // point has not been reached yet.
    if (it.done || !c.started || to > it.at + span(c)) continue;
    if (!child_usable(c)) continue;
    double p = to - it.at - c.delay;
    if (p <= kEps) {
      // At its beginning the child is set to its start value once and then left alone, even when
      // the step went well past it.
      p = 0;
      it.done = true;
    }
    render(c, std::min(p, total_time(c)), cgen);
    if (!same(s, gen)) return false;
  }
  return true;
}

// Marks the sequence busy for a scope and clears the mark on every way out, early returns
// included.
struct SeqBusy {
  explicit SeqBusy(SeqSlot& q) : s(q) { s.busy = true; }
  ~SeqBusy() { s.busy = false; }
  SeqBusy(const SeqBusy&) = delete;
  SeqBusy& operator=(const SeqBusy&) = delete;
  SeqSlot& s;
};

// Passes 0, 2, 4 of a yoyo run forward and the odd ones backward; with Restart every pass runs
// forward.
void open_pass(SeqSlot& s) {
  const bool first = s.passes == 0;
  const bool yoyo = s.loop_type == LoopType::Yoyo;
  s.forward = !yoyo || std::fmod(s.passes, 2.0) == 0;
  // A yoyo pass starts where the last one ended; that moment already ran.
  s.inclusive = first || !yoyo;
  s.pos = 0;
  s.pass_open = true;
  if (!first && !yoyo) {
    // Reverse order, so the earliest tween of a shared value wins.
    for (size_t k = s.items.size(); k-- > 0;) {
      if (s.items[k].tween == kNone) continue;
      TweenSlot& c = w().tweens[s.items[k].tween];
      // Puts started children back to their start values before a repeat, without calling their
      // update callbacks.
      if (c.state == State::Live && c.started && !apply(c, 0)) c.state = State::Dead;
    }
  }
  // Lets each child play, and complete, again in the new pass.
  for (Item& it : s.items) it.done = false;
}

// Spends dt over as many passes as it covers. With length 1, pos 0.8 and dt 0.5, 0.2 ends this
// pass, then the next one opens at 0 and advances to 0.3.
void advance_seq(SeqSlot& s, uint32_t gen, double dt) {
  const double length = seq_length(s);
  double remaining = dt;
  for (;;) {
    if (!s.pass_open) open_pass(s);
    double to = s.pos + std::max(0.0, std::min(remaining, length - s.pos));
    remaining -= to - s.pos;
    // A remainder below kEps counts as the end, or rounding could delay completion by a frame.
    if (length - to < kEps) to = length;
    const bool inclusive = s.inclusive;
    s.inclusive = false;
    // A backward pass mirrors the range: with length 2, going from 0.5 to 0.75 covers timeline 1.5
    // down to 1.25.
    bool ok = s.forward ? run_forward(s, gen, s.pos, to, inclusive)
                        : run_backward(s, gen, length - s.pos, length - to);
    // The sequence was killed by one of its own callbacks, so its position no longer matters.
    if (!ok) return;
    s.pos = to;
    if (to < length) return;
    s.passes += 1;
    s.pass_open = false;
    if (s.loops >= 0 && s.passes >= s.loops) {
      finish_seq(s);
      return;
    }
    // An empty timeline loops once per update, not forever.
    if (length < kEps) return;
    // With no time left, the next pass still opens so its time-0 callbacks run now.
    remaining = std::max(remaining, 0.0);
  }
}

void step_seq(uint32_t i, double dt) {
  SeqSlot& s = w().seqs[i];
  const uint32_t gen = s.gen;
  if (s.paused) return;
  if (!passes_alive_check(s.alive)) {
    mark_seq_dead(s);
    return;
  }
  if (!same(s, gen)) return;
  // While this is held, adding items is refused. The run loops keep a reference into items, which
  // an insertion could leave dangling.
  SeqBusy seq_busy(s);
  advance_seq(s, gen, dt);
}

// With complete, the children jump to their ends in timeline order and then only the sequence's
// own completion runs. Timeline callbacks and the children's completions are left out.
void kill_seq(uint32_t i, bool complete) {
  Busy busy;
  SeqSlot& s = w().seqs[i];
  if (!complete) {
    mark_seq_dead(s);
    return;
  }
  if (!passes_alive_check(s.alive)) {
    mark_seq_dead(s);
    return;
  }
  const uint32_t gen = s.gen;
  SeqBusy seq_busy(s);
  auto& tp = w().tweens;
  for (Item& it : s.items) {
    if (it.tween == kNone) continue;
    TweenSlot& c = tp[it.tween];
    if (child_usable(c)) render(c, total_time(c), c.gen);
    if (!same(s, gen)) return;
  }
  // A yoyo with an even number of passes finishes where it began, so the children are taken back
  // to their starts in reverse order.
  if (s.loop_type == LoopType::Yoyo && s.loops > 0 && s.loops % 2 == 0) {
    for (size_t k = s.items.size(); k-- > 0;) {
      if (s.items[k].tween == kNone) continue;
      TweenSlot& c = tp[s.items[k].tween];
      if (child_usable(c)) render(c, 0, c.gen);
      if (!same(s, gen)) return;
    }
  }
  finish_seq(s);
}

}  // namespace

// --- Handles --------------------------------------------------------------------------

struct Impl {
  // Gives the code here access to the private index and generation of the handles.
  static Tween tween(uint32_t i, uint32_t gen) {
    Tween t;
    t.index_ = i;
    t.gen_ = gen;
    return t;
  }
  static Sequence seq(uint32_t i, uint32_t gen) {
    Sequence s;
    s.index_ = i;
    s.gen_ = gen;
    return s;
  }
  // Gives null for an empty handle, an index not handed out, a reused slot and a Dead tween.
  // Handle methods rely on this instead of their own checks.
  static TweenSlot* get(const Tween& h) {
    auto& tp = w().tweens;
    if (h.gen_ == 0 || h.index_ >= tp.used) return nullptr;
    TweenSlot& t = tp[h.index_];
    return same(t, h.gen_) ? &t : nullptr;
  }
  static SeqSlot* get(const Sequence& h) {
    auto& sp = w().seqs;
    if (h.gen_ == 0 || h.index_ >= sp.used) return nullptr;
    SeqSlot& s = sp[h.index_];
    return same(s, h.gen_) ? &s : nullptr;
  }
  // Refusals log a warning, except for a dead sequence, and leave the timeline unchanged.
  static Sequence& add(Sequence& h, Tween t, bool joined) {
    SeqSlot* s = get(h);
    if (!s) return h;
    if (s->busy) {
      log_warning("tween: a sequence cannot change while it runs");
      return h;
    }
    TweenSlot* c = get(t);
    if (!c) {
      log_warning("tween: appended tween is not active");
      return h;
    }
    if (c->owner != kNone) {
      log_warning("tween: tween already belongs to a sequence");
      return h;
    }
    if (c->loops < 0) {
      log_warning("tween: endless tween in a sequence plays one cycle");
      // An infinite span would make the sequence's length infinite as well.
      c->loops = 1;
    }
    c->owner = h.index_;
    // Any time the tween already played on its own is dropped; the sequence's clock counts from
    // here.
    c->time = 0;
    // Append a 1 s tween, join a 2 s one, append a third: the first two start at 0, the cursor
    // moves to 2, and the third starts there.
    const double at = joined ? s->last_start : s->cursor;
    insert(*s, Item{at, t.index_, nullptr, false});
    s->last_start = at;
    s->cursor = std::max(s->cursor, at + span(*c));
    return h;
  }

  // upper_bound finds the place after all items of equal time, which keeps insertion order among
  // ties.
  static void insert(SeqSlot& s, Item item) {
    auto pos = std::upper_bound(s.items.begin(), s.items.end(), item.at,
                                [](double at, const Item& it) { return at < it.at; });
    s.items.insert(pos, std::move(item));
  }
};

namespace {

Tween make_tween(Props props, Packed start, Packed end, bool started, float duration) {
  ensure_ready();
  World& g = w();
  uint32_t i = g.tweens.acquire("tween");
  TweenSlot& t = g.tweens[i];
  // The slot may be a reused one, so its plain fields are set again here; collect() already
  // emptied the callbacks.
  t.gen = new_gen();
  t.state = State::Live;
  t.paused = false;
  t.started = started;
  t.ease = g.default_ease;
  t.loop_type = LoopType::Restart;
  t.loops = 1;
  // Negative and NaN durations become 0, which ends the tween on its first step after the delay.
  t.duration = duration > 0 ? duration : 0;
  t.delay = 0;
  t.time = 0;
  t.start = start;
  t.end = end;
  t.target = 0;
  t.owner = kNone;
  t.props = std::move(props);
  g.tweens.active.push_back(i);
  return Impl::tween(i, t.gen);
}

template <class T>
Tween make_to(std::function<T()> get, std::function<void(T)> set, T end, float duration) {
  if (!get || !set) {
    log_warning("tween: missing getter or setter");
    return {};
  }
  return make_tween(Prop<T>{std::move(get), std::move(set)}, Packed{}, pack(end), false, duration);
}

template <class T>
Tween make_from_to(std::function<void(T)> set, T start, T end, float duration) {
  if (!set) {
    log_warning("tween: missing setter");
    return {};
  }
  // Marked as started, because the start value is given and there is no getter to read.
  return make_tween(Prop<T>{nullptr, std::move(set)}, pack(start), pack(end), true, duration);
}

float seconds(float s) { return s > 0 ? s : 0; }

}  // namespace

// --- Eases ----------------------------------------------------------------------------

float evaluate(Ease e, float t) {
  // Written this way round so that NaN gives 0 too.
  if (!(t > 0)) return 0;
  // Needed for an exact landing: the OutExpo formula alone gives 1 - 1/1024 at t = 1.
  if (t >= 1) return 1;
  // c3 is c1 + 1 so that the InBack curve ends at c3 - c1 = 1.
  constexpr float c1 = 1.70158f, c2 = c1 * 1.525f, c3 = c1 + 1;
  switch (e) {
    case Ease::Linear:
      return t;
    case Ease::InQuad:
      return t * t;
    case Ease::OutQuad:
      return 1 - (1 - t) * (1 - t);
    case Ease::InOutQuad:
      return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
    case Ease::InCubic:
      return t * t * t;
    case Ease::OutCubic: {
      float u = 1 - t;
      return 1 - u * u * u;
    }
    case Ease::InOutCubic: {
      float u = 1 - t;
      return t < 0.5f ? 4 * t * t * t : 1 - 4 * u * u * u;
    }
    case Ease::InSine:
      return 1 - std::cos(t * kPi / 2);
    case Ease::OutSine:
      return std::sin(t * kPi / 2);
    case Ease::InOutSine:
      return (1 - std::cos(kPi * t)) / 2;
    case Ease::InExpo:
      return std::exp2(10 * t - 10);
    case Ease::OutExpo:
      return 1 - std::exp2(-10 * t);
    case Ease::InOutExpo:
      return t < 0.5f ? std::exp2(20 * t - 10) / 2 : 1 - std::exp2(10 - 20 * t) / 2;
    case Ease::InBack:
      return c3 * t * t * t - c1 * t * t;
    case Ease::OutBack: {
      float u = t - 1;
      return 1 + c3 * u * u * u + c1 * u * u;
    }
    case Ease::InOutBack: {
      if (t < 0.5f) {
        float u = 2 * t;
        return u * u * ((c2 + 1) * u - c2) / 2;
      }
      float u = 2 * t - 2;
      return (u * u * ((c2 + 1) * u + c2) + 2) / 2;
    }
    case Ease::OutBounce:
      return bounce_out(t);
    case Ease::OutElastic:
      return std::exp2(-10 * t) * std::sin((10 * t - 0.75f) * (2 * kPi / 3)) + 1;
    case Ease::OutFlash: {
      // Touches the end at t = 1/3, swings back by a ninth at t = 2/3, lands at t = 1.
      float u = 1 - t;
      return 1 - u * u * std::fabs(std::cos(1.5f * kPi * t));
    }
  }
  return t;
}

void set_default_ease(Ease e) { w().default_ease = e; }
Ease default_ease() { return w().default_ease; }

// --- Library --------------------------------------------------------------------------

void setup(int tween_capacity, int sequence_capacity, bool recycle, bool safe_mode) {
  World& g = w();
  // Replacing the pools now would destroy slots that running code still refers to.
  if (g.depth > 0) {
    log_warning("tween: setup from inside a tween callback ignored");
    return;
  }
  const auto tn = static_cast<uint32_t>(std::max(tween_capacity, 1));
  const auto sn = static_cast<uint32_t>(std::max(sequence_capacity, 1));
  if (g.ready && (!g.tweens.active.empty() || !g.seqs.active.empty())) {
    // Something already runs (another component's creation step started it): keep it, only grow.
    if (tn > g.tweens.capacity) g.tweens.reserve(tn);
    if (sn > g.seqs.capacity) g.seqs.reserve(sn);
  } else {
    // Nothing is active, so the pools can start over. The generation counter keeps counting, which
    // stops handles from before from matching new slots.
    g.tweens = Pool<TweenSlot>{};
    g.seqs = Pool<SeqSlot>{};
    g.tweens.reserve(tn);
    g.seqs.reserve(sn);
  }
  g.recycle = recycle;
  g.safe = safe_mode;
  g.ready = true;
}

void update(float dt) {
  ensure_ready();
  World& g = w();
  if (g.updating) {
    log_warning("tween: update from inside a tween callback ignored");
    return;
  }
  const double d = dt > 0 ? dt : 0;
  Busy busy;
  g.updating = true;
  // Clears the flag even if a callback throws out of here. Declared after busy, it is destroyed
  // first, so updating is already false when slots are collected.
  struct Done {
    ~Done() { w().updating = false; }
  } done;
  // Things created during this update wait for the next one.
  const size_t tweens = g.tweens.active.size();
  const size_t seqs = g.seqs.active.size();
  for (size_t k = 0; k < tweens; ++k) {
    // The list is indexed afresh each time because a callback may add to it and move its storage.
    uint32_t i = g.tweens.active[k];
    TweenSlot& t = g.tweens[i];
    // Rechecked per tween: an earlier callback in this loop may have killed it or put it into a
    // sequence.
    if (t.state == State::Live && t.owner == kNone) step_tween(i, d);
  }
  for (size_t k = 0; k < seqs; ++k) {
    uint32_t i = g.seqs.active[k];
    if (g.seqs[i].state == State::Live) step_seq(i, d);
  }
}

// Stops everything where it is, paused ones included, and runs no completion callbacks.
void kill_all() {
  if (!w().ready) return;
  Busy busy;
  World& g = w();
  for (uint32_t i : g.tweens.active) {
    TweenSlot& t = g.tweens[i];
    if (t.state == State::Live) t.state = State::Dead;
  }
  for (uint32_t i : g.seqs.active) {
    SeqSlot& s = g.seqs[i];
    if (s.state == State::Live) mark_seq_dead(s);
  }
}

// A sequence counts as one whatever it holds, and paused ones count too.
int running_count() {
  if (!w().ready) return 0;
  World& g = w();
  int n = 0;
  for (uint32_t i : g.tweens.active) {
    const TweenSlot& t = g.tweens[i];
    n += t.state == State::Live && t.owner == kNone;
  }
  for (uint32_t i : g.seqs.active) n += g.seqs[i].state == State::Live;
  return n;
}

int kill_target(TargetKey key, bool complete) {
  // Key 0 means "no target", so it must not match every tween left without one.
  if (key == 0 || !w().ready) return 0;
  Busy busy;
  World& g = w();
  int n = 0;
  // Only what exists now: completion callbacks may create new tweens on the same target.
  const size_t tweens = g.tweens.active.size();
  const size_t seqs = g.seqs.active.size();
  for (size_t k = 0; k < tweens; ++k) {
    uint32_t i = g.tweens.active[k];
    TweenSlot& t = g.tweens[i];
    if (t.state != State::Live || t.owner != kNone || t.target != key) continue;
    kill_tween(i, complete);
    ++n;
  }
  for (size_t k = 0; k < seqs; ++k) {
    uint32_t i = g.seqs.active[k];
    SeqSlot& s = g.seqs[i];
    if (s.state != State::Live) continue;
    // One live child with this target is enough to kill the whole sequence. Children are not
    // killed singly, which is why the first loop skips owned tweens.
    bool hit = s.target == key;
    for (size_t j = 0; !hit && j < s.items.size(); ++j) {
      const Item& it = s.items[j];
      if (it.tween == kNone) continue;
      const TweenSlot& c = g.tweens[it.tween];
      hit = c.state == State::Live && c.target == key;
    }
    if (!hit) continue;
    kill_seq(i, complete);
    ++n;
  }
  return n;
}

// --- Tween ----------------------------------------------------------------------------

bool Tween::active() const { return Impl::get(*this) != nullptr; }
bool Tween::playing() const {
  const TweenSlot* t = Impl::get(*this);
  return t && !t->paused;
}
Tween& Tween::set_ease(Ease e) {
  if (TweenSlot* t = Impl::get(*this)) t->ease = e;
  return *this;
}
Tween& Tween::set_loops(int loops, LoopType type) {
  if (TweenSlot* t = Impl::get(*this)) {
    // Any negative count means endless, and 0 plays once.
    t->loops = loops < 0 ? -1 : std::max(loops, 1);
    t->loop_type = type;
  }
  return *this;
}
Tween& Tween::set_delay(float s) {
  if (TweenSlot* t = Impl::get(*this)) t->delay = seconds(s);
  return *this;
}
Tween& Tween::set_target(TargetKey key) {
  if (TweenSlot* t = Impl::get(*this)) t->target = key;
  return *this;
}
Tween& Tween::set_alive_check(std::function<bool()> alive) {
  if (TweenSlot* t = Impl::get(*this)) t->alive = std::move(alive);
  return *this;
}
Tween& Tween::on_complete(std::function<void()> fn) {
  if (TweenSlot* t = Impl::get(*this)) t->complete = std::move(fn);
  return *this;
}
Tween& Tween::on_update(std::function<void()> fn) {
  if (TweenSlot* t = Impl::get(*this)) t->update = std::move(fn);
  return *this;
}
void Tween::pause() {
  if (TweenSlot* t = Impl::get(*this)) t->paused = true;
}
void Tween::play() {
  if (TweenSlot* t = Impl::get(*this)) t->paused = false;
}
void Tween::kill(bool complete) {
  if (Impl::get(*this)) kill_tween(index_, complete);
}
float Tween::duration() const {
  const TweenSlot* t = Impl::get(*this);
  return t ? static_cast<float>(t->duration) : 0.f;
}
float Tween::elapsed() const {
  const TweenSlot* t = Impl::get(*this);
  if (!t) return 0.f;
  double p = t->time - t->delay;
  // Reads 0 during the delay and never exceeds the total of all loops.
  return static_cast<float>(std::clamp(p, 0.0, total_time(*t)));
}

Tween to(std::function<float()> get, std::function<void(float)> set, float end, float duration) {
  // These overloads fix the value type, so callers can pass plain lambdas, from which a template
  // could not deduce it.
  return make_to<float>(std::move(get), std::move(set), end, duration);
}
Tween to(std::function<Vec2()> get, std::function<void(Vec2)> set, Vec2 end, float duration) {
  return make_to<Vec2>(std::move(get), std::move(set), end, duration);
}
Tween to(std::function<Vec3()> get, std::function<void(Vec3)> set, Vec3 end, float duration) {
  return make_to<Vec3>(std::move(get), std::move(set), end, duration);
}
Tween to(std::function<Color()> get, std::function<void(Color)> set, Color end, float duration) {
  return make_to<Color>(std::move(get), std::move(set), end, duration);
}
Tween from_to(std::function<void(float)> set, float start, float end, float duration) {
  return make_from_to<float>(std::move(set), start, end, duration);
}
Tween from_to(std::function<void(Vec2)> set, Vec2 start, Vec2 end, float duration) {
  return make_from_to<Vec2>(std::move(set), start, end, duration);
}
Tween from_to(std::function<void(Vec3)> set, Vec3 start, Vec3 end, float duration) {
  return make_from_to<Vec3>(std::move(set), start, end, duration);
}
Tween from_to(std::function<void(Color)> set, Color start, Color end, float duration) {
  return make_from_to<Color>(std::move(set), start, end, duration);
}

// --- Sequence -------------------------------------------------------------------------

Sequence sequence() {
  ensure_ready();
  World& g = w();
  uint32_t i = g.seqs.acquire("sequence");
  SeqSlot& s = g.seqs[i];
  s.gen = new_gen();
  s.state = State::Live;
  s.paused = s.busy = s.pass_open = s.inclusive = false;
  s.forward = true;
  s.loops = 1;
  s.loop_type = LoopType::Restart;
  s.pos = s.passes = s.cursor = s.last_start = 0;
  s.target = 0;
  // The vector keeps its capacity, so a reused slot can often take new items without allocating.
  s.items.clear();
  g.seqs.active.push_back(i);
  return Impl::seq(i, s.gen);
}

Sequence& Sequence::append(Tween t) { return Impl::add(*this, t, false); }
Sequence& Sequence::join(Tween t) { return Impl::add(*this, t, true); }

Sequence& Sequence::append_interval(float s) {
  // Moves only the cursor. A join after an interval still starts with the item before it.
  if (SeqSlot* q = Impl::get(*this)) q->cursor += seconds(s);
  return *this;
}

Sequence& Sequence::append_callback(std::function<void()> fn) {
  SeqSlot* q = Impl::get(*this);
  if (!q) return *this;
  if (q->busy) {
    log_warning("tween: a sequence cannot change while it runs");
    return *this;
  }
  Impl::insert(*q, Item{q->cursor, kNone, std::move(fn), false});
  // Lets a following join start together with this callback, which itself takes no time.
  q->last_start = q->cursor;
  return *this;
}

Sequence& Sequence::insert_callback(float at, std::function<void()> fn) {
  SeqSlot* q = Impl::get(*this);
  if (!q) return *this;
  if (q->busy) {
    log_warning("tween: a sequence cannot change while it runs");
    return *this;
  }
  Impl::insert(*q, Item{seconds(at), kNone, std::move(fn), false});
  // A callback placed past the end lengthens the sequence to reach it. Joins are not affected,
  // since last_start stays.
  q->cursor = std::max(q->cursor, static_cast<double>(seconds(at)));
  return *this;
}

Sequence& Sequence::set_loops(int loops, LoopType type) {
  if (SeqSlot* q = Impl::get(*this)) {
    q->loops = loops < 0 ? -1 : std::max(loops, 1);
    q->loop_type = type;
  }
  return *this;
}
Sequence& Sequence::set_target(TargetKey key) {
  if (SeqSlot* q = Impl::get(*this)) q->target = key;
  return *this;
}
Sequence& Sequence::set_alive_check(std::function<bool()> alive) {
  if (SeqSlot* q = Impl::get(*this)) q->alive = std::move(alive);
  return *this;
}
Sequence& Sequence::on_complete(std::function<void()> fn) {
  if (SeqSlot* q = Impl::get(*this)) q->complete = std::move(fn);
  return *this;
}
bool Sequence::active() const { return Impl::get(*this) != nullptr; }
bool Sequence::playing() const {
  const SeqSlot* q = Impl::get(*this);
  return q && !q->paused;
}
void Sequence::pause() {
  if (SeqSlot* q = Impl::get(*this)) q->paused = true;
}
void Sequence::play() {
  if (SeqSlot* q = Impl::get(*this)) q->paused = false;
}
void Sequence::kill(bool complete) {
  if (Impl::get(*this)) kill_seq(index_, complete);
}
float Sequence::duration() const {
  SeqSlot* q = Impl::get(*this);
  // The length of one pass; loops are not counted.
  return q ? static_cast<float>(seq_length(*q)) : 0.f;
}

// Makes its world the current one and remembers the one before, so owners can be nested.
WorldOwner::WorldOwner() : world_(std::make_unique<World>()), previous_(g_world) { g_world = world_.get(); }

WorldOwner::~WorldOwner() {
  // Does nothing if another owner's world has become current. The world itself is destroyed after
  // this body, so captures released then already see the previous world.
  if (g_world == world_.get()) g_world = previous_;
}

}  // namespace bz::tw
