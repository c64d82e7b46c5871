/*
 * Fills a log row and works out its height from the wrapped text. FitHeight applies what HeightFor
 * computes, so a height measured ahead matches the one the row gets for the same text and width.
 */
#include "ui/RowMessage.h"

#include <algorithm>

#include "platform/engine/math.h"
#include "platform/engine/text_metrics.h"

namespace bz {

void RowMessage::SetMessage(const std::string& message, Message_Type type) {
  if (Text_Message) Text_Message->text = message;
  type_ = type;
  if (const std::optional<Color> c = MessageColor(type); c && Image_Back) Image_Back->set_color(*c);
}

float RowMessage::FitHeight() {
  auto* row = get_component<RectTransform>();
  if (!row) return 0;
  const float h = HeightFor(Text_Message ? Text_Message->text : std::string());
  row->size_delta.y = h;
  return h;
}

float RowMessage::HeightFor(const std::string& message) const {
  auto* row = get_component<RectTransform>();
  if (!row) return 0;
  float h = minHeight;
  if (Text_Message) {
    auto* tr = Text_Message->get_component<RectTransform>();
    const float width = tr ? tr->rect().w : row->size_delta.x;
    const TextSize size =
        measure_text(message, Text_Message->font_size, Text_Message->bold, std::max(1.f, width));
    // With padding 6 and minHeight 32, text 40 high gives 52, while text 15 high gives 27 and is
    // raised to 32.
    h = std::max(h, size.height + 2 * padding);
  }
  return h;
}

}  // namespace bz
