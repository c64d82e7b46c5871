#pragma once
// The buzzbox program's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bz::host {

struct Options {
  std::string prefs;
  std::vector<std::pair<std::string, std::string>> set_prefs;  // --pref KEY=VALUE, in order
  std::string script_file;
  std::string capture;
  std::optional<double> seconds;
  std::optional<int64_t> wall_clock;  // --wall-clock: where a capture's wall clock starts
  std::string dump_state;
  std::string package;  // empty: the one beside the program, or installed with it
  bool stats = false;
  bool demo = false;
  bool engine_demo = false;
  bool exit_after_first_frame = false;
  bool help = false;
  bool version = false;
  bool verbose = false;   // also log the drivers picked and other details
  bool messages = false;  // the on-screen message log
};

// Parses the arguments after the program name; returns an error text, empty on success.
// A value follows its option as the next argument or after '='.
std::string parse_options(const std::vector<std::string>& args, Options& out);

// Makes relative --package, --prefs, --capture and --script paths absolute against cwd: the
// package reader takes absolute addresses only. Returns an error text if cwd is empty (unknown)
// and a path needs it.
std::string make_paths_absolute(Options& o, const std::string& cwd);

std::string help_text(const std::string& default_prefs_path);

// A --pref value that is a whole number in the range of int is stored as an integer.
std::optional<int> whole_number(const std::string& s);

}  // namespace bz::host
