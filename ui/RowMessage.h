#pragma once
// One row of the message log: the text on a background coloured by the message's type.
#include "platform/engine/object.h"
#include "platform/engine/ui.h"
#include "ui/ManagerMessage.h"

namespace bz {

class RowMessage : public Component {
 public:
  Text* Text_Message = nullptr;
  Image* Image_Back = nullptr;
  // Room above and below the text, and the least height of a row.
  float padding = 6;
  float minHeight = 32;

  // A type outside the table sets the text and leaves the colour.
  void SetMessage(const std::string& message, Message_Type type);
  // Sizes the row to its text, wrapped at the text's width; returns the height.
  float FitHeight();
  // The height this row would take for that text, changing nothing.
  float HeightFor(const std::string& message) const;

  Message_Type type() const { return type_; }

 private:
  Message_Type type_ = Message_Type::MESSAGE;
};

}  // namespace bz
