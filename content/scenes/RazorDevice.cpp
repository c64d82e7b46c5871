// The razors' device: one body, one cutter window with scrolling teeth under a foil; five looks.
#include "content/scenes/Tools.h"
#include "tools/OffsetScroller.h"

namespace bz::scenes {
namespace {

// Body art is 300 x 650 design px; the cutter window sits 4.79 units above the body centre.
constexpr float kBodyScale = 0.95f;
// Low enough that the heads stay clear of the "Rate us!" bubble.
constexpr float kDeviceY = 0.1f;
constexpr float kWindowY = 4.79f;
constexpr Vec2 kWindowSize{3.75f, 2.29f};
constexpr Vec2 kTeethRepeat{2.81f, 1.72f};
// Screen height of the power button's centre: on the razor's grip, in a thumb's reach.
constexpr float kPowerY = 336 - 0.4f * 48;

}  // namespace

Device build_razor_device(const ToolDef& def) {
  using namespace build;
  const std::string art(def.art);
  auto* ctl = make_controller<SceneBase>(def);

  GameObject* content = GameObject::create("Content");
  GameObject* device = GameObject::create("Device", &content->transform());
  device->transform().set_local_position({0, kDeviceY, 0});
  device->transform().set_local_scale({kBodyScale, kBodyScale, 1});
  sprite({.name = "Body",
          .parent = &device->transform(),
          .sprite = art + "_body",
          .layer = "Device",
          .streamed = true});
  GameObject* teeth = GameObject::create("Teeth", &device->transform());
  teeth->transform().set_local_position({0, kWindowY, 0});
  auto* mesh = teeth->add_component<MeshRenderer>();
  mesh->size = kWindowSize;
  mesh->shared_material = std::make_shared<Material>();
  mesh->shared_material->main_texture = Texture::load_sprite_asset(art + "_teeth");
  mesh->shared_material->main_texture_scale = kTeethRepeat;
  mesh->set_sorting_layer_name("Device");
  mesh->sorting_order = 1;
  auto* scroller = teeth->add_component<OffsetScroller>();
  scroller->renderer1 = mesh;
  scroller->scrollSpeed = def.scrollSpeed;
  sprite({.name = "Foil",
          .parent = &device->transform(),
          .sprite = art + "_foil",
          .pos = {0, kWindowY, 0},
          .layer = "Device",
          .order = 2});

  ctl->GO_Content = &content->transform();
  ctl->GO_Device = &device->transform();
  ctl->SC_OffsetScroller = scroller;
  return {.controller = ctl, .powerY = kPowerY};
}

}  // namespace bz::scenes
