#pragma once
#include <string>

#include "platform/engine/object.h"
#include "platform/engine/render.h"

namespace bz {

// Puts a renderer into a named 2D sorting layer.
class MeshRendererSortingLayersEditor : public Component {
 public:
  Renderer* MyRenderer = nullptr;
  std::string MySortingLayer = "Default";
  int MySortingOrderInLayer = 0;

  void start() override;
  void SetLayer();
};

}  // namespace bz
