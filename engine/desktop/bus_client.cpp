/*
 * Folds what happens to a followed bus service into one state, a ready flag for other threads and
 * log lines. An owner appearing does not itself change the state: the ask hook puts the question,
 * and its answer is to set the state. Losing the owner or the bus sets Absent, while failing()
 * sets Failing and keeps a timer that asks again.
 */
#include "engine/desktop/bus_client.h"

#include <utility>

#include "platform/engine/log.h"

namespace bz::desktop {

BusClient::BusClient(DeviceLoop& loop, bool system, std::string address, std::string name,
                     const DeviceConfig& cfg, Lines lines, Hooks hooks, std::atomic<bool>& ready)
    : loop_(loop),
      cfg_(cfg),
      lines_(std::move(lines)),
      hooks_(std::move(hooks)),
      ready_(ready),
      service_(loop, system, std::move(address), std::move(name), cfg,
               {// A new owner is a new instance: it knows nothing of us.
                [this] {
                  // Reset comes first, so it cannot wipe what the new question sets up.
                  if (hooks_.reset) hooks_.reset();
                  if (hooks_.ask) hooks_.ask();
                },
                [this](const std::string& why) {
                  if (hooks_.reset) hooks_.reset();
                  set_state(State::Absent, why);
                }}) {}

BusClient::~BusClient() { *alive_ = false; }

void BusClient::failing(const std::string& why) {
  if (hooks_.reset) hooks_.reset();
  set_state(State::Failing, why);
  // Failures during the wait share one timer: three within retry_s lead to one question.
  if (retry_pending_) return;
  retry_pending_ = true;
  std::weak_ptr<bool> alive = alive_;
  loop_.after(cfg_.retry_s, [this, alive] {
    auto a = alive.lock();
    if (!a || !*a) return;
    // Cleared before asking, so a question that fails at once can arm the next timer.
    retry_pending_ = false;
    if (state_ == State::Failing && service_.has_owner() && hooks_.ask) hooks_.ask();
  });
}

// One line for each change, never one per attempt.
void BusClient::set_state(State s, const std::string& why) {
  ready_ = s == State::Ready;
  // A repeated state returns here, so a second failure with another reason is not logged.
  if (s == state_) return;
  const State was = state_;
  state_ = s;
  log_change(was, why);
}

void BusClient::log_change(State was, const std::string& why) const {
  const std::string head = lines_.topic + ": ";
  switch (state_) {
    case State::Ready:
      // Lacking to Ready logs the back line, since only Unknown counts as a first time.
      bus_log(LogLevel::Info, head + (was == State::Unknown ? lines_.ready : lines_.back));
      break;
    case State::Lacking:
      bus_log(LogLevel::Info, head + lines_.lacking + "; " + lines_.stand_in);
      break;
    case State::Absent:
      if (was == State::Unknown)
        bus_log(LogLevel::Info, head + "no " + lines_.service + " (" + why + "); " + lines_.stand_in);
      else
        bus_log(LogLevel::Warning,
                head + lines_.service + " went away (" + why + "); " + lines_.stand_in_until);
      break;
    case State::Failing:
      bus_log(LogLevel::Warning,
              head + lines_.service + " does not answer (" + why + "); " + lines_.stand_in);
      break;
    case State::Unknown:
      break;
  }
}

}  // namespace bz::desktop
