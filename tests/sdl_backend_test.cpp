// The window backend on SDL's dummy video driver with the software renderer: what happens to
// pictures once uploaded, and closing the window ahead of the rest.
#include "engine/sdl/sdl_backend.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/core/decode.h"
#include "engine/core/draw_list.h"
#include "engine/core/engine.h"
#include "engine/core/frame_wake.h"
#include "engine/core/package.h"

namespace bz::sdl {
namespace {

// A package picture drawn over the whole screen: red on top, blue below.
struct BackendTest : ::testing::Test {
  // One folder per test: CTest runs them side by side, and one rewrites its picture.
  std::string pkg =
      testing::TempDir() + "backend_pkg_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::unique_ptr<Engine> engine;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::filesystem::create_directories(pkg + "/assets/Sprites");
    const uint8_t px[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/halves.bytes", 2, 2, px));
    engine = std::make_unique<Engine>(EngineConfig{pkg});
  }

  static BackendOptions options(bool keep_pixels, bool copies_at_drawn_size = true) {
    BackendOptions o;
    o.copies_at_drawn_size = copies_at_drawn_size;
    o.software_renderer = true;
    o.vsync = false;
    o.fixed_size = true;
    o.services = false;
    o.keep_pixels = keep_pixels;
    return o;
  }

  static DrawList picture(const Texture* tex) {
    DrawList list;
    const Color white{1, 1, 1, 1};
    const DrawVertex quad[4] = {{0, 0, 0, 0, white},
                                {Screen::kWidth, 0, 1, 0, white},
                                {Screen::kWidth, Screen::kHeight, 1, 1, white},
                                {0, Screen::kHeight, 0, 1, white}};
    list.add_quad(tex, BlendMode::Alpha, quad, Rect{}, 0);
    return list;
  }

  // The red channel of the top row and of the bottom row of the last frame.
  std::pair<int, int> top_and_bottom_red(Backend& b) {
    const std::string shot = pkg + "_shot.png";
    EXPECT_TRUE(b.save_png(shot));
    ReadResult r = read_address("file://" + shot);
    auto img = decode_image(r.bytes);
    if (!img) return {-1, -1};
    const size_t row = static_cast<size_t>(img->width) * 4;
    return {img->rgba[row * 2 + row / 2], img->rgba[row * static_cast<size_t>(img->height - 3) + row / 2]};
  }
};

TEST_F(BackendTest, UploadedPicturesDropTheirPixelsAndReadThemAgainAfterAnEviction) {
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep ? "kept" : "released");
    Backend b;
    ASSERT_TRUE(b.init(options(keep)));
    auto tex = Texture::load_sprite_asset("halves");
    ASSERT_TRUE(tex);
    b.render(picture(tex.get()));
    EXPECT_EQ(tex->pixels().empty(), !keep);
    EXPECT_EQ(top_and_bottom_red(b), std::make_pair(255, 0));

    // Not drawn for more than ten seconds of frames: the renderer gives its copy back. A
    // released picture is read again from the package, which now holds a green one.
    for (int k = 0; k < 620; ++k) b.render(DrawList{});
    const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255};
    ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/halves.bytes", 2, 2, green));
    b.render(picture(tex.get()));
    EXPECT_EQ(top_and_bottom_red(b), std::make_pair(keep ? 255 : 0, 0));
    EXPECT_EQ(tex->pixels().empty(), !keep);
    const uint8_t halves[16] = {255, 0, 0, 255, 255, 0, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/halves.bytes", 2, 2, halves));
  }
}

// Columns of red and blue, so a picture of them at half size is purple all over.
std::vector<uint8_t> stripes(int side) {
  std::vector<uint8_t> px;
  for (int i = 0; i < side * side; ++i)
    px.insert(px.end(), {uint8_t(i % 2 ? 0 : 255), 0, uint8_t(i % 2 ? 255 : 0), 255});
  return px;
}

DrawList square(const Texture* tex, float side) {
  DrawList list;
  const Color white{1, 1, 1, 1};
  const DrawVertex quad[4] = {
      {0, 0, 0, 0, white}, {side, 0, 1, 0, white}, {side, side, 1, 1, white}, {0, side, 0, 1, white}};
  list.add_quad(tex, BlendMode::Alpha, quad, Rect{}, 0);
  return list;
}

