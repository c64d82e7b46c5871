// The chrome around every tool: camera hand-over, power button, top bar, rate prompt, switches.
#include <algorithm>
#include <iterator>
#include <span>

#include "audio/ButtonSound.h"
#include "content/scenes/Scenes.h"
#include "content/scenes/Tools.h"
#include "core/ManagerCamera.h"
#include "services/ManagerSocial.h"
#include "shop/ButtonShopGo.h"
#include "ui/ButtonOther.h"
#include "ui/ButtonScale.h"
#include "ui/ButtonVibrate.h"
#include "ui/OnOffItem.h"
#include "ui/RateApp.h"

namespace bz::scenes {
namespace {

using namespace build;

// The pictures of a device, by the suffix after its art's name. The streamed body is named twice:
// its loader reads it as the object is made and again as it is enabled.
constexpr std::string_view kRazorParts[] = {"_body", "_body", "_teeth", "_foil"};
constexpr std::string_view kJackhammerParts[] = {"_chisel", "_body", "_body"};
// The suffixes follow the order in which the saw's builder loads its art. The blade is drawn four
// times, once solid and three times as blur, but needs a single entry because tool_pictures drops
// repeats.
constexpr std::string_view kSawParts[] = {"_blade", "_handle", "_body", "_body", "_chain", "_chainguard"};
constexpr std::string_view kWeldingParts[] = {"_torch", "_body", "_body", "_plate"};
constexpr std::string_view kTorchParts[] = {"_body", "_body"};

// Ties a device kind to its builder and its art. The suffixes must match the ones that builder
// appends to def.art, so a picture added there needs its suffix here too. The span only views its
// array, which must outlive the table.
struct DeviceEntry {
  std::string_view device;
  DeviceBuilder build;
  std::span<const std::string_view> parts;
};
// Device names must stay unique: find_device stops at the first match, while tool_pictures gathers
// the parts of every match.
constexpr DeviceEntry kDevices[] = {
    {"razor", build_razor_device, kRazorParts},
    {"jackhammer", build_jackhammer_device, kJackhammerParts},
    {"circularsaw", build_circularsaw_device, kSawParts},
    {"welding", build_welding_device, kWeldingParts},
    {"gasstorch", build_torch_device, kTorchParts},
};

// The chrome's own pictures, the same around every device.
constexpr std::string_view kChromePictures[] = {
    "power_off",   "power_on",  "icon_shop", "shop_glow",      "icon_others",   "badge_alert",      "icon_share",
    "icon_rate",   "rate_bubble", "icon_sound_off", "icon_sound_on", "icon_vibrate_off", "icon_vibrate_on"};

ButtonScale* scale_button(GameObject* go, std::function<void()> fn) {
  auto* bs = go->add_component<ButtonScale>();
  bs->onClick.add(std::move(fn));
  return bs;
}

// A round top-bar button; with an "on" picture, a switch whose lit state shows over the unlit one.
Image* bar_button(Transform* ui, const std::string& name, const std::string& sprite, float x,
                  const std::string& sprite_on = "") {
  // Bar slots lie 84 apart, from -210 to 210, so 72 px buttons leave 12 px between them.
  constexpr float kBarY = -62;
  constexpr Vec2 kBarSize{72, 72};
  Image* img = image(
      {.name = name, .parent = ui, .sprite = sprite, .anchor = kTop, .pos = {x, kBarY}, .size = kBarSize});
  // This has to be the button's first child, since lit_picture fetches it by index. It ignores
  // raycasts so that a tap lands on the button beneath, which holds the click handler.
  if (!sprite_on.empty())
    image({.name = "Image_On",
           .parent = &img->transform(),
           .sprite = sprite_on,
           .size = kBarSize,
           .raycast = false});
  return img;
}

// Call it only on a button made with an "on" picture. On the shop button, for example, child 0
// would be the glow.
GameObject* lit_picture(Image* button) { return &button->transform().child(0)->game_object(); }

// Needs a live controller, because SC_ItemOnOff is written through ctl unchecked; build_tool tests
// it first. Click handlers hold Refs, so a press after a target is destroyed skips that target.
void build_chrome(SceneBase* ctl, float power_y) {
  // The scene's own camera hands its canvas to the main camera and goes.
  Canvas* c = canvas("Canvas", sorting_order(OverlayOrder::Tools));
  GameObject* cam = GameObject::create("Camera");
  cam->add_component<Camera>()->is_main = false;
  cam->add_component<ManagerCamera>()->arrayCanvases.push_back(c);
  Transform* ui = &c->game_object().transform();

  // Power button with its lit picture cross-faded over the unlit one.
  Image* power = image({.name = "Button_Power",
                        .parent = ui,
                        .sprite = "power_off",
                        .anchor = kBottom,
                        .pos = {0, power_y},
                        .size = {140, 140}});
  Image* lit = image({.name = "Image_On",
                      .parent = &power->transform(),
                      .sprite = "power_on",
                      .size = {140, 140},
                      .color = Color(1, 1, 1, 0),
                      .raycast = false});
  auto* onoff = power->game_object().add_component<OnOffItem>();
  onoff->Image_On = lit;
  onoff->Image_Off = power;
  scale_button(&power->game_object(), call(ctl, &SceneBase::Trigger_ButtonClick_Power));
  // The device is built before this pointer is set, so the saw's power link and cord callback both
  // return early while it is null.
  ctl->SC_ItemOnOff = onoff;

  // The shop screen puts its back button at the same place and size, so the two should move
  // together.
  Image* shop = bar_button(ui, "Button_Shop", "icon_shop", -210);
  // The glow ring that pulses until the shop has been visited.
  Image* glow = image({.name = "Alert",
                       .parent = &shop->transform(),
                       .sprite = "shop_glow",
                       .size = {108, 108},
                       .raycast = false});
  // The glow is wider than its button: 108 px centred on -210 reaches -156, past the left edge of
  // the next button at -162. Ignoring raycasts keeps it from taking that button's taps.
  auto* shop_go = shop->game_object().add_component<ButtonShopGo>();
  shop_go->Alert = glow->game_object().add_component<CanvasGroup>();
  scale_button(&shop->game_object(), [ctl_ref = Ref<SceneBase>(ctl), g = Ref<ButtonShopGo>(shop_go)] {
    if (auto* b = g.get()) b->Button_Click();
    if (auto* s = ctl_ref.get()) s->Button_GoToShop();
  });

  Image* others = bar_button(ui, "Button_Others", "icon_others", -126);
  GameObject* badge = node("Alert", &others->transform(), kTopRight, {-6, -6}, {26, 26});
  badge->add_component<Image>()->sprite = Sprite::load("badge_alert");
  badge->get_component<Image>()->raycast_target = false;
  auto* alert = badge->add_component<CanvasGroup>();
  auto* other = others->game_object().add_component<ButtonOther>();
  other->Alert = alert;
  scale_button(&others->game_object(), [ctl_ref = Ref<SceneBase>(ctl), o = Ref<ButtonOther>(other)] {
    if (auto* b = o.get()) b->Button_Click();
    if (auto* s = ctl_ref.get()) s->Button_Others();
  });

  Image* share = bar_button(ui, "Button_Share", "icon_share", -42);
  // The tweet is shared even if the controller is gone; only the controller's own call depends on
  // the Ref.
  scale_button(&share->game_object(), [ctl_ref = Ref<SceneBase>(ctl)] {
    if (auto* s = ctl_ref.get()) s->Button_Share();
    ManagerSocial::ShareTweet();
  });

  Image* rate = bar_button(ui, "Button_Rate", "icon_rate", 42);
  // The rate prompt under the rate button; pressing either opens the store page.
  GameObject* prompt = node("RatePrompt", ui, kTop, {150, -130}, {200, 64});
  auto* rate_app = prompt->add_component<RateApp>();
  Image* bubble =
      image({.name = "Bubble", .parent = &prompt->transform(), .sprite = "rate_bubble", .size = {200, 64}});
  text({.name = "Label",
        .parent = &bubble->transform(),
        .text = "Rate us!",
        .anchor = kTop,
        .pos = {0, -25},
        .size = {190, 40},
        .fontSize = 22,
        .color = Color::rgb8(30, 20, 8),
        .bold = true});
  // RateApp sits on the parent node, so switching the bubble off would take its label along but
  // leave the component's own object active.
  rate_app->GO_Message1 = &bubble->game_object();
  scale_button(&bubble->game_object(), call(rate_app, &RateApp::Trigger_ButtonClick));
  // The bar button tells the controller first, then takes the same path as the bubble, whose own
  // press goes straight to RateApp.
  scale_button(&rate->game_object(), [ctl_ref = Ref<SceneBase>(ctl), r = Ref<RateApp>(rate_app)] {
    if (auto* s = ctl_ref.get()) s->Button_Rate();
    if (auto* a = r.get()) a->Trigger_ButtonClick();
  });

  Image* sound = bar_button(ui, "Button_Sound", "icon_sound_off", 126, "icon_sound_on");
  auto* bsound = sound->game_object().add_component<ButtonSound>();
  bsound->Image_On = lit_picture(sound);
  scale_button(&sound->game_object(), call(bsound, &ButtonSound::Button_Click));

  Image* vib = bar_button(ui, "Button_Vibrate", "icon_vibrate_off", 210, "icon_vibrate_on");
  auto* bvib = vib->game_object().add_component<ButtonVibrate>();
  bvib->Image_On = lit_picture(vib);
  scale_button(&vib->game_object(), call(bvib, &ButtonVibrate::Button_Click));
}

}  // namespace

DeviceBuilder find_device(std::string_view device) {
  for (const DeviceEntry& e : kDevices)
    if (e.device == device) return e.build;
  return nullptr;
}

// For the saw, six suffixes give five names, and the 13 chrome pictures bring the list to 18. An
// unknown device yields the chrome's names alone.
std::vector<std::string> tool_pictures(const ToolDef& def) {
  std::vector<std::string> names;
  for (const DeviceEntry& e : kDevices)
    if (e.device == def.device)
      for (std::string_view part : e.parts)
        // A part loaded twice (a streamed body) is read ahead once: its second load takes the
        // first one's pixels.
        if (std::string n = std::string(def.art) + std::string(part);
            std::find(names.begin(), names.end(), n) == names.end())
          names.push_back(std::move(n));
  // No duplicate check is made here, so kChromePictures itself must not repeat a name. A picture
  // added to build_chrome belongs in that list as well.
  names.insert(names.end(), std::begin(kChromePictures), std::end(kChromePictures));
  return names;
}

void build_tool(Scene&, const ToolDef& def) {
  DeviceBuilder build = find_device(def.device);
  // An unknown device kind leaves the scene empty, without even a canvas.
  if (!build) return;
  // The device comes first because the chrome needs its controller and switch height; the saw's
  // powerY, for instance, is 480 + 48 * 1.2 * -4.7, about 209 px from the bottom.
  Device d = build(def);
  if (d.controller) build_chrome(d.controller, d.powerY);
}

}  // namespace bz::scenes
