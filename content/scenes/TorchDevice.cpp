// The gas torch's device: a canister torch standing nozzle up; a roaring blue-orange flame while
// it is on, a small pilot flame after use.
#include "content/scenes/Tools.h"
#include "tools/ItemParticles.h"
#include "tools/SceneGassTorch.h"

namespace bz::scenes {
namespace {

// Art (design px, 48 to a unit): 280 x 640 centred on (140, 320), nozzle tip at (140, 4), the
// canister's label centred on y = 475.
constexpr float kBodyScale = 0.92f;
// Low enough that the nozzle stays clear of the "Rate us!" bubble.
constexpr float kBodyY = -1.9f;
constexpr float kNozzleY = 316.f / 48 * kBodyScale;
// On the canister's label: screen px from the bottom.
constexpr float kPowerY = (10 + kBodyY - 155.f / 48 * kBodyScale) * 48;

ItemParticles* flame(Transform* nozzle) {
  using namespace build;
  auto* g = GameObject::create("Particles_Active", nozzle)->add_component<ItemParticles>();
  Transform* at = &g->transform();
  // A hot blue cone in a paler blue envelope; the orange plume takes over further up and rises
  // as it cools.
  g->arrayParticleSystems = {
      particles({.name = "Plume",
                 .parent = at,
                 .pos = {0, 1.0f, 0},
                 .color = Color(1, 0.55f, 0.18f, 0.32f),
                 .endColor = Color(0.95f, 0.22f, 0.04f, 0),
                 .speed = 4.8f,
                 .speedRandom = 0.25f,
                 .size = 0.6f,
                 .sizeRandom = 0.3f,
                 .endSize = 2.2f,
                 .lifetime = 0.42f,
                 .lifetimeRandom = 0.3f,
                 .rate = 190,
                 .gravity = -0.2f,
                 .cone = 9,
                 .radius = 0.12f}),
      particles({.name = "Envelope",
                 .parent = at,
                 .color = Color(0.35f, 0.5f, 1, 0.45f),
                 .endColor = Color(0.5f, 0.4f, 0.9f, 0),
                 .speed = 6.0f,
                 .speedRandom = 0.2f,
                 .size = 0.45f,
                 .sizeRandom = 0.25f,
                 .endSize = 1.6f,
                 .lifetime = 0.22f,
                 .lifetimeRandom = 0.2f,
                 .rate = 200,
                 .cone = 6,
                 .radius = 0.08f,
                 .order = 1}),
      particles({.name = "Core",
                 .parent = at,
                 .color = Color(0.45f, 0.7f, 1, 0.9f),
                 .endColor = Color(0.25f, 0.45f, 1, 0),
                 .speed = 5.0f,
                 .speedRandom = 0.1f,
                 .size = 0.3f,
                 .sizeRandom = 0.15f,
                 .endSize = 0.3f,
                 .lifetime = 0.2f,
                 .lifetimeRandom = 0.15f,
                 .rate = 240,
                 .cone = 3,
                 .radius = 0.05f,
                 .order = 2}),
  };
  return g;
}

ItemParticles* pilot(Transform* nozzle) {
  using namespace build;
  auto* g = GameObject::create("Particles_Idle", nozzle)->add_component<ItemParticles>();
  Transform* at = &g->transform();
  g->arrayParticleSystems = {
      particles({.name = "PilotTip",
                 .parent = at,
                 .color = Color(1, 0.6f, 0.2f, 0.35f),
                 .endColor = Color(1, 0.3f, 0.05f, 0),
                 .speed = 1.6f,
                 .speedRandom = 0.2f,
                 .size = 0.2f,
                 .endSize = 1.0f,
                 .lifetime = 0.35f,
                 .lifetimeRandom = 0.2f,
                 .rate = 30,
                 .cone = 8}),
      particles({.name = "Pilot",
                 .parent = at,
                 .color = Color(0.45f, 0.65f, 1, 0.8f),
                 .endColor = Color(0.3f, 0.45f, 1, 0),
                 .speed = 1.4f,
                 .speedRandom = 0.2f,
                 .size = 0.28f,
                 .endSize = 0.5f,
                 .lifetime = 0.26f,
                 .lifetimeRandom = 0.2f,
                 .rate = 70,
                 .cone = 6,
                 .order = 1}),
  };
  return g;
}

}  // namespace

Device build_torch_device(const ToolDef& def) {
  using namespace build;
  const std::string art(def.art);
  auto* ctl = make_controller<SceneGassTorch>(def);

  GameObject* content = GameObject::create("Content");
  GameObject* device = GameObject::create("Device", &content->transform());
  device->transform().set_local_position({0, kBodyY, 0});
  sprite({.name = "Body",
          .parent = &device->transform(),
          .sprite = art + "_body",
          .scale = kBodyScale,
          .layer = "Device",
          .streamed = true});
  GameObject* nozzle = GameObject::create("Nozzle", &device->transform());
  nozzle->transform().set_local_position({0, kNozzleY, 0});

  ctl->GO_Content = &content->transform();
  ctl->GO_Device = &device->transform();
  ctl->ParticleSystem_Active = flame(&nozzle->transform());
  ctl->ParticleSystem_Idle = pilot(&nozzle->transform());
  return {.controller = ctl, .powerY = kPowerY};
}

}  // namespace bz::scenes
