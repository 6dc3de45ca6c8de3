#pragma once
// Test-only: hands a component a contact directly, as the physics does when a
// contact begins, for tests of one reaction that would otherwise have to
// arrange the overlap in the physics world. The engine keeps the callbacks
// protected; this reaches them the way a component subclass may, by a pointer
// to the member named through a subclass, so the engine needs no test hook.
#include "platform/Scene.h"

namespace test_support {

class ContactCalls : platform::Component {
 public:
  ContactCalls() = delete;

  static void TriggerEnter(platform::Component& to, platform::Collider* other) {
    (to.*&ContactCalls::OnTriggerEnter)(other);
  }
  static void CollisionEnter(platform::Component& to, platform::Collider* other) {
    (to.*&ContactCalls::OnCollisionEnter)(other);
  }
};

}  // namespace test_support
