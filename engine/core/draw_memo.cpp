/*
 * Answers whether a draw list matches the remembered one, and takes a differing list in as the new
 * memory. Cheap sizes and scalars are compared first, then vertices, indices and commands. Texts
 * sit end to end in one string, and each remembered command keeps its offset and length there.
 */
#include "engine/core/draw_memo.h"

#include <algorithm>
#include <cstring>

namespace bz {

DrawMemo::Cmd DrawMemo::describe(const DrawCmd& c, size_t text_at) {
  Cmd d{};
  d.kind = c.kind;
  d.blend = c.blend;
  d.texture_id = c.texture ? c.texture->id() : 0;
  d.texture_version = c.texture ? c.texture->version() : 0;
  d.first_index = c.first_index;
  d.index_count = c.index_count;
  d.font_px = c.font_px;
  d.color = c.color;
  d.rect = c.rect;
  d.clip = c.clip;
  d.align = c.align;
  d.bold = c.bold;
  d.text_at = text_at;
  d.text_size = c.text.size();
  return d;
}

// text_at is left out, since it is a place in texts_ and no part of the picture; the caller
// compares the text bytes itself.
bool DrawMemo::same(const Cmd& a, const Cmd& b) {
  return a.kind == b.kind && a.blend == b.blend && a.texture_id == b.texture_id &&
         a.texture_version == b.texture_version && a.first_index == b.first_index &&
         a.index_count == b.index_count && a.font_px == b.font_px && a.color == b.color && a.rect == b.rect &&
         a.clip == b.clip && a.align == b.align && a.bold == b.bold && a.text_size == b.text_size;
}

bool DrawMemo::same_as_last(const DrawList& list) {
  bool same_list = valid_ && list.clear == clear_ && list.view_offset == view_offset_ &&
                   list.vertices.size() == vertices_.size() && list.indices.size() == indices_.size() &&
                   list.cmds.size() == cmds_.size();
  if (same_list) {
    same_list =
        std::equal(list.indices.begin(), list.indices.end(), indices_.begin()) &&
        std::equal(list.vertices.begin(), list.vertices.end(), vertices_.begin(),
                   [](const DrawVertex& a, const DrawVertex& b) {
                     return a.x == b.x && a.y == b.y && a.u == b.u && a.v == b.v && a.color == b.color;
                   });
  }
  if (same_list) {
    for (size_t i = 0; i < cmds_.size() && same_list; ++i) {
      const DrawCmd& c = list.cmds[i];
      const Cmd& m = cmds_[i];
      // same() has already matched text_size, so memcmp reads no further than either text.
      same_list = same(describe(c, m.text_at), m) &&
                  std::memcmp(c.text.data(), texts_.data() + m.text_at, m.text_size) == 0;
    }
  }
  if (same_list) return true;

  // Remember this one, reusing the storage of the last.
  valid_ = true;
  clear_ = list.clear;
  view_offset_ = list.view_offset;
  vertices_.assign(list.vertices.begin(), list.vertices.end());
  indices_.assign(list.indices.begin(), list.indices.end());
  cmds_.clear();
  texts_.clear();
  for (const DrawCmd& c : list.cmds) {
    // The offset is taken before the append: texts "ab" then "cde" get text_at 0 and 2, and texts_
    // ends as "abcde".
    cmds_.push_back(describe(c, texts_.size()));
    texts_ += c.text;
  }
  return false;
}

}  // namespace bz
