// Build-time tool: rasterises each SVG at twice its design size (or at the
// scale its root's data-raster-scale asks for) and writes it as PNG to
// OUTDIR/<stem>.bytes.
//   bz_rasterize OUTDIR a.svg b.svg ...
#include <SDL.h>
#include <SDL_image.h>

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
  const bool saved = IMG_SavePNG(surface, out.c_str()) == 0;
  SDL_FreeSurface(surface);
  if (!saved) {
    std::fprintf(stderr, "bz_rasterize: %s: cannot write %s: %s\n", svg.c_str(), out.c_str(), IMG_GetError());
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
  IMG_Init(IMG_INIT_PNG);

  int failed = 0;
  for (int i = 2; i < argc; ++i) {
    if (!rasterize(argv[i], outdir)) ++failed;
  }
  IMG_Quit();
  if (failed > 0) {
    std::fprintf(stderr, "bz_rasterize: %d of %d pictures failed\n", failed, argc - 2);
    return 1;
  }
  return 0;
}
