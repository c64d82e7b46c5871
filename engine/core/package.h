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

// The most bytes one file may hold, by its kind: a sound (a ".wav" address) or a picture
// (anything else the app reads). Each is well above what its decoder accepts.
inline constexpr uint64_t kMaxSoundFileBytes = uint64_t{48} << 20;
inline constexpr uint64_t kMaxPictureFileBytes = uint64_t{64} << 20;
uint64_t read_limit(const std::string& address);

// Never throws. A missing or unreadable file, an unknown scheme, an entry that would leave its
// package, a file that is not a regular one (a FIFO is never waited on) or one larger than
// max_bytes (by its size or the zip directory's, and by what it really holds) gives empty bytes
// and an error text.
ReadResult read_address(const std::string& address, uint64_t max_bytes);
ReadResult read_address(const std::string& address);
// The first head_bytes of the file (all of it where it is shorter, or a zip entry) under
// read_address's rules and limit, and in file_size the size of the whole file.
ReadResult read_address_head(const std::string& address, size_t head_bytes, uint64_t& file_size);

// Empty when path opens as a zip archive, else why not.
std::string zip_archive_error(const std::string& path);

}  // namespace bz
