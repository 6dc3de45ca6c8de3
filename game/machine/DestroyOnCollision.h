#pragma once
// A catch volume: destroys whatever touches it (trigger or collision).
#include "platform/Physics.h"
#include "platform/Scene.h"

class DestroyOnCollision : public platform::Component {
 public:
  void OnTriggerEnter(platform::Collider* other) override;
  void OnCollisionEnter(platform::Collider* other) override;
};
