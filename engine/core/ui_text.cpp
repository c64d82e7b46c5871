// Text metrics from the TrueType tables of the interface fonts. Each glyph advances by whole
// pixels at the size, lines are whole pixels high, and there is no kerning; the text rasteriser
// places glyphs by the same rules. No shaping: the interface texts are Latin.
#include "engine/core/ui_text.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "platform/engine/log.h"

namespace bz::text_detail {
namespace {

constexpr const char* kFontDir = "/usr/share/fonts/truetype/dejavu/";

// The approximation without a font: DejaVu Sans's average advance and its line height.
constexpr float kApproxAdvanceEm = 0.55f;
constexpr float kApproxLineEm = 2384.f / 2048.f;

// Stands in for each malformed UTF-8 sequence, so damaged text still counts and measures as
// characters.
constexpr char32_t kReplacement = 0xFFFD;
// A font has at most 65,536 glyphs, and an interface font maps about as many code points as it
// has glyphs: a map that claims more (a 600-byte font can claim all of Unicode) is cut off there.
constexpr size_t kMapBudget = 1 << 16;

// Big-endian reads that answer 0 outside the data, so a damaged font cannot read past its end.
struct Bytes {
  std::string_view d;
  // The length is compared with what remains after off. Adding off and n instead could wrap for
  // huge values and pass the test.
  bool has(size_t off, size_t n) const { return off <= d.size() && n <= d.size() - off; }
  uint32_t u8(size_t off) const { return has(off, 1) ? static_cast<uint8_t>(d[off]) : 0; }
  uint32_t u16(size_t off) const { return u8(off) << 8 | u8(off + 1); }
  // The cast to 16 bits restores the sign: 0xFF00 becomes -256. Descenders and line gaps need
  // this.
  int32_t s16(size_t off) const { return static_cast<int16_t>(u16(off)); }
  uint32_t u32(size_t off) const { return u16(off) << 16 | u16(off + 2); }
};

// The offset and length come straight from the file. They may be used only when ok is set, which
// means the whole table lies inside the data.
struct Table {
  size_t off = 0, len = 0;
  bool ok = false;
};

// The first record with the tag decides: if its range leaves the file, the result has ok false and
// later records are not tried. A missing tag also gives ok false.
Table find_table(const Bytes& b, const char* tag) {
  const uint32_t n = b.u16(4);
  for (uint32_t i = 0; i < n; ++i) {
    const size_t rec = 12 + 16 * size_t{i};
    if (!b.has(rec, 16)) break;
    if (b.d.substr(rec, 4) != std::string_view(tag, 4)) continue;
    Table t{b.u32(rec + 8), b.u32(rec + 12), false};
    t.ok = b.has(t.off, t.len);
    return t;
  }
  return {};
}

// Format 4 (the Basic Multilingual Plane by segments).
void read_cmap4(const Bytes& b, size_t sub, size_t end, FontMetrics& m, size_t& budget) {
  // The table stores twice the segment count, followed by four parallel arrays of 16-bit values.
  // The extra 2 in starts skips a padding field after the end codes. With 2 segments and sub at 0,
  // ends is 14, starts 20, deltas 24 and ranges 28.
  const size_t segs = b.u16(sub + 6) / 2;
  const size_t ends = sub + 14, starts = ends + 2 * segs + 2, deltas = starts + 2 * segs,
               ranges = deltas + 2 * segs;
  if (!b.has(ranges, 2 * segs) || ranges + 2 * segs > end) return;
  for (size_t i = 0; i < segs; ++i) {
    const uint32_t last = b.u16(ends + 2 * i), first = b.u16(starts + 2 * i);
    const uint32_t delta = b.u16(deltas + 2 * i), range = b.u16(ranges + 2 * i);
    // 0xFFFF closes the segment list and is no character. The budget pays for each code point
    // visited, even one without a glyph, so it bounds the work as well as the map's size.
    for (uint32_t c = first; c <= last && c != 0xFFFF && budget > 0; ++c, --budget) {
      uint32_t g;
      if (range == 0) {
        // The delta works modulo 65536, which lets it act as a negative step: 0x41 with delta
        // 0xFFE3 gives 0x10024, masked to glyph 0x24.
        g = (c + delta) & 0xFFFF;
      } else {
        // The range value is a byte distance from its own slot in the ranges array, not from the
        // start of the table, hence the 2 * i.
        const size_t at = ranges + 2 * i + range + 2 * size_t{c - first};
        // The position grows with c, so the rest of this segment would lie outside too. The break
        // leaves only this segment; the next one is still read.
        if (at + 2 > end) break;
        g = b.u16(at);
        // A stored 0 means no glyph and must stay 0; adding the delta would turn it into a real
        // one.
        if (g) g = (g + delta) & 0xFFFF;
      }
      if (g) m.glyphs.emplace(c, static_cast<uint16_t>(g));
    }
  }
}

// Format 12 (every plane by groups).
void read_cmap12(const Bytes& b, size_t sub, size_t end, FontMetrics& m, size_t& budget) {
  const uint32_t groups = b.u32(sub + 12);
  for (uint32_t i = 0; i < groups; ++i) {
    const size_t g = sub + 16 + 12 * size_t{i};
    // The group count is a 32-bit number from the file. This break ends the loop at the table's
    // end, whatever the count claims.
    if (g + 12 > end) break;
    const uint32_t first = b.u32(g), last = b.u32(g + 4), glyph = b.u32(g + 8);
    // A bad group is skipped and the others still count. The upper bound also keeps ++c below from
    // wrapping.
    if (last > 0x10FFFF || first > last) continue;
    // The map holds 16-bit glyph numbers, so larger ones are dropped rather than truncated to a
    // wrong glyph. They still use up budget.
    for (uint32_t c = first; c <= last && budget > 0; ++c, --budget)
      if (const uint32_t gl = glyph + (c - first); gl && gl <= 0xFFFF)
        m.glyphs.emplace(c, static_cast<uint16_t>(gl));
  }
}

// Tables are tried in order of preference until one yields a glyph; the budget is shared by all
// attempts. False makes parse_font reject the font.
bool read_cmap(const Bytes& b, const Table& t, FontMetrics& m) {
  // Full Unicode first, then the plane-0 tables.
  struct Want {
    uint32_t platform, encoding, format;
  };
  const Want order[] = {{3, 10, 12}, {0, 4, 12}, {3, 1, 4}, {0, 3, 4}};
  const uint32_t n = b.u16(t.off + 2);
  size_t budget = kMapBudget;
  for (const Want& w : order) {
    for (uint32_t i = 0; i < n; ++i) {
      const size_t rec = t.off + 4 + 8 * size_t{i};
      if (rec + 8 > t.off + t.len) break;
      if (b.u16(rec) != w.platform || b.u16(rec + 2) != w.encoding) continue;
      const size_t sub = t.off + b.u32(rec + 4);
      // The record names only platform and encoding. The format stands in the subtable itself and
      // must match the reader chosen below.
      if (sub >= t.off + t.len || b.u16(sub) != w.format) continue;
      const size_t end = t.off + t.len;
      if (w.format == 12)
        read_cmap12(b, sub, end, m, budget);
      else
        read_cmap4(b, sub, end, m, budget);
      // Lookups search the runs, and finish is what turns the added entries into runs.
      m.glyphs.finish();
      if (budget == 0)
        log_warning("text metrics: the font's character map claims more than " + std::to_string(kMapBudget) +
                    " code points; the rest are left out");
      if (!m.glyphs.empty()) return true;
    }
  }
  return false;
}

// Byte lengths of the code points of s.
std::vector<size_t> code_point_ends(std::string_view s) {
  // Each entry is the offset just past a code point: "aé" gives 1 and 3. The size is the number of
  // code points, and each entry is a valid place to cut.
  std::vector<size_t> ends;
  for (size_t i = 0; i < s.size();) {
    next_code_point(s, i);
    ends.push_back(i);
  }
  return ends;
}

// A font file mapped read-only for the life of the process; empty when it cannot be mapped.
std::string_view map_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  void* p = MAP_FAILED;
  // p stays MAP_FAILED when any condition fails, so the single test below covers them all. A
  // successful mapping outlives the close of its descriptor.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  ::close(fd);
  if (p == MAP_FAILED) return {};
  // Glyphs are read here and there: no read-ahead around each one.
  ::madvise(p, static_cast<size_t>(st.st_size), MADV_RANDOM);
  return {static_cast<const char*>(p), static_cast<size_t>(st.st_size)};
}

std::optional<LoadedFont> load(const std::string& path) {
  const std::string_view bytes = map_file(path);
  // An unmapped file arrives here as empty data, whose version reads as 0, so parse_font turns it
  // down and both failures share one path.
  std::optional<FontMetrics> m = parse_font(bytes);
  if (!m) {
    if (!bytes.empty()) ::munmap(const_cast<char*>(bytes.data()), bytes.size());
    log_warning("text metrics: " + path +
                " cannot be read; texts are measured with a fixed approximation and not drawn. Install the "
                "Debian package fonts-dejavu-core.");
    return std::nullopt;
  }
  // LoadedFont keeps a view into the mapping, so the mapping must stay in place from here on.
  return LoadedFont{bytes, std::move(*m)};
}

const FontMetrics* font(bool bold) {
  const LoadedFont* f = loaded_font(bold);
  return f ? &f->metrics : nullptr;
}

}  // namespace

