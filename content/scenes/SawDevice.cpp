// The circular saw's device: the blade behind the housing, a guarded drive chain from the motor up
// to the blade's axle, a pull cord on the guard's right end, and sawdust thrown off the blade.
#include <algorithm>

#include "content/scenes/Tools.h"
#include "tools/ItemChain.h"
#include "tools/ItemParticles.h"
#include "tools/SawHandle.h"
#include "tools/SceneCircularSaw.h"
#include "ui/OnOffItem.h"

namespace bz::scenes {
namespace {

// Drawn a little larger than the art, so the saw fills the screen's width.
constexpr float kDeviceScale = 1.2f;
// Body art is 460 x 480 design px (48 px a unit); its centre sits this far above the device's.
// Low enough that the turning blade stays clear of the "Rate us!" bubble.
constexpr float kBodyY = -0.7f;
// The blade's axle, 40 px above the body centre.
constexpr float kAxleY = kBodyY + 0.83f;
// Where the teeth come out from under the guard's left end, from the axle.
constexpr Vec3 kDustAt{-3.45f, 0.95f, 0};
// Chain guard art 60 x 176 px, pulleys 116 px apart: the top one on the axle.
constexpr float kGuardY = kAxleY - 1.21f;
constexpr Vec2 kChainSize{0.5f, 2.1f};
// The chain tile is 24 x 32 px (two links): it repeats three times over the window.
constexpr Vec2 kChainRepeat{1, 3.15f};
constexpr float kChainSpeed = 6;
// Top face of the guard's right end, where the cord comes out; the handle rests on it and is
// pulled up by kCordTravel.
constexpr Vec3 kCordExit{3.31f, kBodyY + 1.55f, 0};
constexpr float kCordTravel = 2.2f;
constexpr float kHandleScale = 0.7f;
// Half the handle's height at that scale: its bottom, where the cord is tied, sits on the exit.
constexpr float kHandleHalf = 0.66f;
// The power switch on the grip loop, 4 units under the body centre; screen px from the bottom.
constexpr float kPowerY = 480 + 48 * kDeviceScale * (kBodyY - 4);

// Copies of the blade a few degrees behind it, shown as it speeds up: motion blur.
class BladeBlur : public Component {
 public:
  Ref<SceneCircularSaw> saw;
  std::vector<SpriteRenderer*> ghosts;
  float strength = 0.3f;

  void update() override {
    SceneCircularSaw* s = saw.get();
    if (!s || s->rotationMaxSpeed <= 0) return;
    const float a = strength * clamp01(s->rotationSpeedValue / s->rotationMaxSpeed);
    for (SpriteRenderer* g : ghosts) g->set_alpha(a);
  }
};

// Follows the power indicator: the chain runs with the power and the cord is out of use meanwhile.
// The cord is out of use too from the tool's leaving for the shop (where it is stopped and hidden)
// until the tool is shown again.
class SawPowerLink : public Component {
 public:
  Ref<SceneCircularSaw> saw;
  Ref<SawHandle> cord;
  Ref<ItemChain> drive;

  void start() override {
    if (SceneCircularSaw* s = saw.get()) s->callBackSkin.add(this, &SawPowerLink::CallBackSkin);
  }
  void update() override { Sync(); }
  void Sync() {
    SceneCircularSaw* s = saw.get();
    if (!s || !s->SC_ItemOnOff) return;
    const bool on = s->SC_ItemOnOff->IsOn();
    if (on != _on) {
      _on = on;
      if (ItemChain* c = drive.get()) on ? c->Activate() : c->SlowDown();
    }
    const bool ready = !on && _shown;
    if (ready == _ready) return;
    _ready = ready;
    if (SawHandle* h = cord.get()) ready ? h->Active() : h->Blocked();
  }
  void CallBackSkin(std::string action) {
    if (action == "GoToShop")
      _shown = false;
    else if (action == "FinishedLoad")
      _shown = true;
    else
      return;
    Sync();
  }

