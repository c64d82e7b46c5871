#include "engine/core/decode.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/core/image_checks.h"
#include "engine/core/shared_library.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

using image_checks::is_jpeg;
using image_checks::is_png;
using image_checks::kMaxSide;
using image_checks::size_refused;

// libpng and libjpeg are opened by the first picture decoded or written, not by the loader before
// main: a window's first pictures are decoded on the read-ahead's threads while the main thread
// starts SDL, so the start no longer waits for the two libraries (and zlib) to be loaded.
#define BZ_PNG_FUNCTIONS(X) \
  X(png_, create_read_struct) X(png_, create_write_struct) X(png_, create_info_struct) \
  X(png_, destroy_read_struct) X(png_, destroy_write_struct) X(png_, set_longjmp_fn) \
  X(png_, longjmp) X(png_, error) X(png_, get_error_ptr) X(png_, get_io_ptr) \
  X(png_, set_user_limits) X(png_, set_option) X(png_, set_read_fn) X(png_, set_write_fn) \
  X(png_, read_info) X(png_, set_expand) X(png_, set_strip_16) X(png_, set_gray_to_rgb) \
  X(png_, set_add_alpha) X(png_, set_interlace_handling) X(png_, read_update_info) \
  X(png_, get_image_width) X(png_, get_image_height) X(png_, get_rowbytes) X(png_, read_image) \
  X(png_, read_row) X(png_, set_IHDR) X(png_, set_rows) X(png_, write_png)

struct PngLibrary {
  BZ_PNG_FUNCTIONS(BZ_LIBRARY_MEMBER)
  std::string missing;  // empty when every function is there
};

const PngLibrary& png_library() {
  static const PngLibrary p = [] {
    SharedLibrary lib(BZ_LIBPNG_SONAME);
    PngLibrary out;
    BZ_PNG_FUNCTIONS(BZ_LIBRARY_BIND)
    if (!lib.ok()) out.missing = "PNG pictures need " + lib.error();
    return out;
  }();
  return p;
}

#define BZ_JPEG_FUNCTIONS(X) \
  X(jpeg_, std_error) X(jpeg_, CreateDecompress) X(jpeg_, destroy_decompress) X(jpeg_, mem_src) \
  X(jpeg_, read_header) X(jpeg_, start_decompress) X(jpeg_, read_scanlines) \
  X(jpeg_, finish_decompress)

struct JpegLibrary {
  BZ_JPEG_FUNCTIONS(BZ_LIBRARY_MEMBER)
  std::string missing;  // empty when every function is there
};

const JpegLibrary& jpeg_library() {
  static const JpegLibrary j = [] {
    SharedLibrary lib(BZ_LIBJPEG_SONAME);
    JpegLibrary out;
    BZ_JPEG_FUNCTIONS(BZ_LIBRARY_BIND)
    if (!lib.ok()) out.missing = "JPEG pictures need " + lib.error();
    return out;
  }();
  return j;
}

// png_jmpbuf, through the library opened here.
std::jmp_buf& png_escape(const PngLibrary& pl, png_structp png) {
  return *pl.set_longjmp_fn(png, std::longjmp, sizeof(std::jmp_buf));
}

uint32_t read_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// SDL_image ignores short reads of PNG data, so a chunk that claims gigabytes keeps libpng
// busy for seconds: every chunk up to IEND must fit in the file.
bool png_chunks_fit(const std::vector<uint8_t>& b) {
  size_t pos = 8;
  while (b.size() - pos >= 12) {
    const uint32_t len = read_be32(b.data() + pos);
    if (len > b.size() - pos - 12) return false;
    if (std::memcmp(b.data() + pos + 4, "IEND", 4) == 0) return true;
    pos += 12 + size_t{len};
  }
  return false;
}

