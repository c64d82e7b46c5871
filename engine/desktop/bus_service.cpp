#include "engine/desktop/bus_service.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace bz::desktop {
namespace {

constexpr const char* kLocalPath = "/org/freedesktop/DBus/Local";
constexpr const char* kLocalInterface = "org.freedesktop.DBus.Local";

uint64_t to_usec(double seconds) { return seconds > 0 ? static_cast<uint64_t>(seconds * 1e6) : 1; }

std::string errno_text(int r) { return std::strerror(r < 0 ? -r : r); }

}  // namespace

// Userdata of a reply or match handler: freed with its slot, silent once the service is gone.
struct BusService::Slot {
  std::shared_ptr<bool> alive;
  std::function<void(sd_bus_message*)> fn;
};

BusService::BusService(DeviceLoop& loop, bool system, std::string address, std::string name,
                       const DeviceConfig& cfg, Hooks hooks)
    : loop_(loop),
      system_(system),
      address_(std::move(address)),
      name_(std::move(name)),
      cfg_(cfg),
      hooks_(std::move(hooks)) {}

void BusService::start() {
  if (!bus_ && !retry_pending_) connect();
}

BusService::~BusService() {
  *alive_ = false;
  close(true);
}

void BusService::flush() {
  // Only a connection that is up: flushing one still authenticating waits for the bus to answer.
  if (bus_ && sd_bus_is_ready(bus_) > 0) sd_bus_flush(bus_);
}

void BusService::close(bool flush_first) {
  if (!bus_) return;
  if (flush_first) flush();
  sd_bus_detach_event(bus_);
  bus_ = sd_bus_close_unref(bus_);
}

void BusService::connect() {
  retry_pending_ = false;
  sd_bus* b = nullptr;
  int r;
  if (!address_.empty()) {
    r = sd_bus_new(&b);
    if (r >= 0) r = sd_bus_set_address(b, address_.c_str());
    if (r >= 0) r = sd_bus_set_bus_client(b, 1);
    if (r >= 0) r = sd_bus_start(b);
  } else {
    r = system_ ? sd_bus_open_system(&b) : sd_bus_open_user(&b);
  }
  if (r >= 0) r = sd_bus_attach_event(b, loop_.event(), SD_EVENT_PRIORITY_NORMAL);
  if (r < 0) {
    if (b) sd_bus_unref(b);
    lost(std::string("no ") + (system_ ? "system" : "session") + " bus (" + errno_text(r) + ")");
    return;
  }
  bus_ = b;
  const unsigned gen = ++connection_;
  answered_ = false;
  std::weak_ptr<bool> alive = alive_;
  // Only for the connection that is current when it comes.
  auto current = [this, alive, gen] {
    auto a = alive.lock();
    return a && *a && bus_ && gen == connection_;
  };
  // sd-bus says so when the connection drops; tear down on the next turn of the loop, not inside
  // the connection's own dispatch.
  add_match(std::string("type='signal',sender='org.freedesktop.DBus.Local',path='") + kLocalPath +
                "',interface='" + kLocalInterface + "',member='Disconnected'",
            [this, current](sd_bus_message*) {
              loop_.run([this, current] {
                if (current())
                  lost(std::string("the ") + (system_ ? "system" : "session") + " bus connection closed");
              });
            });
  add_match(
      "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
      "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='" +
          name_ + "'",
      [this](sd_bus_message* m) {
        const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
        if (sd_bus_message_read(m, "sss", &name, &old_owner, &new_owner) < 0) return;
        set_owner(new_owner ? new_owner : "");
      });
  for (const Subscription& s : subscriptions_) install(s);

  // Matches go out before this question, so no change of owner falls between the two.
  sd_bus_message* q = nullptr;
  r = sd_bus_message_new_method_call(bus_, &q, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                     "org.freedesktop.DBus", "GetNameOwner");
  if (r >= 0) r = sd_bus_message_append(q, "s", name_.c_str());
  if (r >= 0)
    r = track(
        q,
        [this](sd_bus_message* m, bool ok) {
          answered_ = true;
          const char* owner = nullptr;
          if (ok && sd_bus_message_read(m, "s", &owner) >= 0 && owner)
            set_owner(owner);
          else
            set_owner("");
        },
        to_usec(cfg_.call_timeout_s));
  sd_bus_message_unref(q);
  if (r < 0) return lost("cannot ask the bus for " + name_ + " (" + errno_text(r) + ")");
  // A bus that takes the connection and then says nothing (a hung daemon) holds even the reply
  // timeouts back while it authenticates: it is given up like a service that does not answer.
  loop_.after(cfg_.call_timeout_s, [this, current] {
    if (current() && !answered_)
      lost(std::string("the ") + (system_ ? "system" : "session") + " bus does not answer");
  });
}