const LoadedFont* loaded_font(bool bold) {
  // A failed load is remembered like a good one: the warning comes once, and a font installed
  // later is noticed only after a restart.
  static const std::optional<LoadedFont> regular = load(font_path(false));
  // Without the bold file, bold texts share the regular font.
  static const bool one_file = font_path(true) == font_path(false);
  if (!bold || one_file) return regular ? &*regular : nullptr;
  // Loaded at the first bold request. If this file exists but cannot be parsed, the result is null
  // and bold texts do not fall back to the regular font.
  static const std::optional<LoadedFont> heavy = load(font_path(true));
  return heavy ? &*heavy : nullptr;
}

// Decodes one UTF-8 code point at i and moves i past it. i must be below s.size(). It moves by at
// least one byte even on bad input, which is what ends the callers' loops.
char32_t next_code_point(std::string_view s, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = byte(i);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  if (n == 0 || i + n > s.size()) {
    ++i;
    return kReplacement;
  }
  // The mask keeps the lead byte's payload bits. For C3 A9, n is 2 and the mask 0x1F, leaving 3;
  // the loop then makes 3 << 6 | 0x29, which is 0xE9.
  char32_t cp = n == 1 ? c : c & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    // Only the lead byte is skipped, so a valid character right after a broken sequence is not
    // swallowed.
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  // The smallest value that needs n bytes. Overlong forms fall below it: C0 AF decodes to 0x2F,
  // under 0x80, and becomes one replacement for both bytes.
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  i += n;
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  return cp;
}

