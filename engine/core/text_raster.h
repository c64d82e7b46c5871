#pragma once
// Texts drawn into coverage bitmaps with stb_truetype from the interface font files, laid out by
// the same metrics and wrapping as the engine's text measuring. Plain C++: any renderer uploads
// the bitmap and tints it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace bz {

struct TextBitmap {
  int w = 0, h = 0;
  std::vector<uint8_t> alpha;  // w * h coverage values, rows top first
};

class TextRaster {
 public:
  TextRaster();
  ~TextRaster();
  TextRaster(const TextRaster&) = delete;
  TextRaster& operator=(const TextRaster&) = delete;

  // The font files were read and parsed; otherwise render() gives empty bitmaps (logged once).
  bool available();
  // px is the font size in output pixels (an em), wrap_px the wrap width (0: only at newlines),
  // align 0 left, 1 centre, 2 right within the widest line.
  TextBitmap render(const std::string& text, int px, bool bold, int wrap_px, int align);

 private:
  struct Font;
  bool open();
  std::unique_ptr<Font> regular_, bold_;
  bool tried_ = false, ok_ = false;
};

}  // namespace bz
