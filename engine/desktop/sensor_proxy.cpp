/*
 * Turns a D-Bus proximity sensor into timestamped near/far readings for the main thread. want()
 * and the destructor queue work on the loop, and the bus thread then does all the talking through
 * Client. Once the service answers a property query, the client's state becomes Ready or Lacking,
 * and a wanted sensor is claimed and read. Readings return through Shared: the latest one under
 * its mutex, the flags as atomics. Client is held by raw pointer, so its deletion must go through
 * the same queue as its other work.
 */
#include "engine/desktop/sensor_proxy.h"

#include <systemd/sd-bus.h>

#include <cstring>
#include <string>
#include <utility>

#include "engine/desktop/bus_client.h"
#include "engine/desktop/bus_service.h"
#include "engine/desktop/device_loop.h"

namespace bz::desktop {
namespace {

constexpr const char* kName = "net.hadess.SensorProxy";
constexpr const char* kPath = "/net/hadess/SensorProxy";
constexpr const char* kInterface = "net.hadess.SensorProxy";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";

}  // namespace

// Walks the dictionary entry by entry and returns the bits of the values it could read. Other keys
// have their variant skipped, so that the entry can be closed and the next one opened. An empty or
// mistyped array gives 0 and leaves both outputs as the caller set them.
int read_sensor_properties(sd_bus_message* m, bool* has, bool* near) {
  int seen = 0;
  if (sd_bus_message_enter_container(m, 'a', "{sv}") <= 0) return 0;
  while (sd_bus_message_enter_container(m, 'e', "sv") > 0) {
    const char* key = nullptr;
    if (sd_bus_message_read(m, "s", &key) < 0 || !key) break;
    if (std::strcmp(key, "HasProximity") == 0 && read_variant_bool(m, has))
      seen |= kSawHas;
    else if (std::strcmp(key, "ProximityNear") == 0 && read_variant_bool(m, near))
      seen |= kSawNear;
    else if (std::strcmp(key, "HasProximity") != 0 && std::strcmp(key, "ProximityNear") != 0)
      sd_bus_message_skip(m, "v");
    sd_bus_message_exit_container(m);
  }
  sd_bus_message_exit_container(m);
  return seen;
}

// PropertiesChanged(s interface, a{sv} changed, as invalidated)
int read_sensor_change(sd_bus_message* m, bool* has, bool* near) {
  const char* iface = nullptr;
  if (sd_bus_message_read(m, "s", &iface) < 0 || !iface || std::strcmp(iface, kInterface) != 0) return 0;
  return read_sensor_properties(m, has, near);
}

// Follows the service on the bus thread: claims while wanted, turns property changes into readings.
class SensorProxy::Client {
 public:
  Client(DeviceLoop& loop, const DeviceConfig& cfg, std::shared_ptr<Shared> shared)
      : shared_(std::move(shared)),
        client_(loop, true, cfg.system_bus, kName, cfg,
                {"proximity", "iio-sensor-proxy", "iio-sensor-proxy's sensor reports beside the held inputs",
                 "iio-sensor-proxy's sensor is back", "iio-sensor-proxy has no proximity sensor",
                 "the held inputs stand in", "the held inputs stand in until it returns"},
                {[this] { query(); }, [this] { forget(); }}, shared_->ready),
        service_(client_.service()) {}

  // An unanswered claim is released too, since the service may already have granted it. The flush
  // pushes the call out before the connection's owner is destroyed.
  ~Client() {
    if (claimed_ || claiming_) {
      release();
      service_.flush();
    }
  }

  void start() {
    service_.subscribe(kPath, kProperties, "PropertiesChanged", [this](sd_bus_message* m) { changed(m); });
    client_.start();
  }

  void want(bool wanted) {
    wanted_ = wanted;
    update();
  }

 private:
  using State = BusClient::State;

  // Nothing claimed any more; a reading of near would stand for ever.
  void forget() {
    // Outdates the replies still on their way: a query sent at generation 0 finds 1 here when its
    // answer comes, and returns without touching the state.
    ++generation_;
    claimed_ = claiming_ = false;
    shared_->active = false;
    read(false);
  }

  void query() {
    const unsigned gen = generation_;
    const bool sent = service_.call(
        kPath, kProperties, "GetAll",
        [](sd_bus_message* m) { return sd_bus_message_append(m, "s", kInterface); },
        [this, gen](sd_bus_message* m, bool ok) {
          if (gen != generation_) return;
          if (!ok) return client_.failing("GetAll: " + reply_error(m));
          bool has = false, near = false;
          read_sensor_properties(m, &has, &near);
          client_.set_state(has ? State::Ready : State::Lacking);
          update();
        });
    if (!sent) client_.failing("GetAll could not be sent");
  }

