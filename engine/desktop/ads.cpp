/*
 * Plays the part of an ad network with the app's own house ads: a load is a timer, and the
 * rewarded video is a picture that drifts while a bar fills. Calls come in through the AdsSdk
 * overrides, and a clock component's tick ends loads, rotates the banner, advances the video and
 * reads Escape. A full-screen ad goes from loading to loaded to showing and, once closed, back to
 * loading; only one shows at a time. Button callbacks and the clock reach the SDK through g_live
 * and do nothing while it is null. show is refused until initialize has run.
 */
#include "engine/desktop/ads.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/engine.h"
#include "platform/java_bridge.h"
#include "platform/prefs.h"

namespace bz::desktop {
namespace {

constexpr int kBannerHeight = 84;
constexpr const char* kBannerObject = "AdBanner";
constexpr const char* kInterstitialObject = "AdInterstitial";
constexpr const char* kRewardedObject = "AdRewardedVideo";
constexpr const char* kCloseButton = "Button_AdClose";
constexpr const char* kClose = "\xC3\x97";  // multiplication sign
// Full length of the reward bar's track; play_rewarded grows the fill from 0 to this.
constexpr float kBarWidth = 400;
// The creative's centre below the top of a full-screen card.
constexpr float kPictureY = -218;

const Color kAccent = Color::rgb8(255, 166, 48);
const Color kInk = Color::rgb8(20, 22, 28);
const Color kMuted = Color::rgb8(180, 188, 200);

// The three banner bits are treated alike: whichever is asked for, the same strip appears at the
// bottom.
bool has_banner(int types) {
  return (types & (ad_type::kBanner | ad_type::kBannerBottom | ad_type::kBannerTop)) != 0;
}
// The type is 3, two bits, so a mask holding either of them counts as an interstitial.
bool has_interstitial(int types) { return (types & ad_type::kInterstitial) != 0; }
bool has_rewarded(int types) { return (types & ad_type::kRewardedVideo) != 0; }

// --- small interface builders -------------------------------------------------------------------

GameObject* node(const std::string& name, Transform* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject* go = GameObject::create(name, parent);
  auto* rt = go->add_component<RectTransform>();
  // Both anchors sit on one point of the parent, so size is absolute and pos is an offset from
  // that point: anchor {1, 0.5} with pos {-142, 0} is 142 units left of the middle of the right
  // edge.
  rt->set_anchors(anchor, anchor);
  rt->set_anchored_position(pos);
  rt->size_delta = size;
  return go;
}

// A null sprite gives a plain coloured rect, which the strip, edge, track and fill rely on.
// Raycast is off by default so that decorations don't take the pointer from a button under them.
Image* image(const std::string& name, Transform* parent, std::shared_ptr<Sprite> sprite, Vec2 anchor,
             Vec2 pos, Vec2 size, Color color, bool raycast = false) {
  auto* img = node(name, parent, anchor, pos, size)->add_component<Image>();
  img->sprite = std::move(sprite);
  img->set_color(color);
  img->raycast_target = raycast;
  return img;
}

Text* text(const std::string& name, Transform* parent, const std::string& s, Vec2 anchor, Vec2 pos, Vec2 size,
           float font_size, Color color, bool bold = false, TextAlign align = TextAlign::Center) {
  auto* t = node(name, parent, anchor, pos, size)->add_component<Text>();
  t->text = s;
  t->font_size = font_size;
  t->set_color(color);
  t->bold = bold;
  t->alignment = align;
  return t;
}

// --- the SDK ------------------------------------------------------------------------------------

class DesktopAds;
// The SDK that callbacks talk to. Click handlers are plain functions without captures, so they
// find the object here and must check for null.
DesktopAds* g_live = nullptr;

// Drives the SDK's timers and keys from the frame loop.
class AdsClock : public Component {
 public:
  // Defined after DesktopAds, whose full type it needs. It passes itself along so that tick can
  // tell its own clock from another.
  void update() override;
};

// The parts of one full-screen ad that change while it shows.
struct FullScreenView {
  Ref<Overlay> overlay;
  Ref<Image> picture;
  Ref<Text> title, line, footer, countdown;
  Ref<RectTransform> fill;
  Ref<RectTransform> picture_rect;
};

// State of one full-screen format. load_at counts only while loading, and shown_at is where the
// video's elapsed time starts. finished is set by the rewarded video alone and keeps its value
// after closing, until the next show.
struct FullScreen {
  bool loading = false, loaded = false, showing = false, finished = false;
  double load_at = 0, shown_at = 0;
  FullScreenView view;
};

class DesktopAds final : public AdsSdk {
 public:
  DesktopAds() { g_live = this; }
  // The engine that owned the views may be gone: nothing here touches them.
  ~DesktopAds() override {
    // A replacement is constructed before the installer receives it, so g_live may already point
    // to the new SDK when the old one dies; clearing it unconditionally would cut the new one off.
    if (g_live == this) g_live = nullptr;
  }

