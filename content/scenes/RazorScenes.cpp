// The five razor scenes: one builder, five looks.
#include "audio/ButtonSound.h"
#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"
#include "core/ManagerCamera.h"
#include "tools/OffsetScroller.h"
#include "tools/SceneBase.h"
#include "ui/ButtonOther.h"
#include "ui/ButtonScale.h"
#include "ui/ButtonVibrate.h"
#include "ui/OnOffItem.h"
#include "ui/RateApp.h"

namespace bz::scenes {
namespace {

// Body art is 300 x 650 design px; the cutter window sits 4.79 units above the body centre.
constexpr float kBodyScale = 0.95f;
// Moves the whole device, so it is not scaled itself, while offsets inside the device are. The
// cutter window's centre ends up at 0.5 + 0.95 * 4.79, about 5.05 units above the world origin.
constexpr float kDeviceY = 0.5f;
constexpr float kWindowY = 4.79f;
constexpr Vec2 kWindowSize{3.75f, 2.29f};
// One tile covers 3.75 / 2.81 by 2.29 / 1.72 units, about 1.33 both ways. Change the window's size
// and this together, or the teeth are stretched.
constexpr Vec2 kTeethRepeat{2.81f, 1.72f};
// Screen height of the power button's centre: on the razor's grip, in a thumb's reach.
constexpr float kPowerY = 336;

// Ids are compared exactly, and one that is not listed gets 2.4 without any warning.
float scroll_speed(const std::string& id) {
  if (id == "razer") return 3.2f;
  if (id == "classic") return 1.8f;
  return 2.4f;
}

// Turns an object that already has a picture into a button. The function is kept and run at a
// later click, so whatever it captures must still be valid then or be checked, as the Ref captures
// below are.
ButtonScale* scale_button(GameObject* go, std::function<void()> fn) {
  auto* bs = go->add_component<ButtonScale>();
  bs->onClick.add(std::move(fn));
  return bs;
}

}  // namespace

void build_razor(Scene&, const std::string& id) {
  using namespace build;
  auto* ctl = GameObject::create("Scene" + id)->add_component<SceneBase>();

  // Device art in the world.
  GameObject* content = GameObject::create("Content");
  GameObject* device = GameObject::create("Device", &content->transform());
  device->transform().set_local_position({0, kDeviceY, 0});
  device->transform().set_local_scale({kBodyScale, kBodyScale, 1});
  sprite("Body", &device->transform(), "razor_" + id + "_body", {0, 0, 0}, 1, "Device", 0);
  GameObject* teeth = GameObject::create("Teeth", &device->transform());
  teeth->transform().set_local_position({0, kWindowY, 0});
  auto* mesh = teeth->add_component<MeshRenderer>();
  mesh->size = kWindowSize;
  // A material made for this mesh alone, so the texture and tiling set on it affect no other
  // renderer.
  mesh->shared_material = std::make_shared<Material>();
  mesh->shared_material->main_texture = Texture::load_sprite_asset("razor_" + id + "_teeth");
  mesh->shared_material->main_texture_scale = kTeethRepeat;
  mesh->set_sorting_layer_name("Device");
  // Between the body at 0 and the foil at 2, so the moving teeth cover the body but stay under the
  // foil.
  mesh->sorting_order = 1;
  auto* scroller = teeth->add_component<OffsetScroller>();
  scroller->renderer1 = mesh;
  scroller->scrollSpeed = scroll_speed(id);
  sprite("Foil", &device->transform(), "razor_" + id + "_foil", {0, kWindowY, 0}, 1, "Device", 2);

  ctl->GO_Content = &content->transform();
  ctl->GO_Device = &device->transform();
  ctl->SC_OffsetScroller = scroller;

  // The scene's own camera hands its canvas to the main camera and goes.
  Canvas* c = canvas("Canvas", 10);
  GameObject* cam = GameObject::create("Camera");
  // The main camera belongs to the scene that lives for the whole run, so this one must not claim
  // that role.
  cam->add_component<Camera>()->is_main = false;
  cam->add_component<ManagerCamera>()->arrayCanvases.push_back(c);
  Transform* ui = &c->game_object().transform();

  // Power button with its lit picture cross-faded over the unlit one.
  Image* power = image("Button_Power", ui, "power_off", kBottom, {0, kPowerY}, {140, 140});
  // Starts with zero alpha, so the button looks off until the indicator fades this picture in. It
  // takes no raycasts, as it covers the whole button and the click handler sits on the picture
  // beneath.
  Image* lit = image("Image_On", &power->transform(), "power_on", kCenter, {0, 0}, {140, 140}, Color(1, 1, 1, 0));
  lit->raycast_target = false;
  auto* onoff = power->game_object().add_component<OnOffItem>();
  onoff->Image_On = lit;
  onoff->Image_Off = power;
  scale_button(&power->game_object(), call(ctl, &SceneBase::Trigger_ButtonClick_Power));
  ctl->SC_ItemOnOff = onoff;

  // Top bar.
  const float y = -62;
  // The six buttons of the bar are 84 apart, from -210 to 210. At 72 wide that leaves gaps of 12,
  // so a wider button or a seventh means spacing them all again.
  Image* shop = image("Button_Shop", ui, "icon_shop", kTop, {-210, y}, {72, 72});
  scale_button(&shop->game_object(), call(ctl, &SceneBase::Button_GoToShop));

  Image* others = image("Button_Others", ui, "icon_others", kTop, {-126, y}, {72, 72});
  // The badge's centre is 6 in from the corner and its half size is 13, so it sticks out 7 beyond
  // the button on both sides.
  GameObject* badge = node("Alert", &others->transform(), kTopRight, {-6, -6}, {26, 26});
  badge->add_component<Image>()->sprite = Sprite::load("badge_alert");
  badge->get_component<Image>()->raycast_target = false;
  auto* alert = badge->add_component<CanvasGroup>();
  auto* other = others->game_object().add_component<ButtonOther>();
  other->Alert = alert;
  // The button's own component is told first, then the scene. The two are checked separately, so
  // one being gone does not stop the other.
  scale_button(&others->game_object(), [ctl_ref = Ref<SceneBase>(ctl), o = Ref<ButtonOther>(other)] {
    if (auto* b = o.get()) b->Button_Click();
    if (auto* s = ctl_ref.get()) s->Button_Others();
  });

  Image* share = image("Button_Share", ui, "icon_share", kTop, {-42, y}, {72, 72});
  scale_button(&share->game_object(), call(ctl, &SceneBase::Button_Share));

  Image* rate = image("Button_Rate", ui, "icon_rate", kTop, {42, y}, {72, 72});
  // The rate prompt under the rate button; pressing either opens the store page.
  GameObject* prompt = node("RatePrompt", ui, kTop, {150, -130}, {200, 64});
  // The component sits on the parent node and is given the bubble as a separate object, so the
  // bubble can be switched off without switching off the component that controls it. The node's
  // top edge, at -130 + 32 = -98, just meets the bottom of the bar's buttons.
  auto* rate_app = prompt->add_component<RateApp>();
  Image* bubble = image("Bubble", &prompt->transform(), "rate_bubble", kCenter, {0, 0}, {200, 64});
  // The bubble is 64 high, so a centre 25 below its top puts the label 7 above the middle.
  text("Label", &bubble->transform(), "Rate us!", kTop, {0, -25}, {190, 40}, 22, Color::rgb8(30, 20, 8), true);
  rate_app->GO_Message1 = &bubble->game_object();
  scale_button(&bubble->game_object(), call(rate_app, &RateApp::Trigger_ButtonClick));
  // Does what a press on the bubble does, after first telling the scene.
  scale_button(&rate->game_object(), [ctl_ref = Ref<SceneBase>(ctl), r = Ref<RateApp>(rate_app)] {
    if (auto* s = ctl_ref.get()) s->Button_Rate();
    if (auto* a = r.get()) a->Trigger_ButtonClick();
  });

  Image* sound = image("Button_Sound", ui, "icon_sound_off", kTop, {126, y}, {72, 72});
  // The "on" picture lies over the "off" one and is handed over as a whole object, so the state
  // shows by switching it on or off rather than by a fade as on the power button. The vibrate
  // button is built the same way.
  Image* sound_on = image("Image_On", &sound->transform(), "icon_sound_on", kCenter, {0, 0}, {72, 72});
  sound_on->raycast_target = false;
  auto* bsound = sound->game_object().add_component<ButtonSound>();
  bsound->Image_On = &sound_on->game_object();
  scale_button(&sound->game_object(), call(bsound, &ButtonSound::Button_Click));

  Image* vib = image("Button_Vibrate", ui, "icon_vibrate_off", kTop, {210, y}, {72, 72});
  Image* vib_on = image("Image_On", &vib->transform(), "icon_vibrate_on", kCenter, {0, 0}, {72, 72});
  vib_on->raycast_target = false;
  auto* bvib = vib->game_object().add_component<ButtonVibrate>();
  bvib->Image_On = &vib_on->game_object();
  scale_button(&vib->game_object(), call(bvib, &ButtonVibrate::Button_Click));
}

}  // namespace bz::scenes
