#pragma once
// The rock face of a layer (a direct child of the layer root): releases the
// "Bridge" pieces of its own layer, the ones three levels below the same root.
#include "platform/physics.h"
#include "platform/scene.h"

class FakeLayer : public platform::Component {
 public:
  void OnTriggerEnter(platform::Collider* other) override;
};