std::string font_path(bool bold) {
  const std::string dir = kFontDir;
  if (!bold) return dir + "DejaVuSans.ttf";
  // Without the bold file, bold texts use the regular one, in drawing and in measuring.
  std::ifstream probe(dir + "DejaVuSans-Bold.ttf");
  return probe ? dir + "DejaVuSans-Bold.ttf" : dir + "DejaVuSans.ttf";
}

// Merges the pending entries into sorted runs without overlaps, the form find relies on.
void GlyphMap::finish() {
  if (pending_.empty()) return;
  // What the map holds already comes first, so it stays.
  std::vector<Entry> all;
  all.reserve(size_ + pending_.size());
  for (const Run& r : runs_)
    for (uint32_t k = 0; k < r.count; ++k) all.push_back({r.first + k, static_cast<uint16_t>(r.glyph + k)});
  all.insert(all.end(), pending_.begin(), pending_.end());
  pending_.swap(all);
  // The sort must be stable: among equal code points the earliest added stays in front, and the
  // loop below keeps only that one.
  std::stable_sort(pending_.begin(), pending_.end(), [](const Entry& a, const Entry& b) { return a.c < b.c; });
  runs_.clear();
  size_ = 0;
  for (size_t i = 0; i < pending_.size(); ++i) {
    const Entry& e = pending_[i];
    if (i > 0 && pending_[i - 1].c == e.c) continue;
    ++size_;
    if (!runs_.empty()) {
      Run& last = runs_.back();
      // A run grows only while code point and glyph both step by one. Code points 65, 66, 67 with
      // glyphs 36, 37, 38 become one run; a jump in either starts another.
      if (e.c == last.first + last.count && e.glyph == last.glyph + last.count) {
        ++last.count;
        continue;
      }
    }
    runs_.push_back({e.c, 1, e.glyph});
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<Entry>().swap(pending_);
  runs_.shrink_to_fit();
}

// Finds the last run starting at or before c. In a run from 65 with count 3 and glyph 36, 66 gives
// 37, while 68 is past the count and gives 0, the missing glyph.
uint16_t GlyphMap::find(char32_t c) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), c, [](char32_t v, const Run& r) { return v < r.first; });
  if (it == runs_.begin()) return 0;
  --it;
  return c - it->first < it->count ? static_cast<uint16_t>(it->glyph + (c - it->first)) : 0;
}

