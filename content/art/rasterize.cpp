// Build-time tool: rasterises each SVG at twice its design size (or at the
// scale its root's data-raster-scale asks for) and writes it as PNG to
// OUTDIR/<stem>.bytes.
//   bz_rasterize OUTDIR a.svg b.svg ...
#include <SDL.h>
#include <SDL_image.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr double kScale = 2.0;

struct DesignSize {
  int width = 0;
  int height = 0;
  double scale = kScale;
};

// Reads a numeric attribute of the root <svg> tag; only plain or "px"
// values are accepted, since the design size must be exact pixels.
std::optional<double> root_attribute(const std::string& tag, const std::string& name) {
  const std::string key = name + "=";
  std::size_t pos = 0;
  while ((pos = tag.find(key, pos)) != std::string::npos) {
    // Skip matches inside longer names such as stroke-width.
    const bool boundary = pos > 0 && (tag[pos - 1] == ' ' || tag[pos - 1] == '\n' || tag[pos - 1] == '\t' ||
                                      tag[pos - 1] == '\r');
    pos += key.size();
    if (!boundary || pos >= tag.size()) continue;
    const char quote = tag[pos];
    if (quote != '"' && quote != '\'') return std::nullopt;
    const std::size_t end = tag.find(quote, pos + 1);
    if (end == std::string::npos) return std::nullopt;
    std::string value = tag.substr(pos + 1, end - pos - 1);
    if (value.size() > 2 && value.compare(value.size() - 2, 2, "px") == 0) value.resize(value.size() - 2);
    char* tail = nullptr;
    const double number = std::strtod(value.c_str(), &tail);
    if (tail == value.c_str() || *tail != '\0' || number <= 0.0) return std::nullopt;
    return number;
  }
  return std::nullopt;
}

std::optional<DesignSize> design_size(const std::string& text, std::string& error) {
  const std::size_t start = text.find("<svg");
  if (start == std::string::npos) {
    error = "no <svg> element";
    return std::nullopt;
  }
  const std::size_t end = text.find('>', start);
  if (end == std::string::npos) {
    error = "unterminated <svg> tag";
    return std::nullopt;
  }
  const std::string tag = " " + text.substr(start + 4, end - start - 4);
  const auto w = root_attribute(tag, "width");
  const auto h = root_attribute(tag, "height");
  if (!w || !h) {
    error = "missing or non-pixel width/height on <svg>";
    return std::nullopt;
  }
  const auto scale = root_attribute(tag, "data-raster-scale");
  return DesignSize{static_cast<int>(*w + 0.5), static_cast<int>(*h + 0.5), scale ? *scale : kScale};
}

// Unfiltered rows at the strongest compression: they decode in about half the time of libpng's
// adaptive filters (the app decodes every picture it shows, the first before its first frame),
// for a package about a fifth larger.
bool write_png(const char* path, const SDL_Surface* rgba) {
  std::FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(rgba->w), static_cast<png_uint_32>(rgba->h), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < rgba->h; ++y)
    png_write_row(png, static_cast<png_const_bytep>(rgba->pixels) + static_cast<ptrdiff_t>(y) * rgba->pitch);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

bool rasterize(const std::filesystem::path& svg, const std::filesystem::path& outdir) {
  std::ifstream in(svg, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "bz_rasterize: %s: cannot open\n", svg.c_str());
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();

  std::string error;
  const auto size = design_size(text, error);
  if (!size) {
    std::fprintf(stderr, "bz_rasterize: %s: %s\n", svg.c_str(), error.c_str());
    return false;
  }
  const int want_w = static_cast<int>(size->width * size->scale + 0.5);
  const int want_h = static_cast<int>(size->height * size->scale + 0.5);

  SDL_RWops* rw = SDL_RWFromConstMem(text.data(), static_cast<int>(text.size()));
  SDL_Surface* surface = rw ? IMG_LoadSizedSVG_RW(rw, want_w, want_h) : nullptr;
  if (rw) SDL_RWclose(rw);
  if (!surface) {
    std::fprintf(stderr, "bz_rasterize: %s: cannot rasterise: %s\n", svg.c_str(), IMG_GetError());
    return false;
  }
  // A mismatch means the SVG's own size disagrees with what we read,
  // which would misplace everything laid out from the design size.
  if (surface->w != want_w || surface->h != want_h) {
    std::fprintf(stderr, "bz_rasterize: %s: rasterised to %dx%d, expected %dx%d\n", svg.c_str(), surface->w,
                 surface->h, want_w, want_h);
    SDL_FreeSurface(surface);
    return false;
  }

  const std::filesystem::path out = outdir / (svg.stem().string() + ".bytes");
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(surface);
  const bool saved = rgba && write_png(out.c_str(), rgba);
  SDL_FreeSurface(rgba);
  if (!saved) {
    std::fprintf(stderr, "bz_rasterize: %s: cannot write %s\n", svg.c_str(), out.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bz_rasterize OUTDIR FILE.svg...\n");
    return 2;
  }
  const std::filesystem::path outdir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(outdir, ec);
  if (ec) {
    std::fprintf(stderr, "bz_rasterize: cannot create %s: %s\n", outdir.c_str(), ec.message().c_str());
    return 1;
  }

  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    if (!rasterize(argv[i], outdir)) ++failed;
  }
  if (failed > 0) {
    std::fprintf(stderr, "bz_rasterize: %d of %d pictures failed\n", failed, argc - 2);
    return 1;
  }
  return 0;
}