  void disable_location_permission_check() override { location_check_ = false; }

  // Takes effect once; a second call changes neither key nor mask. Consent is read here only, so a
  // later answer doesn't reach this instance. An empty key still starts the timers, but each load
  // then ends as a failure.
  void initialize(const std::string& app_key, int ad_types) override {
    if (initialized_) {
      log_warning("ads: already initialised; Initialize ignored");
      return;
    }
    initialized_ = true;
    key_ = app_key;
    mask_ = ad_types;
    consent_ = Prefs::get_int("AdsConsent", 0);
    if (key_.empty()) log_warning("ads: no app key; no ad will load");
    GameObject* go = GameObject::create("AdsSdk");
    // Without this a scene change would destroy the clock, and loads, rotation and the countdown
    // would stop.
    GameObject::dont_destroy_on_load(go);
    clock_ = go->add_component<AdsClock>();
    const double now = Time::unscaled_time();
    // Full-screen formats load ahead of need, since their show fails when nothing is loaded. A
    // banner load waits for the first show.
    if (has_interstitial(mask_)) start_load(interstitial_, now + kInterstitialLoadSeconds);
    if (has_rewarded(mask_)) start_load(rewarded_, now + kRewardedLoadSeconds);
  }

  // Handles one format per call, rewarded first, then interstitial, then banner. Asking for
  // rewarded and interstitial together with no video loaded returns false; it doesn't fall back to
  // the interstitial.
  bool show(int types, const std::string&) override {
    if (!initialized_) {
      log_warning("ads: Show before Initialize");
      return false;
    }
    if (has_rewarded(types)) return has_rewarded(mask_) && show_rewarded();
    if (has_interstitial(types)) return has_interstitial(mask_) && show_interstitial();
    if (has_banner(types)) return has_banner(mask_) && show_banner();
    return false;
  }

  // True when at least one of the requested formats is loaded, not when all of them are.
  bool is_loaded(int types) const override {
    return (has_banner(types) && banner_loaded_) || (has_interstitial(types) && interstitial_.loaded) ||
           (has_rewarded(types) && rewarded_.loaded);
  }

  // Full-screen ads ignore this and end only through their close functions. Clearing the request
  // also keeps a load in flight from displaying the banner when it ends; the load itself carries
  // on, so a later show can be immediate.
  void hide(int types) override {
    if (!has_banner(types)) return;
    banner_requested_ = false;
    banner_shown_ = false;
    if (Overlay* o = banner_.get()) o->hide();
  }

  std::vector<std::string> on_screen() const override {
    std::vector<std::string> out;
    if (banner_shown_) out.push_back("banner");
    if (interstitial_.showing) out.push_back("interstitial");
    if (rewarded_.showing) out.push_back("rewarded_video");
    return out;
  }

  // Returns bare members without outer braces, for the caller to wrap.
  std::string state_json_members() const override {
    std::string loaded = "[";
    auto add = [&loaded](bool on, const char* what) {
      if (!on) return;
      // The opening bracket is one character, so a longer string already holds an entry and needs
      // a comma: banner and rewarded give ["banner", "rewarded_video"].
      if (loaded.size() > 1) loaded += ", ";
      loaded += std::string("\"") + what + "\"";
    };
    add(banner_loaded_, "banner");
    add(interstitial_.loaded, "interstitial");
    add(rewarded_.loaded, "rewarded_video");
    loaded += "]";
    return "\"initialized\": " + std::string(initialized_ ? "true" : "false") +
           ", \"mask\": " + std::to_string(mask_) +
           ", \"location_check\": " + std::string(location_check_ ? "true" : "false") +
           ", \"consent\": " + std::to_string(consent_) + ", \"personalised\": false, \"loaded\": " + loaded;
  }

