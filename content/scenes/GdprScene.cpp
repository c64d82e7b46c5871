// The consent screen of the advertising layer: either answer is recorded and the app goes on.
#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"
#include "platform/prefs.h"

namespace bz::scenes {
namespace {

class ConsentScreen : public Component {
 public:
  void Answer(bool accept) {
    if (answered_) return;
    answered_ = true;
    // The ad layer's own record, for it to honour: 1 accepted, 2 declined (0: never asked).
    // The app only needs to know that an answer was given, either way.
    (void)Prefs::set_int("AdsConsent", accept ? 1 : 2);
    (void)Prefs::set_int("result_gdpr", 1);
    SceneManager::load_scene_async("PlinthDemo", LoadMode::Single);
  }
  void Button_Accept() { Answer(true); }
  void Button_Decline() { Answer(false); }

 private:
  bool answered_ = false;
};

}  // namespace

void build_gdpr(Scene&) {
  using namespace build;
  GameObject* cam = GameObject::create("Main Camera");
  cam->add_component<Camera>();
  background();

  Canvas* c = canvas("Canvas", sorting_order(OverlayOrder::Tools));
  auto* consent = c->game_object().add_component<ConsentScreen>();
  Transform* root = &c->game_object().transform();
  Transform* panel =
      &image({.name = "Panel", .parent = root, .sprite = "panel", .pos = {0, 20}, .size = {480, 600}})
           ->transform();
  text({.name = "Title",
        .parent = panel,
        .text = "Your privacy",
        .anchor = kTop,
        .pos = {0, -70},
        .size = {420, 60},
        .fontSize = 34,
        .bold = true});
  text({.name = "Body",
        .parent = panel,
        .text = "We show ads to keep this app free. With your consent, our ad partner may use data from this "
                "device to show ads that suit you. You can decline and still use every tool.",
        .pos = {0, 40},
        .size = {400, 260},
        .fontSize = 21,
        .color = Color::rgb8(205, 212, 222)});
  Button* accept = button({.name = "Button_Accept",
                           .parent = panel,
                           .sprite = "button_bg",
                           .anchor = kBottom,
                           .pos = {0, 150},
                           .size = {300, 70},
                           .color = Color::rgb8(255, 166, 48)},
                          call(consent, &ConsentScreen::Button_Accept));
  text({.name = "Label",
        .parent = &accept->transform(),
        .text = "Accept",
        .size = {300, 70},
        .fontSize = 26,
        .color = Color::rgb8(20, 22, 28),
        .bold = true});
  Button* decline = button({.name = "Button_Decline",
                            .parent = panel,
                            .sprite = "button_bg",
                            .anchor = kBottom,
                            .pos = {0, 66},
                            .size = {300, 70},
                            .color = Color::rgb8(58, 66, 80)},
                           call(consent, &ConsentScreen::Button_Decline));
  text({.name = "Label",
        .parent = &decline->transform(),
        .text = "Decline",
        .size = {300, 70},
        .fontSize = 24});
}

}  // namespace bz::scenes
