// The welding machine's device: the machine stands at the top; its torch hangs nozzle down behind
// it on a cable and slides down to a steel plate, where the arc throws sparks and flickers.
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "content/scenes/Tools.h"
#include "tools/ItemParticles.h"
#include "tools/LightFlicker.h"
#include "tools/SceneWelding.h"

namespace bz::scenes {
namespace {

// Art (design px, 48 to a unit): machine 420 x 320 centred on (210, 160), box top at y = 40;
// torch 160 x 520, arc point 258 px and cable end 260 px from its centre.
constexpr float kMachineScale = 0.9f;
// Low enough that the machine stays clear of the "Rate us!" bubble.
constexpr float kMachineY = 3.5f;
constexpr float kMachineBoxTopY = kMachineY + 120.f / 48 * kMachineScale;
constexpr float kTorchScale = 0.66f;
constexpr float kTipBelowCentre = 258.f / 48 * kTorchScale;
constexpr float kCableAboveCentre = 260.f / 48 * kTorchScale;
// Height of the arc point on the plate when the device is down at work.
constexpr float kWorkTipY = -6.35f;
// The torch's centre above the device's origin, so that the tip meets the plate at work.
constexpr float kTorchY = kWorkTipY + kTipBelowCentre - SceneWelding::kWorkY;
// Parked, the whole cable end hides behind the machine's box.
static_assert(SceneWelding::kParkY + kTorchY + kCableAboveCentre < kMachineBoxTopY);
// Plate art 360 x 96 centred on (180, 48); the tip touches its top face at y = 9.
constexpr float kPlateScale = 0.85f;
constexpr float kPlateY = kWorkTipY - (48.f - 9) / 48 * kPlateScale;
// Cable: runs from inside the machine to the torch's end, reaching into it so that a frame's lag
// behind the slide never shows a gap.
constexpr float kCableTopY = kMachineY + 0.7f;
constexpr float kCableWidth = 0.34f;
constexpr float kCableOverlap = 0.3f;
// The arc burns only with the tip this close to the work.
constexpr float kArcReach = 0.25f;
// On the machine's front panel, over its middle column: screen px from the bottom.
constexpr float kPowerY = (10 + kMachineY - 0.45f) * 48;

// Keeps the cable stretched between the machine and the torch as the torch slides.
class Cable : public Component {
 public:
  MeshRenderer* mesh = nullptr;
  Transform* end = nullptr;

  void update() override {
    if (!mesh || !end) return;
    const float bottom = end->position().y - kCableOverlap;
    const float len = kCableTopY - bottom;
    mesh->visible = len > 0;
    mesh->size = {kCableWidth, len > 0 ? len : 0};
    transform().set_position({end->position().x, (kCableTopY + bottom) / 2, 0});
  }
};

// The arc strikes once the torch has reached the work and breaks as it lifts off; its glow burns
// only while the arc does.
class Arc : public Component {
 public:
  std::vector<std::pair<ParticleSystem*, float>> emitters;  // with their rates while burning
  ParticleSystem* core = nullptr;
  Light2D* glow = nullptr;

