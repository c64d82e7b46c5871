#pragma once
// Textures decoded from PNG or JPEG bytes, and sprites cut from them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace bz {

enum class BlendMode : uint8_t { Alpha, Additive };
enum class TextAlign : uint8_t { Left, Center, Right };

class Texture {
 public:
  Texture(int w, int h, std::vector<uint8_t> rgba, std::string name = "");
  // PNG or JPEG bytes; nullptr (with one log line naming the picture, unless report is false) for
  // anything else.
  static std::shared_ptr<Texture> from_bytes(const std::vector<uint8_t>& bytes, std::string name = "",
                                             bool report = true);
  // The package picture at ADDRESS, whose file reads BYTES: taken over decoded if it was read
  // ahead, else undecoded(BYTES). Marked as coming from ADDRESS (see set_source).
  static std::shared_ptr<Texture> from_package(const std::string& address, const std::vector<uint8_t>& bytes,
                                               std::string name, bool report = true);
  // A texture from the package's assets/Sprites/NAME.bytes (cached per name).
  static std::shared_ptr<Texture> load_sprite_asset(const std::string& name);
  static std::shared_ptr<Texture> white();

  int width() const { return w_; }
  int height() const { return h_; }
  // RGBA, row 0 at the top; empty while released.
  const std::vector<uint8_t>& pixels() const { return rgba_; }
  const std::string& name() const { return name_; }
  uint64_t id() const { return id_; }  // unique for the run; backends cache by it
  uint32_t version() const { return version_; }
  void set_pixels(std::vector<uint8_t> rgba) {
    rgba_ = std::move(rgba);
    source_.clear();
    ++version_;
  }
  // Frees the pixels at once and leaves a 0 x 0 texture: whatever still shows it draws nothing.
  void destroy();
  bool destroyed() const { return destroyed_; }
  // Once a renderer holds its own copy: drops the pixels of a package picture, which
  // reload_pixels() reads again. Pixels with nowhere to come from again are kept.
  void release_pixels() const;
  // True when the pixels are there (again); false, logged, if the package no longer has them.
  bool reload_pixels() const;
  // BYTES read from the package address ADDRESS, checked and sized but not decoded: the pixels
  // come when first asked for, so a picture is never held whole beside its upload. nullptr
  // (logged as from_bytes logs) for what is no picture.
  static std::shared_ptr<Texture> undecoded(const std::vector<uint8_t>& bytes, std::string name,
                                            std::string address, bool report = true);
  // Marks the pixels as decoded from the package address ADDRESS, so release_pixels() may drop them.
  void set_source(std::string address) { source_ = std::move(address); }
  // For a load of ADDRESS that replaces this picture before it was drawn: a new texture with its
  // decoded pixels, moved (this one is left released), instead of decoding them again. Null when
  // this one holds no pixels decoded from ADDRESS.
  std::shared_ptr<Texture> hand_over(const std::string& address) const;
  // Each row, top first, w * 4 bytes valid during the call: from the pixels when they are there,
  // else decoded from the package one row at a time and not kept. False, logged, when the
  // package no longer has them (then no row, or only some, came).
  bool for_each_row(const std::function<void(int y, const uint8_t* rgba)>& row) const;
  // Whether there are pixels, or a package to decode them from.
  bool readable() const { return !rgba_.empty() || !source_.empty(); }

 private:
  int w_, h_;
  mutable std::vector<uint8_t> rgba_;
  // The package address the pixels came from, if any; cleared when it fails, so it logs once.
  mutable std::string source_;
  std::string name_;
  uint64_t id_;
  uint32_t version_ = 1;
  bool destroyed_ = false;
};

class Sprite {
 public:
  // rect in texture pixels (origin bottom-left), pivot normalised within rect.
  static std::shared_ptr<Sprite> create(std::shared_ptr<Texture> tex, Rect rect, Vec2 pivot,
                                        float pixels_per_unit);
  // Whole texture, centred pivot.
  static std::shared_ptr<Sprite> from_texture(std::shared_ptr<Texture> tex, float pixels_per_unit = 96);
  // The package sprite NAME (assets/Sprites/NAME.bytes) at 96 pixels per world unit; nullptr if missing.
  static std::shared_ptr<Sprite> load(const std::string& name);

  const std::shared_ptr<Texture>& texture() const { return tex_; }
  Rect rect() const { return rect_; }
  Vec2 pivot() const { return pivot_; }
  float pixels_per_unit() const { return ppu_; }
  Vec2 size_units() const { return {rect_.w / ppu_, rect_.h / ppu_}; }
  std::string name;

 private:
  std::shared_ptr<Texture> tex_;
  Rect rect_;
  Vec2 pivot_;
  float ppu_ = 96;
};

}  // namespace bz
