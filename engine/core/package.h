#pragma once
// Reads the app's files by address: "file:///abs/path" or "jar:file:///PACKAGE!/ENTRY",
// where PACKAGE is a zip file or a folder.
#include <cstdint>
#include <string>
#include <vector>

namespace bz {

struct ReadResult {
  std::vector<uint8_t> bytes;
  std::string error;
  bool ok() const { return error.empty(); }
};

// Never throws. A missing or unreadable file, an unknown scheme, or an entry that would leave its
// package gives empty bytes and an error text.
ReadResult read_address(const std::string& address);

}  // namespace bz
