// The physics world on Bullet.
//
// Every collider in the world is one record (Entry). Colliders without a
// simulated body are "followers": Bullet objects whose pose is copied from
// the transform before each step (static ones without a rigid body, and the
// ones on a kinematic body). The solid colliders of a simulated
// (non-kinematic) body make one Bullet body (Body), a compound of them when
// there are several, whose pose is written back to the rigid body's
// transform after each step.
//
// Contacts come from the dispatcher's manifolds, and for pairs with a
// trigger from overlap tests of the two shapes (a trigger pushes nothing, so
// it needs no contact points). A pair filter decides which pairs are worth
// testing at all: those whose contact groups meet, and of them pairs with a
// trigger (also two static ones, as the game moves its triggers by paths,
// without rigid bodies) and pairs with a simulated body. The pairs touching after a step are compared with
// those of the previous step (TouchTable); only pairs that began are
// delivered, in the order of their colliders' ids.
//
// Bodies at rest sleep, as Bullet puts them to sleep: they are no longer
// simulated, and a pair whose sides both rest (a sleeping body, a follower
// that stayed put) keeps its contact points untested. Bullet wakes a body
// only for what it simulates itself, so whatever else can disturb one wakes
// it here: a solid follower that moves, reshapes, appears or leaves wakes the
// sleeping bodies around its old and new bounds (WakeAround), as does a body
// rebuilt or removed; the game placing a body or setting its velocity, mass
// or gravity flag wakes that body.
//
// Index
//   conversions                 between our types and Bullet's
//   Proxy, Entry, Body          records hung on the Bullet objects
//   PairFilter, Dispatcher      which pairs Bullet tests
//   DynamicsWorld, WakeSleepers Bullet's world; waking sleeping bodies
//   TouchTable                  the pairs touching lately
//   BulletPhysics               binding, per-step sync, contact delivery
//   Collider, Rigidbody         component callbacks
#include "platform/Physics.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/internal/HierarchySnapshot.h"

namespace platform {
namespace {

// ---- conversions -------------------------------------------------------------

btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
Quaternion FromBt(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

// Rotation of a vector by a unit quaternion, inline: the per-step sync runs
// it for every level of every moved collider's hierarchy.
inline Vector3 Rotate(const Quaternion& q, Vector3 v) {
  Vector3 u{q.x, q.y, q.z};
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * q.w + Vector3::Cross(u, t);
}

/// World placement of a point given in a transform's local space, with the
/// transform's world rotation and scale, in one walk up the parents (the same
/// arithmetic as Transform::TransformPoint, rotation() and lossyScale()).
struct Pose {
  Vector3 point;
  Quaternion rotation;
  Vector3 scale;
};

Pose WorldPose(const Transform& t, Vector3 local) {
  Vector3 p = local;
  Quaternion r = Quaternion::identity();
  Vector3 s = Vector3::one();
  for (const Transform* x = &t; x; x = x->parent()) {
    p = Rotate(x->localRotation(), Vector3::Scale(x->localScale(), p)) + x->localPosition();
    r = x->localRotation() * r;
    s = Vector3::Scale(s, x->localScale());
  }
  return {p, r.Normalized(), s};
}

/// Whether a collider's placement may have changed since the last step:
/// while its stamp holds, its world pose is the same, and the (far more
/// common) resting collider costs a stamp compare. A pose that may have
/// changed is computed and compared as numbers, as the simulation reads it.
using ChainState = HierarchySnapshot::Change;

ChainState CompareChain(const Transform* x, const HierarchySnapshot& chain) { return chain.Compare(x); }

btTransform ToBt(Vector3 p, Quaternion r) { return btTransform(ToBt(r), ToBt(p)); }

// A collider scaled to nothing still needs a valid Bullet shape.
constexpr float kMinExtent = 1e-4f;
// Solid colliders count as touching from this gap on (resting contacts hover
// around zero distance; a strict test would report them again and again).
constexpr float kContactOffset = 0.01f;
// A simulated body never gets a zero mass: Bullet would make it static.
constexpr float kMinMass = 1e-4f;
// The default rotational drag of a body.
constexpr float kAngularDamping = 0.05f;
// A body slower than this (units and radians per second) for two seconds in
// a row falls asleep and is no longer simulated until something wakes it.
// Resting pieces settle far below it; a falling or sliding one is far above.
constexpr float kSleepLinear = 0.05f;
constexpr float kSleepAngular = 0.05f;
// Sleeping bodies this close to a solid collider that moves, appears or
// leaves are woken.
constexpr float kWakeMargin = 0.05f;

/// What a collider's shape is built from: its own size and its world scale.
struct ShapeInput {
  bool box = true;
  Vector3 size{};
  float radius = 0;
  Vector3 scale{1, 1, 1};
  bool operator==(const ShapeInput&) const = default;
};

/// The collider's concrete shape, looked up once when it enters the world.
struct ShapeSource {
  const BoxCollider* box = nullptr;
  const SphereCollider* sphere = nullptr;
};

ShapeSource SourceOf(const Collider& c) {
  return {dynamic_cast<const BoxCollider*>(&c), dynamic_cast<const SphereCollider*>(&c)};
}

ShapeInput InputOf(const ShapeSource& src, Vector3 scale) {
  ShapeInput in;
  in.scale = scale;
  if (src.sphere) {
    in.box = false;
    in.radius = src.sphere->radius;
  } else if (src.box) {
    in.size = src.box->size;
  } else {
    in.size = Vector3::one();  // a bare Collider behaves as a unit box
  }
  return in;
}

std::unique_ptr<btConvexInternalShape> MakeShape(const ShapeInput& in) {
  if (!in.box) {
    float s = std::max({std::fabs(in.scale.x), std::fabs(in.scale.y), std::fabs(in.scale.z)});
    return std::make_unique<btSphereShape>(std::max(std::fabs(in.radius) * s, kMinExtent));
  }
  Vector3 half{std::fabs(in.size.x * in.scale.x) * 0.5f, std::fabs(in.size.y * in.scale.y) * 0.5f,
               std::fabs(in.size.z * in.scale.z) * 0.5f};
  return std::make_unique<btBoxShape>(
      btVector3(std::max(half.x, kMinExtent), std::max(half.y, kMinExtent), std::max(half.z, kMinExtent)));
}

/// Rough volume, to weight the parts of a body when placing its centre of mass.
float VolumeOf(const btCollisionShape& shape) {
  if (shape.getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
    float r = static_cast<const btSphereShape&>(shape).getRadius();
    return 4.0f / 3.0f * kPi * r * r * r;
  }
  btVector3 h = static_cast<const btBoxShape&>(shape).getHalfExtentsWithMargin();
  return 8 * h.x() * h.y() * h.z();
}

// ---- overlap tests ---------------------------------------------------------------
// The distance between two of our shapes, negative while they overlap, as
// Bullet's narrow phase measures it: a sphere meets a box rounded by the box's
// margin (the convex test), two boxes meet as exact boxes (the box test).
// Between two boxes it is the widest gap along the separating axes, which is
// what telling overlap from a near miss needs.

float SphereSphereDistance(const btVector3& a, float ra, const btVector3& b, float rb) {
  return (a - b).length() - ra - rb;
}

float SphereBoxDistance(const btVector3& centre, float radius, const btTransform& box, const btBoxShape& shape) {
  const btVector3 local = box.invXform(centre);
  const btVector3 inner = shape.getHalfExtentsWithoutMargin();
  const float margin = shape.getMargin();
  btVector3 outside(0, 0, 0);
  float deepest = -BT_LARGE_FLOAT;  // the least depth inside, over the axes (negative)
  for (int i = 0; i < 3; ++i) {
    const float over = std::fabs(local[i]) - inner[i];
    if (over > 0) outside[i] = over;
    deepest = std::max(deepest, over);
  }
  const float core = outside.isZero() ? deepest : outside.length();
  return core - margin - radius;
}

float BoxBoxGap(const btTransform& ta, const btVector3& ha, const btTransform& tb, const btVector3& hb) {
  const btMatrix3x3& ra = ta.getBasis();
  const btMatrix3x3& rb = tb.getBasis();
  const btVector3 d = tb.getOrigin() - ta.getOrigin();
  float gap = -BT_LARGE_FLOAT;
  auto axis = [&](const btVector3& n) {
    const float len = n.length();
    if (len < 1e-6f) return;  // parallel edges: the face axes decide
    const btVector3 u = n / len;
    float pa = 0, pb = 0;
    for (int i = 0; i < 3; ++i) {
      pa += ha[i] * std::fabs(u.dot(ra.getColumn(i)));
      pb += hb[i] * std::fabs(u.dot(rb.getColumn(i)));
    }
    gap = std::max(gap, std::fabs(d.dot(u)) - pa - pb);
  };
  for (int i = 0; i < 3; ++i) axis(ra.getColumn(i));
  for (int i = 0; i < 3; ++i) axis(rb.getColumn(i));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) axis(ra.getColumn(i).cross(rb.getColumn(j)));
  return gap;
}

float ShapeDistance(const btTransform& ta, const btCollisionShape& a, const btTransform& tb, const btCollisionShape& b) {
  const bool sphereA = a.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
  const bool sphereB = b.getShapeType() == SPHERE_SHAPE_PROXYTYPE;
  if (sphereA && sphereB)
    return SphereSphereDistance(ta.getOrigin(), static_cast<const btSphereShape&>(a).getRadius(), tb.getOrigin(),
                                static_cast<const btSphereShape&>(b).getRadius());
  if (sphereA)
    return SphereBoxDistance(ta.getOrigin(), static_cast<const btSphereShape&>(a).getRadius(), tb,
                             static_cast<const btBoxShape&>(b));
  if (sphereB)
    return SphereBoxDistance(tb.getOrigin(), static_cast<const btSphereShape&>(b).getRadius(), ta,
                             static_cast<const btBoxShape&>(a));
  return BoxBoxGap(ta, static_cast<const btBoxShape&>(a).getHalfExtentsWithMargin(), tb,
                   static_cast<const btBoxShape&>(b).getHalfExtentsWithMargin());
}

// ---- records -------------------------------------------------------------------

class BulletPhysics;
struct Entry;
struct Body;

/// Hung on each Bullet object (user pointer): what the pair filter and the
/// contact collection need to know about it.
struct Proxy {
  bool trigger = false;
  bool simulated = false;
  const GameObject* object = nullptr;  // a follower's object
  const Rigidbody* rigidbody = nullptr;
  Entry* entry = nullptr;  // set on a follower
  Body* body = nullptr;    // set on a simulated body
  uint64_t movedAt = 0;    // last step in which a follower was placed or reshaped
  // The last step in which a pair of this object was passed over as resting
  // (Dispatcher::TestPair): its manifolds then hold the points of the step before.
  mutable uint64_t restingAt = 0;
  // A kinematic follower: the velocity Bullet derives for it standing still
  // since its placement in step `since`, over steps of `timeStep`.
  struct Still {
    uint64_t since = ~0ull;
    btScalar timeStep = 0;
    btVector3 linear{0, 0, 0}, angular{0, 0, 0};
  } still;
  // The one collider of every contact point: the follower, or the part of a
  // body of one collider (null for a body of several), and its id, read
  // here so a resting contact costs no look at the collider's record.
  Entry* only = nullptr;
  uint64_t onlyId = 0;
};

enum class Kind { Static, Kinematic, Part };

/// One collider in the world.
struct Entry {
  BulletPhysics* owner = nullptr;
  uint64_t id = 0;  // never reused, so a pair key outlives a collider safely
  size_t slot = 0;  // index in the world's entry list
  Collider* collider = nullptr;
  Transform* transform = nullptr;

