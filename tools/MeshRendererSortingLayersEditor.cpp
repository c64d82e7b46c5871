/*
 * Copies the layer name and order onto the renderer at start; later changes to the fields take
 * effect only when SetLayer runs again.
 */
#include "tools/MeshRendererSortingLayersEditor.h"

#include "platform/engine/overlay.h"

namespace bz {

void MeshRendererSortingLayersEditor::start() {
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
