#include "core/AppProduct.h"

#include <array>
#include <cassert>

namespace bz {

const ProductValue& ProductEnum::GetProduct(AppProduct value) {
  static const std::array<ProductValue, 9> table = {
      ProductValue("item_simple", "Simple", "", 1),
      ProductValue("item_razer", "Razer", "", 1),
      ProductValue("item_pink", "Pink", "", 1),
      ProductValue("item_classic", "Classic", "", 1),
      ProductValue("item_brown", "Brown", "", 1),
      ProductValue("item_jackhammer", "Jackhammer", "", 1),
      ProductValue("item_welding", "Welding Machine", "", 1),
      ProductValue("item_circularsaw", "Circular Saw", "", 1),
      ProductValue("item_gasstorch", "Gass Torch", "", 1),
  };
  auto i = static_cast<size_t>(value);
  assert(i < table.size());
  return table[i];
}

std::vector<std::string> SplitProductID(const std::string& id) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : id) {
    if (c == '_') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

}  // namespace bz