  void tick(const AdsClock* from) {
    // Ignores any clock but the one made in initialize, so a leftover one can't advance the
    // timers.
    if (clock_.get() != from) return;
    const double now = Time::unscaled_time();
    if (banner_loading_ && now >= banner_load_at_) finish_banner_load(now);
    // Covered by a full-screen ad, the banner keeps its creative: its time runs on once uncovered.
    if (full_screen_showing()) banner_rotate_at_ += Time::unscaled_delta_time();
    // Moving the deadline by each covered frame's time keeps the remainder fixed: with 10 s left
    // when a 5 s video starts, 10 s are still left when it closes.
    if (banner_shown_ && now >= banner_rotate_at_) {
      banner_creative_ = next_creative();
      apply_banner_creative();
      banner_rotate_at_ = now + kBannerRotateSeconds;
    }
    // An interstitial load ends without a report either way. After a failure nothing retries it,
    // because only initialize and closing start one.
    if (interstitial_.loading && now >= interstitial_.load_at) {
      interstitial_.loading = false;
      interstitial_.loaded = !key_.empty();
    }
    if (rewarded_.loading && now >= rewarded_.load_at) {
      rewarded_.loading = false;
      rewarded_.loaded = !key_.empty();
      if (rewarded_.loaded)
        ads_report::rewarded_video_loaded(false);
      else
        ads_report::rewarded_video_failed_to_load();
    }
    // Runs before the Escape check, so a video that reaches its end on the frame Escape is pressed
    // is closed as finished.
    if (rewarded_.showing) play_rewarded(now);
    if (Input::key_down(Key::Escape)) {
      if (rewarded_.showing)
        close_rewarded();
      else if (interstitial_.showing)
        close_interstitial();
    }
  }

  // The guard drops a click that arrives after hide, for instance while the strip fades out.
  void banner_clicked() {
    if (!banner_shown_) return;
    ads_report::banner_clicked();
    // A house ad has nowhere to go but the app itself.
    java_send_message(kNoticeObject, kShowNoticeMessage,
                      creative(banner_creative_).title + " is in the shop");
  }

  // Does nothing unless showing, so the button and Escape in the same frame can't hide it twice or
  // restart the load timer.
  void close_interstitial() {
    if (!interstitial_.showing) return;
    interstitial_.showing = false;
    if (Overlay* o = interstitial_.view.overlay.get()) o->hide();
    start_load(interstitial_, Time::unscaled_time() + kInterstitialLoadSeconds);
  }

  // Reports the outcome from finished, which is still valid here: the next load leaves it alone
  // and only the next show resets it.
  void close_rewarded() {
    if (!rewarded_.showing) return;
    rewarded_.showing = false;
    if (Overlay* o = rewarded_.view.overlay.get()) o->hide();
    ads_report::rewarded_video_closed(rewarded_.finished);
    start_load(rewarded_, Time::unscaled_time() + kRewardedLoadSeconds);
  }

  void rewarded_clicked() {
    if (rewarded_.showing) ads_report::rewarded_video_clicked();
  }

 private:
  // Also drops whatever was loaded, so a format is never loading and loaded at once.
  static void start_load(FullScreen& f, double at) {
    f.loading = true;
    f.loaded = false;
    f.load_at = at;
  }

  // Wraps an ever-growing counter around the list: with 3 ads, index 4 gives ad 1. With no ads it
  // returns a plain one whose empty sprite name leaves the picture switched off.
  const HouseAd& creative(size_t i) const {
    static const HouseAd kPlain{"", "House ad", "No network, no tracking"};
    const auto& all = Ads::house_ads();
    return all.empty() ? kPlain : all[i % all.size()];
  }
  // One counter serves all formats, so a banner and the interstitial after it take successive ads.
  size_t next_creative() { return next_creative_++; }

  std::shared_ptr<Sprite> sprite(const std::string& name) {
    if (name.empty()) return nullptr;
    // The result is kept whatever it is, so a name that loaded as null isn't tried again.
    auto it = sprites_.find(name);
    if (it != sprites_.end()) return it->second;
    return sprites_[name] = Sprite::load(name);
  }

