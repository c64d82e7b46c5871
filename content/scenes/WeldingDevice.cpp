// The welding machine's device: the machine stands at the top; its torch hangs nozzle down behind
// it on a cable and slides down to a steel plate, where the arc throws sparks and flickers.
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

ItemParticles* arc_particles(Transform* tip) {
  using namespace build;
  auto* g = GameObject::create("Particles_Active", tip)->add_component<ItemParticles>();
  Transform* at = &g->transform();
  ParticleSystem* smoke = particles({.name = "Smoke",
                                     .parent = at,
                                     .color = Color(0.55f, 0.57f, 0.6f, 0.12f),
                                     .endColor = Color(0.45f, 0.47f, 0.5f, 0),
                                     .speed = 0.9f,
                                     .speedRandom = 0.4f,
                                     .size = 0.4f,
                                     .sizeRandom = 0.3f,
                                     .endSize = 4,
                                     .lifetime = 1.6f,
                                     .lifetimeRandom = 0.3f,
                                     .rate = 28,
                                     .gravity = -0.03f,
                                     .cone = 20,
                                     .blend = BlendMode::Alpha});
  ParticleSystem* flash = particles({.name = "Flash",
                                     .parent = at,
                                     .color = Color(0.85f, 0.93f, 1, 0.95f),
                                     .endColor = Color(0.45f, 0.65f, 1, 0),
                                     .speed = 0.4f,
                                     .size = 0.75f,
                                     .sizeRandom = 0.5f,
                                     .endSize = 0.4f,
                                     .lifetime = 0.07f,
                                     .lifetimeRandom = 0.5f,
                                     .rate = 110,
                                     .cone = 180,
                                     .radius = 0.08f,
                                     .order = 1});
  ParticleSystem* sparks = particles({.name = "Sparks",
                                      .parent = at,
                                      .color = Color(1, 0.96f, 0.75f, 1),
                                      .endColor = Color(1, 0.42f, 0.08f, 0),
                                      .speed = 5.5f,
                                      .speedRandom = 0.55f,
                                      .size = 0.14f,
                                      .sizeRandom = 0.4f,
                                      .endSize = 0.45f,
                                      .lifetime = 0.6f,
                                      .lifetimeRandom = 0.4f,
                                      .rate = 240,
                                      .gravity = 1.2f,
                                      .cone = 80,
                                      .order = 2});
  g->arrayParticleSystems = {flash, sparks, smoke};

  GameObject* glow = GameObject::create("ArcGlow", at);
  auto* light = glow->add_component<Light2D>();
  light->color = Color(0.62f, 0.78f, 1, 0.85f);
  light->radius = 3.4f;
  light->set_sorting_layer_name("Effects");
  light->sorting_order = 3;
  glow->add_component<LightFlicker>();

  auto* arc = tip->game_object().add_component<Arc>();
  arc->emitters = {
      {flash, flash->rate_over_time}, {sparks, sparks->rate_over_time}, {smoke, smoke->rate_over_time}};
  arc->core = flash;
  arc->glow = light;
  return g;
}

// After use the contact tip glows faintly and smokes a little as it cools.
ItemParticles* cooling_particles(Transform* tip) {
  using namespace build;
  auto* g = GameObject::create("Particles_Idle", tip)->add_component<ItemParticles>();
  Transform* at = &g->transform();
  ParticleSystem* ember = particles({.name = "Ember",
                                     .parent = at,
                                     .color = Color(1, 0.45f, 0.12f, 0.4f),
                                     .endColor = Color(1, 0.28f, 0.05f, 0),
                                     .speed = 0.05f,
                                     .size = 0.4f,
                                     .sizeRandom = 0.25f,
                                     .endSize = 1.3f,
                                     .lifetime = 0.6f,
                                     .lifetimeRandom = 0.3f,
                                     .rate = 14,
                                     .cone = 180});
  ParticleSystem* wisp = particles({.name = "Wisp",
                                    .parent = at,
                                    .color = Color(0.6f, 0.6f, 0.63f, 0.14f),
                                    .endColor = Color(0.5f, 0.5f, 0.53f, 0),
                                    .speed = 0.6f,
                                    .speedRandom = 0.3f,
                                    .size = 0.25f,
                                    .endSize = 6,
                                    .lifetime = 2.2f,
                                    .lifetimeRandom = 0.3f,
                                    .rate = 5,
                                    .cone = 12,
                                    .blend = BlendMode::Alpha});
  g->arrayParticleSystems = {wisp, ember};
  return g;
}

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
