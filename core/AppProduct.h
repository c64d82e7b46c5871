#pragma once
// The fixed catalogue of tools and the descriptor bound to each.
#include <cstdint>
#include <string>
#include <vector>

namespace bz {

// One member per row of the tool table.
enum class AppProduct : int32_t {
#define BZ_CLIPS(...)
#define BZ_TOOL(member, value, ...) member = value,
#include "core/ToolRows.inc"
#undef BZ_TOOL
#undef BZ_CLIPS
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
