#include "engine/host/package_path.h"

#include <system_error>

namespace bz::host {
namespace fs = std::filesystem;
namespace {

bool is_package(const fs::path& p) {
  std::error_code ec;
  if (fs::is_directory(p / "assets", ec)) return true;
  return fs::is_regular_file(p, ec);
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
    places.push_back((dir / ".." / "share" / "buzzbox").lexically_normal());
  }
  for (const fs::path& p : places) {
    out.looked.push_back(p.string());
    if (is_package(p)) {
      out.found = p.string();
      break;
    }
  }
  return out;
}

std::string package_error(const PackageLookup& lookup) {
  std::string where;
  for (size_t i = 0; i < lookup.looked.size(); ++i) {
    if (i) where += i + 1 == lookup.looked.size() ? " and " : ", ";
    where += lookup.looked[i];
  }
  return "no app package (a folder with assets/, or a zip file) at " + where;
}

}  // namespace bz::host