  Kind kind = Kind::Static;
  bool trigger = false;
  uint32_t group = ~0u, mask = ~0u;  // the collider's contact groups as bound
  Ref<Rigidbody> rigidbody;
  bool hasRigidbody = false;
  bool rigidbodyKinematic = false;

  ShapeSource source;
  Vector3 center{};
  ShapeInput input;
  std::unique_ptr<btConvexInternalShape> shape;
  HierarchySnapshot chain;  // the hierarchy as of the last sync

  // A follower: its own Bullet object and the pose last given to it.
  std::unique_ptr<btRigidBody> object;
  Proxy proxy;
  Vector3 position{};
  Quaternion rotation{};

  // A part of a simulated body: placement relative to the body's transform.
  Body* body = nullptr;
  btTransform partLocal = btTransform::getIdentity();
};

/// A simulated rigid body: one Bullet body made of its solid colliders (the
/// collider's own shape when there is one, else a compound of them).
struct Body {
  Ref<Rigidbody> rigidbody;
  const Rigidbody* key = nullptr;
  std::vector<Entry*> parts;  // in compound child order
  std::unique_ptr<btCompoundShape> compound;  // null for a body of one collider
  std::unique_ptr<btRigidBody> object;
  Proxy proxy;
  btVector3 centerOfMass{0, 0, 0};  // in the rigid body's transform frame
  // What was last written to the transform and the component, to notice the
  // game moving the body or changing its settings between steps.
  Vector3 lastPosition{};
  Quaternion lastRotation{};
  Vector3 lastVelocity{};
  HierarchySnapshot chain;  // the rigid body's hierarchy as last written or read
  uint64_t chainStamp = 0;  // the transform's placement stamp as `chain` was taken; 0: none
  float mass = 1;
  bool useGravity = true;
  bool dirty = false;  // a part's shape changed; rebuild before the next step
  bool awake = true;   // simulated in the last step, so its pose is written back

  btCollisionShape* Shape() const {
    return compound ? static_cast<btCollisionShape*>(compound.get()) : parts.front()->shape.get();
  }

  /// The rigid body's transform frame, from the Bullet body's centre-of-mass frame.
  btTransform Origin() const {
    const btTransform& w = object->getWorldTransform();
    return btTransform(w.getBasis(), w.getOrigin() - w.getBasis() * centerOfMass);
  }
};

// ---- pair selection ------------------------------------------------------------

/// Which pairs Bullet tests: those whose contact groups meet, and of them
/// those with a trigger (whatever moves them) and those with a simulated
/// body. Colliders of one object or of one rigid body never touch each other.
struct PairFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    auto* a = static_cast<const Proxy*>(static_cast<btCollisionObject*>(p0->m_clientObject)->getUserPointer());
    auto* b = static_cast<const Proxy*>(static_cast<btCollisionObject*>(p1->m_clientObject)->getUserPointer());
    if (!a || !b) return false;
    // The filter replaces Bullet's own group test.
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    if (a->object && a->object == b->object) return false;
    if (a->rigidbody && a->rigidbody == b->rigidbody) return false;
    return a->trigger || b->trigger || a->simulated || b->simulated;
  }
};

