/*
 * Builds the product descriptors from the tool table on first use and cuts product identifiers
 * into their pieces.
 */
#include "core/AppProduct.h"

#include <cassert>

#include "core/ToolDef.h"

namespace bz {

const ProductValue& ProductEnum::GetProduct(AppProduct value) {
  // Built once from the tool table, indexed by the enumeration's value.
  static const std::vector<ProductValue> values = [] {
    std::vector<ProductValue> v;
    // Tries 0, 1, 2 and so on until a value has no row, so the enumeration must run from 0 without
    // gaps: a gap would end the list early.
    for (int i = 0;; ++i) {
      const ToolDef* d = FindTool(static_cast<AppProduct>(i));
      if (!d) break;
      v.emplace_back(std::string(d->productId), std::string(d->name), "", 1);
    }
    return v;
  }();
  auto i = static_cast<size_t>(value);
  assert(i < values.size());
  return values[i];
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
