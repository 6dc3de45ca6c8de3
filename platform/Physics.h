#pragma once
// Physics contacts and falling pieces. Colliders and rigid bodies are
// components; the world's physics steps them at the fixed 0.02 s rate and
// delivers the contacts that began in a step to every component of both
// objects (OnTriggerEnter / OnCollisionEnter with the other collider).
// A callback may destroy or switch off anything: a contact whose collider is
// gone by its turn is dropped, and destroyed components hear nothing.
//
// Only colliders that are enabled and on active objects are in the physics
// world; switching an object off takes its colliders out.
#include <cstdint>
#include <memory>

#include "platform/Scene.h"

namespace platform {

class Rigidbody;

/// Base of the collider shapes. Placement follows the object's transform
/// (world position and rotation, scaled by the world scale).
class Collider : public Component {
 public:
  ~Collider() override;
  /// A trigger reports overlaps and never pushes anything.
  bool isTrigger = false;
  /// Offset of the shape's centre in the object's local space.
  Vector3 center{};
  /// Contact groups: two colliders are tested against each other only when
  /// each one's groups share a bit with the other's mask. By default a
  /// collider is in every group and meets every group, so it meets everyone;
  /// a game that knows who reacts to whom keeps the pairs nobody hears out
  /// of the simulation altogether.
  uint32_t contactGroup = ~0u;
  uint32_t contactMask = ~0u;
  /// The rigid body on this object or its nearest ancestor, if any.
  Rigidbody* attachedRigidbody() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  // The physics world's record of this collider while it is in the world.
  void* physicsHandle_ = nullptr;
};

class BoxCollider : public Collider {
 public:
  /// Full edge lengths in local space.
  Vector3 size{1, 1, 1};
};

class SphereCollider : public Collider {
 public:
  float radius = 0.5f;
};

/// Makes the object's colliders a body. Kinematic bodies follow the
/// transform; clearing `isKinematic` hands the body to the simulation.
class Rigidbody : public Component {
 public:
  bool isKinematic = true;
  bool useGravity = true;
  float mass = 1.0f;
  /// Linear velocity (world units per second) of a simulated body.
  Vector3 velocity{};

  void SetKinematic(bool value);
  /// True while a simulated body rests: it has stayed still for a while and
  /// is left out of the simulation until something can disturb it (a
  /// collider it touches moving, appearing or leaving, the game placing it,
  /// setting its velocity, mass or gravity flag).
  bool IsSleeping() const;

  /// True while the body is enabled on an active object; only then does it
  /// carry colliders (a switched-off body leaves them static).
  bool inPhysicsWorld() const { return inPhysicsWorld_; }

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  bool inPhysicsWorld_ = false;
};

/// The simulation behind the colliders; one per world, created on first use.
/// Colliders and bodies enter and leave it by themselves, as they are
/// switched on and off.
class PhysicsWorld {
 public:
  virtual ~PhysicsWorld() = default;
  /// Simulates one fixed step and delivers the contacts that began in it.
  /// The frame loop calls it; benchmarks may drive it directly.
  virtual void Step(float seconds) = 0;
  /// Gravity in world units per second squared (default (0, −9.81, 0)).
  virtual void SetGravity(Vector3 g) = 0;
  /// Colliders currently in the world.
  virtual int colliderCount() const = 0;
  /// Objects in the simulation's broadphase (a simulated body with several
  /// colliders is one); switched-off colliders have none.
  virtual int proxyCount() const = 0;
  /// See Rigidbody::IsSleeping.
  virtual bool IsSleeping(const Rigidbody* body) const = 0;

 protected:
  // For the implementation: a collider's record, and the contact callbacks.
  static void*& HandleOf(Collider& collider) { return collider.physicsHandle_; }
  static void DeliverContact(Component& to, Collider* other, bool trigger) {
    if (trigger)
      to.OnTriggerEnter(other);
    else
      to.OnCollisionEnter(other);
  }

 private:
  // Called by the components as they are switched on and off.
  friend class Collider;
  friend class Rigidbody;
  virtual void AddCollider(Collider* collider) = 0;
  virtual void RemoveCollider(Collider* collider) = 0;
  /// A body's kinematic flag or mass changed.
  virtual void BodyChanged(Rigidbody* body) = 0;
};

std::unique_ptr<PhysicsWorld> CreatePhysicsWorld();

}  // namespace platform