/// Bullet skips pairs of two resting objects; the filter above has already
/// chosen the pairs to test, and two static colliders with a trigger are among
/// them. A pair with a trigger only needs to know whether its sides overlap:
/// it gets no contact manifold at all and is set aside for the overlap tests
/// (TriggerOverlaps).
class Dispatcher : public btCollisionDispatcher {
 public:
  explicit Dispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
    setNearCallback(&Dispatcher::TestPair);
  }
  bool needsCollision(const btCollisionObject*, const btCollisionObject*) override { return true; }

  /// The step in progress.
  uint64_t step = 0;
  /// A pair with a trigger whose bounds meet in this step; `again` when its
  /// bounds met in the previous step too.
  struct TriggerPair {
    const Proxy* a;
    const Proxy* b;
    bool again;
  };
  std::vector<TriggerPair> triggerPairs;

 private:
  /// A follower that stayed put since the last step, or a sleeping body.
  static bool AtRest(const btBroadphaseProxy* p, uint64_t step) {
    auto* object = static_cast<const btCollisionObject*>(p->m_clientObject);
    auto* proxy = static_cast<const Proxy*>(object->getUserPointer());
    if (!proxy) return false;
    return proxy->simulated ? object->getActivationState() == ISLAND_SLEEPING : proxy->movedAt < step;
  }

  // A pair tested before whose sides both rest keeps its contact points as
  // they were: most static colliders overlap their neighbours for good (a
  // layer's trigger around its pieces), loose pieces lie on the floor for
  // good, and testing them again every step would cost the most of a step.
  static void TestPair(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    auto* a = static_cast<const Proxy*>(static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject)->getUserPointer());
    auto* b = static_cast<const Proxy*>(static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject)->getUserPointer());
    if (a && b && (a->trigger || b->trigger)) {
      // Bullet leaves this word of a pair to its user and clears it when the
      // pair is made: here it holds the last step the pair was handed over.
      auto& self = static_cast<Dispatcher&>(d);
      const auto last = reinterpret_cast<uintptr_t>(pair.m_internalInfo1);
      pair.m_internalInfo1 = reinterpret_cast<void*>(static_cast<uintptr_t>(self.step));
      self.triggerPairs.push_back({a, b, last != 0 && last + 1 == self.step});
      return;
    }
    if (pair.m_algorithm) {
      uint64_t step = static_cast<Dispatcher&>(d).step;
      if (a && b && AtRest(pair.m_pProxy0, step) && AtRest(pair.m_pProxy1, step)) {
        a->restingAt = b->restingAt = step;
        return;
      }
    }
    defaultNearCallback(pair, d, info);
  }
};

/// Bullet's world, minus the work on sleeping bodies that stand still.
class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;

 protected:
  // Bullet damps and predicts every body, asleep or not; a sleeping body has
  // no velocity to damp and stays where it is.
  void predictUnconstraintMotion(btScalar timeStep) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->isStaticOrKinematicObject() || !body->isActive()) continue;
      body->applyDamping(timeStep);
      body->predictIntegratedTransform(timeStep, body->getInterpolationWorldTransform());
    }
  }

  // Bullet walks every object for these; only the bodies that are not static
  // can be awake or kinematic (a static collider is placed by hand, bounds
  // included, and never wakes), and most objects are static.
  //
  // A kinematic collider stays awake a while after it stops. From the step
  // after its last placement on, Bullet derives the same velocity every step
  // (from its pose to the same pose): that one is kept and handed back.
  void saveKinematicState(btScalar timeStep) override {
    const uint64_t step = static_cast<const Dispatcher*>(m_dispatcher1)->step;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->getActivationState() == ISLAND_SLEEPING || !body->isKinematicObject()) continue;
      auto* proxy = static_cast<Proxy*>(body->getUserPointer());
      if (!proxy || proxy->simulated || proxy->movedAt >= step) {
        body->saveKinematicState(timeStep);
        continue;
      }
      Proxy::Still& still = proxy->still;
      if (still.since == proxy->movedAt && still.timeStep == timeStep) {
        body->setLinearVelocity(still.linear);
        body->setAngularVelocity(still.angular);
        body->setInterpolationLinearVelocity(still.linear);
        body->setInterpolationAngularVelocity(still.angular);
        continue;
      }
      body->saveKinematicState(timeStep);
      if (proxy->movedAt + 1 == step) {  // from its pose to the same pose
        still.since = proxy->movedAt;
        still.timeStep = timeStep;
        still.linear = body->getLinearVelocity();
        still.angular = body->getAngularVelocity();
      }
    }
  }

  void updateAabbs() override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* body = m_nonStaticRigidBodies[i];
      if (body->isActive()) updateSingleAabb(body);
    }
  }

  // Most steps, every simulated body sleeps: then the islands would all be
  // found asleep and left so, and the solver would get nothing to solve.
  // Bullet still builds and sorts them; a quiet step skips both. A step is
  // quiet only when no moving kinematic collider touches a body's bounds
  // (Bullet would wake that body while building the islands) and no body is
  // merely about to sleep.
  void calculateSimulationIslands() override {
    quiet_ = Quiet();
    if (!quiet_) btDiscreteDynamicsWorld::calculateSimulationIslands();
  }

  void solveConstraints(btContactSolverInfo& info) override {
    if (!quiet_) btDiscreteDynamicsWorld::solveConstraints(info);
  }

 private:
  bool Quiet() const {
    if (m_constraints.size() != 0 || m_predictiveManifolds.size() != 0) return false;
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      const btRigidBody* body = m_nonStaticRigidBodies[i];
      if (!body->isStaticOrKinematicObject() && body->getActivationState() != ISLAND_SLEEPING) return false;
    }
    const btDispatcher* dispatcher = getDispatcher();
    for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
      const btPersistentManifold* m = const_cast<btDispatcher*>(dispatcher)->getManifoldByIndexInternal(i);
      if (Wakes(m->getBody0()) || Wakes(m->getBody1())) return false;
    }
    return true;
  }

  /// A kinematic collider Bullet would have wake what its manifolds touch.
  static bool Wakes(const btCollisionObject* o) {
    return o->isKinematicObject() && o->getActivationState() != ISLAND_SLEEPING && o->hasContactResponse();
  }

  bool quiet_ = false;
};

/// Wakes the sleeping bodies whose bounds meet the ones queried.
struct WakeSleepers : btBroadphaseAabbCallback {
  bool process(const btBroadphaseProxy* p) override {
    auto* object = static_cast<btCollisionObject*>(p->m_clientObject);
    auto* proxy = static_cast<const Proxy*>(object->getUserPointer());
    if (proxy && proxy->simulated && object->getActivationState() == ISLAND_SLEEPING) object->activate();
    return true;
  }
};

/// Bullet's filter words hold our contact groups bit for bit.
int FilterWord(uint32_t bits) { return static_cast<int>(bits); }

/// A contact that began, held by weak references: a callback may destroy
/// either collider before its turn comes. Delivered in the order of the
/// pair's ids.
struct Began {
  uint64_t a = 0, b = 0;
  Ref<Collider> ca, cb;
  bool trigger = false;
  bool operator<(const Began& o) const { return a != o.a ? a < o.a : b < o.b; }
};