  // Brings the claim in line with wanted_. It does nothing until the state is Ready, so a wish
  // made earlier is kept and acted on when query() or changed() calls this again.
  void update() {
    if (client_.state() != State::Ready) return;
    if (wanted_ && !claimed_ && !claiming_) claim();
    if (!wanted_ && claimed_) release();
  }

  void claim() {
    claiming_ = true;
    const unsigned gen = generation_;
    const bool sent =
        service_.call(kPath, kInterface, "ClaimProximity", {}, [this, gen](sd_bus_message* m, bool ok) {
          if (gen != generation_) return;
          claiming_ = false;
          if (!ok) return client_.failing("ClaimProximity: " + reply_error(m));
          claimed_ = true;
          shared_->active = true;
          // want(false) during the claim released nothing, because update() waits for claimed_;
          // the release is made up for here.
          if (!wanted_) return release();
          // The value from before the claim may be stale: a claim starts fresh readings.
          service_.call(
              kPath, kProperties, "Get",
              [](sd_bus_message* q) { return sd_bus_message_append(q, "ss", kInterface, "ProximityNear"); },
              [this, gen](sd_bus_message* r, bool got) {
                bool near = false;
                if (gen == generation_ && claimed_ && got && read_variant_bool(r, &near)) read(near);
              });
        });
    if (!sent) {
      claiming_ = false;
      client_.failing("ClaimProximity could not be sent");
    }
  }

  // The flags drop at once, without waiting for an answer, and the reply is ignored.
  void release() {
    claimed_ = claiming_ = false;
    shared_->active = false;
    service_.call(kPath, kInterface, "ReleaseProximity", {}, [](sd_bus_message*, bool) {});
  }

  void changed(sd_bus_message* m) {
    const State state = client_.state();
    bool has = state == State::Ready, near = near_;
    const int seen = read_sensor_change(m, &has, &near);
    if ((seen & kSawHas) && !has && state == State::Ready) {
      forget();
      client_.set_state(State::Lacking);
      return;
    }
    // A sensor that appears is claimed afresh if wanted. A ProximityNear in the same signal is
    // passed over, as the claim asks for the value itself.
    if ((seen & kSawHas) && has && state == State::Lacking) {
      client_.set_state(State::Ready);
      update();
      return;
    }
    // Signals count while the claim is still unanswered, since a reading can arrive before the
    // reply.
    if ((seen & kSawNear) && (claimed_ || claiming_)) read(near);
  }

  // Repeats are dropped, so a reading is queued only when the value flips. An untaken one is
  // overwritten: near then far between two takes leaves just far, with its own time.
  void read(bool near) {
    if (near == near_) return;
    near_ = near;
    {
      std::lock_guard lock(shared_->mu);
      shared_->latest = Change{near, std::chrono::steady_clock::now()};
    }
    // Called after the lock is gone, so the callback can take the mutex itself.
    if (shared_->changed) shared_->changed();
  }

  // The order matters: client_ is constructed with shared_->ready, and service_ refers to an
  // object obtained from client_.
  std::shared_ptr<Shared> shared_;
  BusClient client_;
  BusService& service_;
  bool wanted_ = false, claimed_ = false, claiming_ = false, near_ = false;
  // Replies to questions asked of an earlier instance, or before a reset, are dropped.
  unsigned generation_ = 0;
};

SensorProxy::SensorProxy(DeviceLoop& loop, const DeviceConfig& cfg, std::function<void()> changed)
    : loop_(loop), shared_(std::make_shared<Shared>()), client_(new Client(loop, cfg, shared_)) {
  // Must precede the queued start, because the bus thread reads the callback without a lock.
  shared_->changed = std::move(changed);
  loop_.run([c = client_] { c->start(); });
}

SensorProxy::~SensorProxy() {
  // Runs after the work queued earlier, so no queued call is left with a dangling pointer.
  loop_.run([c = client_] { delete c; });
}

void SensorProxy::want(bool wanted) {
  if (wanted == wanted_) return;
  wanted_ = wanted;
  loop_.run([c = client_, wanted] { c->want(wanted); });
}

std::optional<SensorProxy::Change> SensorProxy::take_latest() {
  std::lock_guard lock(shared_->mu);
  return std::exchange(shared_->latest, std::nullopt);
}

}  // namespace bz::desktop
