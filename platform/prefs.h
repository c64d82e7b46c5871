#pragma once
// Integer and string values under text keys, kept across runs.
#include <string>
#include <vector>

namespace bz {

class Prefs {
 public:
  // Backing store: a file (durable) or memory (tests). Default before any call: memory.
  // Loads the file now; a damaged or oversized (over 1 MB) file is moved aside and the store starts
  // empty. A path that is not a regular file (a folder, FIFO, device, socket) or cannot be read is
  // left exactly as it is: defaults, and nothing is saved this run. A link is followed: saves
  // replace its target, keeping the target's mode. When another process holds the lock for more
  // than 2 s, the file is read without it and saves keep to memory until the lock is free.
  // Temporary files of writers that died mid-write are removed.
  static void use_file(const std::string& path);
  // Empty in-memory store.
  static void use_memory();
  // $XDG_CONFIG_HOME/buzzbox/prefs.txt, or ~/.config/buzzbox/prefs.txt.
  static std::string default_path();

  // A key holding the other kind reads as the default.
  static int get_int(const std::string& key, int def = 0);
  static std::string get_string(const std::string& key, const std::string& def = "");
  static bool has_key(const std::string& key);

  // Durable before they return. False if the save failed (logged); the value then holds for the
  // rest of this run, over what the file says, and goes to the file with the next save that works.
  [[nodiscard]] static bool set_int(const std::string& key, int v);
  [[nodiscard]] static bool set_string(const std::string& key, const std::string& v);
  // True when the key was there and its removal was saved.
  static bool delete_key(const std::string& key);

  struct Entry {
    std::string key;
    bool is_int;
    int i;
    std::string s;
  };
  // Sorted by key (for state dumps).
  static std::vector<Entry> all();
};

}  // namespace bz