/// The pairs of colliders touching lately, by their ids (lower first): for
/// each, the last step it was seen touching. Looked up once per manifold in
/// every step, so it is an open-addressing table that never sorts; pairs that
/// stopped touching are dropped whenever the table is rebuilt.
class TouchTable {
 public:
  struct Slot {
    uint64_t a = 0, b = 0;  // a == 0: empty (ids start at 1)
    uint64_t step = 0;
  };

  /// The pair's record, or null.
  Slot* Find(uint64_t a, uint64_t b) {
    if (slots_.empty()) return nullptr;
    for (size_t i = Hash(a, b) & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (s.a == a && s.b == b) return &s;
      if (s.a == 0) return nullptr;
    }
  }

  /// Records a pair not in the table. Records older than `oldest` may go.
  void Insert(uint64_t a, uint64_t b, uint64_t step, uint64_t oldest) {
    if ((used_ + 1) * 4 > slots_.size()) Rebuild(oldest);
    Place({a, b, step});
    ++used_;
  }

 private:
  static size_t Hash(uint64_t a, uint64_t b) {
    uint64_t x = a * 0x9E3779B97F4A7C15ull + b;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(x ^ (x >> 32));
  }

  void Place(const Slot& s) {
    size_t i = Hash(s.a, s.b) & mask_;
    while (slots_[i].a != 0) i = (i + 1) & mask_;
    slots_[i] = s;
  }

  /// Keeps the recent records, at a size that leaves room to grow.
  void Rebuild(uint64_t oldest) {
    std::vector<Slot> old;
    old.swap(slots_);
    size_t live = 0;
    for (const Slot& s : old) live += s.a != 0 && s.step >= oldest;
    size_t size = 64;
    while (size < (live + 1) * 8) size *= 2;
    slots_.assign(size, Slot{});
    mask_ = size - 1;
    used_ = 0;
    for (const Slot& s : old)
      if (s.a != 0 && s.step >= oldest) {
        Place(s);
        ++used_;
      }
  }

  std::vector<Slot> slots_;
  size_t mask_ = 0;
  size_t used_ = 0;
};

/// What the per-step sync reads of a collider first, kept side by side for
/// all of them: a collider whose settings are as last seen and whose
/// placement stamp has not changed is passed over without reading its record
/// (most of them: the layers' volumes, floors and parked pieces never move).
struct Watch {
  Entry* entry = nullptr;
  const Collider* collider = nullptr;
  const Transform* transform = nullptr;
  ShapeSource source;
  // The bound body, polled for its flags. Held bare: a body switched off or
  // destroyed first tells the world (BodyChanged), which has the collider
  // visited before this is read again.
  const Rigidbody* rigidbody = nullptr;
  uint64_t stamp = 0;        // the placement stamp last synced; 0: visit
  Vector3 center{};
  Vector3 size{};
  float radius = 0;
  uint32_t group = 0, mask = 0;
  bool trigger = false;
  bool follower = false;
  bool kinematic = false;
  bool inWorld = false;
  bool visit = true;  // the record was rebound since: look at it once

  /// The collider's settings and placement still as taken.
  bool Unchanged() const {
    if (visit) return false;
    const Collider& c = *collider;
    if (c.isTrigger != trigger || c.contactGroup != group || c.contactMask != mask || c.center != center) return false;
    if (source.box && source.box->size != size) return false;
    if (source.sphere && source.sphere->radius != radius) return false;
    if (follower && transform->placementStamp() != stamp) return false;
    if (rigidbody) return rigidbody->inPhysicsWorld() == inWorld && rigidbody->isKinematic == kinematic;
    return !inWorld;
  }

  void Prefetch() const {
#if defined(__GNUC__)
    __builtin_prefetch(collider);
    __builtin_prefetch(transform);
    if (rigidbody) __builtin_prefetch(rigidbody);
#endif
  }

  /// Takes the collider as it is now, after its record was synced.
  void Take(Entry& e) {
    visit = false;
    entry = &e;
    collider = e.collider;
    transform = e.transform;
    source = e.source;
    const Rigidbody* rb = e.hasRigidbody ? e.rigidbody.get() : nullptr;
    rigidbody = rb;
    inWorld = rb && rb->inPhysicsWorld();
    kinematic = rb && rb->isKinematic;
    if (e.hasRigidbody && !rb) inWorld = true;  // a body gone: keep visiting, the record is stale
    stamp = transform->placementStamp();
    center = collider->center;
    if (source.box) size = source.box->size;
    if (source.sphere) radius = source.sphere->radius;
    group = collider->contactGroup;
    mask = collider->contactMask;
    trigger = collider->isTrigger;
    follower = e.kind != Kind::Part;
  }
};

// ---- the world -------------------------------------------------------------------

// Bullet's default pools hold 4096 contact manifolds and 4096 pair
// algorithms, about 4.4 MB written through when the world is made: the
// largest single cost of the start. The game never has more than about 60 of
// either at once; a pool that runs out takes further ones from the heap, so
// the size changes only where the memory comes from, never what happens.
btDefaultCollisionConstructionInfo SmallPools() {
  btDefaultCollisionConstructionInfo info;
  info.m_defaultMaxPersistentManifoldPoolSize = 256;
  info.m_defaultMaxCollisionAlgorithmPoolSize = 256;
  return info;
}

class BulletPhysics final : public PhysicsWorld {
 public:
  BulletPhysics()
      : config_(SmallPools()),
        dispatcher_(&config_),
        world_(&dispatcher_, &broadphase_, &solver_, &config_) {
    broadphase_.getOverlappingPairCache()->setOverlapFilterCallback(&filter_);
    // Static colliders moved by the game get their bounds updated when moved.
    world_.setForceUpdateAllAabbs(false);
    SetGravity({0, -9.81f, 0});
  }

  ~BulletPhysics() override {
    for (auto& b : bodies_)
      if (b->object) world_.removeRigidBody(b->object.get());
    bodies_.clear();  // compounds first: they point at the parts' shapes
    for (auto& e : entries_) {
      if (e->object) world_.removeRigidBody(e->object.get());
      HandleOf(*e->collider) = nullptr;
    }
    entries_.clear();
  }

  void Step(float seconds) override {
    if (!(seconds > 0)) return;
    dispatcher_.step = ++step_;
    SyncBeforeStep();
    world_.stepSimulation(seconds, 0);  // exactly one step of `seconds`
    WriteBack();
    CollectTouches();
    DeliverBegun();
  }

  void AddCollider(Collider* c) override {
    if (!c || HandleOf(*c)) return;
    auto e = std::make_unique<Entry>();
    e->owner = this;
    e->id = nextId_++;
    e->slot = entries_.size();
    e->collider = c;
    e->transform = &c->transform();
    e->source = SourceOf(*c);
    HandleOf(*c) = e.get();
    Entry& ref = *e;
    entries_.push_back(std::move(e));
    watches_.emplace_back();
    Attach(ref);
    watches_.back().Take(ref);
    watches_.back().visit = true;  // visited in the coming step
  }