uint16_t FontMetrics::glyph(char32_t c) const { return glyphs.find(c); }

int FontMetrics::advance(uint16_t g) const {
  if (advances.empty()) return 0;
  // Glyphs past the end of the list share the last advance, as TrueType defines for fonts that
  // leave out repeated widths.
  return advances[std::min<size_t>(g, advances.size() - 1)];
}

std::optional<FontMetrics> parse_font(std::string_view data) {
  const Bytes b{data};
  const uint32_t version = b.u32(0);
  if (version != 0x00010000 && version != 0x74727565) return std::nullopt;  // TrueType outlines
  const Table head = find_table(b, "head"), hhea = find_table(b, "hhea"), hmtx = find_table(b, "hmtx"),
              cmap = find_table(b, "cmap");
  // The minimum lengths cover the fixed fields read below. hmtx is bounded by metrics_count
  // instead, and cmap by its readers.
  if (!head.ok || head.len < 54 || !hhea.ok || hhea.len < 36 || !hmtx.ok || !cmap.ok) return std::nullopt;
  FontMetrics m;
  m.units_per_em = static_cast<int>(b.u16(head.off + 18));
  // Also keeps the divisions by units_per_em in Measurer away from zero.
  if (m.units_per_em < 16 || m.units_per_em > 16384) return std::nullopt;
  m.ascender = b.s16(hhea.off + 4);
  m.descender = b.s16(hhea.off + 6);
  m.line_gap = b.s16(hhea.off + 8);
  // A descender below the baseline is negative, so 800 and -200 make a height of 1000.
  if (m.ascender - m.descender <= 0) return std::nullopt;
  // The count is cut to the 4-byte records that fit: a claim of 300 in a 400-byte table gives 100.
  const size_t metrics_count = std::min<size_t>(b.u16(hhea.off + 34), hmtx.len / 4);
  if (metrics_count == 0) return std::nullopt;
  m.advances.reserve(metrics_count);
  for (size_t g = 0; g < metrics_count; ++g)
    m.advances.push_back(static_cast<uint16_t>(b.u16(hmtx.off + 4 * g)));
  if (!read_cmap(b, cmap, m)) return std::nullopt;
  return m;
}

float Measurer::width(std::string_view line) const {
  // Written as a negation so that NaN is caught along with zero and negative sizes.
  if (!(font_size > 0)) return 0;
  if (!metrics) return static_cast<float>(code_point_ends(line).size()) * kApproxAdvanceEm * font_size;
  const float scale = font_size / static_cast<float>(metrics->units_per_em);
  float w = 0;
  for (size_t i = 0; i < line.size();)
    w += std::round(static_cast<float>(metrics->advance(metrics->glyph(next_code_point(line, i)))) * scale);
  return w;
}

