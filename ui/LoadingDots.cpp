/*
 * Loops a pattern over up to three dots: one lit, two, three, then none. Play builds a tween
 * sequence whose callbacks go through SetDots; Stop kills it and turns the dots off.
 */
#include "ui/LoadingDots.h"

namespace bz {

void LoadingDots::awake() {
  for (auto* d : arrayDots)
    if (d) d->set_active(false);
}

void LoadingDots::SetDots(bool a, bool b, bool c) {
  bool on[3] = {a, b, c};
  for (size_t i = 0; i < arrayDots.size() && i < 3; ++i)
    if (arrayDots[i]) arrayDots[i]->set_active(on[i]);
}

void LoadingDots::Stop() {
  if (_s.active()) _s.kill(false);
  _s = {};
  for (auto* d : arrayDots)
    if (d) d->set_active(false);
}

void LoadingDots::Play() {
  // A second Play would otherwise leave two loops driving the same dots.
  Stop();
  Ref<LoadingDots> self(this);
  auto step = [self](bool a, bool b, bool c) {
    return [self, a, b, c] {
      if (auto* d = self.get()) d->SetDots(a, b, c);
    };
  };
  // Four steps at the default 0.25 s make a one-second round.
  _s = tw::sequence();
  _s.append_callback(step(true, false, false))
      .append_interval(speed)
      .append_callback(step(true, true, false))
      .append_interval(speed)
      .append_callback(step(true, true, true))
      .append_interval(speed)
      .append_callback(step(false, false, false))
      .append_interval(speed)
      .set_loops(-1, tw::LoopType::Restart)
      .set_target(tw::key_of(*this))
      .set_alive_check([self] { return bool(self); });
}

}  // namespace bz