void BusService::lost(const std::string& why) {
  close(false);
  owner_.clear();
  has_owner_ = false;
  if (hooks_.gone) hooks_.gone(why);
  if (!retry_pending_) {
    retry_pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    loop_.after(cfg_.retry_s, [this, alive] {
      if (auto a = alive.lock(); a && *a) connect();
    });
  }
}

void BusService::set_owner(const std::string& owner) {
  if (has_owner_ && owner == owner_) return;
  owner_ = owner;
  has_owner_ = !owner.empty();
  // A new owner is a new instance of the service: it knows nothing of us.
  if (has_owner_) {
    if (hooks_.appeared) hooks_.appeared();
  } else if (hooks_.gone) {
    hooks_.gone(name_ + " is not on the bus");
  }
}

void BusService::subscribe(const char* path, const char* interface, const char* member,
                           std::function<void(sd_bus_message*)> on_signal) {
  subscriptions_.push_back({path, interface, member, std::move(on_signal)});
  if (bus_) install(subscriptions_.back());
}

void BusService::install(const Subscription& s) {
  // No sender in the rule: the owner is checked here, against the unique name the bus gave it.
  auto fn = s.on_signal;
  add_match("type='signal',path='" + s.path + "',interface='" + s.interface + "',member='" + s.member + "'",
            [this, fn](sd_bus_message* m) {
              const char* sender = sd_bus_message_get_sender(m);
              if (has_owner_ && sender && owner_ == sender) fn(m);
            });
}

namespace {

// A slot's callback: the handler runs only while its service still exists.
template <class Slot>
int deliver(sd_bus_message* m, void* userdata, sd_bus_error*) {
  auto* s = static_cast<Slot*>(userdata);
  if (*s->alive) s->fn(m);
  return 0;
}

// The connection owns a made slot from here and frees its data when it closes; a failed one
// frees it now.
template <class Slot>
int hand_over(int r, sd_bus_slot* slot, Slot* data) {
  if (r < 0) {
    delete data;
    return r;
  }
  sd_bus_slot_set_destroy_callback(slot, [](void* userdata) { delete static_cast<Slot*>(userdata); });
  sd_bus_slot_set_floating(slot, 1);
  sd_bus_slot_unref(slot);
  return 0;
}

}  // namespace

int BusService::add_match(const std::string& rule, std::function<void(sd_bus_message*)> fn) {
  sd_bus_slot* slot = nullptr;
  auto* data = new Slot{alive_, std::move(fn)};
  // Made first: the slot is read only once the call has set it.
  const int r = sd_bus_add_match_async(bus_, &slot, rule.c_str(), &deliver<Slot>, nullptr, data);
  return hand_over(r, slot, data);
}

int BusService::track(sd_bus_message* m, Reply reply, uint64_t timeout_us) {
  sd_bus_slot* slot = nullptr;
  auto* data = new Slot{alive_, [reply = std::move(reply)](sd_bus_message* r) {
                          reply(r, !sd_bus_message_is_method_error(r, nullptr));
                        }};
  const int r = sd_bus_call_async(bus_, &slot, m, &deliver<Slot>, data, timeout_us);
  return hand_over(r, slot, data);
}

bool BusService::call(const char* path, const char* interface, const char* member, const Append& append,
                      Reply reply) {
  if (!bus_ || !has_owner_) return false;
  sd_bus_message* m = nullptr;
  // To the instance we follow, by its unique name, and never starting one.
  int r = sd_bus_message_new_method_call(bus_, &m, owner_.c_str(), path, interface, member);
  if (r >= 0) r = sd_bus_message_set_auto_start(m, 0);
  if (r >= 0 && append) r = append(m);
  if (r >= 0) r = track(m, std::move(reply), to_usec(cfg_.call_timeout_s));
  sd_bus_message_unref(m);
  return r >= 0;
}

bool read_variant_bool(sd_bus_message* m, bool* out) {
  if (sd_bus_message_enter_container(m, 'v', "b") <= 0) {
    sd_bus_message_skip(m, "v");
    return false;
  }
  int b = 0;
  const bool ok = sd_bus_message_read(m, "b", &b) > 0;
  sd_bus_message_exit_container(m);
  if (ok) *out = b != 0;
  return ok;
}

namespace {

// A peer's error text goes to our log: its control characters are shown, never obeyed, so it
// stays one line.
std::string shown(const char* text) {
  std::string out;
  for (const char* c = text; *c; ++c) {
    const auto b = static_cast<unsigned char>(*c);
    if (b < 0x20 || b == 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    } else {
      out += *c;
    }
  }
  return out;
}

}  // namespace

std::string reply_error(sd_bus_message* m) {
  const sd_bus_error* e = m ? sd_bus_message_get_error(m) : nullptr;
  if (!e || !e->name) return "no answer";
  const std::string name = *e->name ? shown(e->name) : std::string("an error without a name");
  return e->message && *e->message ? shown(e->message) + " (" + name + ")" : name;
}

}  // namespace bz::desktop
