// The engine on its own: a background, a button that pulses and beeps when clicked, a title.
#include "apps/engine_demo.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/engine.h"
#include "platform/tween.h"

namespace bz::app {
namespace {

constexpr const char* kSceneName = "EngineDemo";

// Synthesises the beep in memory, so the demo needs no sound file from the package.
std::shared_ptr<AudioClip> make_tone() {
  // 0.4 s of 440 Hz with its octave, a quick attack and an exponential decay.
  const int rate = 48000, frames = rate * 2 / 5;
  // Stereo samples are interleaved, two floats per frame: 48000 * 2 / 5 = 19200 frames take 38400
  // floats.
  std::vector<float> s(static_cast<size_t>(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    float t = static_cast<float>(i) / rate;
    // The level climbs from zero over the first 5 ms (240 frames), which avoids a click at the
    // start, and has decayed to exp(-2.4), about 0.09, by the end.
    float env = std::min(1.f, t / 0.005f) * std::exp(-t * 6.f);
    // The two sines together stay within 0.35 * 1.4 = 0.49, so the sum cannot clip.
    float v = 0.35f * env * (std::sin(6.2831853f * 440.f * t) + 0.4f * std::sin(6.2831853f * 880.f * t));
    s[2 * i] = s[2 * i + 1] = v;
  }
  return AudioClip::from_samples("demo_tone", 2, std::move(s));
}

// Both anchors get the same point, so the rectangle keeps the given size instead of stretching
// with its parent, and pos is an offset from that point.
RectTransform* place(GameObject* go, Vec2 anchor, Vec2 pos, Vec2 size) {
  auto* rt = go->add_component<RectTransform>();
  rt->set_anchors(anchor, anchor);
  rt->set_anchored_position(pos);
  rt->size_delta = size;
  return rt;
}

void build(Scene&) {
  GameObject* cam = GameObject::create("Main Camera");
  cam->add_component<Camera>()->background = Color::rgb8(22, 26, 33);

  GameObject* bg = GameObject::create("Background");
  if (auto sprite = Sprite::load("background")) {
    bg->add_component<SpriteRenderer>()->sprite = sprite;
  } else {
    // Without the package's picture a flat dark quad fills in, so the scene still has a
    // background.
    auto* quad = bg->add_component<MeshRenderer>();
    quad->shared_material = std::make_shared<Material>();
    quad->shared_material->color = Color::rgb8(34, 40, 52);
    quad->size = {9, 14};
  }
  // Any razor picture, if the package has one.
  if (auto sprite = Sprite::load("razor_simple_body")) {
    GameObject* razor = GameObject::create("Razor");
    razor->add_component<SpriteRenderer>()->sprite = sprite;
    // Puts the razor in front of the background, which keeps its default order.
    razor->get_component<SpriteRenderer>()->sorting_order = 1;
    razor->transform().set_position({0, 1.5f, 0});
  }
  GameObject* glow = GameObject::create("Glow");
  glow->transform().set_position({0, -6.7f, 0});
  auto* light = glow->add_component<Light2D>();
  light->color = Color::rgb8(64, 200, 120);
  light->radius = 4;
  light->intensity = 0.5f;

  GameObject* canvas = GameObject::create("Canvas");
  canvas->add_component<Canvas>();

  GameObject* title = GameObject::create("Title", &canvas->transform());
  place(title, {0.5f, 1}, {0, -90}, {480, 80});
  auto* t = title->add_component<Text>();
  t->text = "Buzzbox engine demo";
  t->font_size = 34;
  t->bold = true;

  GameObject* button = GameObject::create("DemoButton", &canvas->transform());
  place(button, {0.5f, 0}, {0, 160}, {260, 96});
  button->add_component<Image>()->set_color(Color::rgb8(64, 200, 120));
  auto* audio = button->add_component<AudioSource>();
  audio->set_clip(make_tone());
  GameObject* label = GameObject::create("Label", &button->transform());
  label->add_component<RectTransform>()->set_fill_parent();
  auto* lt = label->add_component<Text>();
  lt->text = "Beep";
  lt->set_color(Color::rgb8(12, 30, 20));

  // The click handler can outlive the button, so it holds a Ref and tests it first. The raw audio
  // pointer is covered by the same test, since that component sits on the button.
  Ref<GameObject> self(button);
  button->add_component<Button>()->add_on_click([self, audio] {
    if (!self) return;
    audio->play();
    Transform* tr = &self->transform();
    // A second click within 0.35 s would otherwise leave two tweens writing the same scale.
    tw::kill_target(self.handle().key());
    // The button jumps to 1.2 and eases back to 1, dipping slightly below it on the way because
    // OutBack overshoots. The setter holds a raw Transform pointer, so the alive check has to end
    // the tween once the button is gone.
    tw::from_to([tr](Vec3 s) { tr->set_local_scale(s); }, Vec3{1.2f, 1.2f, 1}, Vec3{1, 1, 1}, 0.35f)
        .set_ease(tw::Ease::OutBack)
        .set_target(self.handle().key())
        .set_alive_check([self] { return static_cast<bool>(self); });
  });
}

}  // namespace

// Only registers the builder; the objects are made when the scene is loaded under the returned
// name.
const char* register_engine_demo() {
  SceneManager::register_builder(kSceneName, build);
  return kSceneName;
}

}  // namespace bz::app
