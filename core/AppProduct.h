#pragma once
// The fixed catalogue of tools and the descriptor bound to each.
#include <cstdint>
#include <string>
#include <vector>

namespace bz {

enum class AppProduct : int32_t {
  ITEM_SIMPLE = 0,
  ITEM_RAZER = 1,
  ITEM_PINK = 2,
  ITEM_CLASSIC = 3,
  ITEM_BROWN = 4,
  ITEM_JACKHAMMER = 5,
  ITEM_WELDING = 6,
  ITEM_CIRCULARSAW = 7,
  ITEM_GASSTORCH = 8,
};

enum class ProductType_Shop : int32_t { ITEM = 0 };

class ProductValue {
 public:
  ProductValue(std::string id, std::string name, std::string details, int32_t type)
      : id_(std::move(id)), name_(std::move(name)), details_(std::move(details)), type_(type) {}
  const std::string& ProductID() const { return id_; }
  const std::string& ProductName() const { return name_; }
  const std::string& ProductDetails() const { return details_; }
  int32_t ProductType() const { return type_; }

 private:
  std::string id_, name_, details_;
  int32_t type_;
};

struct ProductEnum {
  static const ProductValue& GetProduct(AppProduct value);
};

// Splits at "_" and drops empty pieces.
std::vector<std::string> SplitProductID(const std::string& id);

}  // namespace bz
