/*
 * Tries candidate places in order and stops at the first that holds an app package. find_package
 * builds the list from the explicit path, or else from the program's folder, and is_package judges
 * each place. What was tried and refused stays in the lookup, from which package_error makes its
 * message.
 */
#include "engine/host/package_path.h"

#include <system_error>

#include "engine/core/package.h"

namespace bz::host {
namespace fs = std::filesystem;
namespace {

// A regular file is a package only if it opens as a zip; why not goes to refused.
bool is_package(const fs::path& p, std::string& refused) {
  std::error_code ec;
  if (fs::is_directory(p / "assets", ec)) return true;
  if (!fs::is_regular_file(p, ec)) return false;
  const std::string why = zip_archive_error(p.string());
  if (why.empty()) return true;
  // Only the first refusal is kept, so a later bad file does not replace the one reported.
  if (refused.empty()) refused = p.string() + " is not a zip file (" + why + ")";
  return false;
}

}  // namespace

fs::path self_executable(const char* argv0) {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (!ec && !exe.empty()) return exe;
  return fs::absolute(argv0 ? argv0 : "", ec);
}

PackageLookup find_package(const std::string& explicit_path, const fs::path& program) {
  PackageLookup out;
  std::vector<fs::path> places;
  if (!explicit_path.empty()) {
    places.push_back(explicit_path);
  } else {
    const fs::path dir = program.parent_path();
    places.push_back(dir / "package");
    // The ".." is folded as text, without touching the disk: /usr/bin gives /usr/share/buzzbox.
    places.push_back((dir / ".." / "share" / "buzzbox").lexically_normal());
  }
  for (const fs::path& p : places) {
    out.looked.push_back(p.string());
    if (is_package(p, out.refused)) {
      out.found = p.string();
      break;
    }
  }
  return out;
}

std::string package_error(const PackageLookup& lookup) {
  if (!lookup.refused.empty()) return "no app package: " + lookup.refused;
  std::string where;
  for (size_t i = 0; i < lookup.looked.size(); ++i) {
    // Two places read "a and b"; a longer list would get commas before its last pair.
    if (i) where += i + 1 == lookup.looked.size() ? " and " : ", ";
    where += lookup.looked[i];
  }
  return "no app package (a folder with assets/, or a zip file) at " + where;
}

}  // namespace bz::host
