#pragma once
// The interface: canvases, rect transforms, images, texts, buttons, groups, pointer events and a
// vertical scrolling list.
//
// Canvas space is the 540 x 960 logical screen: origin bottom-left, y up, one unit per logical
// pixel. The Transform's local position is ignored under a canvas; its local scale and the active
// flag are honoured (scaled around each rect's pivot).
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/action.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/render.h"
#include "platform/engine/texture.h"

namespace bz {

// Root of an interface tree. Its object spans the whole canvas; nested canvases draw with their root.
class Canvas final : public Component {
 public:
  Canvas();
  ~Canvas() override;

  int sorting_order = 0;

  void set_world_camera(Component* cam) { world_camera_ = cam; }
  Camera* world_camera() const { return dynamic_cast<Camera*>(world_camera_.get()); }

  // Creation order, the tie-breaker between canvases of one sorting order.
  uint32_t serial() const { return serial_; }

  void on_enable() override;
  void on_disable() override;
  void update() override;

 private:
  Ref<Component> world_camera_;
  uint32_t serial_;
  bool registered_ = false;
};

// Position and size relative to the parent rect: the nearest ancestor RectTransform, or the whole
// canvas for children of the canvas object. Objects without one fill their parent rect.
class RectTransform final : public Component, public AnchoredPositionTarget {
 public:
  Vec2 anchor_min{0.5f, 0.5f};
  Vec2 anchor_max{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size_delta{100, 100};

  // The pivot's offset from the anchors' reference point (a method so animators can drive it).
  Vec2 anchored_position() const override { return anchored_position_; }
  void set_anchored_position(Vec2 p) override { anchored_position_ = p; }

  // Local rect relative to the pivot, in the parent's units (before this object's scale).
  Rect rect() const;
  // Canvas units, origin bottom-left, after all ancestors' layout and scales.
  Rect world_rect() const;

  // Anchors 0..1, size 0, pivot centre: exactly the parent rect.
  void set_fill_parent();
  void set_anchors(Vec2 min, Vec2 max) {
    anchor_min = min;
    anchor_max = max;
  }

 private:
  Vec2 anchored_position_{0, 0};
};

// Something drawn on a canvas; the base of images and texts.
class Graphic : public Component, public AlphaTarget {
 public:
  bool raycast_target = true;

  Color color() const { return color_; }
  void set_color(Color c) { color_ = c; }
  void set_alpha(float a) override { color_.a = a; }
  float alpha() const override { return color_.a; }

  // Brightness a button's state multiplies into the colour (1 normal, darker pressed or disabled).
  float tint() const { return tint_; }
  void set_tint(float brightness) { tint_ = brightness; }

