// Writes the local store page from its template and the tool table, so the page lists exactly
// the tools the app has.
//   bz_store_page TEMPLATE OUT
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "core/ToolDef.h"

namespace {

// Escapes text for use between tags; quotes pass through, so the result does not belong inside an
// attribute value.
std::string escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The two calls, with true and false, split the table so that each tool lands in exactly one list,
// in table order.
std::string cards(bool razors) {
  std::string out;
  for (const bz::ToolDef& d : bz::ToolTable()) {
    if ((d.device == "razor") != razors) continue;
    out += "  <li><b>" + escape(d.name) + "</b> – " + escape(d.blurb) + "</li>\n";
  }
  return out;
}

// Swaps the first mark for the text, taking its newline too because every card ends in its own.
// The mark must be followed directly by "\n", so a template with CRLF line ends does not match.
bool replace(std::string& text, const std::string& mark, const std::string& with) {
  const std::string line = mark + "\n";
  size_t at = text.find(line);
  if (at == std::string::npos) return false;
  text.replace(at, line.size(), with);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: bz_store_page TEMPLATE OUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string page = ss.str();
  if (!in || !replace(page, "<!-- razors -->", cards(true)) ||
      !replace(page, "<!-- power tools -->", cards(false))) {
    std::cerr << "bz_store_page: " << argv[1] << " is not the store page template\n";
    return 1;
  }
  // Opened only after both marks were found, since opening truncates: a wrong template leaves an
  // existing page untouched.
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << page;
  // Closing flushes, so a late write error shows in the test below.
  out.close();
  if (!out) {
    std::cerr << "bz_store_page: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
