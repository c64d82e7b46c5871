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
  Transform* panel = &image("Panel", root, "panel", kCenter, {0, 20}, {480, 600})->transform();
  text("Title", panel, "Your privacy", kTop, {0, -70}, {420, 60}, 34, Color(1, 1, 1, 1), true);
  text("Body", panel,
       "We show ads to keep this app free. With your consent, our ad partner may use data from this "
       "device to show ads that suit you. You can decline and still use every tool.",
       kCenter, {0, 40}, {400, 260}, 21, Color::rgb8(205, 212, 222));
  Button* accept = button("Button_Accept", panel, "button_bg", kBottom, {0, 150}, {300, 70},
                          call(consent, &ConsentScreen::Button_Accept));
  accept->game_object().get_component<Image>()->set_color(Color::rgb8(255, 166, 48));
  text("Label", &accept->transform(), "Accept", kCenter, {0, 0}, {300, 70}, 26, Color::rgb8(20, 22, 28),
       true);
  Button* decline = button("Button_Decline", panel, "button_bg", kBottom, {0, 66}, {300, 70},
                           call(consent, &ConsentScreen::Button_Decline));
  decline->game_object().get_component<Image>()->set_color(Color::rgb8(58, 66, 80));
  text("Label", &decline->transform(), "Decline", kCenter, {0, 0}, {300, 70}, 24, Color(1, 1, 1, 1));
}

}  // namespace bz::scenes
