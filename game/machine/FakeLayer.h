#pragma once
// The rock face of a layer (a direct child of the layer root): releases the
// "Bridge" pieces of its own layer, the ones three levels below the same root.
#include "platform/Physics.h"
#include "platform/Scene.h"

class FakeLayer : public platform::Component {
 public:
  void OnTriggerEnter(platform::Collider* other) override;
};