  // A creative's picture. The SDK keeps every picture it has shown for as long as it lives: they
  // are its own content, so none is ever freed under an ad on screen.
  void show_picture(const Ref<Image>& view, const std::string& name) {
    Image* img = view.get();
    if (!img) return;
    img->sprite = sprite(name);
    // An image without a sprite would draw a plain rect.
    img->set_enabled(img->sprite != nullptr);
  }

  std::string footer() const {
    return consent_ == 1 ? "House ad \xC2\xB7 no network, no tracking"
                         : "House ad \xC2\xB7 not personalised \xC2\xB7 no tracking";
  }

  // --- banner ---

  bool show_banner() {
    // Returns true while the load is still running, since the request is remembered and
    // finish_banner_load displays it. Repeated calls don't push the load time back.
    banner_requested_ = true;
    if (banner_loaded_) {
      display_banner();
      return true;
    }
    if (!banner_loading_) {
      banner_loading_ = true;
      banner_load_at_ = Time::unscaled_time() + kBannerLoadSeconds;
    }
    return true;
  }

  void finish_banner_load(double now) {
    banner_loading_ = false;
    // Loading is already cleared here, so the next show starts a fresh attempt.
    if (key_.empty()) {
      ads_report::banner_failed_to_load();
      return;
    }
    banner_loaded_ = true;
    banner_creative_ = next_creative();
    banner_rotate_at_ = now + kBannerRotateSeconds;
    ads_report::banner_loaded(kBannerHeight, false);
    if (banner_requested_) display_banner();
  }

  void display_banner() {
    // Keeps a second show from reporting the banner as shown again.
    if (banner_shown_) return;
    Overlay* o = banner_.get();
    // Built on first use and kept; hide only hides the overlay, so a later show reuses it.
    if (!o) o = build_banner();
    apply_banner_creative();
    o->show();
    banner_shown_ = true;
    ads_report::banner_shown();
  }

  Overlay* build_banner() {
    OverlaySpec s;
    s.order = OverlayOrder::Banner;
    s.blocks_input = false;
    s.fade.in = 0.15f;
    s.fade.out = 0.15f;
    Overlay* o = Overlay::create(kBannerObject, s);
    GameObject::dont_destroy_on_load(&o->game_object());
    Transform* content = &o->content()->transform();
    // Anchored at the bottom centre and raised by half its height, 42, so its lower edge lies on
    // the screen's bottom. It is a raycast target so that its button gets clicks.
    Image* strip = image("Strip", content, nullptr, {0.5f, 0}, {0, kBannerHeight / 2.f}, {540, kBannerHeight},
                         Color(0.075f, 0.085f, 0.105f, 0.97f), true);
    strip->game_object().add_component<Button>()->add_on_click([] {
      if (g_live) g_live->banner_clicked();
    });
    Transform* tr = &strip->transform();
    image("Edge", tr, nullptr, {0.5f, 1}, {0, -1}, {540, 2}, Color(kAccent.r, kAccent.g, kAccent.b, 0.55f));
    // Half of 270 plus a margin of 7 gives 142. The picture's left edge is then 263 from the
    // strip's left, clear of the title, which spans 16 to 256.
    Image* pic = image("Picture", tr, nullptr, {1, 0.5f}, {-142, 0}, {270, 81}, Color(1, 1, 1, 1));
    pic->preserve_aspect = true;
    image("Badge", &pic->transform(), sprite("button_bg"), {0, 1}, {24, -13}, {34, 17}, kAccent);
    text("Label", &pic->transform(), "Ad", {0, 1}, {24, -13}, {34, 17}, 12, kInk, true);
    banner_title_ =
        text("Title", tr, "", {0, 0.5f}, {136, 12}, {240, 30}, 22, Color(1, 1, 1, 1), true, TextAlign::Left);
    banner_line_ = text("Line", tr, "", {0, 0.5f}, {136, -15}, {240, 22}, 15, kMuted, false, TextAlign::Left);
    banner_picture_ = pic;
    banner_ = o;
    return o;
  }

  void apply_banner_creative() {
    const HouseAd& ad = creative(banner_creative_);
    show_picture(banner_picture_, ad.sprite);
    if (Text* t = banner_title_.get()) t->text = ad.title;
    if (Text* t = banner_line_.get()) t->text = ad.line;
  }