  void RemoveCollider(Collider* c) override {
    if (!c || !HandleOf(*c)) return;
    auto* e = static_cast<Entry*>(HandleOf(*c));
    if (e->owner != this) return;
    Detach(*e);
    HandleOf(*c) = nullptr;
    size_t slot = e->slot;
    if (slot + 1 != entries_.size()) {
      std::swap(entries_[slot], entries_.back());
      std::swap(watches_[slot], watches_.back());
      entries_[slot]->slot = slot;
    }
    entries_.pop_back();
    watches_.pop_back();
  }

  void BodyChanged(Rigidbody* rb) override {
    if (!rb) return;
    const Transform* root = &rb->transform();
    for (size_t i = 0; i < entries_.size(); ++i) {
      Entry& e = *entries_[i];
      if (e.rigidbody.get() == rb || (e.hasRigidbody && !e.rigidbody) || e.transform->IsChildOf(root)) Rebind(e);
    }
    if (Body* b = FindBody(rb)) ApplySettings(*b, *rb);
  }

  void SetGravity(Vector3 g) override { world_.setGravity(ToBt(g)); }

  int colliderCount() const override { return static_cast<int>(entries_.size()); }

  int proxyCount() const override { return world_.getNumCollisionObjects(); }

  bool IsSleeping(const Rigidbody* rb) const override {
    for (auto& b : bodies_)
      if (b->key == rb && b->rigidbody) return b->object && b->object->getActivationState() == ISLAND_SLEEPING;
    return false;
  }

 private:
  // -- binding

  struct Wanted {
    Rigidbody* rigidbody;
    Kind kind;
    bool trigger;
  };

  static Wanted WantedFor(const Collider& c) {
    Rigidbody* rb = c.attachedRigidbody();
    bool trigger = c.isTrigger;
    Kind kind = !rb ? Kind::Static : (rb->isKinematic || trigger) ? Kind::Kinematic : Kind::Part;
    return {rb, kind, trigger};
  }

  /// Re-places a collider after its body, trigger flag or kinematic flag may
  /// have changed; a no-op when nothing did.
  void Rebind(Entry& e) {
    watches_[e.slot].visit = true;  // its body, and so what to poll, may change
    Wanted w = WantedFor(*e.collider);
    if (w.kind == e.kind && w.rigidbody == e.rigidbody.get() && w.trigger == e.trigger &&
        (w.rigidbody != nullptr) == e.hasRigidbody && e.collider->contactGroup == e.group &&
        e.collider->contactMask == e.mask) {
      e.rigidbodyKinematic = w.rigidbody && w.rigidbody->isKinematic;  // a trigger stays a follower
      return;
    }
    Detach(e);
    Attach(e);
  }

  void Attach(Entry& e) {
    Wanted w = WantedFor(*e.collider);
    e.kind = w.kind;
    e.trigger = w.trigger;
    e.group = e.collider->contactGroup;
    e.mask = e.collider->contactMask;
    e.rigidbody = Ref<Rigidbody>(w.rigidbody);
    e.hasRigidbody = w.rigidbody != nullptr;
    e.rigidbodyKinematic = w.rigidbody && w.rigidbody->isKinematic;
    if (e.kind == Kind::Part) {
      Body* b = FindBody(w.rigidbody);
      if (!b) {
        bodies_.push_back(std::make_unique<Body>());
        b = bodies_.back().get();
        b->rigidbody = Ref<Rigidbody>(w.rigidbody);
        b->key = w.rigidbody;
      }
      b->parts.push_back(&e);
      e.body = b;
      Rebuild(*b, /*fromHierarchy=*/true);
    } else {
      CreateFollower(e);
    }
  }

  void Detach(Entry& e) {
    if (e.kind == Kind::Part) {
      if (Body* b = e.body) {
        b->parts.erase(std::find(b->parts.begin(), b->parts.end(), &e));
        e.body = nullptr;
        // From the stored placements: this may run while objects are being
        // torn down, when the hierarchy can no longer be read.
        if (b->parts.empty())
          DestroyBody(b);
        else
          Rebuild(*b, /*fromHierarchy=*/false);
      }
    } else if (e.object) {
      if (!e.trigger) WakeAround(*e.object);
      world_.removeRigidBody(e.object.get());
      e.object.reset();
    }
    e.shape.reset();
  }

  void CreateFollower(Entry& e) {
    Pose pose = WorldPose(*e.transform, e.collider->center);
    e.chain.Take(e.transform);
    e.center = e.collider->center;
    e.input = InputOf(e.source, pose.scale);
    e.shape = MakeShape(e.input);
    e.position = pose.point;
    e.rotation = pose.rotation;

    btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, e.shape.get());
    info.m_startWorldTransform = ToBt(pose.point, pose.rotation);
    e.object = std::make_unique<btRigidBody>(info);
    e.proxy = Proxy{};
    e.proxy.trigger = e.trigger;
    e.proxy.object = e.collider->gameObject();
    e.proxy.rigidbody = e.rigidbody.get();
    e.proxy.entry = &e;
    e.proxy.only = &e;
    e.proxy.onlyId = e.id;
    e.proxy.movedAt = step_ + 1;  // tested in the coming step whenever it is made
    e.object->setUserPointer(&e.proxy);

    int flags = e.object->getCollisionFlags();
    if (e.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if (e.kind == Kind::Kinematic)
      flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    e.object->setCollisionFlags(flags);
    world_.addRigidBody(e.object.get(), FilterWord(e.group), FilterWord(e.mask));
    // Static colliders rest (their bounds are updated by hand when moved);
    // kinematic ones are woken whenever moved, so Bullet derives their
    // velocity, and fall asleep like bodies once they stay put.
    if (e.kind == Kind::Kinematic) {
      e.object->setSleepingThresholds(kSleepLinear, kSleepAngular);
      e.object->forceActivationState(ACTIVE_TAG);
    } else {
      e.object->forceActivationState(ISLAND_SLEEPING);
    }
    if (!e.trigger) WakeAround(*e.object);
  }

  Body* FindBody(const Rigidbody* rb) {
    for (auto& b : bodies_)
      if (b->rigidbody.get() == rb) return b.get();
    return nullptr;
  }

  void DestroyBody(Body* b) {
    if (b->object) {
      WakeAround(*b->object);
      world_.removeRigidBody(b->object.get());
    }
    for (Entry* p : b->parts) p->body = nullptr;
    auto it = std::find_if(bodies_.begin(), bodies_.end(), [b](auto& x) { return x.get() == b; });
    bodies_.erase(it);
  }

  /// (Re)creates a simulated body's compound from its parts, keeping its
  /// pose and velocity. From the hierarchy, the parts' placements and shapes
  /// are read anew from their transforms.
  void Rebuild(Body& b, bool fromHierarchy) {
    btTransform origin = btTransform::getIdentity();
    btVector3 linear(0, 0, 0), angular(0, 0, 0);
    const bool existed = b.object != nullptr;
    if (existed) TakeOut(b, origin, linear, angular);
    b.compound.reset();
    if (b.parts.empty()) return;

    Rigidbody* rb = b.rigidbody.get();
    if (fromHierarchy && rb) {
      origin = ReadParts(b, *rb);
      if (!existed) linear = ToBt(rb->velocity);
    }
    if (rb) {
      b.mass = rb->mass;
      b.useGravity = rb->useGravity;
    }
    b.centerOfMass = CentreOfMass(b);
    BuildShape(b);
    AddBody(b, origin, linear, angular);
  }