  void update() override {
    const bool touching = transform().position().y <= kWorkTipY + kArcReach;
    for (auto& [ps, rate] : emitters) ps->rate_over_time = touching ? rate : 0;
    if (glow) glow->visible = touching && core && core->is_emitting();
  }
};

// The tip's particle systems, one row each: a group's rows in the order its systems are made,
// with each one's place in the group's list (the order they start in).
struct Emitter {
  std::size_t listed;
  const char* name;
  Color color, endColor;
  float speed, speedRandom, size, sizeRandom, endSize, lifetime, lifetimeRandom, rate, gravity, cone, radius;
  BlendMode blend;
  int order;
};

constexpr BlendMode kAdd = BlendMode::Additive, kAlpha = BlendMode::Alpha;

// clang-format off
// Columns:  listed, name, colour, end colour,
//           speed, random, size, random, end size, lifetime, random, rate, gravity, cone, radius, blend, order
// The arc: smoke behind, the flash (first in the list: the glow burns while it emits), sparks.
constexpr Emitter kArc[] = {
    {2, "Smoke",  {0.55f, 0.57f, 0.6f, 0.12f}, {0.45f, 0.47f, 0.5f, 0},
        0.9f,  0.4f,  0.4f,  0.3f,  4,     1.6f,  0.3f,  28,  -0.03f, 20,  0,     kAlpha, 0},
    {0, "Flash",  {0.85f, 0.93f, 1, 0.95f},    {0.45f, 0.65f, 1, 0},
        0.4f,  0,     0.75f, 0.5f,  0.4f,  0.07f, 0.5f,  110, 0,      180, 0.08f, kAdd,   1},
    {1, "Sparks", {1, 0.96f, 0.75f, 1},        {1, 0.42f, 0.08f, 0},
        5.5f,  0.55f, 0.14f, 0.4f,  0.45f, 0.6f,  0.4f,  240, 1.2f,   80,  0,     kAdd,   2},
};
// After use the contact tip glows faintly and smokes a little as it cools.
constexpr Emitter kCooling[] = {
    {1, "Ember",  {1, 0.45f, 0.12f, 0.4f},     {1, 0.28f, 0.05f, 0},
        0.05f, 0,     0.4f,  0.25f, 1.3f,  0.6f,  0.3f,  14,  0,      180, 0,     kAdd,   0},
    {0, "Wisp",   {0.6f, 0.6f, 0.63f, 0.14f},  {0.5f, 0.5f, 0.53f, 0},
        0.6f,  0.3f,  0.25f, 0,     6,     2.2f,  0.3f,  5,   0,      12,  0,     kAlpha, 0},
};
// clang-format on

ItemParticles* particle_group(const char* name, Transform* parent, std::span<const Emitter> table) {
  auto* g = GameObject::create(name, parent)->add_component<ItemParticles>();
  g->arrayParticleSystems.resize(table.size());
  for (const Emitter& e : table) {
    g->arrayParticleSystems.at(e.listed) = build::particles({.name = e.name,
                                                             .parent = &g->transform(),
                                                             .color = e.color,
                                                             .endColor = e.endColor,
                                                             .speed = e.speed,
                                                             .speedRandom = e.speedRandom,
                                                             .size = e.size,
                                                             .sizeRandom = e.sizeRandom,
                                                             .endSize = e.endSize,
                                                             .lifetime = e.lifetime,
                                                             .lifetimeRandom = e.lifetimeRandom,
                                                             .rate = e.rate,
                                                             .gravity = e.gravity,
                                                             .cone = e.cone,
                                                             .radius = e.radius,
                                                             .blend = e.blend,
                                                             .order = e.order});
  }
  return g;
}

ItemParticles* arc_particles(Transform* tip) {
  ItemParticles* g = particle_group("Particles_Active", tip, kArc);
  Transform* at = &g->transform();

  GameObject* glow = GameObject::create("ArcGlow", at);
  auto* light = glow->add_component<Light2D>();
  light->color = Color(0.62f, 0.78f, 1, 0.85f);
  light->radius = 3.4f;
  light->set_sorting_layer_name("Effects");
  light->sorting_order = 3;
  glow->add_component<LightFlicker>();

  auto* arc = tip->game_object().add_component<Arc>();
  for (ParticleSystem* ps : g->arrayParticleSystems) arc->emitters.emplace_back(ps, ps->rate_over_time);
  arc->core = g->arrayParticleSystems.front();
  arc->glow = light;
  return g;
}

ItemParticles* cooling_particles(Transform* tip) { return particle_group("Particles_Idle", tip, kCooling); }

}  // namespace

Device build_welding_device(const ToolDef& def) {
  using namespace build;
  const std::string art(def.art);
  auto* ctl = make_controller<SceneWelding>(def);

  GameObject* content = GameObject::create("Content");
  Transform* root = &content->transform();
  // Back to front: cable, torch, machine, plate.
  GameObject* cable = GameObject::create("Cable", root);
  auto* cable_mesh = cable->add_component<MeshRenderer>();
  cable_mesh->shared_material = std::make_shared<Material>();
  cable_mesh->shared_material->color = Color::rgb8(18, 19, 22);
  cable_mesh->set_sorting_layer_name("Device");
  cable_mesh->sorting_order = 0;

  GameObject* device = GameObject::create("Device", root);
  device->transform().set_position({0, SceneWelding::kParkY, 0});
  GameObject* torch = sprite({.name = "Torch",
                              .parent = &device->transform(),
                              .sprite = art + "_torch",
                              .pos = {0, kTorchY, 0},
                              .scale = kTorchScale,
                              .layer = "Device",
                              .order = 1});
  // Nozzle down.
  torch->transform().set_local_euler_angles({0, 0, 180});
  GameObject* tip = GameObject::create("Tip", &device->transform());
  tip->transform().set_local_position({0, kTorchY - kTipBelowCentre, 0});
  GameObject* cable_end = GameObject::create("CableEnd", &device->transform());
  cable_end->transform().set_local_position({0, kTorchY + kCableAboveCentre, 0});
  auto* span = cable->add_component<Cable>();
  span->mesh = cable_mesh;
  span->end = &cable_end->transform();

  sprite({.name = "Machine",
          .parent = root,
          .sprite = art + "_body",
          .pos = {0, kMachineY, 0},
          .scale = kMachineScale,
          .layer = "Device",
          .order = 2,
          .streamed = true});
  sprite({.name = "Plate",
          .parent = root,
          .sprite = art + "_plate",
          .pos = {0, kPlateY, 0},
          .scale = kPlateScale,
          .layer = "Device",
          .order = 3});

  ctl->GO_Content = root;
  ctl->GO_Device = &device->transform();
  ctl->ParticleSystem_Active = arc_particles(&tip->transform());
  ctl->ParticleSystem_Idle = cooling_particles(&tip->transform());
  return {.controller = ctl, .powerY = kPowerY};
}

}  // namespace bz::scenes
