/*
 * Builds a JSON text describing the app by walking the loaded scenes, their object trees and the
 * stored preferences, then adding values supplied by registered callbacks. The callbacks live in
 * one mutex-guarded map; a dump copies that map under the lock and calls them after releasing it.
 * Objects are written parent first, with rects converted from logical screen to window
 * coordinates. Strings and keys go through one quoting function, while callback results are
 * inserted as they come and so have to be valid JSON already.
 */
#include "engine/core/state_dump.h"

#include <cstdio>
#include <map>
#include <mutex>

#include "engine/core/engine.h"
#include "engine/core/ui_draw.h"
#include "engine/core/world_draw.h"
#include "platform/engine/app.h"
#include "platform/prefs.h"

namespace bz {
namespace {

struct Sections {
  std::mutex mu;
  std::map<std::string, std::function<std::string()>> fns;
};
// Built on first use, so code running during static initialisation can register a section.
Sections& sections() {
  static Sections s;
  return s;
}

// Children follow their parent in one flat list, and first is shared by the whole walk so that
// commas fall only between entries. A destroyed object is left out together with its children;
// inactive ones are listed.
void dump_object(const GameObject& go, const std::string& scene, const Letterbox& box, std::string& out,
                 bool& first) {
  if (go.destroyed()) return;
  out += first ? "\n    " : ",\n    ";
  first = false;
  out += "{\"name\": ";
  out += json_quote(go.name());
  out += ", \"scene\": ";
  out += json_quote(scene);
  out += go.active_in_hierarchy() ? ", \"active\": true" : ", \"active\": false";
  out += ", \"rect\": ";
  if (auto r = object_screen_rect(go)) {
    Rect w = box.to_window(*r);
    char buf[128];
    std::snprintf(buf, sizeof buf, "[%.6g, %.6g, %.6g, %.6g]", w.x, w.y, w.w, w.h);
    out += buf;
  } else {
    out += "null";
  }
  // World objects also give their position in world units, so a shake or a slide shows.
  if (!go.get_component<RectTransform>()) {
    const Vec3 p = go.transform().position();
    char buf[96];
    std::snprintf(buf, sizeof buf, ", \"pos\": [%.6g, %.6g]", p.x, p.y);
    out += buf;
  }
  if (const Text* t = go.get_component<Text>()) {
    out += ", \"text\": ";
    out += json_quote(t->text);
  }
  out += "}";
  for (auto& ch : go.children()) dump_object(*ch, scene, box, out, first);
}

}  // namespace

std::optional<Rect> object_screen_rect(const GameObject& go) {
  // Interface drawing takes precedence; the world rect is asked for only when there is none.
  if (auto r = ui_screen_rect(go)) return r;
  return world_screen_rect(go);
}

void register_dump_section(const std::string& key, std::function<std::string()> json_value) {
  auto& s = sections();
  std::lock_guard lock(s.mu);
  s.fns[key] = std::move(json_value);
}

void unregister_dump_section(const std::string& key) {
  auto& s = sections();
  std::lock_guard lock(s.mu);
  s.fns.erase(key);
}

std::string json_quote(const std::string& s) {
  std::string out = "\"";
  // The bytes must be unsigned: as signed chars, UTF-8 bytes from 0x80 up would be negative and
  // end up in the control-character branch.
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);  // UTF-8 passes through unchanged
        }
    }
  }
  return out + "\"";
}

std::string dump_state_json(const Letterbox& view) {
  std::map<std::string, std::function<std::string()>> fns;
  {
    auto& s = sections();
    std::lock_guard lock(s.mu);
    // Calling from a copy lets a callback register or unregister sections without locking the same
    // mutex twice. A callback removed in the meantime can still run in this dump.
    fns = s.fns;
  }
  auto section = [&](const std::string& key) {
    auto it = fns.find(key);
    // An unregistered key, an empty function and an empty result are treated alike.
    std::string v = it != fns.end() && it->second ? it->second() : "";
    return v.empty() ? std::string("[]") : v;
  };

  std::string out = "{\n  \"scenes\": [";
  bool first = true;
  for (Scene* sc : SceneManager::loaded_scenes()) {
    if (!first) out += ", ";
    out += json_quote(sc->name());
    first = false;
  }
  out += "],\n  \"objects\": [";
  first = true;
  if (Engine* e = Engine::current()) {
    e->for_each_scene([&](Scene& sc) {
      for (GameObject* go : sc.root_objects()) dump_object(*go, sc.name(), view, out, first);
    });
  }
  out += first ? "]" : "\n  ]";
  out += ",\n  \"channels\": " + section("channels");
  out += ",\n  \"prefs\": {";
  first = true;
  for (const auto& entry : Prefs::all()) {
    if (!first) out += ", ";
    out += json_quote(entry.key);
    out += ": ";
    // Integers are written bare and other values as quoted strings, so a reader can tell 5 from
    // "5".
    out += entry.is_int ? std::to_string(entry.i) : json_quote(entry.s);
    first = false;
  }
  out += "}";
  out += ",\n  \"bridge\": " + section("bridge");
  for (auto& [key, fn] : fns) {
    // These keys are already written above, and a section of the same name would give the object a
    // duplicate key.
    if (key == "channels" || key == "bridge" || key == "scenes" || key == "objects" || key == "prefs")
      continue;
    // A section with nothing to say for now is left out.
    if (std::string v = fn ? fn() : ""; !v.empty()) out += ",\n  " + json_quote(key) + ": " + v;
  }
  out += "\n}\n";
  return out;
}

}  // namespace bz
