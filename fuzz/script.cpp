// Script parser and player: any text is parsed or refused with its line number, and whatever is
// accepted plays into a live scene (a button, a scrolling list of buttons, a world block dragged
// by the pointer, and a button that destroys the list under a drag) without undefined behaviour.
// A click on the button that is never destroyed always reaches it.
#include "engine/headless/script.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/headless/headless.h"
#include "fuzz/harness.h"
#include "platform/engine.h"

using bz::fuzz::require;

namespace {

int g_clicks = 0;

int count_lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n + 1;
}

bool leaves_folder(const std::string& name) {
  if (name.empty() || name[0] == '/') return true;
  for (size_t a = 0; a <= name.size();) {
    const size_t b = std::min(name.find('/', a), name.size());
    if (name.substr(a, b - a) == "..") return true;
    a = b + 1;
  }
  return false;
}

bz::RectTransform* place(bz::GameObject* go, bz::Vec2 anchor, bz::Vec2 pos, bz::Vec2 size) {
  auto* rt = go->add_component<bz::RectTransform>();
  rt->set_anchors(anchor, anchor);
  rt->set_anchored_position(pos);
  rt->size_delta = size;
  return rt;
}

bz::Button* button(bz::GameObject* parent, const std::string& name, bz::Vec2 anchor, bz::Vec2 pos) {
  bz::GameObject* go = bz::GameObject::create(name, &parent->transform());
  place(go, anchor, pos, {160, 80});
  go->add_component<bz::Image>()->set_color(bz::Color::rgb8(200, 200, 200));
  return go->add_component<bz::Button>();
}

// Follows the pointer while the left button is held over it, as the tools' handles do.
class Dragged : public bz::Component {
 public:
  void update() override {
    bz::Camera* cam = bz::Camera::main();
    if (!cam || !bz::Input::mouse_button(0)) {
      held_ = false;
      return;
    }
    const bz::Vec3 p = cam->screen_to_world(bz::Input::pointer_position());
    auto* box = game_object().get_component<bz::BoxCollider2D>();
    if (!held_ && bz::Physics2D::overlap_point({p.x, p.y}) == box) held_ = true;
    if (held_) transform().set_position({p.x, p.y, 0});
  }

 private:
  bool held_ = false;
};

void build(bz::Scene&) {
  bz::GameObject::create("Main Camera")->add_component<bz::Camera>();
  bz::GameObject* block = bz::GameObject::create("Block");
  block->transform().set_position({0, -3, 0});
  auto* mesh = block->add_component<bz::MeshRenderer>();
  mesh->shared_material = std::make_shared<bz::Material>();
  mesh->size = {2, 2};
  block->add_component<bz::BoxCollider2D>();
  block->add_component<Dragged>();

  bz::GameObject* canvas = bz::GameObject::create("Canvas");
  canvas->add_component<bz::Canvas>();
  button(canvas, "Button", {0.5f, 0}, {0, 100})->add_on_click([] { ++g_clicks; });

  bz::GameObject* list = bz::GameObject::create("List", &canvas->transform());
  place(list, {0.5f, 1}, {0, -250}, {400, 300});
  list->add_component<bz::Image>();
  auto* scroll = list->add_component<bz::ScrollRect>();
  bz::GameObject* content = bz::GameObject::create("Content", &list->transform());
  auto* rt = content->add_component<bz::RectTransform>();
  rt->set_anchors({0, 1}, {1, 1});
  rt->pivot = {0.5f, 1};
  rt->size_delta = {0, 900};
  scroll->content = bz::Ref<bz::RectTransform>(rt);
  for (int k = 0; k < 8; ++k) button(content, "Row " + std::to_string(k), {0.5f, 1}, {0, -50 - 110.f * k});

  bz::Ref<bz::GameObject> doomed(list);
  button(canvas, "Destroy", {0, 0}, {100, 100})->add_on_click([doomed] {
    if (doomed) bz::GameObject::destroy(doomed.get());
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using bz::ScriptCommand;
  static std::unique_ptr<bz::HeadlessApp> app = [] {
    bz::fuzz::count_log_lines();
    auto a = std::make_unique<bz::HeadlessApp>(bz::EngineConfig{});
    bz::SceneManager::register_builder("FuzzScene", build);
    a->start("FuzzScene");
    a->step(1);
    return a;
  }();
  const std::string text(reinterpret_cast<const char*>(data), size);
  bz::ScriptParse p = bz::parse_script(text);
  if (!p.ok()) {
    require(p.commands.empty(), "a refused script kept commands");
    require(p.error.rfind("line ", 0) == 0, "an error without its line number");
    int line = std::atoi(p.error.c_str() + 5);
    require(line >= 1 && line <= count_lines(text), "an error names a line that does not exist");
    for (char c : p.error)
      require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7f, "a raw control in an error");
    return 0;
  }
  for (size_t k = 0; k < p.commands.size(); ++k) {
    const ScriptCommand& c = p.commands[k];
    require(std::isfinite(c.time) && c.time >= 0, "an accepted time is negative or not finite");
    require(k == 0 || p.commands[k - 1].time <= c.time, "commands out of time order");
    require(std::isfinite(c.x) && std::isfinite(c.y), "an accepted coordinate is not finite");
    require(c.line >= 1 && c.line <= count_lines(text), "a command names a line that does not exist");
    if (c.kind == ScriptCommand::Kind::Shot || c.kind == ScriptCommand::Kind::Dump)
      require(!leaves_folder(c.arg), "an accepted file name leaves the folder");
  }

  // A fresh scene for each input: what one script did (a list destroyed) does not carry over.
  bz::SceneManager::load_scene_async("FuzzScene");
  app->step(1);
  g_clicks = 0;
  bz::ScriptTarget target;
  target.post = [&](const bz::InputEvent& e) { app->post(e); };
  bz::ScriptPlayer player(p.commands, target);
  // One frame for each time the script names, so presses, moves and releases land in turn; a
  // script with more times than this plays the rest at once.
  int frames = 0;
  for (const ScriptCommand& c : p.commands) {
    if (frames >= 200) break;
    player.run_due(c.time);
    app->step(1);
    ++frames;
  }
  player.run_due(player.last_time());
  app->step(1);
  // The releases of clicks go out in the next call.
  player.run_due(player.last_time());
  app->step(1);
  require(player.finished(), "the player did not finish at its last time");
  for (const ScriptCommand& c : p.commands) {
    if (c.kind != ScriptCommand::Kind::Click || c.arg != "Button") continue;
    const std::string missed = "script line " + std::to_string(c.line) + ": click Button: ";
    for (const std::string& e : player.errors())
      require(e.rfind(missed, 0) != 0, "a click missed the button that is always there");
  }
  // The captured sound would otherwise pile up over millions of inputs.
  app->clear_audio();
  return 0;
}
