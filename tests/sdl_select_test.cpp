// Driver picks: only displays and sound servers that are there, and what the user names wins.
#include "engine/sdl/sdl_select.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Stands in for the machine: a test fills in variables, existing paths and the sound card list, so
// the expected picks don't depend on the host running it.
struct FakeSystem {
  std::map<std::string, std::string> env;
  std::set<std::string> files;
  std::string cards;  // /proc/asound/cards

  // The three callbacks capture this rather than copies, so the FakeSystem must outlive the probe;
  // changes made to its fields afterwards still show through.
  bz::sdl::SystemProbe probe() const {
    bz::sdl::SystemProbe p;
    // An unset variable reads as an empty string, so code under test can't tell it from one set to
    // nothing.
    p.env = [this](const char* n) {
      auto it = env.find(n);
      return it == env.end() ? std::string() : it->second;
    };
    p.exists = [this](const std::string& f) { return files.count(f) > 0; };
    p.read = [this](const std::string& f) { return f == "/proc/asound/cards" ? cards : std::string(); };
    return p;
  }
};

}  // namespace

TEST(DriverPick, VideoOnlyWhereADisplayIsNamed) {
  struct Case {
    std::map<std::string, std::string> env;
    std::string want;
  };
  // An empty DISPLAY counts as none. With both displays named the result is one comma-separated
  // list, x11 first, and the comparison is exact, so order matters.
  const std::vector<Case> cases = {
      {{}, ""},
      {{{"DISPLAY", ""}}, ""},
      {{{"DISPLAY", ":0"}}, "x11"},
      {{{"WAYLAND_DISPLAY", "wayland-0"}}, "wayland"},
      {{{"DISPLAY", ":1"}, {"WAYLAND_DISPLAY", "wayland-0"}}, "x11,wayland"},
      {{{"SDL_VIDEODRIVER", "dummy"}}, "dummy"},
  };
  for (const Case& c : cases) {
    FakeSystem s;
    s.env = c.env;
    EXPECT_EQ(bz::sdl::pick_video_drivers(s.probe()), c.want)
        << (c.env.empty() ? "empty" : c.env.begin()->first);
  }
}

TEST(DriverPick, DriversThatShowNothing) {
  // Letter case doesn't matter, and a list shows nothing only if each entry does:
  // "offscreen,dummy" qualifies, "offscreen,KMSDRM" doesn't.
  for (const char* nothing : {"dummy", "offscreen", "evdev", "Dummy", "offscreen,dummy"})
    EXPECT_TRUE(bz::sdl::shows_nothing(nothing)) << nothing;
  // A driver that can show a window may be the one SDL opens.
  for (const char* shows : {"", "x11", "wayland", "x11,dummy", "offscreen,KMSDRM"})
    EXPECT_FALSE(bz::sdl::shows_nothing(shows)) << shows;
}

TEST(DriverPick, AudioOnlyWhereASoundServerOrCardIsThere) {
  const std::string run = "/run/user/1000";
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::set<std::string> files;
    std::string cards;
    std::string want;
  };
  // With XDG_RUNTIME_DIR set, the pulse socket is expected at /run/user/1000/pulse/native. Without
  // it, a bare "/pulse/native" is planted to catch a path joined onto an empty folder. A cards
  // text without a card in it must not yield alsa.
  const std::vector<Case> cases = {
      {"container: nothing at all", {}, {}, "", ""},
      {"no runtime folder, no cards", {{"XDG_RUNTIME_DIR", ""}}, {}, "--- no soundcards ---\n", ""},
      {"a card", {}, {}, " 0 [PCH            ]: HDA-Intel - HDA Intel PCH\n", "alsa"},
      {"pulse socket and a card",
       {{"XDG_RUNTIME_DIR", run}},
       {run + "/pulse/native"},
       " 0 [PCH ]: x\n",
       "pulseaudio,alsa"},
      {"pipewire with its pulse socket",
       {{"XDG_RUNTIME_DIR", run}},
       {run + "/pulse/native", run + "/pipewire-0"},
       "",
       "pulseaudio,pipewire"},
      {"a socket without a runtime folder is not looked for", {}, {"/pulse/native"}, "", ""},
      {"a remote pulse server", {{"PULSE_SERVER", "tcp:host"}}, {}, "", "pulseaudio"},
      {"the user's choice", {{"SDL_AUDIODRIVER", "disk"}}, {}, "", "disk"},
  };
  for (const Case& c : cases) {
    // Filled by position, so this relies on FakeSystem declaring env, files, cards in that order.
    FakeSystem s{c.env, c.files, c.cards};
    EXPECT_EQ(bz::sdl::pick_audio_drivers(s.probe()), c.want) << c.name;
  }
}

TEST(DriverPick, NoGpuWithoutARenderNodeOrWhenMesaIsToldToDrawInSoftware) {
  struct Case {
    std::map<std::string, std::string> env;
    std::set<std::string> files;
    bool want;
  };
  // A card0 node alone still counts as no GPU, while renderD129 without renderD128 is enough. "0"
  // in LIBGL_ALWAYS_SOFTWARE leaves the GPU in use.
  const std::vector<Case> cases = {
      {{}, {}, true},
      {{}, {"/dev/dri/card0"}, true},
      {{}, {"/dev/dri/renderD128"}, false},
      {{}, {"/dev/dri/renderD129"}, false},
      {{{"LIBGL_ALWAYS_SOFTWARE", "1"}}, {"/dev/dri/renderD128"}, true},
      {{{"LIBGL_ALWAYS_SOFTWARE", "0"}}, {"/dev/dri/renderD128"}, false},
  };
  for (const Case& c : cases) {
    FakeSystem sys;
    sys.env = c.env;
    sys.files = c.files;
    // The emptiness check guards the label, since begin() of an empty set can't be dereferenced.
    EXPECT_EQ(bz::sdl::gpu_missing(sys.probe()), c.want) << (c.files.empty() ? "none" : *c.files.begin());
  }
}
