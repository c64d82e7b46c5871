// The consent screen of the advertising layer: either answer is recorded and the app goes on.
#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"
#include "platform/engine/web.h"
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
  // The privacy page in the browser; where nothing opens it, the screen says where its file is.
  void Button_Privacy() {
    tells_unopened_ = true;
    Application::set_unopened_url_handler([self = Ref<ConsentScreen>(this)](const std::string& url) {
      ConsentScreen* s = self.get();
      const PackageFile page = package_file(url, Application::data_path());
      const std::string text =
          "No web browser here could open it: the page is the file " + (page.ok() ? page.path : url);
      if (Text* note = s ? s->note_.get() : nullptr) {
        note->text = text;
        note->font_size = 14;
      } else
        log_warning(text);
    });
    Application::open_url(privacy_url_);
  }
  void on_destroy() override {
    if (tells_unopened_) Application::set_unopened_url_handler(nullptr);
  }

  std::string privacy_url_;
  Ref<Text> note_;

 private:
  bool answered_ = false;
  bool tells_unopened_ = false;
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
  // What this build does: house ads drawn by the app itself, no network; the answer is kept only
  // so that it is honoured.
  text({.name = "Body",
        .parent = panel,
        .text = "The ads in this app are for its own tools, drawn by the app itself: nothing about you "
                "or this device is sent anywhere. Your answer stays on this computer, kept only so "
                "that it is honoured. Decline, and every tool still works.",
        .pos = {0, 70},
        .size = {400, 220},
        .fontSize = 21,
        .color = Color::rgb8(205, 212, 222)});
  consent->privacy_url_ = local_site() + "/privacy.html";
  Button* privacy = button({.name = "Button_Privacy",
                            .parent = panel,
                            .anchor = kBottom,
                            .pos = {0, 226},
                            .size = {300, 40},
                            .color = Color(0, 0, 0, 0)},
                           call(consent, &ConsentScreen::Button_Privacy));
  // The link's own label says where the page is when nothing opens it.
  consent->note_ = text({.name = "Label",
                         .parent = &privacy->transform(),
                         .text = "Privacy policy",
                         .size = {440, 40},
                         .fontSize = 20,
                         .color = Color::rgb8(255, 166, 48)});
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