  // --- full-screen ads ---

  // A card over a dark backdrop that takes every pointer, with a close button in the corner.
  FullScreenView build_full_screen(const char* object, float card_height, Color backdrop, void (*close)(),
                                   void (*click)()) {
    OverlaySpec s;
    s.order = OverlayOrder::Interstitial;
    s.blocks_input = true;
    s.fade.in = 0.2f;
    s.fade.out = 0.15f;
    s.backdrop = backdrop;
    Overlay* o = Overlay::create(object, s);
    GameObject::dont_destroy_on_load(&o->game_object());
    Transform* content = &o->content()->transform();
    FullScreenView v;
    v.overlay = o;
    Image* card = image("Card", content, sprite("panel"), {0.5f, 0.5f}, {0, 0}, {480, card_height},
                        Color(1, 1, 1, 1), true);
    // Only the rewarded card passes a click handler; the interstitial's card has no button.
    if (click) card->game_object().add_component<Button>()->add_on_click(click);
    Transform* tr = &card->transform();
    image("Badge", tr, sprite("button_bg"), {0, 1}, {56, -40}, {52, 26}, kAccent);
    text("Label", tr, "Ad", {0, 1}, {56, -40}, {52, 26}, 16, kInk, true);
    v.title = text("Title", tr, "", {0.5f, 1}, {0, -96}, {430, 52}, 36, Color(1, 1, 1, 1), true);
    Image* pic = image("Picture", tr, nullptr, {0.5f, 1}, {0, kPictureY}, {440, 132}, Color(1, 1, 1, 1));
    pic->preserve_aspect = true;
    v.picture = pic;
    // Kept so that play_rewarded can move the picture without looking it up each frame.
    v.picture_rect = pic->game_object().get_component<RectTransform>();
    v.line = text("Line", tr, "", {0.5f, 1}, {0, -338}, {420, 40}, 24, Color::rgb8(225, 230, 238));
    v.footer = text("Footer", tr, "", {0.5f, 0}, {0, 44}, {440, 24}, 15, kMuted);
    Image* x = image(kCloseButton, content, sprite("dot"), {1, 1}, {-48, -48}, {60, 60},
                     Color(1, 1, 1, 0.18f), true);
    x->game_object().add_component<Button>()->add_on_click(close);
    text("Label", &x->transform(), kClose, {0.5f, 0.5f}, {0, 2}, {60, 60}, 40, Color(1, 1, 1, 1));
    return v;
  }

  void apply_creative(FullScreenView& v, const HouseAd& ad) {
    show_picture(v.picture, ad.sprite);
    if (Text* t = v.title.get()) t->text = ad.title;
    if (Text* t = v.line.get()) t->text = ad.line;
    if (Text* t = v.footer.get()) t->text = footer();
  }

  bool full_screen_showing() const { return interstitial_.showing || rewarded_.showing; }

  // Fails quietly when nothing is loaded or another full-screen ad is up, and unlike the rewarded
  // show it neither reports the miss nor starts a load.
  bool show_interstitial() {
    if (!interstitial_.loaded || full_screen_showing()) return false;
    FullScreenView& v = interstitial_.view;
    // The view is built once and reused; only the creative changes between shows.
    if (!v.overlay)
      v = build_full_screen(
          kInterstitialObject, 460, Color(0.02f, 0.025f, 0.035f, 0.94f),
          [] {
            if (g_live) g_live->close_interstitial();
          },
          nullptr);
    apply_creative(v, creative(next_creative()));
    // A loaded ad is good for one showing; the next load starts on close.
    interstitial_.loaded = false;
    interstitial_.showing = true;
    interstitial_.shown_at = Time::unscaled_time();
    v.overlay->show();
    return true;
  }

