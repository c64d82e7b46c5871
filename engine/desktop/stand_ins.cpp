/*
 * Supplies parts of the desktop's replacement for the phone: Java helper classes registered with
 * the bridge, the shake offset, the clipboard notice and a state dump of bridge calls. The shake
 * keeps no state here; it is computed from the caller's start time and serial.
 */
#include "engine/desktop/stand_ins.h"

#include <utility>

#include "platform/java_bridge.h"

namespace bz::desktop {
namespace {

constexpr double kShakeSeconds = 0.25;
constexpr float kShakePixels = 4.0f;
constexpr const char* kSharedNotice = "Copied to the clipboard";

// A splitmix64 step: neighbouring seeds, such as those of successive frames, give unrelated bits.
uint32_t mix_bits(uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return static_cast<uint32_t>((x ^ (x >> 31)) >> 8);
}

// -1 .. 1 from 24 bits.
float signed_unit(uint32_t bits) { return static_cast<float>(bits & 0xffffff) / float(0x800000) - 1.0f; }

}  // namespace

void register_init_helpers(std::function<void(const std::string& object)> proximity_object) {
  java_register_class(kCameraHelper, {{"InitHelper", [](const JavaArgs&) -> JavaValue { return {}; }}});
  java_register_class(kProximity, {{"InitHelper", [init = std::move(proximity_object)](const JavaArgs& a) {
                                      init(java_arg_string(a, 0));
                                      return JavaValue{};
                                    }}});
}

// A negative start means no shake. The amplitude fades linearly: 0.125 s in, it is 4 * (1 - 0.5) =
// 2 pixels. The seed holds within a frame, so repeated calls jitter the same way.
Vec2 view_shake_at(double start, uint32_t serial) {
  if (start < 0) return {};
  const double t = Time::time() - start;
  if (t < 0 || t >= kShakeSeconds) return {};
  const float amp = kShakePixels * static_cast<float>(1.0 - t / kShakeSeconds);
  const uint64_t seed = (Time::frame_count() << 16) ^ serial;
  return {amp * signed_unit(mix_bits(seed)), amp * signed_unit(mix_bits(seed ^ 0xa5a5a5a5ull))};
}

void show_shared_notice() {
  log_info(kSharedNotice);
  // The app shows the notice in its own overlay layer, as a phone shows its share sheet.
  java_send_message(kNoticeObject, kShowNoticeMessage, kSharedNotice);
}

void register_bridge_dump() {
  Application::register_state_dump("bridge", [] {
    std::string out = "[";
    for (const std::string& c : java_bridge_calls()) {
      // The opening bracket makes the size 1, so the first entry gets no comma.
      if (out.size() > 1) out += ", ";
      out += json_quote(c);
    }
    return out + "]";
  });
}

}  // namespace bz::desktop
