#pragma once
// The select button of a shop row: "SELECTED" with a check mark on the current tool's row,
// "SELECT" without an icon on the others, in the same two greys.
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/object.h"
#include "platform/engine/ui.h"

namespace bz {

class ButtonShop : public Component {
 public:
  Text* Text_Name = nullptr;
  Image* Image_Icon_Back = nullptr;
  Image* Image_Icon = nullptr;
  Image* Image_Back = nullptr;

  static constexpr Color kIconBackColor{0.2784314f, 0.2784314f, 0.2784314f, 1};
  static constexpr Color kBackColor{0.1725490f, 0.1725490f, 0.1725490f, 1};

  void Select(bool bl);
  void SetTextValue(const std::string& text);
};

}  // namespace bz