  bool show_rewarded() {
    if (!rewarded_.loaded || full_screen_showing()) {
      ads_report::rewarded_video_show_failed();
      // Asked for and not there: fetch one now, as an SDK does after a miss.
      if (!rewarded_.loading && !rewarded_.loaded && !full_screen_showing())
        start_load(rewarded_, Time::unscaled_time() + kRewardedLoadSeconds);
      return false;
    }
    FullScreenView& v = rewarded_.view;
    if (!v.overlay) {
      v = build_full_screen(
          kRewardedObject, 600, Color(0, 0, 0, 0.97f),
          [] {
            if (g_live) g_live->close_rewarded();
          },
          [] {
            if (g_live) g_live->rewarded_clicked();
          });
      // Depends on the name build_full_screen gives the card; renaming it there breaks this
      // lookup.
      Transform* card = v.overlay->content()->transform().find("Card");
      v.countdown = text("Countdown", card, "", {0.5f, 0}, {0, 150}, {420, 34}, 24, kAccent, true);
      image("Track", card, nullptr, {0.5f, 0}, {0, 110}, {kBarWidth, 10}, Color(1, 1, 1, 0.14f));
      // Starts with no width at the track's left end, -200 from the centre.
      Image* fill = image("Fill", card, nullptr, {0.5f, 0}, {-kBarWidth / 2, 110}, {0, 10}, kAccent);
      v.fill = fill->game_object().get_component<RectTransform>();
    }
    apply_creative(v, creative(next_creative()));
    rewarded_.loaded = false;
    rewarded_.showing = true;
    // Must be reset before play_rewarded below, or a second video would open with "Reward earned"
    // and never report finishing.
    rewarded_.finished = false;
    rewarded_.shown_at = Time::unscaled_time();
    // Puts bar, picture and countdown at their start before the overlay appears, so the last
    // showing's end state isn't seen.
    play_rewarded(rewarded_.shown_at);
    v.overlay->show();
    ads_report::rewarded_video_shown();
    return true;
  }

  // The "video": the creative drifts while a bar fills and the count runs down.
  void play_rewarded(double now) {
    FullScreenView& v = rewarded_.view;
    const double t = now - rewarded_.shown_at;
    // Capped at 1 because the ad stays up after its end until it is closed.
    const float done = static_cast<float>(std::min(1.0, t / kRewardedVideoSeconds));
    if (RectTransform* f = v.fill.get()) {
      // The rect grows about its centre, so the centre moves by half the width to hold the left
      // end still: at 2 of 5 s the width is 160 and the centre -120, leaving the left end at -200.
      f->size_delta.x = kBarWidth * done;
      f->set_anchored_position({-kBarWidth / 2 + kBarWidth * done / 2, 110});
    }
    if (RectTransform* p = v.picture_rect.get())
      p->set_anchored_position({static_cast<float>(14 * std::sin(t * 1.7)), kPictureY});
    // The flag makes the reward report go out once per showing, though this runs on every later
    // frame too.
    if (!rewarded_.finished && t >= kRewardedVideoSeconds) {
      rewarded_.finished = true;
      ads_report::rewarded_video_finished(1, "reward");
    }
    if (Text* c = v.countdown.get()) {
      // Rounded up, so the count opens at 5 and reads 1 through the last second, never 0: at 4.2
      // s, 0.8 becomes 1.
      const int left = static_cast<int>(std::ceil(kRewardedVideoSeconds - t));
      c->text = rewarded_.finished ? "Reward earned" : "Reward in " + std::to_string(left) + " s";
    }
  }

  bool initialized_ = false;
  bool location_check_ = true;
  std::string key_;
  int mask_ = 0;
  int consent_ = 0;
  Ref<AdsClock> clock_;
  size_t next_creative_ = 0;
  std::map<std::string, std::shared_ptr<Sprite>> sprites_;

  // Requested is what the app wants, shown is what is on screen; they differ while a load runs.
  // Loaded is never cleared once set.
  bool banner_requested_ = false, banner_loading_ = false, banner_loaded_ = false, banner_shown_ = false;
  double banner_load_at_ = 0, banner_rotate_at_ = 0;
  size_t banner_creative_ = 0;
  Ref<Overlay> banner_;
  Ref<Image> banner_picture_;
  Ref<Text> banner_title_, banner_line_;

  FullScreen interstitial_, rewarded_;
};

void AdsClock::update() {
  if (g_live) g_live->tick(this);
}

}  // namespace

void desktop_ads_install() {
  // Constructing the SDK already points g_live at it. The dump below captures no instance and goes
  // through Ads when called.
  ads_install(std::make_unique<DesktopAds>());
  Application::register_state_dump("ads", [] { return Ads::state_json(); });
}

}  // namespace bz::desktop
