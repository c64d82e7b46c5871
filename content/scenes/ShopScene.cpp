// "Shop": the tool catalogue over the tool screen. A header with back and privacy buttons, and a
// scrolling list of one card per tool (banner, name, select button) ending in a foot with the
// rating and social links and a spacer that keeps them clear of the bottom banner.
#include <iterator>

#include "content/scenes/Build.h"
#include "content/scenes/Scenes.h"
#include "core/ManagerCamera.h"
#include "core/ToolDef.h"
#include "services/ManagerSocial.h"
#include "shop/ButtonShop.h"
#include "shop/SceneShop.h"
#include "shop/ShopRow.h"
#include "ui/ButtonScale.h"

namespace bz::scenes {
namespace {

using namespace build;

constexpr float kHeaderHeight = 132;
constexpr float kRowWidth = 500, kRowHeight = 228;
constexpr Vec2 kBannerSize{476, 143};  // the 400 x 120 banner art, a little larger
constexpr float kBannerMargin = 12;
constexpr float kStripY = 38;  // centre of the name and the button, from the card's bottom
constexpr Vec2 kButtonSize{180, 50};
// Room under the last card for the ad banner along the bottom of the screen.
constexpr float kEmptyRowHeight = 110;
// The row of links above that room: round buttons with a caption each.
constexpr float kLinksHeight = 104, kLinkIcon = 56, kLinkIconY = 40;
constexpr Color kTextColor = Color::rgb8(236, 240, 244);
constexpr Color kMutedColor = Color::rgb8(139, 150, 165);
constexpr Color kAccent = Color::rgb8(255, 166, 48);

// Stacks the container's children from the top, and sizes the container to hold them, so the
// scrolling list knows its extent.
class StackLayout : public Component {
 public:
  float padding_top = 16, padding_bottom = 0, spacing = 16;

  void update() override { Arrange(); }

