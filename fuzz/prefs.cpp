// Preference file reader: any file is either loaded and kept, or kept aside byte for byte with
// the store empty; what was loaded survives a save and a reload unchanged.
#include "platform/prefs.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/harness.h"
#include "platform/engine/log.h"

using bz::fuzz::require;

namespace {

// Set once at start-up and then shared by the helpers, the exit handler and each run; every input
// reuses this one folder.
std::string g_dir;

std::vector<std::string> names_in_dir() {
  std::vector<std::string> out;
  DIR* d = ::opendir(g_dir.c_str());
  require(d != nullptr, "the work folder is gone");
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") out.push_back(n);
  }
  ::closedir(d);
  return out;
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Order counts: the same entries in another order differ. Only the value that is_int selects is
// compared, so the unused one may hold anything.
bool same(const std::vector<bz::Prefs::Entry>& a, const std::vector<bz::Prefs::Entry>& b) {
  if (a.size() != b.size()) return false;
  for (size_t k = 0; k < a.size(); ++k) {
    if (a[k].key != b[k].key || a[k].is_int != b[k].is_int) return false;
    if (a[k].is_int ? a[k].i != b[k].i : a[k].s != b[k].s) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  bz::set_log_to_stderr(false);
  // Memory-backed when the machine has it: every input is a file write and an fsync.
  const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  // mkdtemp writes the chosen name over the X's in place, so it needs this mutable string.
  std::string tmpl = std::string(base) + "/bz_fuzz_prefs_XXXXXX";
  require(::mkdtemp(tmpl.data()) != nullptr, "cannot make a work folder");
  g_dir = tmpl;
  // rmdir removes only an empty folder, so the files have to go first.
  std::atexit([] {
    for (const std::string& n : names_in_dir()) ::unlink((g_dir + "/" + n).c_str());
    ::rmdir(g_dir.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A kept-aside file left from the previous input would make this one look refused.
  for (const std::string& n : names_in_dir()) ::unlink((g_dir + "/" + n).c_str());
  const std::string path = g_dir + "/prefs.txt";
  const std::string text(reinterpret_cast<const char*>(data), size);
  {
    // The inner scope closes the stream, so the bytes are flushed before Prefs opens the file.
    std::ofstream out(path, std::ios::binary);
    out << text;
    require(static_cast<bool>(out), "cannot write the input file");
  }

  bz::Prefs::use_file(path);
  const std::vector<bz::Prefs::Entry> loaded = bz::Prefs::all();
  std::string aside;
  for (const std::string& n : names_in_dir())
    if (n.rfind("prefs.txt.corrupt-", 0) == 0) aside = g_dir + "/" + n;
  if (!aside.empty()) {
    require(::access(path.c_str(), F_OK) != 0, "a refused file was left in place");
    require(slurp(aside) == text, "a refused file was changed when kept aside");
    require(loaded.empty(), "a refused file left values behind");
    return 0;
  }
  require(slurp(path) == text, "an accepted file was changed by reading it");

  // Every loaded key and value, plus one with every escaped character, round-trips a save.
  const std::string odd = std::string("k\t\n\r\\\0e", 7);
  // The explicit length 7 keeps the zero byte in the key; without it the string would end after
  // five characters, at the backslash. The value adds up to 64 raw input bytes.
  require(bz::Prefs::set_string(odd, odd + text.substr(0, 64)), "a save on a tmpfs failed");
  std::vector<bz::Prefs::Entry> saved = bz::Prefs::all();
  bz::Prefs::use_file(path);
  require(same(bz::Prefs::all(), saved), "values changed across a save and a reload");
  for (const auto& e : loaded) {
    bool found = false;
    // If the input already held the odd key, the save replaced its value, so for that entry
    // finding the key is enough.
    for (const auto& s : saved) found = found || (s.key == e.key && (e.key == odd || same({s}, {e})));
    require(found, "a loaded value was lost by a save");
  }
  return 0;
}
