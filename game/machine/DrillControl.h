#pragma once
// The drill's contact: touching a layer root records its TunnelLayer as the
// layer being drilled, and logs "Has Layer".
#include "platform/Physics.h"
#include "platform/Scene.h"

class DrillControl : public platform::Component {
 public:
  void OnTriggerEnter(platform::Collider* other) override;
};