  /// Takes a body's rigid body out of the world, with its pose and velocities.
  void TakeOut(Body& b, btTransform& origin, btVector3& linear, btVector3& angular) {
    origin = b.Origin();
    linear = b.object->getLinearVelocity();
    angular = b.object->getAngularVelocity();
    WakeAround(*b.object);
    world_.removeRigidBody(b.object.get());
    b.object.reset();
  }

  /// Reads the body's pose and its parts' placements and shapes from their
  /// transforms; the body's origin.
  btTransform ReadParts(Body& b, Rigidbody& rb) {
    Transform& t = rb.transform();
    b.lastPosition = t.position();
    b.lastRotation = t.rotation();
    const btTransform origin = ToBt(b.lastPosition, b.lastRotation);
    btTransform inverse = origin.inverse();
    for (Entry* p : b.parts) {
      Pose pose = WorldPose(*p->transform, p->collider->center);
      p->center = p->collider->center;
      p->input = InputOf(p->source, pose.scale);
      p->shape = MakeShape(p->input);
      p->partLocal = inverse * ToBt(pose.point, pose.rotation);
    }
    return origin;
  }

  /// The volume-weighted centre of the body's parts.
  static btVector3 CentreOfMass(const Body& b) {
    btVector3 com(0, 0, 0);
    float total = 0;
    for (Entry* p : b.parts) {
      float v = std::max(VolumeOf(*p->shape), 1e-9f);
      com += p->partLocal.getOrigin() * v;
      total += v;
    }
    com /= total;
    return com;
  }

  /// A body of one collider turned as the body is (the common loose piece)
  /// is that collider's shape, centred on it; others are a compound of their
  /// parts, each placed around the centre of mass.
  static void BuildShape(Body& b) {
    const bool single = b.parts.size() == 1 && b.parts[0]->partLocal.getBasis() == btMatrix3x3::getIdentity();
    if (single) return;
    b.compound = std::make_unique<btCompoundShape>(/*enableDynamicAabbTree=*/b.parts.size() > 4,
                                                   static_cast<int>(b.parts.size()));
    for (Entry* p : b.parts) {
      btTransform child = p->partLocal;
      child.setOrigin(child.getOrigin() - b.centerOfMass);
      b.compound->addChildShape(child, p->shape.get());
    }
  }

  /// Makes the body's rigid body at `origin` with the given velocities and
  /// adds it to the world, awake, meeting what any of its parts meets.
  void AddBody(Body& b, const btTransform& origin, const btVector3& linear, const btVector3& angular) {
    const btVector3 com = b.centerOfMass;
    float mass = std::max(b.mass, kMinMass);
    btVector3 inertia(0, 0, 0);
    b.Shape()->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, b.Shape(), inertia);
    info.m_startWorldTransform = btTransform(origin.getBasis(), origin.getOrigin() + origin.getBasis() * com);
    info.m_angularDamping = kAngularDamping;
    b.object = std::make_unique<btRigidBody>(info);
    b.proxy = Proxy{};
    b.proxy.simulated = true;
    b.proxy.rigidbody = b.key;
    b.proxy.body = &b;
    if (b.parts.size() == 1) {
      b.proxy.only = b.parts[0];
      b.proxy.onlyId = b.parts[0]->id;
    }
    b.object->setUserPointer(&b.proxy);
    if (!b.useGravity) b.object->setFlags(b.object->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    uint32_t group = 0, mask = 0;
    for (Entry* p : b.parts) {
      group |= p->group;
      mask |= p->mask;
    }
    world_.addRigidBody(b.object.get(), FilterWord(group), FilterWord(mask));
    if (!b.useGravity) b.object->setGravity(btVector3(0, 0, 0));
    // A (re)built body starts awake; once at rest it sleeps until whatever
    // could disturb it wakes it (see WakeAround and SyncBeforeStep).
    b.object->setSleepingThresholds(kSleepLinear, kSleepAngular);
    b.object->setLinearVelocity(linear);
    b.object->setAngularVelocity(angular);
    b.lastVelocity = FromBt(linear);
    b.awake = true;
    b.chain.Clear();  // read the pose anew before the next step
    b.chainStamp = 0;
  }

  /// Mass and gravity flag of a simulated body, as the component now has
  /// them; wakes the body when either changed.
  void ApplySettings(Body& b, const Rigidbody& rb) {
    if (!b.object || (rb.mass == b.mass && rb.useGravity == b.useGravity)) return;
    b.object->activate();
    if (rb.mass != b.mass) {
      b.mass = rb.mass;
      float mass = std::max(b.mass, kMinMass);
      btVector3 inertia(0, 0, 0);
      b.Shape()->calculateLocalInertia(mass, inertia);
      b.object->setMassProps(mass, inertia);
      b.object->updateInertiaTensor();
    }
    if (rb.useGravity != b.useGravity) {
      b.useGravity = rb.useGravity;
      int flags = b.object->getFlags();
      if (b.useGravity) {
        b.object->setFlags(flags & ~BT_DISABLE_WORLD_GRAVITY);
        b.object->setGravity(world_.getGravity());
      } else {
        b.object->setFlags(flags | BT_DISABLE_WORLD_GRAVITY);
        b.object->setGravity(btVector3(0, 0, 0));
      }
    }
  }

  // -- the step

  void SyncBeforeStep() {
    // The colliders and transforms lie all over the heap; asking for those a
    // few watches ahead lets their reads overlap instead of queueing.
    constexpr size_t kAhead = 6;
    for (size_t i = 0; i < watches_.size(); ++i) {
      if (i + kAhead < watches_.size()) watches_[i + kAhead].Prefetch();
      Watch& w = watches_[i];
      if (w.Unchanged()) continue;  // visiting it would change nothing
      Entry& e = *w.entry;
      SyncEntry(e);
      w.Take(e);
    }
    SyncBodies();
  }

  void SyncEntry(Entry& e) {
    {
      bool stale = e.collider->isTrigger != e.trigger || e.collider->contactGroup != e.group ||
                   e.collider->contactMask != e.mask;
      if (e.hasRigidbody) {
        Rigidbody* rb = e.rigidbody.get();
        stale = stale || !rb || !rb->inPhysicsWorld() || rb->isKinematic != e.rigidbodyKinematic;
      }
      ChainState chain = ChainState::Moved;
      if (e.kind != Kind::Part) {
        chain = CompareChain(e.transform, e.chain);
        // Moved under another parent: the body it belongs to may have changed.
        if (chain == ChainState::Reparented) stale = true;
      }
      if (stale) Rebind(e);
      if (e.kind == Kind::Part) {
        if (e.body && (e.collider->center != e.center || InputOf(e.source, e.input.scale) != e.input))
          e.body->dirty = true;
        return;
      }
      SyncFollower(e, chain);
    }
  }