// Without halving, a picture drawn at half its size or less goes up at half size, the mean of
// each four pixels; drawn larger, it goes up in full from the package and stays so. Small or
// odd-sized pictures, and a backend asked for full sizes, upload as they are.
TEST_F(BackendTest, PicturesDrawnAtHalfSizeUploadAtHalfSize) {
  const std::vector<uint8_t> px = stripes(128);
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/stripes.bytes", 128, 128, px.data()));
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/odd.bytes", 127, 128, px.data()));
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/small.bytes", 32, 32, px.data()));
  const auto at = square;
  using Size = std::pair<int, int>;
  // With copies at the drawn size too: they are made from the halved upload.
  for (const bool copies : {false, true}) {
    SCOPED_TRACE(copies ? "copies at the drawn size" : "scaled as drawn");
    auto tex = Texture::load_sprite_asset("stripes");
    ASSERT_TRUE(tex);
    // One backend at a time: each quits SDL as it goes.
    Backend b;
    ASSERT_TRUE(b.init(options(false, copies)));
    for (int frame = 0; frame < 3; ++frame) {
      b.render(at(tex.get(), 64));
      EXPECT_EQ(b.uploaded_size(*tex), Size(64, 64));
      EXPECT_TRUE(tex->pixels().empty());
      const std::string shot = pkg + "_half.png";
      ASSERT_TRUE(b.save_png(shot));
      auto img = decode_image(read_address("file://" + shot).bytes);
      ASSERT_TRUE(img);
      const size_t mid = (static_cast<size_t>(img->width) * 32 + 32) * 4;
      EXPECT_EQ((std::vector<int>{img->rgba[mid], img->rgba[mid + 1], img->rgba[mid + 2]}),
                (std::vector<int>{128, 0, 128}))
          << frame;
    }
    // The halved upload is the drawn size: no copy is made of it.
    EXPECT_EQ(b.drawn_sizes(*tex), std::vector<Size>{});

    b.render(at(tex.get(), 65));
    EXPECT_EQ(b.uploaded_size(*tex), Size(128, 128));
    b.render(at(tex.get(), 64));
    EXPECT_EQ(b.uploaded_size(*tex), Size(128, 128));

    for (const char* name : {"odd", "small"}) {
      auto other = Texture::load_sprite_asset(name);
      ASSERT_TRUE(other);
      b.render(at(other.get(), 8));
      EXPECT_EQ(b.uploaded_size(*other), Size(other->width(), other->height())) << name;
    }
  }
  auto tex = Texture::load_sprite_asset("stripes");
  ASSERT_TRUE(tex);
  BackendOptions full = options(false, false);
  full.full_size_textures = true;
  Backend c;
  ASSERT_TRUE(c.init(full));
  c.render(at(tex.get(), 32));
  EXPECT_EQ(c.uploaded_size(*tex), Size(128, 128));
}

// The software renderer draws a scaled picture from a copy at the drawn size, made once that size
// holds: none per frame while the size changes, the old size gone with the change, none kept for
// a size no longer drawn, and none in the first frame.
TEST_F(BackendTest, PicturesDrawnScaledAreHeldAtTheSizeTheyAreDrawn) {
  const std::vector<uint8_t> px = stripes(128);
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/stripes.bytes", 128, 128, px.data()));
  auto tex = Texture::load_sprite_asset("stripes");
  ASSERT_TRUE(tex);
  using Sizes = std::vector<std::pair<int, int>>;
  {
    // A window's first frame draws scaled without making the copy, which waits for the next frame
    // (made from the halved upload: 60 is under half the picture's side).
    Backend first;
    ASSERT_TRUE(first.init(options(false)));
    first.render(square(tex.get(), 60));
    EXPECT_EQ(first.drawn_sizes(*tex), Sizes{});
    first.render(square(tex.get(), 60));
    EXPECT_EQ(first.drawn_sizes(*tex), (Sizes{{60, 60}}));
  }
  Backend b;
  ASSERT_TRUE(b.init(options(false)));
  b.render(square(tex.get(), 128));
  EXPECT_EQ(b.drawn_sizes(*tex), Sizes{});

  for (int k = 0; k < 3; ++k) b.render(square(tex.get(), 64));
  EXPECT_EQ(b.drawn_sizes(*tex), (Sizes{{64, 64}}));
  const std::string shot = pkg + "_held.png";
  ASSERT_TRUE(b.save_png(shot));
  auto img = decode_image(read_address("file://" + shot).bytes);
  ASSERT_TRUE(img);
  const size_t mid = (static_cast<size_t>(img->width) * 32 + 32) * 4;
  EXPECT_EQ((std::vector<int>{img->rgba[mid], img->rgba[mid + 1], img->rgba[mid + 2]}),
            (std::vector<int>{128, 0, 128}));

  // Growing a pixel a frame: drawn scaled as it goes, nothing new held.
  for (int side = 70; side < 80; ++side) b.render(square(tex.get(), static_cast<float>(side)));
  EXPECT_EQ(b.drawn_sizes(*tex), (Sizes{{64, 64}}));
  b.render(square(tex.get(), 96));
  b.render(square(tex.get(), 96));
  EXPECT_EQ(b.drawn_sizes(*tex), (Sizes{{96, 96}}));

  for (int k = 0; k < 620; ++k) b.render(DrawList{});
  EXPECT_EQ(b.drawn_sizes(*tex), Sizes{});

  // A picture only ever drawn at a held size gives its upload back within seconds.
  auto halves = Texture::load_sprite_asset("halves");
  ASSERT_TRUE(halves);
  for (int k = 0; k < 130; ++k) b.render(square(halves.get(), 200));
  EXPECT_EQ(b.drawn_sizes(*halves), (Sizes{{200, 200}}));
  EXPECT_EQ(b.uploaded_size(*halves), std::make_pair(0, 0));
}

