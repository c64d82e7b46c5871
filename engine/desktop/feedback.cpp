/*
 * Plays a vibration by asking feedbackd for an event over the session bus. The outer object lives
 * with the caller and only queues work; the client it owns does the talking on the device loop and
 * publishes through a shared atomic flag whether feedbackd can be used. When the name gets an
 * owner the client reads a property, and only a good answer makes it ready to trigger. A failed
 * call clears the flag and schedules another read.
 */
#include "engine/desktop/feedback.h"

#include <systemd/sd-bus.h>

#include <utility>

#include "engine/desktop/bus_service.h"
#include "engine/desktop/device_loop.h"
#include "platform/engine/log.h"

namespace bz::desktop {
namespace {

constexpr const char* kName = "org.sigxcpu.Feedback";
constexpr const char* kPath = "/org/sigxcpu/Feedback";
constexpr const char* kInterface = "org.sigxcpu.Feedback";
// One of feedbackd's standard event names, for applications. Its default theme maps
// "message-sent-instant" to one VibraRumble of 150 ms and to no sound in any profile;
// "button-pressed" would add a click sound in the full profile and buzz for only 15 ms.
constexpr const char* kEvent = "message-sent-instant";
// Run each feedback of the event once.
constexpr int kOnce = -1;

}  // namespace

class Feedback::Client {
 public:
  Client(DeviceLoop& loop, const DeviceConfig& cfg, std::string app_id,
         std::shared_ptr<std::atomic<bool>> available)
      : loop_(loop),
        cfg_(cfg),
        app_id_(std::move(app_id)),
        available_(std::move(available)),
        service_(loop, false, cfg.session_bus, kName, cfg,
                 {[this] { ping(); }, [this](const std::string& why) { set_state(State::Absent, why); }}) {}

  // A retry timer may still be waiting in the loop, so the flag it checks is cleared first. The
  // flush then sends out a trigger queued just before, while the connection still exists.
  ~Client() {
    *alive_ = false;
    service_.flush();
  }

  void start() { service_.start(); }

  void trigger() {
    // The state can change between the caller's look at the flag and this queued work; a trigger
    // that comes too late is dropped, not kept.
    if (state_ != State::Ready) return;
    service_.call(
        kPath, kInterface, "TriggerFeedback",
        [this](sd_bus_message* m) {
          // The 0 is the entry count of the a{sv} dictionary, so it is sent empty and no key or
          // value follows; kOnce fills the final i.
          return sd_bus_message_append(m, "ssa{sv}i", app_id_.c_str(), kEvent, 0, kOnce);
        },
        [this](sd_bus_message* m, bool ok) {
          if (!ok) failing("TriggerFeedback: " + reply_error(m));
        });
  }

 private:
  enum class State { Unknown, Absent, Ready, Failing };

  // Reads the profile: proof that this instance answers before the view stops shaking for it.
  void ping() {
    const bool sent = service_.call(
        kPath, "org.freedesktop.DBus.Properties", "Get",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", kInterface, "Profile"); },
        [this](sd_bus_message* m, bool ok) {
          if (ok)
            set_state(State::Ready, "");
          else
            failing("Profile: " + reply_error(m));
        });
    if (!sent) failing("the profile could not be asked");
  }

  void failing(const std::string& why) {
    set_state(State::Failing, why);
    // At most one timer waits: with a retry_s of 5, failures at 0 s and 3 s lead to one new read
    // at 5 s.
    if (retry_pending_) return;
    retry_pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop_.after(cfg_.retry_s, [this, alive] {
      auto a = alive.lock();
      if (!a || !*a) return;
      retry_pending_ = false;
      // In the meantime the name may have lost its owner, or a new owner may have answered
      // already; neither needs this read.
      if (state_ == State::Failing && service_.has_owner()) ping();
    });
  }

  // One line for each change, never one per attempt.
  void set_state(State s, const std::string& why) {
    *available_ = s == State::Ready;
    // A repeated failure stops here even if its reason differs, so only the first reason is
    // logged.
    if (s == state_) return;
    const State was = state_;
    state_ = s;
    switch (s) {
      case State::Ready:
        bus_log(LogLevel::Info, was == State::Unknown ? "vibration: feedbackd vibrates for the app"
                                       : "vibration: feedbackd is back");
        break;
      case State::Absent:
        if (was == State::Unknown)
          bus_log(LogLevel::Info, "vibration: no feedbackd (" + why + "); the view shakes instead");
        else
          bus_log(LogLevel::Warning, "vibration: feedbackd went away (" + why + "); the view shakes until it returns");
        break;
      case State::Failing:
        bus_log(LogLevel::Warning, "vibration: feedbackd does not answer (" + why + "); the view shakes instead");
        break;
      case State::Unknown:
        break;
    }
  }

  DeviceLoop& loop_;
  DeviceConfig cfg_;
  std::string app_id_;
  // Shared with the outer object, because the client lives on until its queued deletion runs.
  std::shared_ptr<std::atomic<bool>> available_;
  BusService service_;
  State state_ = State::Unknown;
  bool retry_pending_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

Feedback::Feedback(DeviceLoop& loop, const DeviceConfig& cfg, std::string app_id)
    : loop_(loop),
      available_(std::make_shared<std::atomic<bool>>(false)),
      client_(new Client(loop, cfg, std::move(app_id), available_)) {
  loop_.run([c = client_] { c->start(); });
}

Feedback::~Feedback() {
  // Deleted on the loop, behind any start or trigger queued earlier, so their raw pointers are
  // still valid when they run.
  loop_.run([c = client_] { delete c; });
}

void Feedback::trigger() {
  loop_.run([c = client_] { c->trigger(); });
}

}  // namespace bz::desktop
