#include "ui/ManagerMessage.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/engine/app.h"
#include "platform/engine/log.h"
#include "ui/RowMessage.h"

namespace bz {
namespace {

// Past this many entries that nobody took, the rest are only counted.
constexpr size_t kMaxPending = 1000;
// An object that shows no row.
constexpr size_t kNoRow = static_cast<size_t>(-1);

struct Collected {
  std::mutex mu;
  std::deque<std::pair<Message_Type, std::string>> pending;
  size_t dropped = 0;
  int sink = 0;
};

// Never destroyed: log entries may still come from other threads while statics go.
Collected& collected() {
  static auto* c = new Collected;
  return *c;
}

void StopCollecting() {
  Collected& c = collected();
  int sink;
  {
    std::lock_guard lock(c.mu);
    sink = std::exchange(c.sink, 0);
    c.pending.clear();
    c.dropped = 0;
  }
  if (sink) remove_log_sink(sink);
}

}  // namespace

std::optional<Color> MessageColor(Message_Type type) {
  switch (type) {
    case Message_Type::MESSAGE:
      return Color(0.9137255f, 0.9137255f, 0.9137255f, 1);
    case Message_Type::WARNING:
      return Color(1, 0.9450980f, 0.1843137f, 1);
    case Message_Type::ERROR:
      return Color(1, 0, 0, 1);
  }
  return std::nullopt;
}

std::string MessageTypeName(Message_Type type) {
  switch (type) {
    case Message_Type::MESSAGE:
      return "MESSAGE";
    case Message_Type::WARNING:
      return "WARNING";
    case Message_Type::ERROR:
      return "ERROR";
  }
  return std::to_string(static_cast<int32_t>(type));
}

void ManagerMessage::CollectEngineLog() {
  Collected& c = collected();
  std::lock_guard lock(c.mu);
  if (c.sink) return;
  // Only queues: a row is an object, made on the main thread when the manager takes the queue.
  c.sink = add_log_sink([](LogLevel level, const std::string& text) {
    if (level == LogLevel::Info) return;
    Collected& c = collected();
    std::lock_guard lock(c.mu);
    if (c.pending.size() >= kMaxPending) {
      ++c.dropped;
      return;
    }
    c.pending.emplace_back(level == LogLevel::Error ? Message_Type::ERROR : Message_Type::WARNING, text);
  });
}

ManagerMessage::~ManagerMessage() {
  if (_collecting) StopCollecting();
}

void ManagerMessage::awake() {
  if (!RegisterInstance(this)) return;
  GameObject::dont_destroy_on_load(&game_object());
  if (GameObject* panel = Panel_Message.get()) panel->set_active(false);
  if (Button* show = Button_Show.get()) show->game_object().set_active(enableMessaging);
  if (Button* hide = Button_Hide.get()) hide->game_object().set_active(false);
  if (!enableMessaging) {
    // Nobody would ever take what was collected.
    StopCollecting();
    return;
  }
  CollectEngineLog();
  _collecting = true;
  Application::register_state_dump("messages", [] { return DumpRowsJson(); });
}

void ManagerMessage::update() {
  if (_collecting) TakeEngineLog();
  // The list may have scrolled.
  if (PanelOpen()) ShowRowsInView();
}

void ManagerMessage::on_destroy() {
  if (_collecting) StopCollecting();
  _collecting = false;
}

void ManagerMessage::Message(const std::string& message) { Report(message, Message_Type::MESSAGE); }
void ManagerMessage::Warning(const std::string& message) { Report(message, Message_Type::WARNING); }
void ManagerMessage::Error(const std::string& message) { Report(message, Message_Type::ERROR); }

void ManagerMessage::Report(const std::string& message, Message_Type type) {
  // A plain entry for every type: the row, not the log, tells them apart.
  log_info(message);
  ManagerMessage* m = Instance();
  if (!m || !m->enableMessaging) return;
  // Engine entries logged before this one come first.
  if (m->_collecting) m->TakeEngineLog();
  m->AddRow(message, type);
}

void ManagerMessage::TakeEngineLog() {
  std::deque<std::pair<Message_Type, std::string>> taken;
  size_t dropped;
  {
    Collected& c = collected();
    std::lock_guard lock(c.mu);
    taken.swap(c.pending);
    dropped = std::exchange(c.dropped, 0);
  }
  // Making rows may log again; those entries wait for the next call.
  for (auto& [type, text] : taken) AddRow(text, type);
  if (dropped)
    AddRow(std::to_string(dropped) + " more log entries came before the log could show them",
           Message_Type::WARNING);
}

RowMessage* ManagerMessage::MakeRowObject() {
  if (!templateMessageRow || !GO_ContainerRow) return nullptr;
  GameObject* go = instantiate(templateMessageRow, GO_ContainerRow);
  RowMessage* row = go ? go->get_component_in_children<RowMessage>(true) : nullptr;
  if (!row) {
    // Once: the error itself would come back here as a row.
    templateMessageRow = nullptr;
    if (go) GameObject::destroy(go);
    log_error("message row template made no RowMessage");
    return nullptr;
  }
  if (auto* rt = go->get_component<RectTransform>()) {
    rt->anchor_min = rt->anchor_max = {0.5f, 1};
    rt->pivot = {0.5f, 1};
  }
  go->set_active(false);
  _objects.emplace_back(row);
  _objectRow.push_back(kNoRow);
  return row;
}

void ManagerMessage::AddRow(const std::string& message, Message_Type type) {
  if (!templateMessageRow || !GO_ContainerRow) return;
  // Any row object measures: they are all made from the one template.
  RowMessage* measure = _objects.empty() ? MakeRowObject() : _objects.front().get();
  if (!measure) return;
  const float height = measure->HeightFor(message);
  // Each row under the last, and the container as tall as its rows, so the panel can scroll.
  const float top = _rows.empty() ? 0 : _rowsHeight + rowSpacing;
  _rows.push_back({message, type, top, height});
  _rowsHeight = top + height;
  if (auto* container = GO_ContainerRow->game_object().get_component<RectTransform>())
    container->size_delta.y = _rowsHeight;
  if (PanelOpen()) ShowRowsInView();
}

bool ManagerMessage::PanelOpen() const {
  const GameObject* panel = Panel_Message.get();
  return panel && panel->active_self() && GO_ContainerRow;
}

void ManagerMessage::ShowRowsInView() {
  auto* container = GO_ContainerRow->game_object().get_component<RectTransform>();
  const GameObject* parent = GO_ContainerRow->game_object().parent();
  auto* view = parent ? parent->get_component<RectTransform>() : nullptr;
  if (!container || !view || _rows.empty()) return;
  // The view in the container's units, as distances down from its top. A view's height more on
  // each side: the list may move again after this step in the same frame.
  const Rect c = container->world_rect(), v = view->world_rect();
  const float scale = container->size_delta.y > 0 && c.h > 0 ? c.h / container->size_delta.y : 1;
  const float top = c.y + c.h;
  const float from = (top - (v.y + v.h) - v.h) / scale, to = (top - v.y + v.h) / scale;
  const auto first_it = std::partition_point(
      _rows.begin(), _rows.end(), [from](const MessageRow& r) { return r.top + r.height <= from; });
  const auto last_it =
      std::partition_point(first_it, _rows.end(), [to](const MessageRow& r) { return r.top < to; });
  const size_t first = static_cast<size_t>(first_it - _rows.begin());
  const size_t last = static_cast<size_t>(last_it - _rows.begin());

  const size_t had = _objects.size();
  while (_objects.size() < last - first)
    if (!MakeRowObject()) return;
  const size_t n = _objects.size();
  // A new count moves every row to another object.
  if (n != had) std::fill(_objectRow.begin(), _objectRow.end(), kNoRow);
  for (size_t k = 0; k < n; ++k) {
    // The one row of the range this object shows, if any.
    const size_t i = first + (k + n - first % n) % n;
    const size_t want = i < last ? i : kNoRow;
    RowMessage* row = _objects[k].get();
    if (!row || _objectRow[k] == want) continue;
    _objectRow[k] = want;
    GameObject& go = row->game_object();
    if (want == kNoRow) {
      go.set_active(false);
      continue;
    }
    const MessageRow& r = _rows[want];
    row->SetMessage(r.text, r.type);
    if (auto* rt = go.get_component<RectTransform>()) {
      rt->size_delta.y = r.height;
      rt->set_anchored_position({0, -r.top});
    }
    go.set_active(true);
  }
}

RowMessage* ManagerMessage::ShownRow(size_t i) const {
  for (size_t k = 0; k < _objects.size(); ++k)
    if (_objectRow[k] == i) return _objects[k].get();
  return nullptr;
}

void ManagerMessage::Button_Click(Button* button) {
  if (!button) return;
  Button* show = Button_Show.get();
  Button* hide = Button_Hide.get();
  const bool opening = button == show;
  if (!opening && button != hide) return;
  if (show) show->game_object().set_active(!opening);
  if (hide) hide->game_object().set_active(opening);
  if (GameObject* panel = Panel_Message.get()) panel->set_active(opening);
  if (opening && PanelOpen()) ShowRowsInView();
}

std::string ManagerMessage::DumpRowsJson() {
  ManagerMessage* m = Instance();
  std::string out = "[";
  if (m) {
    bool first = true;
    for (const MessageRow& row : m->_rows) {
      out += first ? "" : ", ";
      first = false;
      out +=
          "{\"text\": " + json_quote(row.text) + ", \"type\": " + json_quote(MessageTypeName(row.type)) + "}";
    }
  }
  return out + "]";
}

}  // namespace bz