  void Arrange() {
    auto* self = get_component<RectTransform>();
    if (!self) return;
    float y = -padding_top;
    bool first = true;
    for (const auto& child : game_object().children()) {
      if (child->destroyed() || !child->active_self()) continue;
      auto* rt = child->get_component<RectTransform>();
      if (!rt) continue;
      if (!first) y -= spacing;
      first = false;
      rt->anchor_min = rt->anchor_max = {0.5f, 1};
      rt->pivot = {0.5f, 1};
      rt->set_anchored_position({0, y});
      y -= rt->size_delta.y;
    }
    self->size_delta.y = -y + padding_bottom;
  }
};

// The privacy page of the local site shipped in the package.
std::string privacy_url() { return local_site() + "/privacy.html"; }

ButtonScale* scale_button(GameObject* go, std::function<void()> fn) {
  auto* bs = go->add_component<ButtonScale>();
  bs->onClick.add(std::move(fn));
  return bs;
}

GameObject* make_row(Transform* parent) {
  Image* card = image({.name = "ShopRow",
                       .parent = parent,
                       .sprite = "shop_row",
                       .anchor = {0.5f, 1},
                       .size = {kRowWidth, kRowHeight}});
  GameObject* go = &card->game_object();
  auto* row = go->add_component<ShopRow>();
  auto click = [r = Ref<ShopRow>(row)] {
    if (ShopRow* p = r.get()) p->Button_Click();
  };

  // The banner chooses too: a tap anywhere on the picture is the obvious way to pick a tool.
  Button* banner = button("Image_Product", &card->transform(), "", kTop,
                          {0, -kBannerMargin - kBannerSize.y * 0.5f}, kBannerSize, click);
  banner->set_target_graphic(banner->get_component<Image>());
  row->Image_Product = banner->get_component<Image>();
  row->Image_Product->preserve_aspect = true;

  row->Text_Product = text({.name = "Text_Product",
                            .parent = &card->transform(),
                            .anchor = kBottomLeft,
                            .pos = {24 + 130, kStripY},
                            .size = {260, 44},
                            .fontSize = 24,
                            .color = kTextColor,
                            .bold = true});
  row->Text_Product->alignment = TextAlign::Left;

  // Select button: a plain button, so a drag that starts on it still scrolls the list.
  Button* select = button("ButtonShop", &card->transform(), "button_bg", kBottom,
                          {kRowWidth * 0.5f - 24 - kButtonSize.x * 0.5f, kStripY}, kButtonSize, click);
  auto* bs = select->game_object().add_component<ButtonShop>();
  bs->Image_Back = select->get_component<Image>();
  bs->Image_Icon_Back = image({.name = "Image_Icon_Back",
                               .parent = &select->transform(),
                               .sprite = "dot",
                               .pos = {-kButtonSize.x * 0.5f + 25, 0},
                               .size = {36, 36},
                               .raycast = false});
  bs->Image_Icon = image({.name = "Image_Icon",
                          .parent = &bs->Image_Icon_Back->transform(),
                          .sprite = "icon_check",
                          .size = {26, 26},
                          .raycast = false});
  bs->Text_Name = text({.name = "Text_Name",
                        .parent = &select->transform(),
                        .text = "SELECT",
                        .pos = {20, 0},
                        .size = {128, kButtonSize.y},
                        .fontSize = 18,
                        .color = kTextColor,
                        .bold = true});
  row->buttonAction = bs;
  return go;
}

// The foot of the list: rating and the maker's pages, then the room kept for the banner.
GameObject* make_empty_row(Transform* parent) {
  GameObject* foot = node("EmptyRow", parent, {0.5f, 1}, {0, 0}, {kRowWidth, kLinksHeight + kEmptyRowHeight});
  struct Link {
    const char* name;
    const char* icon;
    const char* caption;
    void (*open)();
  };
  static constexpr Link kLinks[] = {
      {"Link_Rate", "icon_rate", "Rate", &ManagerSocial::RateGame},
      {"Link_Videos", "icon_videos", "Videos", &ManagerSocial::SubscribeYoutube},
      {"Link_Community", "icon_group", "Community", &ManagerSocial::JoinCommunity},
      {"Link_Like", "icon_like", "Like", &ManagerSocial::LikeFacebookPage},
      {"Link_Follow", "icon_follow", "Follow", &ManagerSocial::FollowOnTwitter},
  };
  constexpr float kSpacing = 96;
  float x = -kSpacing * (std::size(kLinks) - 1) * 0.5f;
  for (const Link& l : kLinks) {
    // Plain buttons, so a drag that starts on one still scrolls the list.
    Button* b =
        button(l.name, &foot->transform(), l.icon, kTop, {x, -kLinkIconY}, {kLinkIcon, kLinkIcon}, l.open);
    text({.name = "Caption",
          .parent = &b->transform(),
          .text = l.caption,
          .anchor = kBottom,
          .pos = {0, -14},
          .size = {kSpacing, 22},
          .fontSize = 15,
          .color = kMutedColor});
    x += kSpacing;
  }
  return foot;
}

}  // namespace

void build_shop(Scene&) {
  // The scene's own camera hands its canvas to the main camera and goes.
  Canvas* c = canvas("CanvasShop", sorting_order(OverlayOrder::Shop));
  GameObject* cam = GameObject::create("Camera");
  cam->add_component<Camera>()->is_main = false;
  cam->add_component<ManagerCamera>()->arrayCanvases.push_back(c);
  Transform* ui = &c->game_object().transform();

  // Opaque, and it takes every pointer the list and buttons do not.
  image({.name = "Backdrop", .parent = ui, .sprite = "background", .size = {540, 960}});

  // The list, under the header.
  GameObject* view = GameObject::create("List", ui);
  auto* vrt = view->add_component<RectTransform>();
  vrt->anchor_min = {0, 0};
  vrt->anchor_max = {1, 1};
  vrt->pivot = {0.5f, 0};
  vrt->size_delta = {0, -kHeaderHeight};
  // Transparent, so a drag between the cards still reaches the list.
  view->add_component<Image>()->set_color(Color(0, 0, 0, 0));
  view->add_component<RectMask2D>();
  GameObject* rows = GameObject::create("RowsContainer", &view->transform());
  auto* rrt = rows->add_component<RectTransform>();
  rrt->anchor_min = rrt->anchor_max = {0.5f, 1};
  rrt->pivot = {0.5f, 1};
  rrt->size_delta = {540, 0};
  rows->add_component<StackLayout>();
  auto* scroll = view->add_component<ScrollRect>();
  scroll->content = rrt;

  // Header: back where the shop button was, the title, the privacy page on the right.
  Image* header = image({.name = "Header",
                         .parent = ui,
                         .anchor = kTop,
                         .pos = {0, -kHeaderHeight * 0.5f},
                         .size = {540, kHeaderHeight},
                         .color = Color::rgb8(13, 17, 22, 240)});
  image({.name = "Rule",
         .parent = &header->transform(),
         .anchor = kBottom,
         .pos = {0, 0.5f},
         .size = {540, 1},
         .color = Color(1, 1, 1, 0.07f),
         .raycast = false});
  text({.name = "Title",
        .parent = &header->transform(),
        .text = "Shop",
        .anchor = kTop,
        .pos = {0, -46},
        .size = {300, 46},
        .fontSize = 34,
        .color = kTextColor,
        .bold = true});
  image({.name = "Accent",
         .parent = &header->transform(),
         .anchor = kTop,
         .pos = {0, -76},
         .size = {36, 4},
         .color = kAccent,
         .raycast = false});
  text({.name = "Subtitle",
        .parent = &header->transform(),
        .text = "Pick your tool",
        .anchor = kTop,
        .pos = {0, -102},
        .size = {300, 28},
        .fontSize = 19,
        .color = kMutedColor});

  auto* shop = GameObject::create("SceneShop")->add_component<SceneShop>();
  Image* back = image({.name = "Button_Back",
                       .parent = ui,
                       .sprite = "icon_back",
                       .anchor = kTop,
                       .pos = {-210, -62},
                       .size = {72, 72}});
  scale_button(&back->game_object(), call(shop, &SceneShop::Button_Back));
  Image* privacy = image({.name = "Button_PrivacyPolicy",
                          .parent = ui,
                          .sprite = "icon_privacy",
                          .anchor = kTop,
                          .pos = {210, -62},
                          .size = {72, 72}});
  scale_button(&privacy->game_object(), call(shop, &SceneShop::Trigger_ButtonClick_PrivacyPolicy));

  // Last, so it lies over every control while it is up; clear, so it draws nothing.
  Image* guard = image({.name = "InputGuard", .parent = ui, .size = {540, 960}, .color = Color(0, 0, 0, 0)});
  guard->game_object().set_active(false);
  shop->GO_InputGuard = &guard->game_object();

  shop->GO_Content = &c->game_object();
  shop->GO_ButtonPrivecy = &privacy->game_object();
  shop->RowsContainer = &rows->transform();
  shop->templateRow = make_row;
  shop->templateEmptyRow = make_empty_row;
  shop->ButtonCheckIcon = Sprite::load("icon_check");
  shop->arraySpriteRows.push_back(Sprite::load("shop_row"));
  for (const ToolDef& def : ToolTable())
    if (auto s = Sprite::load(def.banner())) shop->arrayBannerSprites.push_back(std::move(s));
  shop->privacyUrl = privacy_url();
}

}  // namespace bz::scenes
