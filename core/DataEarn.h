#pragma once
#include <string>

#include "core/AppProduct.h"

namespace bz {

// One entry of the catalogue list.
class DataEarn {
 public:
  AppProduct productShop = AppProduct::ITEM_SIMPLE;
  ProductType_Shop productType = ProductType_Shop::ITEM;

  static DataEarn Create(AppProduct product);
  // The item id: the second piece of the product identifier ("item_pink" -> "pink").
  std::string GetProductID() const;
  std::string GetProductType() const;
};

}  // namespace bz