// A frame drawn again only where it changed shows the same pixels as the frame drawn whole: a
// scaled background, a half-clear fill that moves across it, a turned (not rectangular) picture
// it passes, a picture whose alpha changes, then the turned picture gone from the middle of the
// list and a fill come on top. Only the changed part is drawn again.
TEST_F(BackendTest, AFrameDrawnAgainWhereItChangedEqualsItDrawnWhole) {
  const std::vector<uint8_t> px = stripes(64);
  ASSERT_TRUE(encode_png(pkg + "/assets/Sprites/stripes.bytes", 64, 64, px.data()));
  auto back = Texture::load_sprite_asset("halves");
  auto tex = Texture::load_sprite_asset("stripes");
  ASSERT_TRUE(back && tex);
  struct Look {
    float fill_x, alpha;
    bool turned = true, on_top = false;
  };
  const auto frame = [&](const Look& k) {
    DrawList list = picture(back.get());
    const auto quad = [&](const Texture* t, Vec2 a, Vec2 b, Vec2 c, Vec2 d, Color col) {
      const DrawVertex v[4] = {
          {a.x, a.y, 0, 0, col}, {b.x, b.y, 1, 0, col}, {c.x, c.y, 1, 1, col}, {d.x, d.y, 0, 1, col}};
      list.add_quad(t, BlendMode::Alpha, v, Rect{}, list.cmds.size());
    };
    if (k.turned) quad(tex.get(), {200, 100}, {300, 150}, {250, 250}, {150, 200}, {1, 1, 1, 1});
    quad(nullptr, {k.fill_x, 120}, {k.fill_x + 90, 120}, {k.fill_x + 90, 200}, {k.fill_x, 200}, {0, 1, 0, 0.5f});
    quad(tex.get(), {300, 500}, {400, 500}, {400, 600}, {300, 600}, {1, 1, 1, k.alpha});
    if (k.on_top) quad(nullptr, {320, 520}, {480, 520}, {480, 700}, {320, 700}, {1, 0, 0, 0.5f});
    return list;
  };
  const auto shot = [&](Backend& b, const std::string& name) {
    EXPECT_TRUE(b.save_png(pkg + name));
    return read_address("file://" + pkg + name).bytes;
  };
  const Look changes[] = {{180, 0.5f}, {180, 0.5f, false}, {180, 0.5f, false, true}};
  std::vector<std::vector<uint8_t>> in_parts;
  {
    Backend b;
    ASSERT_TRUE(b.init(options(false)));
    b.render(frame({100, 1}));
    b.render(frame({100, 1}));
    for (const Look& k : changes) {
      b.render(frame(k));
      const SDL_Rect part = b.drawn_part();
      EXPECT_GT(part.w, 0);
      EXPECT_LT(part.w * part.h, Screen::kWidth * Screen::kHeight / 2);
      in_parts.push_back(shot(b, "_parts.png"));
    }
  }
  BackendOptions whole_options = options(false);
  whole_options.redraw_changes_only = false;
  for (size_t i = 0; i < std::size(changes); ++i) {
    Backend whole;
    ASSERT_TRUE(whole.init(whole_options));
    whole.render(frame(changes[i]));
    whole.render(frame(changes[i]));
    EXPECT_EQ(whole.drawn_part().w, Screen::kWidth);
    EXPECT_EQ(in_parts[i], shot(whole, "_whole.png")) << "change " << i;
  }
}

// A picture SDL scales, drawn clipped to a part, can land a little apart from it drawn whole; the
// frame after such a part is drawn whole even when nothing changed, or the mismatch would stay.
TEST_F(BackendTest, AfterAPartDrawnWithSdlsScalingTheNextFrameIsWholeEvenIfUnchanged) {
  auto tex = Texture::load_sprite_asset("halves");
  ASSERT_TRUE(tex);
  // A picture whose size changes is scaled by SDL until the size holds.
  const auto frame = [&](float x, float size) {
    DrawList list = picture(tex.get());
    const Color white{1, 1, 1, 1};
    const DrawVertex v[4] = {{x, 100, 0, 0, white}, {x + size, 100, 1, 0, white},
                             {x + size, 100 + size, 1, 1, white}, {x, 100 + size, 0, 1, white}};
    list.add_quad(tex.get(), BlendMode::Alpha, v, Rect{}, 1);
    return list;
  };
  Backend b;
  ASSERT_TRUE(b.init(options(false)));
  for (int i = 0; i < 3; ++i) b.render(frame(100, 77));
  (void)b.take_picture_lost();
  b.render(frame(130, 91));
  EXPECT_LT(b.drawn_part().w, Screen::kWidth);
  EXPECT_TRUE(b.take_picture_lost()) << "the pacer would skip the unchanged frame that mends the part";
  b.render(frame(130, 91));
  EXPECT_EQ(b.drawn_part().w, Screen::kWidth);
  EXPECT_FALSE(b.take_picture_lost()) << "a whole frame needs no mending";
}