// The frame size from the first SOFn segment, walking segments the way libjpeg does (bytes
// between segments are skipped); false if there is none before the scan starts.
bool jpeg_size(const std::vector<uint8_t>& b, uint32_t& w, uint32_t& h) {
  size_t pos = 2;
  for (;;) {
    while (pos < b.size() && b[pos] != 0xFF) ++pos;
    while (pos < b.size() && b[pos] == 0xFF) ++pos;
    if (pos >= b.size()) return false;
    const uint8_t marker = b[pos++];
    // A stuffed zero, restart markers and TEM carry no length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    if (marker == 0xD9 || marker == 0xDA || b.size() - pos < 2) return false;
    const size_t len = (size_t{b[pos]} << 8) | b[pos + 1];
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (len < 7 || b.size() - pos < 7) return false;
      h = (uint32_t{b[pos + 3]} << 8) | b[pos + 4];
      w = (uint32_t{b[pos + 5]} << 8) | b[pos + 6];
      return true;
    }
    if (len < 2) return false;
    pos += std::min(len, b.size() - pos);
  }
}

// libpng and libjpeg report errors by longjmp. The jumps land in functions that hold no C++
// objects of their own; what they fill lives in the caller's job.
struct PngJob {
  const uint8_t* data = nullptr;
  size_t size = 0, pos = 0;
  const ImageRows* out = nullptr;
  std::vector<uint8_t> pixels;  // one row, or the whole picture when it is interlaced
  std::vector<png_bytep> rows;
  char error[200] = "";
};

void png_failed(png_structp png, png_const_charp msg) {
  const PngLibrary& pl = png_library();
  auto* job = static_cast<PngJob*>(pl.get_error_ptr(png));
  std::snprintf(job->error, sizeof job->error, "%s", msg);
  pl.longjmp(png, 1);
}

void png_quiet(png_structp, png_const_charp) {}

void png_read_bytes(png_structp png, png_bytep out, size_t n) {
  const PngLibrary& pl = png_library();
  auto* job = static_cast<PngJob*>(pl.get_io_ptr(png));
  if (n > job->size - job->pos) pl.error(png, "data cut short");
  std::memcpy(out, job->data + job->pos, n);
  job->pos += n;
}

// Every PNG layout to 8-bit straight RGBA, as the file's values stand (no gamma applied).
// Row by row; an interlaced picture only comes whole, so it is read whole first.
bool png_decode(PngJob& job) {
  const PngLibrary& pl = png_library();
  png_structp png = pl.create_read_struct(PNG_LIBPNG_VER_STRING, &job, png_failed, png_quiet);
  if (!png) return false;
  png_infop info = pl.create_info_struct(png);
  if (!info || setjmp(png_escape(pl, png))) {
    pl.destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  pl.set_user_limits(png, kMaxSide, kMaxSide);
#ifdef PNG_IGNORE_ADLER32
  // Every chunk's CRC already covers the compressed bytes; the stream's own checksum of the
  // inflated ones took a third of a big picture's decode.
  pl.set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  pl.set_read_fn(png, &job, png_read_bytes);
  pl.read_info(png, info);
  pl.set_expand(png);
  pl.set_strip_16(png);
  pl.set_gray_to_rgb(png);
  pl.set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  const int passes = pl.set_interlace_handling(png);
  pl.read_update_info(png, info);
  const png_uint_32 w = pl.get_image_width(png, info), h = pl.get_image_height(png, info);
  const size_t stride = size_t{w} * 4;
  if (pl.get_rowbytes(png, info) != stride) pl.error(png, "unexpected row layout");
  job.out->start(static_cast<int>(w), static_cast<int>(h));
  if (passes > 1) {
    job.pixels.resize(stride * h);
    job.rows.resize(h);
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = job.pixels.data() + size_t{y} * stride;
    pl.read_image(png, job.rows.data());
    for (png_uint_32 y = 0; y < h; ++y) job.out->row(static_cast<int>(y), job.rows[y]);
  } else {
    job.pixels.resize(stride);
    for (png_uint_32 y = 0; y < h; ++y) {
      pl.read_row(png, job.pixels.data(), nullptr);
      job.out->row(static_cast<int>(y), job.pixels.data());
    }
  }
  pl.destroy_read_struct(&png, &info, nullptr);
  return true;
}

struct JpegJob {
  const uint8_t* data = nullptr;
  size_t size = 0;
  const ImageRows* out = nullptr;
  std::vector<uint8_t> row;
  char error[JMSG_LENGTH_MAX] = "";
};

struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf escape;
  JpegJob* job;
};