 private:
  bool _on = false;
  bool _shown = true;
  bool _ready = true;
};

ParticleSystem* sawdust(Transform* parent, const std::string& name, Color start, Color end, float speed,
                        float size, float rate, float gravity, float cone) {
  return build::particles({.name = name,
                           .parent = parent,
                           .color = start,
                           .endColor = end,
                           .speed = speed,
                           .speedRandom = 0.4f,
                           .size = size,
                           .sizeRandom = 0.5f,
                           .lifetime = 0.8f,
                           .lifetimeRandom = 0.3f,
                           .rate = rate,
                           .gravity = gravity,
                           .cone = cone,
                           .radius = 0.15f,
                           .blend = BlendMode::Alpha});
}

}  // namespace

Device build_circularsaw_device(const ToolDef& def) {
  using namespace build;
  const std::string art(def.art);
  auto* ctl = make_controller<SceneCircularSaw>(def);
  ctl->rotationStartSpeed = 360;
  ctl->rotationMaxSpeed = 1500;
  // Per frame: at 60 frames a second, half a second to full speed like the start-up sound, and
  // three seconds to coast down.
  ctl->rotationAcceleration = 40;
  ctl->rotationDamp = 8;

  GameObject* content = GameObject::create("Content");
  // At the world origin: the shake moves it to absolute positions around x = 0.
  GameObject* device = GameObject::create("Device", &content->transform());
  Transform* dev = &device->transform();
  dev->set_local_scale({kDeviceScale, kDeviceScale, 1});

  GameObject* head = GameObject::create("Head", dev);
  head->transform().set_local_position({0, kAxleY, 0});
  sprite({.name = "Blade", .parent = &head->transform(), .sprite = art + "_blade", .layer = "Device"});
  auto* blur = head->add_component<BladeBlur>();
  blur->saw = ctl;
  for (float behind : {4.f, 8.f, 12.f}) {
    GameObject* g = sprite(
        {.name = "BladeBlur", .parent = &head->transform(), .sprite = art + "_blade", .layer = "Device"});
    g->transform().set_local_euler_angles({0, 0, behind});
    auto* sr = g->get_component<SpriteRenderer>();
    sr->set_alpha(0);
    blur->ghosts.push_back(sr);
  }

  // The cord hangs from the handle down into the guard, which hides it until it is pulled out.
  GameObject* cord = GameObject::create("PullCord", dev);
  cord->transform().set_local_position(kCordExit + Vec3{0, kHandleHalf + kCordTravel, 0});
  auto* pull = cord->add_component<SawHandle>();
  GameObject* grip = sprite({.name = "Handle",
                             .parent = &cord->transform(),
                             .sprite = art + "_handle",
                             .pos = {0, -kCordTravel, 0},
                             .scale = kHandleScale,
                             .layer = "Device",
                             .order = 5});
  // Drawn upside down: the grip on top, the cord leaving from its bottom into the housing.
  grip->get_component<SpriteRenderer>()->flip_y = true;
  auto* grab = grip->add_component<BoxCollider2D>();
  grab->size = {3.1f, 2.4f};
  GameObject* rope = GameObject::create("Cord", &grip->transform());
  // Long enough to reach into the guard with the handle pulled all the way up (grip units).
  rope->transform().set_local_position({0, -2.75f, 0});
  auto* rope_mesh = rope->add_component<MeshRenderer>();
  rope_mesh->size = {0.12f, 4.7f};
  rope_mesh->shared_material = std::make_shared<Material>();
  rope_mesh->shared_material->color = Color::rgb8(232, 226, 208);
  rope_mesh->set_sorting_layer_name("Device");
  rope_mesh->sorting_order = 1;
  pull->TR_Handle = &grip->transform();
  for (std::string_view s : def.cordPulls)
    if (!s.empty()) pull->pullSounds.emplace_back(s);

  sprite({.name = "Body",
          .parent = dev,
          .sprite = art + "_body",
          .pos = {0, kBodyY, 0},
          .layer = "Device",
          .order = 2,
          .streamed = true});

  GameObject* drive = GameObject::create("Chain", dev);
  drive->transform().set_local_position({0, kGuardY, 0});
  auto* chain_mesh = drive->add_component<MeshRenderer>();
  chain_mesh->size = kChainSize;
  chain_mesh->shared_material = std::make_shared<Material>();
  chain_mesh->shared_material->main_texture = Texture::load_sprite_asset(art + "_chain");
  chain_mesh->shared_material->main_texture_scale = kChainRepeat;
  chain_mesh->set_sorting_layer_name("Device");
  auto* chain = drive->add_component<ItemChain>();
  chain->rendererChain = chain_mesh;
  chain->targetSpeed = kChainSpeed;
  chain->startSound = def.chainStart;
  chain->loopSound = def.chainLoop;
  sprite({.name = "ChainGuard",
          .parent = dev,
          .sprite = art + "_chainguard",
          .pos = {0, kGuardY, 0},
          .layer = "Device",
          .order = 4});

  // Teeth leave the guard at its left end moving up: the dust flies up and falls back.
  auto* particles = GameObject::create("Particles_Idle", dev)->add_component<ItemParticles>();
  particles->transform().set_local_position(Vec3{0, kAxleY, 0} + kDustAt);
  particles->transform().set_local_euler_angles({0, 0, 12});
  particles->arrayParticleSystems = {
      sawdust(&particles->transform(), "Chips", Color::rgb8(226, 184, 122), Color(0.8f, 0.62f, 0.38f, 0.6f),
              5.5f, 0.14f, 70, 0.8f, 18),
      sawdust(&particles->transform(), "Dust", Color(0.9f, 0.8f, 0.62f, 0.55f), Color(0.85f, 0.76f, 0.6f, 0),
              2.2f, 0.5f, 40, 0.1f, 35),
  };

  auto* link = device->add_component<SawPowerLink>();
  link->saw = ctl;
  link->cord = pull;
  link->drive = chain;
  // A pull that catches starts the saw as its switch would, once.
  pull->CallBack = [s = Ref<SceneCircularSaw>(ctl), l = Ref<SawPowerLink>(link)] {
    SceneCircularSaw* saw = s.get();
    if (!saw || !saw->SC_ItemOnOff || saw->SC_ItemOnOff->IsOn()) return;
    saw->Trigger_ButtonClick_Power();
    if (SawPowerLink* p = l.get()) p->Sync();
  };

  ctl->GO_Content = &content->transform();
  ctl->GO_Device = dev;
  ctl->TR_Head = &head->transform();
  ctl->ParticleSystem_Idle = particles;
  return {.controller = ctl, .powerY = kPowerY};
}

}  // namespace bz::scenes