  void SyncBodies() {
    // As for the colliders: the records a few ahead are asked for early.
    constexpr size_t kAhead = 4;
    for (size_t i = 0; i < bodies_.size(); ++i) {
#if defined(__GNUC__)
      if (i + 2 * kAhead < bodies_.size()) __builtin_prefetch(bodies_[i + 2 * kAhead].get());
      if (i + kAhead < bodies_.size()) {
        __builtin_prefetch(bodies_[i + kAhead]->key);
        __builtin_prefetch(bodies_[i + kAhead]->object.get());
      }
#endif
      Body& b = *bodies_[i];
      Rigidbody* rb = b.rigidbody.get();
      if (!rb) continue;
      if (b.dirty) {
        b.dirty = false;
        Rebuild(b, /*fromHierarchy=*/true);
      }
      ApplySettings(b, *rb);
      // The game placed the body itself: move it there, keeping its velocity.
      // A body left alone (the common case, and every sleeping one) is told
      // by its unchanged hierarchy, without computing its world pose.
      Transform& t = rb->transform();
      // The stamp as taken: the chain is as taken, without reading it.
      if (t.placementStamp() != b.chainStamp && CompareChain(&t, b.chain) != ChainState::None) {
        b.chain.Take(&t);
        b.chainStamp = t.placementStamp();
        Vector3 p = t.position();
        Quaternion r = t.rotation();
        if (p != b.lastPosition || r != b.lastRotation) {
          b.lastPosition = p;
          b.lastRotation = r;
          btTransform w(ToBt(r), ToBt(p));
          w.setOrigin(w.getOrigin() + w.getBasis() * b.centerOfMass);
          WakeAround(*b.object);  // what rested on it at the old place
          b.object->setWorldTransform(w);
          b.object->setInterpolationWorldTransform(w);
          b.object->activate();
        }
      }
      if (rb->velocity != b.lastVelocity) {
        b.lastVelocity = rb->velocity;
        b.object->setLinearVelocity(ToBt(rb->velocity));
        b.object->activate();
      }
    }
  }

  void SyncFollower(Entry& e, ChainState chain) {
    if (chain == ChainState::None && e.collider->center == e.center &&
        InputOf(e.source, e.input.scale) == e.input)
      return;  // nothing moved
    e.chain.Take(e.transform);
    e.center = e.collider->center;
    Pose pose = WorldPose(*e.transform, e.collider->center);
    ShapeInput in = InputOf(e.source, pose.scale);
    bool reshaped = in != e.input;
    if (reshaped) {
      // Same shape type, new size: swap it in and drop the pair's cached
      // contact state, which was computed for the old size.
      e.input = in;
      auto shape = MakeShape(in);
      e.object->setCollisionShape(shape.get());
      e.shape = std::move(shape);
      if (btBroadphaseProxy* proxy = e.object->getBroadphaseHandle())
        broadphase_.getOverlappingPairCache()->cleanProxyFromPairs(proxy, &dispatcher_);
    }
    if (!reshaped && pose.point == e.position && pose.rotation == e.rotation) return;
    e.proxy.movedAt = step_;
    e.position = pose.point;
    e.rotation = pose.rotation;
    btTransform w = ToBt(pose.point, pose.rotation);
    // Sleeping bodies around the old and the new place may lose their
    // support or be hit; a trigger pushes nothing, and its overlaps are
    // tested because it moved.
    btVector3 lo, hi;
    if (!e.trigger) {
      e.object->getCollisionShape()->getAabb(w, lo, hi);
      if (btBroadphaseProxy* proxy = e.object->getBroadphaseHandle()) {
        lo.setMin(proxy->m_aabbMin);
        hi.setMax(proxy->m_aabbMax);
      }
    }
    e.object->setWorldTransform(w);
    if (e.kind == Kind::Static) {
      e.object->setInterpolationWorldTransform(w);
      world_.updateSingleAabb(e.object.get());
    } else {
      // Bullet derives a kinematic body's velocity from its last pose and
      // updates its bounds with the awake objects.
      e.object->activate(/*forceActivation=*/true);
    }
    if (!e.trigger) WakeAround(lo, hi);
  }

  void WakeAround(btVector3 lo, btVector3 hi) {
    btVector3 margin(kWakeMargin, kWakeMargin, kWakeMargin);
    WakeSleepers wake;
    broadphase_.aabbTest(lo - margin, hi + margin, wake);
  }

  void WakeAround(const btCollisionObject& object) {
    if (const btBroadphaseProxy* proxy = object.getBroadphaseHandle()) WakeAround(proxy->m_aabbMin, proxy->m_aabbMax);
  }

  void WriteBack() {
    for (auto& bp : bodies_) {
      Body& b = *bp;
      if (!b.object) continue;
      // A body asleep since before this step has not moved; the step that
      // put it to sleep still writes its last pose and zero velocity.
      bool awake = b.object->isActive();
      if (!awake && !b.awake) continue;
      Rigidbody* rb = b.rigidbody.get();
      if (!rb) continue;
      b.awake = awake;
      btTransform origin = b.Origin();
      Transform& t = rb->transform();
      t.SetPosition(FromBt(origin.getOrigin()));
      t.SetRotation(FromBt(origin.getRotation()));
      b.lastPosition = t.position();
      b.lastRotation = t.rotation();
      b.chain.Take(&t);
      b.chainStamp = t.placementStamp();
      rb->velocity = FromBt(b.object->getLinearVelocity());
      b.lastVelocity = rb->velocity;
    }
  }

  /// Where a part of a simulated body is now.
  static btTransform PartWorld(const Body& b, size_t index) {
    if (!b.compound) return b.object->getWorldTransform();
    return b.object->getWorldTransform() * b.compound->getChildTransform(static_cast<int>(index));
  }


  static Entry* PartAt(const Body* b, int index) {
    if (index >= 0 && static_cast<size_t>(index) < b->parts.size()) return b->parts[static_cast<size_t>(index)];
    return b->parts.size() == 1 ? b->parts[0] : nullptr;
  }

  // Triggers report real overlap; solids touch within a small offset. A pair
  // already touching stays so while Bullet keeps any of its points.
  static bool Touching(bool trigger, const btManifoldPoint& pt) {
    float d = pt.getDistance();
    return trigger ? d < 0 : d <= kContactOffset;
  }

  /// One look at a pair in this step (a point of it, or all of them):
  /// it touches now if it does by `now`, or if it touched in the previous
  /// step and Bullet still keeps a point. A pair that touches now and did
  /// not in the previous step has begun.
  void Look(Entry* a, Entry* b, bool trigger, bool now, bool kept = true) {
    Look(a->id, a, b->id, b, trigger, now, kept);
  }

  void Look(uint64_t ida, Entry* a, uint64_t idb, Entry* b, bool trigger, bool now, bool kept = true) {
    if (ida > idb) {
      std::swap(a, b);
      std::swap(ida, idb);
    }
    TouchTable::Slot* t = touches_.Find(ida, idb);
    if (t && t->step == step_) return;  // already seen touching in this step
    bool was = t && t->step + 1 == step_;
    if (!now && !(was && kept)) return;
    if (t)
      t->step = step_;
    else
      touches_.Insert(ida, idb, step_, step_ - 1);
    if (!was) began_.push_back({ida, idb, Ref<Collider>(a->collider), Ref<Collider>(b->collider), trigger});
  }

