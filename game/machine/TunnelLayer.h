#pragma once
// The root component of every tunnel layer: the rock face that fills the
// layer until it is dug, its push path, the rock particles, the two skins
// and the layer number label. Everything but `orderType` and the label's
// text is wired by the layer template.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Paths.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

class TunnelLayer : public platform::Component {
 public:
  // -- Tunnel Elements
  platform::Ref<platform::GameObject> arc;       ///< not used by code
  platform::Ref<platform::GameObject> arcRocks;  ///< not used by code
  platform::Ref<platform::GameObject> fakeLayer;  ///< rock face; off once the drill has passed
  platform::Ref<platform::SplinePath> fakeLayerSpline;  ///< the rock face is pushed along it
  platform::Ref<platform::GameObject> dirtRocks;  ///< not used by code
  platform::Ref<platform::ParticleSystem> rocks;  ///< played on every drilling frame

  // -- Materials
  std::vector<std::shared_ptr<platform::Material>> materials;  ///< the two skins (0 and 1)
  int32_t orderType = 0;  ///< which prop group (0: A, 1: B) this layer shows

  // -- Effects
  platform::Ref<platform::TextMesh> countText;  ///< layer number label

  /// Gives skin `mat`: to the mesh of the first child of the first child,
  /// and to every direct child of the first child's second child.
  void SetMaterial(int32_t mat);
};
