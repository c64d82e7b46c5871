#pragma once
// Remembers the last drawn frame's draw list, so a window can leave a frame that would show the
// same picture undrawn. Pictures count by identity and version, so a changed picture is a change.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/draw_list.h"

namespace bz {

class DrawMemo {
 public:
  // True when list draws what the remembered frame drew; otherwise list is remembered.
  bool same_as_last(const DrawList& list);
  // The next frame is drawn whatever it holds (the window lost its picture, or was resized).
  void forget() { valid_ = false; }

 private:
  struct Cmd {
    DrawCmd::Kind kind;
    BlendMode blend;
    uint64_t texture_id;
    uint64_t texture_version;
    uint32_t first_index, index_count;
    float font_px;
    Color color;
    Rect rect, clip;
    TextAlign align;
    bool bold;
    size_t text_at, text_size;  // in texts_
  };
  static Cmd describe(const DrawCmd& c, size_t text_at);
  static bool same(const Cmd& a, const Cmd& b);

  bool valid_ = false;
  Color clear_;
  Vec2 view_offset_;
  std::vector<DrawVertex> vertices_;
  std::vector<uint32_t> indices_;
  std::vector<Cmd> cmds_;
  std::string texts_;
};

}  // namespace bz
