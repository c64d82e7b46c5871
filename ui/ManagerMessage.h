#pragma once
// The on-screen message log for diagnostics: every message goes to the engine log and, with
// messaging on, also becomes a coloured row in a panel that a pair of buttons opens and closes.
// With messaging on, the engine log's own warnings and errors become rows too. Kept across scene
// loads; rows are never removed.
//
// Rows are kept as text; only the rows in and near the panel's view have an object, made from the
// row template and reused as the list scrolls, so a long log costs a frame no more than a short one.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/SingleInstance.h"
#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

enum class Message_Type : int32_t { MESSAGE = 0, WARNING = 1, ERROR = 2 };

// Light grey, yellow and red; none for a value outside the enumeration.
std::optional<Color> MessageColor(Message_Type type);
// "MESSAGE", "WARNING", "ERROR", or the number.
std::string MessageTypeName(Message_Type type);

class RowMessage;

// One reported row, and where it lies in the list: its top below the container's top, its height.
struct MessageRow {
  std::string text;
  Message_Type type = Message_Type::MESSAGE;
  float top = 0;
  float height = 0;
};

class ManagerMessage : public Component, public SingleInstance<ManagerMessage> {
 public:
  // Read at creation: set it before the manager's object is made.
  bool enableMessaging = false;
  Template templateMessageRow;
  Transform* GO_ContainerRow = nullptr;
  Ref<GameObject> Panel_Message;
  Ref<Button> Button_Show;
  Ref<Button> Button_Hide;
  // Between two rows, in the container's units.
  float rowSpacing = 4;

  ~ManagerMessage() override;
  void awake() override;
  void update() override;
  void on_destroy() override;

  static void Message(const std::string& message);
  static void Warning(const std::string& message);
  static void Error(const std::string& message);

  // Bound to both panel buttons, with the button that was pressed.
  void Button_Click(Button* button);

  // Collects the engine log's warnings and errors from now on, from any thread, until the
  // registered manager takes them as rows (or goes). Lets the log show what went wrong while
  // the first scene was still being built.
  static void CollectEngineLog();
  // The rows as JSON: [{"text": ..., "type": "WARNING"}, ...].
  static std::string DumpRowsJson();

  // Every row reported, oldest first.
  const std::vector<MessageRow>& Rows() const { return _rows; }
  // The object showing row i, or nullptr while that row is out of view (or the panel closed).
  RowMessage* ShownRow(size_t i) const;

 private:
  static void Report(const std::string& message, Message_Type type);
  void AddRow(const std::string& message, Message_Type type);
  // Rows for the engine log entries collected since the last call, in their order.
  void TakeEngineLog();
  // A new row object from the template, hidden, or nullptr (the template is then dropped).
  RowMessage* MakeRowObject();
  // Gives the rows in view, and a view's height above and below, their objects.
  void ShowRowsInView();
  bool PanelOpen() const;

  std::vector<MessageRow> _rows;
  float _rowsHeight = 0;  // from the container's top to the last row's bottom
  // Row objects; row i is shown by object i % size, and _objectRow says which row each shows.
  std::vector<Ref<RowMessage>> _objects;
  std::vector<size_t> _objectRow;
  bool _collecting = false;
};

}  // namespace bz