 private:
  Color color_;
  float tint_ = 1;
};

class Image final : public Graphic {
 public:
  std::shared_ptr<Sprite> sprite;  // nullptr draws a plain colour rect
  bool preserve_aspect = false;    // fit the sprite inside the rect, centred
  // Size of the sprite in canvas units (art is rasterised at twice the logical resolution).
  void set_native_size();
};

class Text final : public Graphic {
 public:
  Text() { raycast_target = false; }
  std::string text;
  float font_size = 28;  // canvas units, scaled with the object
  TextAlign alignment = TextAlign::Center;
  bool bold = false;
};

// Fades, disables or hides from the pointer a whole subtree; nested groups multiply.
class CanvasGroup final : public Component {
 public:
  float alpha = 1;
  bool interactable = true;
  bool blocks_raycasts = true;
};

// Clips the drawing and hit-testing of its subtree to its rect.
class RectMask2D final : public Component {};

struct PointerEventData {
  Vec2 position;  // canvas units
  Vec2 delta;     // since the previous event of this pointer
  int pointer_id = 0;
  GameObject* pressed = nullptr;  // object that took the press
  bool dragging = false;
  Vec2 press_position;            // where the press began
  GameObject* current = nullptr;  // top-most hit under the pointer, if any
  float scroll = 0;               // wheel notches, positive away from the user
};

// Mixed into components; an event goes to the nearest object, from the hit upward, that has one.
struct PointerDownHandler {
  virtual ~PointerDownHandler() = default;
  virtual void on_pointer_down(PointerEventData& e) = 0;
};
struct PointerUpHandler {
  virtual ~PointerUpHandler() = default;
  virtual void on_pointer_up(PointerEventData& e) = 0;
};
struct PointerEnterHandler {
  virtual ~PointerEnterHandler() = default;
  virtual void on_pointer_enter(PointerEventData& e) = 0;
};
struct PointerExitHandler {
  virtual ~PointerExitHandler() = default;
  virtual void on_pointer_exit(PointerEventData& e) = 0;
};
struct PointerClickHandler {
  virtual ~PointerClickHandler() = default;
  virtual void on_pointer_click(PointerEventData& e) = 0;
};
struct BeginDragHandler {
  virtual ~BeginDragHandler() = default;
  virtual void on_begin_drag(PointerEventData& e) = 0;
};
struct DragHandler {
  virtual ~DragHandler() = default;
  virtual void on_drag(PointerEventData& e) = 0;
};
struct EndDragHandler {
  virtual ~EndDragHandler() = default;
  virtual void on_end_drag(PointerEventData& e) = 0;
};
// The mouse wheel turned over the object.
struct ScrollHandler {
  virtual ~ScrollHandler() = default;
  virtual void on_scroll(PointerEventData& e) = 0;
};

// Interactable control with a brightness tint of its target graphic by state.
class Selectable : public Component,
                   public PointerDownHandler,
                   public PointerUpHandler,
                   public PointerEnterHandler,
                   public PointerExitHandler {
 public:
  bool interactable = true;
  bool tint_transition = true;
  float normal_brightness = 1, pressed_brightness = 0.8f, disabled_brightness = 0.5f;

  // The graphic tinted by state; unset means the first graphic on this object.
  void set_target_graphic(Graphic* g) { target_graphic_ = g; }
  Graphic* target_graphic() const;

  // Own flag, active and enabled, and every enclosing enabled group interactable.
  bool is_interactable() const;
  bool is_pressed() const { return pressed_ && inside_; }

  void on_pointer_down(PointerEventData& e) override;
  void on_pointer_up(PointerEventData& e) override;
  void on_pointer_enter(PointerEventData& e) override;
  void on_pointer_exit(PointerEventData& e) override;
  void update() override;
  void on_disable() override;

 protected:
  void refresh_tint();

 private:
  Ref<Graphic> target_graphic_;
  bool pressed_ = false, inside_ = false;
};

class Button : public Selectable, public PointerClickHandler {
 public:
  Action<> on_click;
  int add_on_click(std::function<void()> fn) { return on_click.add(std::move(fn)); }
  void remove_on_click(int id) { on_click.remove(id); }
  // Runs a snapshot of the handlers, unless the button or a group above it is not interactable.
  void click();

  void on_pointer_click(PointerEventData& e) override;
};

// Vertical scrolling list: drags move the content within its extent, with inertia after release;
// the wheel moves it by steps.
class ScrollRect : public Component,
                   public BeginDragHandler,
                   public DragHandler,
                   public EndDragHandler,
                   public ScrollHandler {
 public:
  ScrollRect() = default;
  ~ScrollRect() override;

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // clips the content; unset means this object's rect
  bool vertical = true;
  bool inertia = true;
  float inertia_decel = 0.135f;  // fraction of the velocity left after one second
  float scroll_step = 60;        // canvas units per wheel notch

  // 1 with the content's top at the viewport's top, 0 at its bottom.
  float normalized_position() const;
  void set_normalized_position(float v);
  float velocity() const { return velocity_; }
  void stop_movement() { velocity_ = 0; }

  // The viewport rect actually used.
  RectTransform* viewport_rect() const;

  void on_begin_drag(PointerEventData& e) override;
  void on_drag(PointerEventData& e) override;
  void on_end_drag(PointerEventData& e) override;
  void on_scroll(PointerEventData& e) override;
  void on_enable() override;
  void on_disable() override;
  void update() override;

 private:
  struct Range {
    float lo = 0, hi = 0, scale = 1;  // anchored y limits; canvas units per anchored unit
  };
  bool range(Range& r) const;
  void set_y(float y, const Range& r);
  void track_velocity();

  float velocity_ = 0;  // anchored units per second
  float prev_y_ = 0;
  float last_pointer_y_ = 0;
  bool dragging_ = false;
  bool registered_ = false;
};

}  // namespace bz
