// The jackhammer's device: the body at the world origin with the chisel behind its nose, dust and
// chips thrown from the chisel's tip while it runs.
#include "content/scenes/Tools.h"
#include "tools/ItemParticles.h"
#include "tools/SceneJackHammer.h"

namespace bz::scenes {
namespace {

// The chisel's tip is 2.25 units above its centre (art: 220 design px tall, tip at the top).
constexpr float kTipY = 2.25f;

// Dust and chips share their throw: back down from where the tip meets the surface above.
ParticleSystem* dust(Transform* parent, const std::string& name, Color start, Color end, float speed,
                     float size, float rate, float gravity) {
  return build::particles({.name = name,
                           .parent = parent,
                           .pos = {0, kTipY, 0},
                           .angle = 180,
                           .color = start,
                           .endColor = end,
                           .speed = speed,
                           .speedRandom = 0.5f,
                           .size = size,
                           .sizeRandom = 0.4f,
                           .endSize = 1.8f,
                           .lifetime = 0.7f,
                           .lifetimeRandom = 0.3f,
                           .rate = rate,
                           .gravity = gravity,
                           .cone = 70,
                           .radius = 0.2f,
                           .blend = BlendMode::Alpha});
}

}  // namespace

Device build_jackhammer_device(const ToolDef& def) {
  using namespace build;
  const std::string art(def.art);
  auto* ctl = make_controller<SceneJackHammer>(def);

  GameObject* content = GameObject::create("Content");
  GameObject* device = GameObject::create("Device", &content->transform());
  // The chisel is drawn behind the body, whose nose hides its shank.
  GameObject* chisel = sprite({.name = "Chisel",
                               .parent = &device->transform(),
                               .sprite = art + "_chisel",
                               .pos = {0, SceneJackHammer::kChiselRestY, 0},
                               .layer = "Device",
                               .order = 0});
  sprite({.name = "Body",
          .parent = &device->transform(),
          .sprite = art + "_body",
          .layer = "Device",
          .order = 1,
          .streamed = true});

  auto* particles =
      GameObject::create("Particles_Idle", &chisel->transform())->add_component<ItemParticles>();
  particles->arrayParticleSystems = {
      dust(&particles->transform(), "Dust", Color(0.66f, 0.62f, 0.56f, 0.75f), Color(0.62f, 0.58f, 0.52f, 0),
           2.6f, 0.9f, 80, 0.1f),
      dust(&particles->transform(), "Chips", Color(0.82f, 0.78f, 0.7f, 1), Color(0.5f, 0.47f, 0.42f, 0.8f),
           7.0f, 0.18f, 50, 0.9f),
  };

  ctl->GO_Content = &content->transform();
  ctl->GO_Device = &device->transform();
  ctl->TR_JackHummerHead = &chisel->transform();
  ctl->ParticleSystem_Idle = particles;
  return {.controller = ctl};
}

}  // namespace bz::scenes
