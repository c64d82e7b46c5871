/*
 * Makes catalogue entries and reads an entry's type and id from the first two pieces of its
 * product identifier.
 */
#include "core/DataEarn.h"

namespace bz {

DataEarn DataEarn::Create(AppProduct product) {
  DataEarn e;
  e.productShop = product;
  // Kind codes count from 1; the entry's kind counts from 0.
  if (ProductEnum::GetProduct(product).ProductType() == 1) e.productType = ProductType_Shop::ITEM;
  return e;
}

std::string DataEarn::GetProductID() const {
  auto parts = SplitProductID(ProductEnum::GetProduct(productShop).ProductID());
  // An identifier of one piece, such as "item", gives an empty id.
  return parts.size() > 1 ? parts[1] : std::string();
}

std::string DataEarn::GetProductType() const {
  auto parts = SplitProductID(ProductEnum::GetProduct(productShop).ProductID());
  return parts.empty() ? std::string() : parts[0];
}

}  // namespace bz
