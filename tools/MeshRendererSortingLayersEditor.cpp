#include "tools/MeshRendererSortingLayersEditor.h"

namespace bz {

void MeshRendererSortingLayersEditor::on_enable() {
  if (!first_enable_) return;
  first_enable_ = false;
  if (!MyRenderer) MyRenderer = get_component<Renderer>();
  SetLayer();
}

void MeshRendererSortingLayersEditor::SetLayer() {
  if (!MyRenderer) MyRenderer = get_component<Renderer>();
  if (!MyRenderer) return;
  MyRenderer->set_sorting_layer_name(MySortingLayer);
  MyRenderer->sorting_order = MySortingOrderInLayer;
}

}  // namespace bz