float Measurer::line_height() const {
  if (!(font_size > 0)) return 0;
  if (!metrics) return kApproxLineEm * font_size;
  // Rounded up to whole pixels: 2384 units at 2048 per em and size 16 are 18.625, so 19.
  return std::ceil(static_cast<float>(metrics->ascender - metrics->descender) * font_size /
                   static_cast<float>(metrics->units_per_em));
}

float Measurer::line_skip() const {
  if (!metrics || !(font_size > 0)) return line_height();
  // The distance from one line to the next. A negative line gap counts as 0, so the skip is never
  // less than line_height().
  return std::ceil(
      static_cast<float>(metrics->ascender - metrics->descender + std::max(0, metrics->line_gap)) *
      font_size / static_cast<float>(metrics->units_per_em));
}

// Splits at newlines first, then wraps each paragraph by words. Empty text gives one empty line,
// and a trailing newline adds one. A width that is not above 0 turns wrapping off.
std::vector<std::string> Measurer::wrap(std::string_view text, float wrap_width) const {
  std::vector<std::string> lines;
  // Float sums may land a hair over a width they fill exactly.
  const float limit = wrap_width + 1e-3f;
  const auto fits = [&](std::string_view s) { return width(s) <= limit; };
  size_t para_start = 0;
  while (true) {
    const size_t nl = text.find('\n', para_start);
    const std::string_view para =
        text.substr(para_start, nl == std::string_view::npos ? nl : nl - para_start);
    if (!(wrap_width > 0)) {
      lines.emplace_back(para);
    } else {
      std::string cur;
      bool started = false;
      size_t word_start = 0;
      // The <= lets an empty paragraph run once and a trailing space yield a last empty word, so
      // "a " keeps its space if it fits.
      while (word_start <= para.size()) {
        const size_t sp = std::min(para.find(' ', word_start), para.size());
        std::string_view word = para.substr(word_start, sp - word_start);
        word_start = sp + 1;
        if (started) {
          std::string joined = cur + ' ' + std::string(word);
          if (fits(joined)) {
            cur = std::move(joined);
            continue;
          }
          lines.push_back(std::move(cur));
        }
        // A word too wide alone is cut after the most characters that fit, at least one.
        while (!fits(word)) {
          const std::vector<size_t> ends = code_point_ends(word);
          // A single character wider than the limit stays whole; without this exit the loop would
          // never end.
          if (ends.size() <= 1) break;
          size_t cut = ends[0];
          for (size_t k = 1; k < ends.size() && fits(word.substr(0, ends[k])); ++k) cut = ends[k];
          lines.emplace_back(word.substr(0, cut));
          word.remove_prefix(cut);
        }
        // The rest of a cut word opens the next line, and following words may still join it.
        cur = std::string(word);
        started = true;
      }
      lines.push_back(std::move(cur));
    }
    if (nl == std::string_view::npos) break;
    para_start = nl + 1;
  }
  return lines;
}

TextSize Measurer::measure(std::string_view text, float wrap_width) const {
  if (!(font_size > 0)) return {};
  const std::vector<std::string> lines = wrap(text, wrap_width);
  TextSize s;
  for (const std::string& l : lines) s.width = std::max(s.width, width(l));
  // wrap returns at least one line, so the subtraction cannot wrap around. Three lines take one
  // line height and two skips.
  s.height = line_height() + static_cast<float>(lines.size() - 1) * line_skip();
  return s;
}

}  // namespace bz::text_detail

namespace bz {

using text_detail::Measurer;

TextSize measure_text(std::string_view text, float font_size, bool bold, float wrap_width) {
  return Measurer{text_detail::font(bold), font_size}.measure(text, wrap_width);
}

// measure_text breaks lines with the same wrap, so equal arguments give the lines it measured.
std::vector<std::string> wrap_text(std::string_view text, float font_size, float wrap_width, bool bold) {
  return Measurer{text_detail::font(bold), font_size}.wrap(text, wrap_width);
}

float text_line_height(float font_size, bool bold) {
  // This is the skip, line gap included, so it can exceed the height measure_text gives for one
  // line.
  return Measurer{text_detail::font(bold), font_size}.line_skip();
}

}  // namespace bz