  /// The pairs with a trigger, by overlap tests of their shapes where they
  /// are now. A pair that touched in the previous step stays touching within
  /// the gap at which Bullet would keep its contact points.
  ///
  /// A pair handed over in the previous step too whose sides both stayed
  /// where they were since (most of them: the layers' volumes around their
  /// parked pieces) would measure the same gap as then, so it touches now
  /// exactly when it touched then, without measuring.
  void TriggerOverlaps() {
    for (auto [p0, p1, again] : dispatcher_.triggerPairs) {
      if (!p0->entry) std::swap(p0, p1);  // the follower first: a trigger is one
      Entry* a = p0->entry;
      Entry* b = p1->entry;
      if (!a) continue;
      const bool still = again && StayedPut(*p0) && StayedPut(*p1);
      if (b) {
        OverlapLook(*a, a->object->getWorldTransform(), *b, b->object->getWorldTransform(), still);
        continue;
      }
      const Body* body = p1->body;
      if (!body || !body->object) continue;
      for (size_t i = 0; i < body->parts.size(); ++i)
        OverlapLook(*a, a->object->getWorldTransform(), *body->parts[i], PartWorld(*body, i), still);
    }
    dispatcher_.triggerPairs.clear();
  }

  /// Placed and shaped as after the previous step: a follower not placed in
  /// this step's sync, or a body asleep now (so it was not moved in this step:
  /// Bullet puts bodies to sleep before it moves the awake ones, and the
  /// game placing one wakes it).
  bool StayedPut(const Proxy& p) const {
    if (!p.simulated) return p.movedAt < step_;
    return p.body && p.body->object && p.body->object->getActivationState() == ISLAND_SLEEPING;
  }

  void OverlapLook(Entry& a, const btTransform& ta, Entry& b, const btTransform& tb, bool still) {
    if (&a == &b || !a.shape || !b.shape) return;
    if (still) {
      Look(&a, &b, /*trigger=*/true, /*now=*/false, /*kept=*/true);  // touching as in the previous step
      return;
    }
    const float d = ShapeDistance(ta, *a.shape, tb, *b.shape);
    const float keep = std::min(a.shape->getContactBreakingThreshold(gContactBreakingThreshold),
                                b.shape->getContactBreakingThreshold(gContactBreakingThreshold));
    Look(&a, &b, /*trigger=*/true, d < 0, d < keep);
  }

  void CollectTouches() {
    began_.clear();
    TriggerOverlaps();
    int count = dispatcher_.getNumManifolds();
    for (int i = 0; i < count; ++i) {
      btPersistentManifold* m = dispatcher_.getManifoldByIndexInternal(i);
      int points = m->getNumContacts();
      if (points == 0) continue;
      auto* p0 = static_cast<const Proxy*>(m->getBody0()->getUserPointer());
      auto* p1 = static_cast<const Proxy*>(m->getBody1()->getUserPointer());
      if (!p0 || !p1) continue;
      Entry* a = p0->only;
      Entry* b = p1->only;
      if (a && b) {
        // Followers and one-collider bodies: every point is of the same pair.
        if (a == b) continue;
        bool trigger = p0->trigger || p1->trigger;
        bool touching = false;
        // Both sides at rest: the points are the previous step's, so the pair
        // touches exactly as it did then, which Look keeps without them. (A
        // pair at rest on both sides was tested before: a new pair needs one
        // side to have moved, appeared or woken.)
        const bool still = p0->restingAt == step_ && p1->restingAt == step_;
        for (int j = 0; j < points && !touching && !still; ++j) touching = Touching(trigger, m->getContactPoint(j));
        Look(p0->onlyId, a, p1->onlyId, b, trigger, touching);
        continue;
      }
      // A body of several colliders: each point names the part it touches.
      for (int j = 0; j < points; ++j) {
        const btManifoldPoint& pt = m->getContactPoint(j);
        a = p0->entry ? p0->entry : PartAt(p0->body, pt.m_index0);
        b = p1->entry ? p1->entry : PartAt(p1->body, pt.m_index1);
        if (!a || !b || a == b) continue;
        bool trigger = a->trigger || b->trigger;
        Look(a, b, trigger, Touching(trigger, pt));
      }
    }
    // Few pairs begin in a step; they are heard in the order of their ids.
    std::sort(began_.begin(), began_.end());
  }

  void DeliverBegun() {
    // Callbacks may destroy, switch off or move anything, including the
    // colliders themselves: each call re-checks what it relies on.
    for (size_t i = 0; i < began_.size(); ++i) {
      Began contact = began_[i];
      DeliverTo(contact.ca, contact.cb, contact.trigger);
      DeliverTo(contact.cb, contact.ca, contact.trigger);
    }
    began_.clear();
  }

  /// Every live component of `self`'s object, in creation order, hears of the
  /// contact with `other`, as long as both colliders still exist and the
  /// object is still active.
  static void DeliverTo(const Ref<Collider>& self, const Ref<Collider>& other, bool trigger) {
    Collider* me = self.get();
    if (!me) return;
    Ref<GameObject> object(me->gameObject());
    if (!object) return;
    const size_t n = object->components().size();  // components added by a callback wait for the next contact
    for (size_t i = 0; i < n; ++i) {
      GameObject* g = object.get();
      Collider* o = other.get();
      if (!g || !self.get() || !o || !g->activeInHierarchy() || i >= g->components().size()) return;
      Component* c = g->components()[i].get();
      if (!c->alive()) continue;
      DeliverContact(*c, o, trigger);
    }
  }

  // Bullet's parts, in construction order (destroyed in reverse).
  PairFilter filter_;
  btDefaultCollisionConfiguration config_;
  Dispatcher dispatcher_;
  btDbvtBroadphase broadphase_;
  btSequentialImpulseConstraintSolver solver_;
  DynamicsWorld world_;

  std::vector<std::unique_ptr<Body>> bodies_;
  std::vector<std::unique_ptr<Entry>> entries_;
  std::vector<Watch> watches_;  // entries_[i]'s in watches_[i]
  uint64_t nextId_ = 1;
  uint64_t step_ = 0;  // steps run so far
  TouchTable touches_;
  std::vector<Began> began_;  // the contacts that began in the current step
};

}  // namespace

// ---- components -------------------------------------------------------------------

Collider::~Collider() {
  // Destroyed without being switched off first (the world shutting down).
  if (physicsHandle_) static_cast<Entry*>(physicsHandle_)->owner->RemoveCollider(this);
}

Rigidbody* Collider::attachedRigidbody() const {
  for (const Transform* t = &transform(); t; t = t->parent())
    for (auto& c : t->gameObject()->components())
      if (c->alive())
        if (auto* rb = dynamic_cast<Rigidbody*>(c.get()); rb && rb->inPhysicsWorld()) return rb;
  return nullptr;
}

void Collider::OnEnable() { world().physics().AddCollider(this); }

void Collider::OnDisable() {
  if (physicsHandle_) static_cast<Entry*>(physicsHandle_)->owner->RemoveCollider(this);
}

void Rigidbody::SetKinematic(bool value) {
  if (isKinematic == value) return;
  isKinematic = value;
  if (inPhysicsWorld_) world().physics().BodyChanged(this);
}

bool Rigidbody::IsSleeping() const {
  return inPhysicsWorld_ && world().physics().IsSleeping(this);
}

void Rigidbody::OnEnable() {
  inPhysicsWorld_ = true;
  world().physics().BodyChanged(this);
}

void Rigidbody::OnDisable() {
  inPhysicsWorld_ = false;
  world().physics().BodyChanged(this);
}

std::unique_ptr<PhysicsWorld> CreatePhysicsWorld() { return std::make_unique<BulletPhysics>(); }


}  // namespace platform
