#include "ui/ManagerMessage.h"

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

void ManagerMessage::AddRow(const std::string& message, Message_Type type) {
  if (!templateMessageRow || !GO_ContainerRow) return;
  GameObject* go = instantiate(templateMessageRow, GO_ContainerRow);
  RowMessage* row = go ? go->get_component_in_children<RowMessage>(true) : nullptr;
  if (!row) {
    // Once: the error itself would come back here as a row.
    templateMessageRow = nullptr;
    if (go) GameObject::destroy(go);
    log_error("message row template made no RowMessage");
    return;
  }
  row->SetMessage(message, type);
  const float height = row->FitHeight();
  // Each row under the last, and the container as tall as its rows, so the panel can scroll.
  const float top = _rows == 0 ? 0 : _rowsHeight + rowSpacing;
  if (auto* rt = go->get_component<RectTransform>()) {
    rt->anchor_min = rt->anchor_max = {0.5f, 1};
    rt->pivot = {0.5f, 1};
    rt->set_anchored_position({0, -top});
  }
  ++_rows;
  _rowsHeight = top + height;
  if (auto* container = GO_ContainerRow->game_object().get_component<RectTransform>())
    container->size_delta.y = _rowsHeight;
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
}

std::string ManagerMessage::DumpRowsJson() {
  ManagerMessage* m = Instance();
  std::string out = "[";
  if (m && m->GO_ContainerRow) {
    bool first = true;
    for (const auto& child : m->GO_ContainerRow->game_object().children()) {
      if (child->destroyed()) continue;
      const RowMessage* row = child->get_component<RowMessage>();
      if (!row) continue;
      out += first ? "" : ", ";
      first = false;
      out += "{\"text\": " + json_quote(row->Text_Message ? row->Text_Message->text : "");
      out += ", \"type\": " + json_quote(MessageTypeName(row->type())) + "}";
    }
  }
  return out + "]";
}

}  // namespace bz
