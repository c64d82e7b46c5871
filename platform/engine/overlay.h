#pragma once
// One layer for everything drawn above the tools: pop-ups, the message panel, notices of the
// desktop stand-ins, ad banners and full-screen ads. An overlay is a root canvas whose order
// comes from one table, with a full-screen content object that fades as one group; it says
// whether it keeps the pointer from what lies beneath while it shows.
#include <optional>
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/routine.h"
#include "platform/engine/ui.h"
#include "platform/tween.h"

namespace bz {

// Sorting orders of the interface canvases, back to front. Gaps leave room for newcomers.
enum class OverlayOrder : int {
  Tools = 10,          // a tool's own buttons, the consent screen
  Hint = 50,           // the first-use hint over a tool
  Shop = 55,           // the shop screen, a scene of its own over the tool and its hint
  Notice = 70,         // short notices of the desktop stand-ins
  Banner = 80,         // the bottom ad banner
  Loading = 100,       // the loading pop-up: nothing the user works with shows above it
  PopUp = 110,         // the OK pop-up, asked for by what runs under a loading pop-up
  Interstitial = 120,  // full-screen ads cover everything
  // The diagnostic message panel: opened, it is read over whatever else is up (a loading screen,
  // an ad), which is when it is needed.
  Messages = 125,
  Diagnostics = 130,  // the message log's open and close buttons, reachable over everything
};
constexpr int sorting_order(OverlayOrder o) { return static_cast<int>(o); }

struct OverlayFade {
  float in = 0;                  // seconds from the present alpha to 1; 0 shows at once
  float out = 0;                 // seconds to alpha 0; 0 hides at once
  std::optional<tw::Ease> ease;  // none: the tween library's default ease
};

struct OverlaySpec {
  OverlayOrder order = OverlayOrder::Loading;
  // While shown, a full-screen backdrop takes every pointer the content does not; otherwise
  // only the content's own raycast targets take hits and the rest passes through.
  bool blocks_input = true;
  OverlayFade fade;
  Color backdrop{0, 0, 0, 0};  // drawn behind the content; transparent draws nothing
  bool shown = false;          // state at creation
};

// A stand-in for a phone function shows a short notice by sending this message, with the text,
// to the app's object of this name.
inline constexpr const char* kNoticeObject = "Notice";
inline constexpr const char* kShowNoticeMessage = "ShowNotice";

class Overlay : public Component {
 public:
  Overlay();
  ~Overlay() override;

  // The live overlay of this name, or a new root object of that name with a canvas at the
  // spec's order and a full-screen "Content" child carrying the group and the backdrop image.
  // An existing overlay is returned as it is: showing twice never stacks a copy.
  static Overlay* create(const std::string& name, const OverlaySpec& spec);
  // The live overlay whose object has this name, or nullptr.
  static Overlay* find(const std::string& name);
  // True while an overlay of this order has its content on: shown, or still fading out.
  static bool any_up(OverlayOrder order);

  const OverlaySpec& spec() const { return spec_; }
  GameObject* content() const;
  CanvasGroup* group() const { return group_.get(); }
  Image* backdrop() const { return backdrop_.get(); }

  // Content on and taking input; the alpha goes from where it is to 1. A fade-out under way is
  // called off, so a show right after a hide wins. A pending timed hide stays pending.
  void show();
  // Shows, then hides once seconds have passed; a second call restarts the count.
  void show_for(float seconds);
  // Alpha to 0, then content off and every pointer passing through. Cancels a timed hide.
  void hide();
  // Content on and not fading out.
  bool shown() const;

 private:
  void finish_hide();
  Routine HideAfter(float seconds);

  OverlaySpec spec_;
  Ref<CanvasGroup> group_;
  Ref<Image> backdrop_;
  tw::Tween fade_out_;
  RoutineHandle timed_hide_;
};

}  // namespace bz
