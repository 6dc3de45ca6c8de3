#include "game/machine/TunnelLayer.h"

using namespace platform;

namespace {

void SetRendererMaterial(Transform* piece, const std::shared_ptr<Material>& material) {
  if (!piece) return;
  if (auto* renderer = piece->gameObject()->GetComponent<MeshRenderer>()) renderer->material = material;
}

}  // namespace

void TunnelLayer::SetMaterial(int32_t mat) {
  if (mat < 0 || static_cast<size_t>(mat) >= materials.size()) return;
  const std::shared_ptr<Material>& material = materials[static_cast<size_t>(mat)];
  // The layer's shell is its first child: the arch mesh first, then a group
  // whose every piece takes the same skin.
  if (transform().childCount() < 1) return;
  Transform* shell = transform().GetChild(0);
  if (shell->childCount() >= 1) SetRendererMaterial(shell->GetChild(0), material);
  if (shell->childCount() >= 2) {
    for (Transform* piece : shell->GetChild(1)->children()) SetRendererMaterial(piece, material);
  }
}
