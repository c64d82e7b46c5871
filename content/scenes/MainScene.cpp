// "PlinthDemo": the scene that lives for the whole run, with the managers, the main camera, the
// loading overlay, the notice overlay, the hint overlay's and the OK pop-up's templates, and the
// message log when it is switched on.
#include <algorithm>

#include "assets/ManagerSpriteLoader.h"
#include "audio/ManagerSounds.h"
#include "content/scenes/Build.h"
#include "content/scenes/PopUps.h"
#include "content/scenes/Scenes.h"
#include "core/BackKey.h"
#include "core/Manager.h"
#include "core/ManagerApp.h"
#include "core/ManagerCamera.h"
#include "core/SceneMain.h"
#include "core/ToolDef.h"
#include "services/ManagerAds.h"
#include "services/ManagerPlugin.h"
#include "services/ManagerSocial.h"
#include "tools/Tutorial.h"
#include "ui/LoadingDots.h"
#include "ui/ManagerMessage.h"
#include "ui/ManagerPopUps.h"
#include "ui/Notice.h"
#include "ui/PopUpLoader.h"

namespace bz::scenes {
namespace {

// The maker's own web site, for a build that runs on a phone.
constexpr const char* kMakerSite = "https://www.korvane.com";
constexpr const char* kShareText =
    "Try Buzzbox: a make-believe razor, jackhammer, circular saw, welding machine and gas torch on your "
    "screen.";

GameObject* make_tutorial(Transform* parent) {
  using namespace build;
  GameObject* root = GameObject::create("CanvasTutorial", parent);
  root->set_active(false);  // the tutorial shows itself
  root->add_component<Canvas>()->sorting_order = sorting_order(OverlayOrder::Hint);
  Transform* tr = &root->transform();

  Image* glow = image({.name = "Glow",
                       .parent = tr,
                       .sprite = "hint_glow",
                       .anchor = kBottomLeft,
                       .pos = {270, 722},
                       .size = {320, 320},
                       .raycast = false});
  Image* arrow = image({.name = "Arrow",
                        .parent = tr,
                        .sprite = "hint_arrow",
                        .anchor = kBottomLeft,
                        .pos = {270, 822},
                        .size = {70, 100},
                        .raycast = false});
  Image* pill = image({.name = "Pill",
                       .parent = tr,
                       .sprite = "button_bg",
                       .anchor = kBottomLeft,
                       .pos = {270, 214},
                       .size = {420, 58},
                       .color = Color(0, 0, 0, 0.6f),
                       .raycast = false});
  text({.name = "Hint",
        .parent = &pill->transform(),
        .text = "Hold SPACE to use it",
        .size = {400, 58},
        .fontSize = 24,
        .bold = true});

  auto* tut = root->add_component<Tutorial>();
  tut->Tr_Arrow = &arrow->transform();
  tut->Image_Glow = glow;

  auto* anim = root->add_component<Animator>();
  AnimClip clip;
  clip.name = "Activate";
  clip.length = 0.9f;
  clip.loop = true;
  clip.tracks.push_back({"Arrow", AnimTrack::Prop::PosY, {{0, 822}, {0.45f, 798}, {0.9f, 822}}});
  clip.tracks.push_back({"Glow", AnimTrack::Prop::Alpha, {{0, 0.35f}, {0.45f, 0.9f}, {0.9f, 0.35f}}});
  clip.tracks.push_back({"Glow", AnimTrack::Prop::ScaleXY, {{0, 0.92f}, {0.45f, 1.05f}, {0.9f, 0.92f}}});
  anim->add_clip(clip);
  anim->add_trigger("Activate", "Activate");
  return root;
}

}  // namespace

void build_main(Scene&, bool messages) {
  using namespace build;
  GameObject* cam = GameObject::create("Main Camera");
  Camera* camera = cam->add_component<Camera>();
  cam->add_component<ManagerCamera>();
  background();

  GameObject* managers = GameObject::create("Managers");
  managers->add_component<Manager>();
  managers->add_component<ManagerApp>();
  managers->add_component<BackKey>();
  auto* log = managers->add_component<ManagerMessage>();
  log->enableMessaging = messages;
  // The OK pop-up is made when first asked for, so a run that never needs it draws nothing of it.
  managers->add_component<ManagerPopUps>()->templatePopUpOk = make_popup_ok;
  auto* sounds = managers->add_component<ManagerSounds>();
  // Every clip of every tool, each once.
  std::vector<std::string_view> seen;
  for (const ToolDef& def : ToolTable())
    for (const SoundDef& s : def.clips) {
      if (std::find(seen.begin(), seen.end(), s.name) != seen.end()) continue;
      seen.push_back(s.name);
      if (auto clip = AudioClip::load(std::string(s.name)))
        sounds->arraySounds.push_back(DataSound::Create(clip, s.volume));
    }
  auto* plugin = managers->add_component<ManagerPlugin>();
  plugin->enableCommon = true;
  plugin->enableCamera = true;
  plugin->enableProximitySensor = true;
  // A local key: the desktop's ad SDK shows the tools' own shop banners as house ads, the power
  // tools first, since a first run holds a razor.
  managers->add_component<ManagerAds>()->adsAppKey_Android = "buzzbox-local";
  std::vector<HouseAd> houseAds;
  for (bool razors : {false, true})
    for (const ToolDef& def : ToolTable())
      if ((def.device == "razor") == razors) houseAds.push_back({def.banner(), std::string(def.name)});
  Ads::set_house_ads(std::move(houseAds));
  // The streamed pictures' small cache, which evicts; the ad SDK keeps its own pictures apart, so
  // none is freed while an ad shows it.
  managers->add_component<ManagerSpriteLoader>();

  // Every page the app opens is one it ships: on a desktop the maker's site is the local copy.
  const std::string site = Application::platform() == "Android" ? kMakerSite : local_site();
  auto* social = managers->add_component<ManagerSocial>();
  social->AndroidAppID = Application::identifier();
  // The project has no site of its own to point at: the name and what it does say enough.
  social->Android_ShareLinkFacebook = kShareText;
  social->Android_ShareTextTwitter = kShareText;
  social->URLYoutube = site + "/social/videos.html";
  social->URLFacebookGroup = site + "/social/group.html";
  social->URLFacebookPage = site + "/social/page.html";
  social->URLFollowOnTwitter = site + "/social/follow.html";

  // The loading overlay blocks everything beneath it while it shows; it is up from the start.
  OverlaySpec loading;
  loading.order = OverlayOrder::Loading;
  loading.fade.in = 0.12f;
  loading.fade.out = 0.1f;
  loading.backdrop = Color(0.03f, 0.035f, 0.05f, 0.86f);
  loading.shown = true;
  Overlay* lo = Overlay::create("PopUpLoader", loading);
  auto* loader = lo->game_object().add_component<PopUpLoader>();
  GameObject* content = lo->content();
  loader->overlay = lo;
  loader->CG_Content = lo->group();
  loader->Text_Message = text({.name = "Message",
                               .parent = &content->transform(),
                               .text = "Loading",
                               .pos = {0, 30},
                               .size = {400, 60},
                               .fontSize = 34,
                               .bold = true});
  GameObject* dots = node("Dots", &content->transform(), kCenter, {0, -30}, {120, 30});
  auto* ld = dots->add_component<LoadingDots>();
  ld->speed = 0.22f;
  for (int i = 0; i < 3; ++i) {
    Image* d = image({.name = "Dot" + std::to_string(i),
                      .parent = &dots->transform(),
                      .sprite = "dot",
                      .pos = {-36.f + 36.f * i, 0},
                      .size = {20, 20},
                      .color = Color::rgb8(255, 166, 48)});
    ld->arrayDots.push_back(&d->game_object());
  }
  loader->SC_LoadingDots = ld;

  // Notices of the desktop stand-ins: a dark strip near the bottom that the pointer passes through.
  OverlaySpec notices;
  notices.order = OverlayOrder::Notice;
  notices.blocks_input = false;
  notices.fade.out = 0.3f;
  notices.fade.ease = tw::Ease::Linear;
  Overlay* no = Overlay::create(kNoticeObject, notices);
  Image* strip = image({.name = "Strip",
                        .parent = &no->content()->transform(),
                        .anchor = kBottomLeft,
                        .pos = {270, 112},
                        .size = {360, 56},
                        .color = Color(0.05f, 0.05f, 0.06f, 0.85f),
                        .raycast = false});
  auto* notice = no->game_object().add_component<Notice>();
  notice->overlay = no;
  notice->Text_Message =
      text({.name = "Message", .parent = &strip->transform(), .size = {360, 56}, .fontSize = 22});

  // A diagnostic label for the bridge's start-up markers; not shown.
  Canvas* dc = canvas("Diagnostics", 1);
  Text* label = text({.name = "Text_L",
                      .parent = &dc->game_object().transform(),
                      .anchor = kBottomLeft,
                      .pos = {120, 20},
                      .size = {220, 24},
                      .fontSize = 14,
                      .color = Color(1, 1, 1, 0.4f)});
  label->game_object().set_active(false);
  plugin->Text_L = label;

  auto* main = GameObject::create("SceneMain")->add_component<SceneMain>();
  main->korvaneID = "buzzbox";
  main->makerSite = site;
  main->mainCamera = camera;
  main->templateCanvasTutorial = make_tutorial;

  // Without messaging nothing of the log is made: there is nothing it could show.
  if (messages) build_message_log(log);
}

}  // namespace bz::scenes
