// Pictures streamed from the package: the manager's small cache and the scene component.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/ManagerSpriteLoader.h"
#include "assets/SpriteTextureLoader.h"
#include "engine/core/engine.h"
#include "tests/app_fixture.h"

using namespace bz;

namespace {

namespace fs = std::filesystem;

constexpr double kDt = 1.0 / 60;
using Textures = std::vector<std::shared_ptr<Texture>>;

// A package of its own: the pictures p1 .. p7 (a real PNG, each under its own name) and one
// file that is no picture. Nothing named "missing" is in it.
struct PictureWorld {
  fs::path dir = make_package();
  Engine eng{config(dir)};
  ManagerSpriteLoader* loader = nullptr;
  std::vector<std::string> warnings;
  int sink = add_log_sink([this](LogLevel l, const std::string& t) {
    if (l == LogLevel::Warning) warnings.push_back(t);
  });

  // build adds what a test needs to the scene, beside the manager.
  explicit PictureWorld(std::function<void(PictureWorld&)> build = {}) {
    SceneManager::register_builder("S", [this, build](Scene&) {
      loader = GameObject::create("Managers")->add_component<ManagerSpriteLoader>();
      if (build) build(*this);
    });
    eng.start("S");
    step();
  }
  ~PictureWorld() {
    remove_log_sink(sink);
    fs::remove_all(dir);
  }

  static fs::path make_package() {
    std::string tmpl = ::testing::TempDir() + "assets_test_XXXXXX";
    if (!::mkdtemp(tmpl.data())) return {};
    const fs::path sprites = fs::path(tmpl) / "assets" / "Sprites";
    fs::create_directories(sprites);
    for (int i = 1; i <= 7; ++i)
      fs::copy_file(fs::path(BZ_PACKAGE_DIR) / "assets" / "Sprites" / "dot.bytes",
                    sprites / ("p" + std::to_string(i) + ".bytes"));
    std::ofstream(sprites / "garbage.bytes") << "this is not a picture";
    return tmpl;
  }
  static EngineConfig config(const fs::path& dir) {
    EngineConfig c;
    c.data_path = dir.string();
    return c;
  }

  void step(int n = 1) {
    for (int i = 0; i < n; ++i) eng.frame(kDt);
  }
  // Requests a picture and waits for it, so loads do not overlap.
  std::shared_ptr<Texture> load(const std::string& name) {
    std::shared_ptr<Texture> got;
    loader->LoadSpriteFromStreamingAssets(name, [&got](std::shared_ptr<Texture> t) { got = std::move(t); });
    for (int i = 0; i < 5 && !got; ++i) step();
    return got;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& t : loader->arrayLoadedTextures) out.push_back(t->name());
    return out;
  }
  int warnings_naming(const std::string& name) const {
    return static_cast<int>(std::count_if(warnings.begin(), warnings.end(), [&](const std::string& w) {
      return w.find("'" + name + "'") != std::string::npos;
    }));
  }
};

TEST(SpriteCache, ACachedPictureCallsBackBeforeReturningAndLoadsNothing) {
  PictureWorld w;
  std::shared_ptr<Texture> first = w.load("p1");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name(), "p1");
  EXPECT_GT(first->width(), 2);
  EXPECT_EQ(w.loader->GetLoadedSprite("p1"), first);
  EXPECT_EQ(w.loader->GetLoadedSprite("P1"), nullptr);

  // A package picture is decoded as a renderer takes it; its pixels may go again once the
  // renderer holds its own copy.
  EXPECT_TRUE(first->pixels().empty());
  ASSERT_TRUE(first->reload_pixels());
  const std::vector<uint8_t> pixels = first->pixels();
  EXPECT_EQ(pixels.size(), static_cast<size_t>(first->width()) * first->height() * 4);
  first->release_pixels();
  EXPECT_TRUE(first->pixels().empty());
  ASSERT_TRUE(first->reload_pixels());
  EXPECT_EQ(first->pixels(), pixels);

  std::shared_ptr<Texture> again;
  w.loader->LoadSpriteFromStreamingAssets("p1", [&](std::shared_ptr<Texture> t) { again = std::move(t); });
  EXPECT_EQ(again, first);
  w.step(2);
  EXPECT_EQ(w.names(), std::vector<std::string>{"p1"});
}