void jpeg_failed(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->job->error);
  std::longjmp(e->escape, 1);
}

void jpeg_quiet(j_common_ptr) {}

// Grey and colour JPEGs to RGBA, row by row; four-channel ones are read as the inverted CMYK
// that Adobe's writers store.
bool jpeg_decode(JpegJob& job) {
  const JpegLibrary& jl = jpeg_library();
  jpeg_decompress_struct cinfo;
  JpegErrors err;
  err.job = &job;
  cinfo.err = jl.std_error(&err.mgr);
  err.mgr.error_exit = jpeg_failed;
  err.mgr.output_message = jpeg_quiet;
  if (setjmp(err.escape)) {
    jl.destroy_decompress(&cinfo);
    return false;
  }
  jl.CreateDecompress(&cinfo, JPEG_LIB_VERSION, sizeof cinfo);
  jl.mem_src(&cinfo, job.data, static_cast<unsigned long>(job.size));
  jl.read_header(&cinfo, TRUE);
  // The same rule as the frame header read before: libjpeg's reading is the one that counts.
  if (size_refused(cinfo.image_width, cinfo.image_height)) {
    std::snprintf(job.error, sizeof job.error, "size %ux%u refused", cinfo.image_width, cinfo.image_height);
    jl.destroy_decompress(&cinfo);
    return false;
  }
  const bool four = cinfo.num_components == 4;
  cinfo.out_color_space = four ? JCS_CMYK : JCS_EXT_RGBA;
  jl.start_decompress(&cinfo);
  const JDIMENSION w = cinfo.output_width, h = cinfo.output_height;
  job.out->start(static_cast<int>(w), static_cast<int>(h));
  job.row.resize(size_t{w} * 4);
  while (cinfo.output_scanline < h) {
    const int y = static_cast<int>(cinfo.output_scanline);
    JSAMPROW row = job.row.data();
    jl.read_scanlines(&cinfo, &row, 1);
    if (four) {
      for (size_t i = 0; i < job.row.size(); i += 4) {
        uint8_t* p = &job.row[i];
        const unsigned k = p[3];
        p[0] = static_cast<uint8_t>(p[0] * k / 255), p[1] = static_cast<uint8_t>(p[1] * k / 255);
        p[2] = static_cast<uint8_t>(p[2] * k / 255), p[3] = 255;
      }
    }
    job.out->row(y, job.row.data());
  }
  jl.finish_decompress(&cinfo);
  jl.destroy_decompress(&cinfo);
  return true;
}

struct PngWriteJob {
  std::FILE* file = nullptr;
  bool write_failed = false;
  char error[200] = "";
};

void png_write_failed(png_structp png, png_const_charp msg) {
  const PngLibrary& pl = png_library();
  auto* job = static_cast<PngWriteJob*>(pl.get_error_ptr(png));
  std::snprintf(job->error, sizeof job->error, "%s", msg);
  pl.longjmp(png, 1);
}

void png_write_bytes(png_structp png, png_bytep data, size_t n) {
  const PngLibrary& pl = png_library();
  auto* job = static_cast<PngWriteJob*>(pl.get_io_ptr(png));
  if (std::fwrite(data, 1, n, job->file) != n) {
    job->write_failed = true;
    pl.error(png, "write failed");
  }
}

void png_flush_nothing(png_structp) {}

