#pragma once
// Where the program's app package is: beside the program in a build tree, under
// ../share/buzzbox/ once installed, both found from the program's own file.
#include <filesystem>
#include <string>
#include <vector>

namespace bz::host {

struct PackageLookup {
  std::string found;                // empty: no package at any of the places looked
  std::vector<std::string> looked;  // every place tried, in order
  std::string refused;              // the first regular file tried that is not a zip, and why
};

// The running program's own file, from /proc/self/exe; argv0 when that cannot be read.
std::filesystem::path self_executable(const char* argv0);

// A package is a folder holding assets/, or a regular file that opens as a zip. An explicit folder
// (--package) is the only place looked at; otherwise PROGRAM_DIR/package, then PROGRAM_DIR/../share/buzzbox.
PackageLookup find_package(const std::string& explicit_path, const std::filesystem::path& program);

// The one error line for a lookup that found nothing.
std::string package_error(const PackageLookup& lookup);

}  // namespace bz::host
