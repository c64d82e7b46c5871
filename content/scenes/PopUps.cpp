/*
 * Builds the interface objects of the message log and of the OK pop-up, and hands their parts to
 * the components that drive them. The log is built in one go: a panel overlay with a scrolling
 * list of rows, and a second overlay for the open and close buttons, whose clicks go back to the
 * manager it was built for. Rows and the pop-up come from factories instead, which the manager
 * objects hold as templates and which give back a fresh object at each call. No state is kept here
 * between calls.
 */
#include "content/scenes/PopUps.h"

#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"
#include "ui/ManagerMessage.h"
#include "ui/PopUpOk.h"
#include "ui/RowMessage.h"

namespace bz::scenes {
namespace {

using namespace build;

constexpr Color kTextColor = Color::rgb8(236, 240, 244);
constexpr Color kRowTextColor = Color::rgb8(20, 22, 26);
constexpr Color kAccent = Color::rgb8(255, 166, 48);

// The card clears the corner buttons and the banner strip beneath it.
constexpr Vec2 kPanelCentre{0, 50};
// With the screen's middle 480 above its bottom edge, the card's bottom lies at 480 + 50 - 370 =
// 160, and the corner button's top at 124 + 28 = 152. A taller card or a lower centre soon uses up
// those 8 units.
constexpr Vec2 kPanelSize{500, 740};
constexpr float kTitleHeight = 64, kListMargin = 16;
// 500 - 2 * 16 - 8 = 460, which is 8 less than the list's view, so a centred row keeps 4 units
// free on each side.
constexpr float kRowWidth = kPanelSize.x - 2 * kListMargin - 8;
constexpr float kRowInset = 10;
// Just above the banner strip, where no tool keeps a control.
constexpr Vec2 kCornerButton{38, 124};
constexpr Vec2 kCornerButtonSize{56, 56};

// Takes no click handler, because the handlers of the log's buttons capture the button itself and
// so can only be added once it exists.
Button* corner_button(Transform* parent, const std::string& name, const std::string& sprite) {
  return button({.name = name,
                 .parent = parent,
                 .sprite = sprite,
                 .anchor = kBottomLeft,
                 .pos = kCornerButton,
                 .size = kCornerButtonSize},
                nullptr);
}

}  // namespace

// Makes one row, hung from the top centre of its parent. Only its size and look are settled here;
// its text and its place in the list are left to whoever asks for it.
GameObject* make_message_row(Transform* parent) {
  Image* back = image({.name = "RowMessage",
                       .parent = parent,
                       .anchor = {0.5f, 1},
                       .size = {kRowWidth, 32},
                       .color = *MessageColor(Message_Type::MESSAGE),
                       // A drag on a row scrolls the list beneath.
                       .raycast = false});
  GameObject* go = &back->game_object();
  auto* row = go->add_component<RowMessage>();
  row->Image_Back = back;
  Text* t =
      text({.name = "Text_Message", .parent = &back->transform(), .fontSize = 17, .color = kRowTextColor});
  t->alignment = TextAlign::Left;
  auto* trt = t->get_component<RectTransform>();
  trt->set_fill_parent();
  // On a stretched rectangle size_delta is added to the parent's size, so the text is 460 - 20 =
  // 440 wide, with 10 free at each end, and follows the row's height.
  trt->size_delta = {-2 * kRowInset, 0};
  row->Text_Message = t;
  return go;
}

// m must not be null: its fields are filled at the end without a check. The click handlers hold it
// through a Ref instead, as they run much later.
void build_message_log(ManagerMessage* m) {
  // The panel blocks what lies beneath while it is open; it opens and closes as one object.
  OverlaySpec panel;
  panel.order = OverlayOrder::Messages;
  panel.backdrop = Color(0, 0, 0, 0.55f);
  panel.shown = true;
  Overlay* po = Overlay::create("Panel_Message", panel);
  Transform* content = &po->content()->transform();

  Image* card =
      image({.name = "Card", .parent = content, .sprite = "panel", .pos = kPanelCentre, .size = kPanelSize});
  text({.name = "Title",
        .parent = &card->transform(),
        .text = "Messages",
        .anchor = kTop,
        .pos = {0, -kTitleHeight * 0.5f},
        .size = {300, 40},
        .fontSize = 26,
        .color = kTextColor,
        .bold = true});
  // Its centre is 56 below the card's top, so it covers 54 to 58, just under the title's box,
  // which ends at 52, and still inside the 64 high title strip.
  image({.name = "Accent",
         .parent = &card->transform(),
         .anchor = kTop,
         .pos = {0, -kTitleHeight + 8},
         .size = {36, 4},
         .color = kAccent,
         .raycast = false});

  // The list: a clipped view that scrolls the container of rows.
  GameObject* view = GameObject::create("List", &card->transform());
  auto* vrt = view->add_component<RectTransform>();
  vrt->set_fill_parent();
  vrt->pivot = {0.5f, 0};
  // The view is 500 - 32 = 468 wide and 740 - 80 = 660 high. With the pivot on its bottom edge and
  // a lift of 16, it ends at 676, exactly where the title strip begins.
  vrt->size_delta = {-2 * kListMargin, -kTitleHeight - kListMargin};
  vrt->set_anchored_position({0, kListMargin});
  // Transparent, so a drag between the rows still reaches the list.
  view->add_component<Image>()->set_color(Color(0, 0, 0, 0));
  view->add_component<RectMask2D>();
  GameObject* rows = GameObject::create("GO_ContainerRow", &view->transform());
  auto* rrt = rows->add_component<RectTransform>();
  rrt->anchor_min = rrt->anchor_max = {0.5f, 1};
  // Pinned by its top edge, so the container grows downwards from the top of the view as its
  // height, zero here, is raised.
  rrt->pivot = {0.5f, 1};
  rrt->size_delta = {kPanelSize.x - 2 * kListMargin, 0};
  auto* scroll = view->add_component<ScrollRect>();
  scroll->content = rrt;

  // The buttons sit over everything, so the log opens even under a loading screen or a full-screen ad.
  OverlaySpec corner;
  corner.order = OverlayOrder::Diagnostics;
  corner.blocks_input = false;
  corner.shown = true;
  Overlay* co = Overlay::create("MessageButtons", corner);
  // Both buttons get the same spot and size, so they cover each other unless one is hidden. The
  // manager receives both below.
  Button* show = corner_button(&co->content()->transform(), "Button_Show", "icon_messages");
  Button* hide = corner_button(&co->content()->transform(), "Button_Hide", "icon_close");
  const Ref<ManagerMessage> ref(m);
  // The button is passed along because both handlers call the same Button_Click. Each Ref is
  // looked up at click time, so an object destroyed in between is skipped rather than used.
  show->add_on_click([ref, b = Ref<Button>(show), s = Ref<ScrollRect>(scroll)] {
    if (ManagerMessage* p = ref.get()) p->Button_Click(b.get());
    // The newest rows are at the bottom.
    if (ScrollRect* list = s.get()) list->set_normalized_position(0);
  });
  hide->add_on_click([ref, b = Ref<Button>(hide)] {
    if (ManagerMessage* p = ref.get()) p->Button_Click(b.get());
  });

  m->templateMessageRow = make_message_row;
  m->GO_ContainerRow = &rows->transform();
  m->Panel_Message = &po->game_object();
  m->Button_Show = show;
  m->Button_Hide = hide;
}

// The parent is ignored, since the pop-up is an overlay of its own. What is returned is the
// overlay's root object, which also carries the PopUpOk component.
GameObject* make_popup_ok(Transform*) {
  // The pop-up fades and scales itself; the overlay only orders it and takes the pointer.
  OverlaySpec spec;
  spec.order = OverlayOrder::PopUp;
  Overlay* o = Overlay::create("PopUpOk", spec);
  Transform* content = &o->content()->transform();
  auto* popup = o->game_object().add_component<PopUpOk>();
  popup->overlay = o;

  GameObject* back = fill("Image_Background", content);
  popup->Image_Background = back->add_component<Image>();

  // The card is a sibling of the background, not its child, so scaling the card leaves the
  // background covering the whole screen.
  Image* card = image({.name = "Card", .parent = content, .sprite = "panel", .size = {440, 300}});
  popup->GO_Content = &card->game_object();
  popup->Text_Message = text({.name = "Text_Message",
                              .parent = &card->transform(),
                              .pos = {0, 40},
                              .size = {392, 180},
                              .fontSize = 22,
                              .color = kTextColor});
  // The button covers 24 to 88 above the card's bottom edge. The message box above it starts at
  // 150 + 40 - 90 = 100, which leaves a gap of 12.
  Button* ok = button({.name = "Button_Close",
                       .parent = &card->transform(),
                       .sprite = "button_bg",
                       .anchor = kBottom,
                       .pos = {0, 56},
                       .size = {200, 64},
                       .color = kAccent},
                      call(popup, &PopUpOk::Button_Close));
  popup->Text_Ok = text({.name = "Text_Ok",
                         .parent = &ok->transform(),
                         .size = {190, 64},
                         .fontSize = 24,
                         .color = Color::rgb8(30, 20, 8),
                         .bold = true});
  popup->AddButtonToList(&ok->game_object());
  return &o->game_object();
}

}  // namespace bz::scenes