// libpng's defaults throughout: the bytes of every screenshot depend only on its pixels.
bool png_encode(PngWriteJob& job, int w, int h, const uint8_t* rgba, png_bytep* rows) {
  const PngLibrary& pl = png_library();
  png_structp png = pl.create_write_struct(PNG_LIBPNG_VER_STRING, &job, png_write_failed, png_quiet);
  if (!png) return false;
  png_infop info = pl.create_info_struct(png);
  if (!info || setjmp(png_escape(pl, png))) {
    pl.destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  pl.set_write_fn(png, &job, png_write_bytes, png_flush_nothing);
  pl.set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  for (int y = 0; y < h; ++y)
    rows[y] = const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(w) * 4);
  pl.set_rows(png, info, rows);
  pl.write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  pl.destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

namespace {

// What decode_image refuses before any decoder runs; empty when the bytes may be decoded.
std::string refusal(const std::vector<uint8_t>& bytes) {
  const bool png = is_png(bytes);
  if (!png && !is_jpeg(bytes)) return "neither PNG nor JPEG (" + std::to_string(bytes.size()) + " bytes)";
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return "too large";
  if (png && bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    uint32_t w = read_be32(bytes.data() + 16), h = read_be32(bytes.data() + 20);
    if (size_refused(w, h)) return "PNG size " + std::to_string(w) + "x" + std::to_string(h) + " refused";
  }
  if (png && !png_chunks_fit(bytes)) return "bad PNG: a chunk runs past the end of the file";
  if (!png) {
    uint32_t w = 0, h = 0;
    if (!jpeg_size(bytes, w, h)) return "bad JPEG: no frame header";
    if (size_refused(w, h)) return "JPEG size " + std::to_string(w) + "x" + std::to_string(h) + " refused";
  }
  return {};
}

}  // namespace

bool decode_image_rows(const std::vector<uint8_t>& bytes, const ImageRows& out, std::string& why) {
  why = refusal(bytes);
  if (!why.empty()) return false;
  if (is_png(bytes)) {
    if (why = png_library().missing; !why.empty()) return false;
    PngJob job;
    job.data = bytes.data();
    job.size = bytes.size();
    job.out = &out;
    if (png_decode(job)) return true;
    why = std::string("bad PNG: ") + job.error;
    return false;
  }
  if (why = jpeg_library().missing; !why.empty()) return false;
  JpegJob job;
  job.data = bytes.data();
  job.size = bytes.size();
  job.out = &out;
  if (jpeg_decode(job)) return true;
  why = std::string("bad JPEG: ") + job.error;
  return false;
}

std::optional<ImageRGBA> decode_image(const std::vector<uint8_t>& bytes, const std::string& what, bool report,
                                      std::string* why) {
  ImageRGBA img;
  const ImageRows out{
      .start =
          [&](int w, int h) {
            img.width = w, img.height = h;
            img.rgba.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
          },
      .row =
          [&](int y, const uint8_t* rgba) {
            const size_t stride = static_cast<size_t>(img.width) * 4;
            std::memcpy(img.rgba.data() + static_cast<size_t>(y) * stride, rgba, stride);
          },
  };
  std::string reason;
  if (!decode_image_rows(bytes, out, reason)) return image_checks::failed(what, report, why, reason);
  return img;
}

std::optional<ImageSize> image_size(const std::vector<uint8_t>& bytes, const std::string& what, bool report,
                                    std::string* why) {
  const std::string reason = refusal(bytes);
  auto refused = [&](const std::string& line) {
    image_checks::failed(what, report, why, line);
    return std::nullopt;
  };
  if (!reason.empty()) return refused(reason);
  uint32_t w = 0, h = 0;
  if (is_png(bytes)) {
    if (bytes.size() < 24 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0)
      return refused("bad PNG: no IHDR first");
    w = read_be32(bytes.data() + 16), h = read_be32(bytes.data() + 20);
  } else {
    jpeg_size(bytes, w, h);
  }
  return ImageSize{static_cast<int>(w), static_cast<int>(h)};
}

bool encode_png(const std::string& path, int w, int h, const uint8_t* rgba) {
  if (w <= 0 || h <= 0 || !rgba || w > INT_MAX / 4) {
    log_error("png: bad picture for " + path);
    return false;
  }
  if (const std::string& missing = png_library().missing; !missing.empty()) {
    log_error("png: cannot write " + path + ": " + missing);
    return false;
  }
  PngWriteJob job;
  job.file = std::fopen(path.c_str(), "wb");
  if (!job.file) {
    log_error("png: cannot create " + path + ": " + std::strerror(errno));
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(h));
  bool ok = png_encode(job, w, h, rgba, rows.data());
  ok = std::fclose(job.file) == 0 && ok;
  if (!ok) log_error("png: cannot write " + path + (job.error[0] ? std::string(": ") + job.error : ""));
  return ok;
}

}  // namespace bz
