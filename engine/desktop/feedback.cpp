#include "engine/desktop/feedback.h"

#include <systemd/sd-bus.h>

#include <utility>

#include "engine/desktop/bus_client.h"
#include "engine/desktop/bus_service.h"
#include "engine/desktop/device_loop.h"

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
      : app_id_(std::move(app_id)),
        available_(std::move(available)),
        client_(loop, false, cfg.session_bus, kName, cfg,
                {"vibration", "feedbackd", "feedbackd vibrates for the app", "feedbackd is back", "",
                 "the view shakes instead", "the view shakes until it returns"},
                {[this] { ping(); }, {}}, *available_) {}

  ~Client() { client_.service().flush(); }

  void start() { client_.start(); }

  void trigger() {
    if (client_.state() != BusClient::State::Ready) return;
    client_.service().call(
        kPath, kInterface, "TriggerFeedback",
        [this](sd_bus_message* m) {
          return sd_bus_message_append(m, "ssa{sv}i", app_id_.c_str(), kEvent, 0, kOnce);
        },
        [this](sd_bus_message* m, bool ok) {
          if (!ok) client_.failing("TriggerFeedback: " + reply_error(m));
        });
  }

 private:
  // Reads the profile: proof that this instance answers before the view stops shaking for it.
  void ping() {
    const bool sent = client_.service().call(
        kPath, "org.freedesktop.DBus.Properties", "Get",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "ss", kInterface, "Profile"); },
        [this](sd_bus_message* m, bool ok) {
          if (ok)
            client_.set_state(BusClient::State::Ready);
          else
            client_.failing("Profile: " + reply_error(m));
        });
    if (!sent) client_.failing("the profile could not be asked");
  }

  std::string app_id_;
  std::shared_ptr<std::atomic<bool>> available_;
  BusClient client_;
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