TEST(SpriteCache, SixPicturesInARowLeaveTheLastFiveAndDestroyTheFirst) {
  PictureWorld w;
  Textures got;
  for (int i = 1; i <= 6; ++i) got.push_back(w.load("p" + std::to_string(i)));
  EXPECT_EQ(w.names(), (std::vector<std::string>{"p2", "p3", "p4", "p5", "p6"}));
  EXPECT_TRUE(got[0]->destroyed());
  EXPECT_EQ(got[0]->width(), 0);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_FALSE(got[i]->destroyed()) << i;

  // Dropping them all destroys each one; dropping none leaves none.
  w.loader->UnloadAll();
  EXPECT_TRUE(w.loader->arrayLoadedTextures.empty());
  for (const auto& t : got) EXPECT_TRUE(t->destroyed());
  w.loader->UnloadAll();
  EXPECT_TRUE(w.loader->arrayLoadedTextures.empty());
}

TEST(SpriteCache, ARequestEvictsOnlyWhenFiveAreCached) {
  struct Case {
    int cached;
    std::vector<std::string> left;  // right after the request, before it completes
  };
  for (const Case& c : {Case{4, {"p1", "p2", "p3", "p4"}}, Case{5, {"p2", "p3", "p4", "p5"}}}) {
    SCOPED_TRACE(c.cached);
    PictureWorld w;
    Textures got;
    for (int i = 1; i <= c.cached; ++i) got.push_back(w.load("p" + std::to_string(i)));
    w.loader->LoadSpriteFromStreamingAssets("p7", {});
    EXPECT_EQ(w.names(), c.left);
    EXPECT_EQ(got[0]->destroyed(), c.cached == 5);
    w.step(2);
    EXPECT_EQ(w.names().size(), 5u);
    EXPECT_EQ(w.names().back(), "p7");
  }
}

TEST(SpriteCache, OverlappingRequestsEachLoadTheirOwnTexture) {
  PictureWorld w;
  Textures got;
  auto keep = [&got](std::shared_ptr<Texture> t) { got.push_back(std::move(t)); };
  w.loader->LoadSpriteFromStreamingAssets("p1", keep);
  w.loader->LoadSpriteFromStreamingAssets("p1", keep);
  EXPECT_TRUE(got.empty());
  w.step(2);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NE(got[0], got[1]);
  EXPECT_EQ(w.names(), (std::vector<std::string>{"p1", "p1"}));
  EXPECT_EQ(w.loader->GetLoadedSprite("p1"), got[0]);

  // A burst starts before any completes, so each finds room and the cache grows past five.
  for (int i = 2; i <= 7; ++i) w.loader->LoadSpriteFromStreamingAssets("p" + std::to_string(i), keep);
  w.step(2);
  EXPECT_EQ(w.names().size(), 8u);
  EXPECT_FALSE(got[0]->destroyed());
}