// SDL starts without the input method's compose table, and what the user had set is back after
// it: the processes the program starts later see their own.
TEST_F(BackendTest, TheEnvironmentSetForSdlsStartIsTheUsersAgainAfterIt) {
  for (const char* users : {"/home/someone/.XCompose", static_cast<const char*>(nullptr)}) {
    if (users)
      setenv("XCOMPOSEFILE", users, 1);
    else
      unsetenv("XCOMPOSEFILE");
    {
      Backend b;
      ASSERT_TRUE(b.init(options(false)));
      const char* now = std::getenv("XCOMPOSEFILE");
      EXPECT_EQ(now ? std::string(now) : "(unset)", users ? users : "(unset)");
    }
  }
  unsetenv("XCOMPOSEFILE");
}

TEST_F(BackendTest, ClosedWindowDrawsNothingAndTearsDownOnce) {
  Backend b;
  ASSERT_TRUE(b.init(options(false)));
  auto tex = Texture::load_sprite_asset("halves");
  b.render(picture(tex.get()));
  b.close_window();
  // Everything after the close is a no-op; the destructor must not free the textures again.
  b.render(picture(tex.get()));
  b.present();
  EXPECT_FALSE(b.save_png(testing::TempDir() + "after_close.png"));
  b.close_window();
}

// The wait between a window's frames is on its event queue: a press, a release or another
// thread's wake ends it mid-wait, so the frame that acts on it starts at once; motion only queues.
TEST_F(BackendTest, APressOrAWakeEndsTheWaitBetweenFrames) {
  Backend b;
  ASSERT_TRUE(b.init(options(false)));
  b.attach(*engine);
  auto event = [](Uint32 type) {
    return [type] {
      SDL_Event e{};
      e.type = type;
      if (type == SDL_KEYDOWN) e.key.keysym.sym = SDLK_SPACE;
      if (type == SDL_MOUSEBUTTONDOWN) e.button.button = SDL_BUTTON_LEFT;
      SDL_PushEvent(&e);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> send;  // from another thread, 20 ms into the wait
    bool ends_the_wait;
  };
  const Case cases[] = {
      {"Space pressed", event(SDL_KEYDOWN), true},
      {"a mouse button", event(SDL_MOUSEBUTTONDOWN), true},
      {"a sensor's wake", [] { wake_frame(); }, true},
      {"the mouse moved", event(SDL_MOUSEMOTION), false},
  };
  using Clock = std::chrono::steady_clock;
  for (const Case& c : cases) {
    std::thread other([&c] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      c.send();
    });
    const auto t0 = Clock::now();
    // Woken, a wait of a minute ends long before; else a short one runs out.
    const bool woken = b.wait_for_input(c.ends_the_wait ? 60 : 0.3);
    const double waited = std::chrono::duration<double>(Clock::now() - t0).count();
    other.join();
    EXPECT_EQ(woken, c.ends_the_wait) << c.name;
    if (c.ends_the_wait) {
      EXPECT_LT(waited, 30) << c.name;
    }
    b.pump();
  }
  // A wake that comes between waits ends the next one at once, and only that one.
  wake_frame();
  EXPECT_TRUE(b.wait_for_input(60));
  EXPECT_FALSE(b.wait_for_input(0.05));
  b.detach();
}

}  // namespace
}  // namespace bz::sdl

TEST(EventArrival, CountsBackFromNowBySdlsStampAcrossItsWrap) {
  struct Case {
    uint32_t event_ms, now_ms;
    double expected;
  };
  const Case cases[] = {
      {1000, 1030, 5.0 - 0.030},
      {1030, 1030, 5.0},
      {0xFFFFFFF0u, 0x10u, 5.0 - 0.032},  // the stamp is from before SDL's clock wrapped
      {2000, 1000, 5.0},                  // from after now: no age to count
  };
  for (const Case& c : cases)
    EXPECT_NEAR(bz::sdl::event_arrival(c.event_ms, c.now_ms, 5.0), c.expected, 1e-9)
        << c.event_ms << " at " << c.now_ms;
}
