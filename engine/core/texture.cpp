/*
 * Loads package pictures and keeps their pixels only as long as needed. Worker threads read and
 * decode pictures ahead into futures keyed by address; a loader takes such a result over, or reads
 * the file itself and notes only the picture's size. A texture with a source address but no pixels
 * is decoded again on demand, whole or row by row. The map of read-aheads and the counters have no
 * lock, so calls that use them must not overlap; the workers touch only their own job list.
 */
#include "platform/engine/texture.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <unordered_map>

#include "engine/core/decode.h"
#include "engine/core/engine.h"
#include "engine/core/package.h"
#include "engine/core/sprite_prefetch.h"
#include "platform/engine/app.h"
#include "platform/engine/log.h"

namespace bz {
namespace {

// Atomic, so textures built on different threads still get distinct ids; numbering starts at 1.
std::atomic<uint64_t> g_next_texture_id{1};

// The running engine's; with none, nothing is kept.
std::unordered_map<std::string, std::shared_ptr<Texture>>* sprite_cache() {
  Engine* e = Engine::current();
  return e ? &e->sprite_cache() : nullptr;
}

// The result is also the key of the read-ahead map and the sprite cache, so prefetching and
// loading must both build it here to find each other's entries.
std::string sprite_address(const std::string& package, const std::string& name) {
  return "jar:file://" + package + "!/assets/Sprites/" + name + ".bytes";
}

// img is empty both when the read failed and when the decoder refused the bytes; read.ok() tells
// the two apart, and is still asked after the bytes are dropped.
struct Decoded {
  ReadResult read;
  std::optional<ImageRGBA> img;
  std::string why;  // the decoder's complaint, logged by whoever takes the picture over
};

Decoded read_and_decode(const std::string& address, const std::string& name) {
  Decoded d;
  d.read = read_address(address);
  if (d.read.ok()) d.img = decode_image(d.read.bytes, name, true, &d.why);
  // A read-ahead waits with its pixels; the file's bytes are not needed beside them.
  std::vector<uint8_t>().swap(d.read.bytes);
  return d;
}

void log_unreadable(const std::string& name, const std::string& why) {
  log_warning("picture '" + name + "' cannot be read from the package: " + why);
}

// One entry per read-ahead; a picture read ahead twice serves two decodes.
std::unordered_multimap<std::string, std::future<Decoded>>& prefetched() {
  static std::unordered_multimap<std::string, std::future<Decoded>> p;
  return p;
}

constexpr size_t kPrefetchWorkers = 3;

// Joined as the program ends, after the last read-ahead is done.
std::vector<std::future<void>>& prefetch_workers() {
  static std::vector<std::future<void>> w;
  return w;
}

SpritePrefetchCounts& counts() {
  static SpritePrefetchCounts c;
  return c;
}

// Blocks until the worker has finished this picture. The entry is then removed, so the next take
// of the same address gets another read-ahead or none.
std::optional<Decoded> take_prefetched(const std::string& address) {
  auto it = prefetched().find(address);
  if (it == prefetched().end()) return std::nullopt;
  Decoded d = it->second.get();
  prefetched().erase(it);
  ++counts().read_ahead;
  return d;
}

}  // namespace

void prefetch_sprite_assets(const std::string& package, const std::vector<std::string>& names) {
  // A few workers share the pictures: a thread each would compete with the window's opening for
  // the cores and the address space.
  struct Job {
    std::string address, name;
    std::promise<Decoded> done;
  };
  // Shared with the workers, which go on after this function returns. The vector gets its full
  // size at once, so the references they hold into it stay valid.
  auto jobs = std::make_shared<std::vector<Job>>(names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    Job& j = (*jobs)[i];
    j.address = sprite_address(package, names[i]);
    j.name = names[i];
    // All futures are in the map before a worker starts, so a load right after this call finds its
    // entry and waits instead of reading the file a second time.
    prefetched().emplace(j.address, j.done.get_future());
  }
  auto next = std::make_shared<std::atomic<size_t>>(0);
  const size_t workers = std::min(kPrefetchWorkers, names.size());
  // Only finished workers are removed: destroying the future of a running std::async task would
  // block until it ends.
  std::erase_if(prefetch_workers(), [](const std::future<void>& f) {
    return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  });
  // The futures must be kept for the same reason: a discarded one would make this loop wait for
  // each worker in turn.
  for (size_t k = 0; k < workers; ++k)
    prefetch_workers().push_back(std::async(std::launch::async, [jobs, next] {
      // Each index is claimed once. With 5 names and 3 workers, 0, 1 and 2 go first, whoever is
      // free takes 3 and then 4, and any higher index ends a worker.
      for (size_t i; (i = (*next)++) < jobs->size();) {
        Job& j = (*jobs)[i];
        j.done.set_value(read_and_decode(j.address, j.name));
      }
    }));
}

// Does not wait: the workers still finish their jobs, and the unwanted results go away with the
// job list.
size_t drop_prefetched_sprites() {
  const size_t n = prefetched().size();
  prefetched().clear();
  return n;
}

SpritePrefetchCounts sprite_prefetch_counts() {
  SpritePrefetchCounts c = counts();
  // Counts read-aheads still being decoded as well as finished ones.
  c.waiting = static_cast<int>(prefetched().size());
  return c;
}

Texture::Texture(int w, int h, std::vector<uint8_t> rgba, std::string name)
    : w_(w < 0 ? 0 : w),
      h_(h < 0 ? 0 : h),
      rgba_(std::move(rgba)),
      name_(std::move(name)),
      id_(g_next_texture_id++) {
  // Uses the clamped sizes, so a negative one gives 0 bytes and not a huge count; 64 x 32 needs
  // 8192.
  const size_t want = static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4;
  if (rgba_.size() != want) {
    // A backend reads exactly w*h*4 bytes; pad or cut rather than let it overrun.
    log_warning("texture '" + name_ + "' has " + std::to_string(rgba_.size()) + " bytes for " +
                std::to_string(w_) + "x" + std::to_string(h_));
    rgba_.resize(want, 0);
  }
}

void Texture::destroy() {
  // Swapping with an empty vector frees the memory, which clear() would keep as capacity.
  std::vector<uint8_t>().swap(rgba_);
  source_.clear();  // nothing may read a destroyed picture back
  w_ = h_ = 0;
  destroyed_ = true;
  ++version_;
}

std::shared_ptr<Texture> Texture::from_bytes(const std::vector<uint8_t>& bytes, std::string name,
                                             bool report) {
  // The decoder logs its own failures, naming the picture; one line per bad picture is enough.
  auto img = decode_image(bytes, name, report);
  if (!img) return nullptr;
  if (img->width <= 0 || img->height <= 0) {
    if (report) log_warning("picture '" + name + "' is empty");
    return nullptr;
  }
  return std::make_shared<Texture>(img->width, img->height, std::move(img->rgba), std::move(name));
}

// Waits for the worker, but leaves the entry in the map, so package_picture can still take it
// over.
bool read_ahead_read(const std::string& address) {
  auto it = prefetched().find(address);
  if (it == prefetched().end()) return false;
  // A future gives its value once: the value is put back, ready, for whoever takes it over.
  Decoded d = it->second.get();
  const bool read = d.read.ok();
  std::promise<Decoded> again;
  again.set_value(std::move(d));
  it->second = again.get_future();
  return read;
}

std::shared_ptr<Texture> package_picture(const std::string& address,
                                         const std::function<const std::vector<uint8_t>&()>& bytes,
                                         std::string name, bool report) {
  std::optional<Decoded> ahead = take_prefetched(address);
  // A read-ahead that could not read the file leaves it to the bytes this caller has.
  if (!ahead || !ahead->read.ok()) {
    ++counts().in_place;
    return Texture::undecoded(bytes(), std::move(name), address, report);
  }
  // The file was read but holds no usable picture, so bytes() is not asked for a second attempt.
  if (!ahead->img || ahead->img->width <= 0 || ahead->img->height <= 0) {
    if (report) log_warning(ahead->img ? "picture '" + name + "' is empty" : ahead->why);
    return nullptr;
  }
  auto t = std::make_shared<Texture>(ahead->img->width, ahead->img->height, std::move(ahead->img->rgba),
                                     std::move(name));
  t->set_source(address);
  return t;
}

std::shared_ptr<Texture> Texture::from_package(const std::string& address, const std::vector<uint8_t>& bytes,
                                               std::string name, bool report) {
  // The lambda's return type must stay spelled out: a deduced one would copy the vector and leave
  // the reference dangling.
  return package_picture(
      address, [&]() -> const std::vector<uint8_t>& { return bytes; }, std::move(name), report);
}

std::shared_ptr<Texture> Texture::undecoded(const std::vector<uint8_t>& bytes, std::string name,
                                            std::string address, bool report) {
  const std::optional<ImageSize> size = image_size(bytes, name, report);
  if (!size) return nullptr;
  // Built as 0 x 0 so that the constructor finds nothing to pad; the real size is set afterwards.
  // Size and source without pixels mean "decode when needed".
  auto tex = std::make_shared<Texture>(0, 0, std::vector<uint8_t>(), std::move(name));
  tex->w_ = size->width;
  tex->h_ = size->height;
  tex->source_ = std::move(address);
  return tex;
}

// Tries the cache, then a read-ahead, then the file. Only successes are cached, so a failed sprite
// is tried again by the next call.
std::shared_ptr<Texture> Texture::load_sprite_asset(const std::string& name) {
  const std::string address = sprite_address(Application::data_path(), name);
  auto* cache = sprite_cache();
  if (cache)
    if (auto it = cache->find(address); it != cache->end()) return it->second;
  std::optional<Decoded> ahead = take_prefetched(address);
  if (!ahead) {
    ++counts().in_place;
    // Decoded when first drawn, in rows, rather than held whole until then.
    ReadResult r = read_address(address);
    if (!r.ok()) {
      log_warning("sprite '" + name + "' could not be read: " + r.error);
      return nullptr;
    }
    std::shared_ptr<Texture> tex = undecoded(r.bytes, name, address, true);
    if (tex && cache) cache->emplace(address, tex);
    return tex;
  }
  Decoded d = std::move(*ahead);
  if (!d.read.ok()) {
    log_warning("sprite '" + name + "' could not be read: " + d.read.error);
    return nullptr;
  }
  if (!d.img) {
    // One line per bad picture, with the decoder's reason.
    log_warning(d.why);
    return nullptr;
  }
  if (d.img->width <= 0 || d.img->height <= 0) {
    log_warning("picture '" + name + "' is empty");
    return nullptr;
  }
  auto tex = std::make_shared<Texture>(d.img->width, d.img->height, std::move(d.img->rgba), name);
  tex->source_ = address;
  if (cache) cache->emplace(address, tex);
  return tex;
}

// Moves the pixels into a new texture of the same size and source. This one keeps its source and
// can reload them later; null when it holds no pixels or comes from another address.
std::shared_ptr<Texture> Texture::hand_over(const std::string& address) const {
  if (rgba_.empty() || source_.empty() || source_ != address || destroyed_) return nullptr;
  auto t = std::make_shared<Texture>(w_, h_, std::move(rgba_), name_);
  // A moved-from vector has no promised content; this makes it surely empty, the state that
  // triggers a reload.
  std::vector<uint8_t>().swap(rgba_);
  t->source_ = source_;
  return t;
}

void Texture::release_pixels() const {
  // Without a source the pixels could not be brought back, so they stay.
  if (!source_.empty()) std::vector<uint8_t>().swap(rgba_);
}

bool Texture::reload_pixels() const {
  if (!rgba_.empty() || source_.empty()) return true;
  ReadResult r = read_address(source_);
  std::string why;
  std::optional<ImageRGBA> img = r.ok() ? decode_image(r.bytes, "", false, &why) : std::nullopt;
  // The size was already given out, to sprite rects for one, so a picture that now differs is
  // refused.
  if (!img || img->width != w_ || img->height != h_) {
    log_unreadable(name_, !r.ok() ? r.error : img ? "it changed" : why);
    // Forgetting the source keeps later calls from reading and logging the same failure again.
    source_.clear();
    return false;
  }
  rgba_ = std::move(img->rgba);
  return true;
}

// Rows come from the held pixels or straight from the decoder, without filling rgba_. On false,
// row may already have run for part of the picture.
bool Texture::for_each_row(const std::function<void(int y, const uint8_t* rgba)>& row) const {
  const size_t stride = static_cast<size_t>(w_) * 4;
  if (!rgba_.empty() || source_.empty()) {
    // Also catches a texture whose source was forgotten after a failure: it has a size but 0
    // bytes.
    if (rgba_.size() < stride * static_cast<size_t>(h_)) return false;
    for (int y = 0; y < h_; ++y) row(y, rgba_.data() + static_cast<size_t>(y) * stride);
    return true;
  }
  ReadResult r = read_address(source_);
  if (!r.ok()) {
    log_unreadable(name_, r.error);
    source_.clear();
    return false;
  }
  bool same_size = true;
  const ImageRows out{
      .start = [&](int w, int h) { same_size = w == w_ && h == h_; },
      .row =
          [&](int y, const uint8_t* rgba) {
            // The caller expects w_ x h_, so rows of a picture with another size are held back.
            if (same_size) row(y, rgba);
          },
  };
  std::string why;
  if (!decode_image_rows(r.bytes, out, why) || !same_size) {
    log_unreadable(name_, same_size ? why : "it changed");
    source_.clear();
    return false;
  }
  return true;
}

std::shared_ptr<Texture> Texture::white() {
  // One shared instance of 4 * 4 * 4 = 64 bytes; destroying it would empty it for every user.
  static const std::shared_ptr<Texture> t =
      std::make_shared<Texture>(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255), "white");
  return t;
}

std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<Texture> tex, Rect rect, Vec2 pivot,
                                       float pixels_per_unit) {
  if (!tex) return nullptr;
  auto s = std::make_shared<Sprite>();
  s->tex_ = std::move(tex);
  s->rect_ = rect;
  s->pivot_ = pivot;
  s->ppu_ = pixels_per_unit > 0 ? pixels_per_unit : 96;
  s->name = s->tex_->name();
  return s;
}

std::shared_ptr<Sprite> Sprite::from_texture(std::shared_ptr<Texture> tex, float pixels_per_unit) {
  if (!tex) return nullptr;
  // Must be read before tex is moved into create(). The size is known even when the pixels are not
  // decoded yet.
  Rect r{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())};
  return create(std::move(tex), r, {0.5f, 0.5f}, pixels_per_unit);
}

std::shared_ptr<Sprite> Sprite::load(const std::string& name) {
  auto s = from_texture(Texture::load_sprite_asset(name), 96);
  if (s) s->name = name;
  return s;
}

}  // namespace bz