TEST(SpriteCache, APictureThatCannotBeReadStillCallsBackAndIsNamedInOneWarning) {
  for (const char* name : {"missing", "garbage"}) {
    SCOPED_TRACE(name);
    PictureWorld w;
    int calls = 0;
    std::shared_ptr<Texture> got;
    w.loader->LoadSpriteFromStreamingAssets(name, [&](std::shared_ptr<Texture> t) {
      ++calls;
      got = std::move(t);
    });
    EXPECT_EQ(calls, 0);
    w.step(2);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(got, nullptr);
    // An empty little texture that shows nothing, cached like any other.
    EXPECT_EQ(got->name(), name);
    EXPECT_EQ(got->width(), 2);
    EXPECT_TRUE(std::all_of(got->pixels().begin(), got->pixels().end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(w.loader->GetLoadedSprite(name), got);
    EXPECT_EQ(w.warnings_naming(name), 1);
    EXPECT_EQ(w.warnings.size(), 1u);
  }
}

// A sprite-rendered object with the component, made with the scene.
struct LoaderObject {
  SpriteTextureLoader* loader = nullptr;
  SpriteRenderer* sr = nullptr;
  int finished = 0;
  std::vector<std::shared_ptr<Texture>> loaded;  // the texture after each load

  void build(const std::string& picture, bool with_renderer = true) {
    GameObject* go = GameObject::create("Picture");
    if (with_renderer) sr = go->add_component<SpriteRenderer>();
    loader = go->add_component<SpriteTextureLoader>();
    loader->fileName = picture;
    loader->CallBackFinish = [this] {
      ++finished;
      loaded.push_back(loader->texture());
    };
  }
};

TEST(SpriteTextureLoader, LoadsOnCreateAndOnEnableAndShowsTheLastLoad) {
  LoaderObject o;
  PictureWorld w([&o](PictureWorld&) { o.build("p1"); });
  w.step(2);
  // Both creation steps found nothing loaded yet: two loads, the second one's picture shows.
  EXPECT_EQ(o.finished, 2);
  EXPECT_TRUE(o.loader->isLoaded());
  ASSERT_NE(o.sr->sprite, nullptr);
  const std::shared_ptr<Texture>& tex = o.loader->texture();
  EXPECT_EQ(o.sr->sprite->texture(), tex);
  EXPECT_FLOAT_EQ(o.sr->sprite->pixels_per_unit(), 100);
  EXPECT_EQ(o.sr->sprite->pivot(), Vec2(0.5f, 0.5f));
  EXPECT_EQ(o.sr->sprite->rect(),
            (Rect{0, 0, static_cast<float>(tex->width()), static_cast<float>(tex->height())}));
  // Neither load holds pixels before a renderer asks; the package has them.
  ASSERT_EQ(o.loaded.size(), 2u);
  EXPECT_EQ(o.loaded[1], tex);
  EXPECT_TRUE(o.loaded[0]->pixels().empty());
  EXPECT_TRUE(tex->pixels().empty());
  ASSERT_TRUE(tex->reload_pixels());
  EXPECT_FALSE(tex->pixels().empty());
  EXPECT_TRUE(o.loaded[0]->reload_pixels());
  EXPECT_EQ(o.loaded[0]->pixels(), tex->pixels());

  // The package gives the pixels again, so the renderer's copy may be the only one; a destroyed
  // picture reads nothing back.
  std::shared_ptr<Texture> shown = tex;
  const std::vector<uint8_t> pixels = shown->pixels();
  shown->release_pixels();
  EXPECT_TRUE(shown->pixels().empty());
  ASSERT_TRUE(shown->reload_pixels());
  EXPECT_EQ(shown->pixels(), pixels);
  o.loader->UnloadTexture();
  shown->release_pixels();
  EXPECT_TRUE(shown->reload_pixels());
  EXPECT_TRUE(shown->pixels().empty());
  EXPECT_EQ(o.sr->sprite, nullptr);
  EXPECT_EQ(o.loader->texture(), nullptr);
  EXPECT_TRUE(shown->destroyed());
  // Loaded once is loaded for good: enabling again reads nothing.
  o.loader->game_object().set_active(false);
  o.loader->game_object().set_active(true);
  w.step(3);
  EXPECT_EQ(o.finished, 2);
  EXPECT_EQ(o.sr->sprite, nullptr);
}

TEST(SpriteTextureLoader, WithoutARendererLoadsNothingAndAMissingPictureStillFinishes) {
  LoaderObject bare, missing;
  PictureWorld w([&](PictureWorld&) {
    bare.build("p1", false);
    missing.build("missing");
  });
  w.step(2);
  EXPECT_EQ(bare.finished, 0);
  EXPECT_FALSE(bare.loader->isLoaded());

  EXPECT_EQ(missing.finished, 2);
  ASSERT_NE(missing.sr->sprite, nullptr);
  EXPECT_EQ(missing.sr->sprite->texture()->width(), 2);
  // Named once, though both loads failed.
  EXPECT_EQ(w.warnings_naming("missing"), 1);
}

// Under the sanitizers: a renderer still showing a texture the cache destroyed must not read it.
TEST(SpriteCache, ADestroyedTextureStillShownDrawsNothing) {
  using Show = std::function<void(std::shared_ptr<Texture>, Transform * canvas)>;
  const std::vector<std::pair<const char*, Show>> kinds = {
      {"sprite renderer",
       [](std::shared_ptr<Texture> t, Transform*) {
         GameObject::create("World")->add_component<SpriteRenderer>()->sprite = Sprite::from_texture(t);
       }},
      {"image",
       [](std::shared_ptr<Texture> t, Transform* canvas) {
         GameObject::create("Image", canvas)->add_component<Image>()->sprite = Sprite::from_texture(t);
       }},
      {"mesh",
       [](std::shared_ptr<Texture> t, Transform*) {
         auto* mesh = GameObject::create("Mesh")->add_component<MeshRenderer>();
         mesh->shared_material = std::make_shared<Material>();
         mesh->shared_material->main_texture = t;
       }},
      {"particles",
       [](std::shared_ptr<Texture> t, Transform*) {
         auto* ps = GameObject::create("Sparks")->add_component<ParticleSystem>();
         ps->sprite = Sprite::from_texture(t);
         ps->emit(3);
       }},
  };
  for (const auto& [kind, show] : kinds) {
    SCOPED_TRACE(kind);
    Transform* canvas = nullptr;
    PictureWorld w([&](PictureWorld&) {
      GameObject::create("Camera")->add_component<Camera>();
      canvas = &GameObject::create("Canvas")->add_component<Canvas>()->game_object().transform();
    });
    std::weak_ptr<Texture> weak = w.load("p1");
    show(weak.lock(), canvas);
    auto drawn = [&] {
      const Texture* t = weak.lock().get();
      const auto& cmds = w.eng.draw_list().cmds;
      return std::count_if(cmds.begin(), cmds.end(), [t](const DrawCmd& c) { return c.texture == t; });
    };
    w.step();
    EXPECT_GE(drawn(), 1);

    // Only the renderer holds it now; the cache lets go and destroys it.
    w.loader->UnloadAll();
    w.step(2);
    ASSERT_FALSE(weak.expired());
    EXPECT_TRUE(weak.lock()->destroyed());
    EXPECT_TRUE(weak.lock()->pixels().empty());
    EXPECT_EQ(drawn(), 0);
  }
}

// Where the app uses them: the house ads keep their own pictures, out of the cache that evicts, and
// a tool's body is read with its scene and freed with it.
class AppPictures : public bz::testing::AppFixture {};

TEST_F(AppPictures, HouseAdsKeepTheirOwnPicturesAndAToolsBodyGoesWithItsScene) {
  boot_to_tool();
  run(3.0);
  ManagerSpriteLoader* cache = ManagerSpriteLoader::Instance();
  ASSERT_NE(cache, nullptr);
  GameObject* picture = GameObject::find("Picture");
  ASSERT_NE(picture, nullptr);
  Image* img = picture->get_component<Image>();
  ASSERT_TRUE(img && img->sprite);
  const auto& cached = cache->arrayLoadedTextures;
  EXPECT_EQ(std::find(cached.begin(), cached.end(), img->sprite->texture()), cached.end());

  GameObject* body = GameObject::find("Body");
  ASSERT_NE(body, nullptr);
  auto* streamed = body->get_component<SpriteTextureLoader>();
  ASSERT_NE(streamed, nullptr);
  EXPECT_EQ(streamed->fileName, "razor_simple_body");
  ASSERT_TRUE(streamed->isLoaded());
  std::weak_ptr<Texture> old = streamed->texture();
  EXPECT_EQ(body->get_component<SpriteRenderer>()->sprite->texture(), old.lock());

  SceneMain::Instance()->CallBackSelectSkin("jackhammer");
  run(1.0);
  ASSERT_EQ(tool()->name(), "Scenejackhammer");
  EXPECT_TRUE(old.expired());
  body = GameObject::find("Body");
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->get_component<SpriteTextureLoader>()->fileName, "jackhammer_body");
  EXPECT_NE(body->get_component<SpriteRenderer>()->sprite, nullptr);
}

}  // namespace
