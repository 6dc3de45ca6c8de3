/*
 * Runs a scene: a tree of objects with components, advanced one frame at a time by Step.
 * Components go through wake-up, enable, start and tick, and Track keeps the start and update
 * lists in line with their flags, so it has to follow a change to one of those flags. An activity
 * change first settles the flags of the whole subtree in PropagateActive, and only then do
 * Activate or Deactivate run callbacks. Destroying marks things dead at once, while FreeDestroyed
 * releases their memory later. Transforms cache world placement against stamps drawn from one
 * counter in the world.
 */
#include "platform/Scene.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <string>

#include "platform/Rendering.h"
#include "platform/Input.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Physics.h"
#include "platform/Preferences.h"
#include "platform/Resources.h"
#include "platform/internal/Scheduler.h"
#include "platform/HttpClient.h"

namespace platform {

std::shared_ptr<Life> detail::LifeOfObject(const Object& o) { return o.life(); }

namespace {
World* g_current = nullptr;  // the engine's one running scene
}

// ---- transform -------------------------------------------------------------

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Debug::LogError("Transform child out of bounds: index " + std::to_string(index) + " of " +
                    std::to_string(childCount()) + " on \"" + gameObject_->name + "\"");
    return nullptr;
  }
  return children_[static_cast<size_t>(index)];
}

// Resolves a path one segment at a time among direct children. With "a/b" and two live children
// named a, a failed search under the first goes on to the second. Dead children stay in the list
// until freed, so they are skipped here.
Transform* Transform::Find(std::string_view name) const {
  size_t slash = name.find('/');
  std::string_view head = name.substr(0, slash);
  for (Transform* c : children_) {
    if (!c->gameObject_->alive() || c->gameObject_->name != head) continue;
    if (slash == std::string_view::npos) return c;
    if (Transform* deeper = c->Find(name.substr(slash + 1))) return deeper;
  }
  return nullptr;
}

// A root has no sibling list and reports 0. Dead siblings that are not yet freed still count.
int Transform::GetSiblingIndex() const {
  if (!parent_) return 0;
  auto& s = parent_->children_;
  return static_cast<int>(std::find(s.begin(), s.end(), this) - s.begin());
}

void Transform::SetAsLastSibling() {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  s.push_back(this);
}

void Transform::SetAsFirstSibling() {
  if (!parent_) return;
  auto& s = parent_->children_;
  s.erase(std::find(s.begin(), s.end(), this));
  s.insert(s.begin(), this);
}

Transform* Transform::root() {
  Transform* t = this;
  while (t->parent_) t = t->parent_;
  return t;
}

// The walk starts at this transform, so a transform counts as a child of itself. SetParent relies
// on that to refuse making a transform its own parent.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

// Reads the owner's world, so the object's world pointer must be set before its transform is
// built.
Transform::Transform(GameObject* owner) : gameObject_(owner), stamp_(++owner->world().placementStamps_) {}


// One new stamp goes to the whole subtree, because a change here shifts the world placement of
// everything below. Nothing is recomputed now: position() and rotation() notice the differing
// stamp at their next read.
void Transform::Moved() { Moved(++gameObject_->world_->placementStamps_); }

void Transform::Moved(uint64_t stamp) {
  stamp_ = stamp;
  for (Transform* c : children_) c->Moved(stamp);
}

// Scales, rotates, then translates, and repeats this in each ancestor up to the root. With scale
// 2, no rotation and local position (1,0,0), the point (1,0,0) becomes (3,0,0) in the parent's
// space.
Vector3 Transform::TransformPoint(Vector3 p) const {
  Vector3 q = localRotation_ * Vector3::Scale(localScale_, p) + localPosition_;
  return parent_ ? parent_->TransformPoint(q) : q;
}

// A zero scale flattens its axis, which leaves nothing to invert; 0 keeps infinities and NaN from
// that division out of the result.
static float SafeDiv(float a, float b) { return b == 0 ? 0 : a / b; }

// Undoes TransformPoint in reverse order, from the root down to this transform. With scale 2 and
// local position 1 on an axis, 3 goes back to (3 - 1) / 2 = 1.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  Vector3 q = parent_ ? parent_->InverseTransformPoint(world) : world;
  Vector3 r = localRotation_.Inverse() * (q - localPosition_);
  return {SafeDiv(r.x, localScale_.x), SafeDiv(r.y, localScale_.y), SafeDiv(r.z, localScale_.z)};
}

// A const read may still refresh the cache. The transform's own rotation and scale play no part,
// since they act on points below it and not on its own origin.
Vector3 Transform::position() const {
  if (positionAt_ != stamp_) {
    position_ = parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
    positionAt_ = stamp_;
  }
  return position_;
}

void Transform::SetPosition(Vector3 world) {
  SetLocalPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

Quaternion Transform::rotation() const {
  if (rotationAt_ != stamp_) {
    // Normalizing at each level keeps rounding errors from building up along a deep chain.
    rotation_ = parent_ ? (parent_->rotation() * localRotation_).Normalized() : localRotation_;
    rotationAt_ = stamp_;
  }
  return rotation_;
}

// World rotation is parent times local, so local is the parent's inverse times world. The order
// matters because quaternion products do not commute.
void Transform::SetRotation(Quaternion world) {
  SetLocalRotation(parent_ ? (parent_->rotation().Inverse() * world).Normalized() : world.Normalized());
}

// Multiplies scales axis by axis and ignores rotation, so it is only approximate when a rotated
// transform sits under an unevenly scaled one.
Vector3 Transform::lossyScale() const {
  Vector3 s = localScale_;
  for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(s, t->localScale_);
  return s;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_) return;
  if (parent && parent->IsChildOf(this)) {
    Debug::LogError("Cannot place \"" + gameObject_->name + "\" under its own descendant");
    return;
  }
  bool wasActive = gameObject_->activeInHierarchy();
  // World placement and activity are read before the links change, because they depend on the old
  // parent.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  if (parent_) {
    auto& s = parent_->children_;
    s.erase(std::find(s.begin(), s.end(), this));
  }
  parent_ = parent;
  if (parent_) parent_->children_.push_back(this);
  // A new parent makes cached world placement stale even though no local value changed, so the
  // subtree needs a new stamp before anything reads it.
  Moved();
  gameObject_->world().PropagateActive(gameObject_);
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    // Local scale is the old world scale divided by the new parent's. A world scale of 2 under a
    // parent scale of 4 gives 0.5, and a zero parent scale gives 0.
    Vector3 ps = parent_ ? parent_->lossyScale() : Vector3::one();
    SetLocalScale({SafeDiv(ws.x, ps.x), SafeDiv(ws.y, ps.y), SafeDiv(ws.z, ps.z)});
  }
  bool nowActive = gameObject_->activeInHierarchy();
  // Callbacks come last, so they see the finished tree, placement and flags. A move between two
  // active parents, or two inactive ones, runs none.
  if (wasActive != nowActive) {
    if (nowActive)
      gameObject_->world().Activate(gameObject_);
    else
      gameObject_->world().Deactivate(gameObject_);
  }
}

// ---- component -------------------------------------------------------------

Component::~Component() = default;

Transform& Component::transform() const { return gameObject_->transform(); }
World& Component::world() const { return gameObject_->world(); }

bool Component::isActiveAndEnabled() const { return alive() && enabled_ && gameObject_->activeInHierarchy(); }

void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  if (!alive()) return;
  World& w = world();
  // The lists are brought up to date before the callback, which may itself toggle or destroy the
  // component.
  w.Track(this);
  if (value) {
    // A component that has not woken yet gets no enable callback here; the code that wakes it
    // sends one after Awake.
    if (awoken_ && gameObject_->activeInHierarchy()) w.NotifyEnable(this);
  } else {
    w.NotifyDisable(this);
  }
}

// Needs a live component on an active object, but does not ask whether the component is enabled. A
// refused start returns an empty handle, which tests false.
RoutineHandle Component::StartCoroutine(Routine routine) {
  if (!alive() || !gameObject_->activeInHierarchy()) {
    Debug::LogError("Routine not started: \"" + gameObject_->name + "\" is not active");
    return {};
  }
  return world().scheduler().Start(this, std::move(routine));
}

void Component::StopCoroutine(RoutineHandle handle) { world().scheduler().Stop(handle); }

void Component::StopAllCoroutines() { world().scheduler().StopAllOwnedBy(this); }

// ---- game object -----------------------------------------------------------

GameObject::GameObject(World& world, std::string n) : name(std::move(n)), world_(&world), transform_(this) {}

GameObject::~GameObject() = default;

void GameObject::SetActive(bool value) {
  if (activeSelf_ == value || !alive()) return;
  bool parentActive = !transform_.parent() || transform_.parent()->gameObject()->activeInHierarchy();
  activeSelf_ = value;
  world_->PropagateActive(this);
  // Under an inactive parent only the object's own setting is stored. The callbacks run when the
  // ancestors become active.
  if (!parentActive) return;
  if (value)
    world_->Activate(this);
  else
    world_->Deactivate(this);
}

Component* GameObject::Attach(std::unique_ptr<Component> component) {
  Component* c = component.get();
  // The owner and the creation number must be set before OnAttached, since Track and Awake use
  // them. Numbers only rise, so appending keeps the world's list in creation order.
  c->gameObject_ = this;
  c->seq_ = world_->nextSeq_++;
  components_.push_back(std::move(component));
  world_->components_.push_back(c);
  world_->OnAttached(c);
  return c;
}

// ---- world -----------------------------------------------------------------

World::World()
    : scheduler_(std::make_unique<Scheduler>(*this)),
      tweens_(std::make_unique<TweenSystem>()),
      resources_(std::make_unique<Resources>()),
      input_(std::make_unique<Input>()),
      previous_(g_current) {
  // Worlds can nest: the newest becomes current and remembers the one it displaced, which its
  // destructor brings back.
  g_current = this;
}

World::~World() {
  if (g_current == this) g_current = previous_;
  World* saved = g_current;
  g_current = this;  // components' destructors may still reach the world
  // Stop routines first: their frames may hold references into objects.
  scheduler_.reset();
  tweens_.reset();
  paths_.clear();
  // Marking everything dead before the lists are cleared lets destructors that look at other
  // objects see that those are gone. This loop itself runs no OnDisable or OnDestroy.
  for (auto& o : objects_) o->MarkDead();
  starting_.clear();
  updating_.clear();
  components_.clear();
  objects_.clear();
  // Physics goes after the objects, because component destructors may still reach it through the
  // world.
  physics_.reset();
  g_current = saved;
}

World& World::Current() {
  if (g_current) return *g_current;
  // Stops a build with assertions enabled. With NDEBUG defined, control goes on to the log line
  // and the spare world.
  assert(g_current && "World::Current() called while no world exists");
  Debug::LogError("World::Current() called while no world exists; using a spare world");
  static World spare;
  // Constructing the spare made it current; it never stays so, so a world
  // made later has none before it and the next reach is logged again.
  g_current = nullptr;
  return spare;
}

World* World::TryCurrent() { return g_current; }

PhysicsWorld& World::physics() {
  // Created on first use, so Step has no physics world to advance in a scene that never asks for
  // one.
  if (!physics_) physics_ = CreatePhysicsWorld();
  return *physics_;
}

PreferenceStore& World::preferences() {
  if (!preferences_) preferences_ = std::make_unique<MemoryPreferenceStore>();
  return *preferences_;
}

void World::SetPreferences(std::unique_ptr<PreferenceStore> store) { preferences_ = std::move(store); }

HttpClient& World::web() {
  if (!web_) web_ = std::make_unique<HttpClient>();
  return *web_;
}

void World::SetWebClient(std::unique_ptr<HttpClient> client) { web_ = std::move(client); }

// The list is in creation order, so among several main cameras the oldest wins. Only the object's
// activity is checked; a disabled camera component still counts.
Camera* World::mainCamera() const {
  Camera* first = nullptr;
  for (Component* c : components_) {
    if (!c->alive() || !c->gameObject()->activeInHierarchy()) continue;
    if (auto* cam = dynamic_cast<Camera*>(c)) {
      if (cam->isMain) return cam;
      if (!first) first = cam;
    }
  }
  return first;
}

GameObject* World::CreateObject(std::string name, Transform* parent) {
  objects_.push_back(std::make_unique<GameObject>(*this, std::move(name)));
  GameObject* g = objects_.back().get();
  if (parent) {
    // The new object has no components yet, so it can be linked directly and take over the
    // parent's flag without any callbacks.
    g->transform_.parent_ = parent;
    parent->children_.push_back(&g->transform_);
    g->activeInHierarchy_ = parent->gameObject_->activeInHierarchy_;
  }
  return g;
}

void World::CollectSubtree(GameObject* root, std::vector<GameObject*>& out) const {
  // Iterative depth-first walk, parent before children.
  std::vector<GameObject*> stack{root};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    out.push_back(g);
    auto& ch = g->transform_.children_;
    // Pushing in reverse makes the stack hand the children back in sibling order.
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back((*it)->gameObject_);
  }
}

void World::SortBySeq(std::vector<Component*>& v) {
  std::sort(v.begin(), v.end(), [](Component* a, Component* b) { return a->seq_ < b->seq_; });
}

// Returns a snapshot, so callers can run callbacks that attach or move things while they loop.
// Sorting makes creation order, not tree position, decide who is called first.
std::vector<Component*> World::SubtreeComponentsBySeq(GameObject* root) const {
  std::vector<GameObject*> objs;
  CollectSubtree(root, objs);
  std::vector<Component*> comps;
  for (GameObject* g : objs)
    for (auto& c : g->components_) comps.push_back(c.get());
  SortBySeq(comps);
  return comps;
}

void World::PropagateActive(GameObject* top) {
  // Only objects whose flag changes are visited: below one that keeps its
  // flag, nothing changes either.
  std::vector<GameObject*> stack{top};
  while (!stack.empty()) {
    GameObject* g = stack.back();
    stack.pop_back();
    const Transform* parent = g->transform_.parent_;
    // Parents are popped before their children, so the parent's flag is already final here. An
    // object whose own setting is on still gets false under an inactive parent.
    const bool flag = g->activeSelf_ && (!parent || parent->gameObject_->activeInHierarchy_);
    if (flag == g->activeInHierarchy_) continue;
    g->activeInHierarchy_ = flag;
    for (auto& c : g->components_) Track(c.get());
    for (Transform* child : g->transform_.children_) stack.push_back(child->gameObject_);
  }
}

// Puts a component on the one list its flags call for, or on none. Calling it without a change
// does nothing, so it may be called freely after any flag update.
void World::Track(Component* c) {
  enum : uint8_t { kNone = 0, kStarting = 1, kUpdating = 2 };
  const bool running = c->alive() && c->awoken_ && c->enabled_ && c->gameObject_->activeInHierarchy_;
  // A component waits on the start list until `started_` is set, then moves to the update list if
  // it ticks. Disabled later, it leaves that list; enabled again, it returns there and not to the
  // start list, because `started_` stays set.
  const uint8_t wanted = !running ? kNone : !c->started_ ? kStarting : c->ticks_ ? kUpdating : kNone;
  if (wanted == c->listed_) return;
  auto bySeq = [](const Component* x, uint64_t seq) { return x->seq() < seq; };
  if (c->listed_ != kNone) {
    auto& from = c->listed_ == kStarting ? starting_ : updating_;
    // Lists are sorted by unique creation numbers, so the search lands on the component itself.
    // This holds only while `listed_` tells the truth about where it is.
    from.erase(std::lower_bound(from.begin(), from.end(), c->seq_, bySeq));
  }
  if (wanted != kNone) {
    auto& to = wanted == kStarting ? starting_ : updating_;
    to.insert(std::lower_bound(to.begin(), to.end(), c->seq_, bySeq), c);
  }
  c->listed_ = wanted;
  // Tells a walk in progress that its index may no longer be right.
  ++listsVersion_;
}

namespace {

// Calls `visit` on each entry of a frame-loop list in creation order, up to
// (not including) creation number `limit`. Walks by creation number rather
// than by index: a callback may add or remove entries anywhere, and `version`
// tells when one did. Entries added behind the walk wait for the next frame,
// as they would in a walk over every component.
template <class Visit>
void WalkInCreationOrder(const std::vector<Component*>& list, const uint64_t& version, uint64_t limit, Visit visit) {
  auto after = [](uint64_t seq, const Component* x) { return seq < x->seq(); };
  uint64_t last = 0;
  size_t i = 0;
  uint64_t seen = version;
  for (;;) {
    if (seen != version) {
      // Continues at the first entry numbered above the last one visited. With entries 2, 5 and 9,
      // if the call on 5 removes 2 and 5, the walk goes on with 9, now at index 0.
      i = static_cast<size_t>(std::upper_bound(list.begin(), list.end(), last, after) - list.begin());
      seen = version;
    }
    if (i >= list.size()) return;
    Component* c = list[i++];
    if (c->seq() >= limit) return;
    // Noted before the visit, because the callback may free the component.
    last = c->seq();
    visit(c);
  }
}

}  // namespace

void World::RunStarts() {
  WalkInCreationOrder(starting_, listsVersion_, UINT64_MAX, [this](Component* c) {
    if (c->started_ || !c->awoken_ || !c->isActiveAndEnabled()) return;
    // Set and tracked before the call, so the component has left the start list even if Start
    // destroys it, and a nested pass cannot start it twice.
    c->started_ = true;
    Track(c);
    c->Start();
  });
}

// The limit is the next creation number as it stands when the pass begins. If that is 8,
// components attached meanwhile get 8 or higher and end the walk.
void World::RunUpdates() {
  // Components created during this pass get their first tick next frame.
  WalkInCreationOrder(updating_, listsVersion_, nextSeq_, [this](Component* c) {
    if (!c->started_ || !c->isActiveAndEnabled()) return;
    // The empty tick marked it at its first call: leave it out from now on
    // (not right after that call, which may have freed it).
    if (!c->ticks_) {
      Track(c);
      return;
    }
    c->Update();
  });
}

// `enableNotified_` pairs the two callbacks: OnEnable does not repeat without an OnDisable
// between, and OnDisable needs an earlier OnEnable. It changes before the call, so a nested
// request finds it already set.
void World::NotifyEnable(Component* c) {
  if (c->enableNotified_ || !c->alive()) return;
  c->enableNotified_ = true;
  c->OnEnable();
}

void World::NotifyDisable(Component* c) {
  if (!c->enableNotified_) return;
  c->enableNotified_ = false;
  c->OnDisable();
}

void World::OnAttached(Component* c) {
  if (buildDepth_ > 0) {
    // During a build the tree is still incomplete, so waking is put off until FlushPending.
    pending_.push_back(c);
    return;
  }
  if (!c->gameObject_->activeInHierarchy()) return;  // waits for activation
  // Set before Awake, so an activity change made inside Awake cannot wake the component a second
  // time.
  c->awoken_ = true;
  Track(c);
  c->Awake();
  // Awake may have destroyed, disabled or deactivated the component, so everything is checked
  // again.
  if (c->alive() && c->enabled_ && c->gameObject_->activeInHierarchy()) NotifyEnable(c);
}

void World::EndBuild() {
  // Builds may nest. Ending the inner one at depth 2 leaves 1 and wakes nothing; the outer one
  // reaches 0 and flushes.
  if (--buildDepth_ == 0) FlushPending();
}

void World::FlushPending() {
  while (!pending_.empty()) {
    std::vector<Component*> batch;
    // Emptying `pending_` first lets an Awake run a build of its own, which fills and flushes
    // `pending_` without disturbing this loop.
    batch.swap(pending_);
    SortBySeq(batch);
    for (Component* c : batch) {
      // Components on inactive objects are dropped from the queue here; Activate wakes them once
      // their object turns on.
      if (!c->alive() || c->awoken_ || !c->gameObject_->activeInHierarchy()) continue;
      c->awoken_ = true;
      Track(c);
      c->Awake();
      if (c->alive() && c->enabled_ && c->gameObject_->activeInHierarchy()) NotifyEnable(c);
    }
  }
}

void World::Activate(GameObject* root) {
  if (buildDepth_ > 0) return;  // the build's flush handles it
  for (Component* c : SubtreeComponentsBySeq(root)) {
    // An earlier callback in this loop may have destroyed or deactivated this one.
    if (!c->alive() || !c->gameObject_->activeInHierarchy()) continue;
    if (!c->awoken_) {
      c->awoken_ = true;
      Track(c);
      c->Awake();
    }
    if (c->alive() && c->enabled_ && c->gameObject_->activeInHierarchy()) NotifyEnable(c);
  }
}

void World::Deactivate(GameObject* root) {
  for (Component* c : SubtreeComponentsBySeq(root)) {
    if (c->gameObject_->activeInHierarchy()) continue;  // re-activated meanwhile
    // Routines stop even for a disabled component, which gets no OnDisable from the next call.
    scheduler_->StopAllOwnedBy(c);
    NotifyDisable(c);
  }
}

void World::MarkDestroyed(GameObject* object) {
  std::vector<GameObject*> objs;
  CollectSubtree(object, objs);
  for (GameObject* g : objs) {
    for (auto& c : g->components_) {
      if (!c->alive()) continue;
      // OnDisable runs while the component still counts as alive. Track has to follow MarkDead,
      // since only then does it take the component off its list.
      scheduler_->StopAllOwnedBy(c.get());
      NotifyDisable(c.get());
      c->MarkDead();
      Track(c.get());
    }
    g->MarkDead();
  }
  needsFree_ = true;
}

void World::Destroy(GameObject* object) {
  if (!object || !object->alive()) return;
  MarkDestroyed(object);
}

// The owning object and its other components carry on.
void World::Destroy(Component* component) {
  if (!component || !component->alive()) return;
  scheduler_->StopAllOwnedBy(component);
  NotifyDisable(component);
  component->MarkDead();
  Track(component);
  needsFree_ = true;
}

void World::DontDestroyOnLoad(GameObject* object) {
  if (!object || !object->alive()) return;
  // Only a root survives; a child is kept by moving it to the root.
  if (object->transform_.parent()) object->transform_.SetParent(nullptr, true);
  object->keepOnSceneLoad = true;
}

// Returns the oldest active match. A slash is an ordinary character here, unlike in
// Transform::Find.
GameObject* World::Find(std::string_view name) const {
  for (auto& o : objects_)
    if (o->name == name && o->activeInHierarchy()) return o.get();
  return nullptr;
}

std::vector<GameObject*> World::Objects() const {
  std::vector<GameObject*> out;
  out.reserve(objects_.size());
  for (auto& o : objects_)
    if (o->alive()) out.push_back(o.get());
  return out;
}

std::vector<Component*> World::Components() const {
  std::vector<Component*> out;
  for (Component* c : components_)
    if (c->alive()) out.push_back(c);
  return out;
}

void World::RegisterPath(SplinePath* path) {
  if (std::find(paths_.begin(), paths_.end(), path) == paths_.end()) paths_.push_back(path);
}

void World::UnregisterPath(SplinePath* path) {
  auto it = std::find(paths_.begin(), paths_.end(), path);
  // Blanking the slot keeps the other indexes in place while Step walks the list; erasing would
  // make it skip a path.
  if (it != paths_.end()) *it = nullptr;  // compacted after the placement pass
}

void World::FreeDestroyed() {
  if (!needsFree_) return;
  // Cleared before the callbacks, so a destruction requested by OnDestroy can ask for another
  // pass.
  needsFree_ = false;
  // Destroy callbacks first, while every object is still in place.
  for (size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i];
    if (!c->alive() && !c->destroyNotified_) {
      c->destroyNotified_ = true;
      // A component that never woke gets no OnDestroy.
      if (c->awoken_) c->OnDestroy();
    }
  }
  // The raw pointers must go before the owning pointers are erased below, or these lists would
  // point at freed memory.
  components_.erase(std::remove_if(components_.begin(), components_.end(), [](Component* c) { return !c->alive(); }),
                    components_.end());
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [](Component* c) { return !c->alive(); }),
                 pending_.end());
  for (auto& o : objects_) {
    auto& comps = o->components_;
    comps.erase(std::remove_if(comps.begin(), comps.end(), [](auto& c) { return !c->alive(); }), comps.end());
  }
  // Detach dead objects from live parents, then free them.
  for (auto& o : objects_) {
    if (o->alive()) continue;
    Transform& t = o->transform_;
    // A dead parent's child list is cleared in this same loop, so only a live parent needs the
    // entry removed.
    if (t.parent_ && t.parent_->gameObject_->alive()) {
      auto& s = t.parent_->children_;
      s.erase(std::find(s.begin(), s.end(), &t));
    }
    t.parent_ = nullptr;
    t.children_.clear();
  }
  objects_.erase(std::remove_if(objects_.begin(), objects_.end(), [](auto& o) { return !o->alive(); }),
                 objects_.end());
}

// Registering a build index again replaces the name and builder of the existing entry.
void World::RegisterScene(int buildIndex, std::string name, std::function<void(World&)> build) {
  for (auto& s : scenes_)
    if (s.buildIndex == buildIndex) {
      s.name = std::move(name);
      s.build = std::move(build);
      return;
    }
  scenes_.push_back({buildIndex, std::move(name), std::move(build)});
}

// Only notes the request; Step loads the scene at the end of the frame. A later request in the
// same frame replaces an earlier one.
void World::LoadScene(int buildIndex) { pendingScene_ = buildIndex; }

void World::LoadSceneNow(int buildIndex) {
  // Drops a request made earlier in the frame, which would otherwise replace this scene when the
  // frame ends.
  pendingScene_ = -1;
  DoLoadScene(buildIndex);
}

void World::DoLoadScene(int buildIndex) {
  const SceneEntry* entry = nullptr;
  for (auto& s : scenes_)
    if (s.buildIndex == buildIndex) entry = &s;
  if (!entry) {
    Debug::LogError("Scene with build index " + std::to_string(buildIndex) + " is not registered");
    return;
  }
  for (auto& o : objects_)
    if (o->alive() && !o->transform_.parent() && !o->keepOnSceneLoad) MarkDestroyed(o.get());
  // The old objects are freed before the builder runs, so it starts with only the kept ones.
  FreeDestroyed();
  activeScene_ = buildIndex;
  auto build = entry->build;  // the builder may register scenes
  // Components wake when this scope ends, after the builder has connected the whole scene.
  BuildScope scope(*this);
  build(*this);
}

void World::Step(float realSeconds) {
  // Keeps game time from running backwards.
  if (realSeconds < 0) realSeconds = 0;
  FrameClock& k = clock_;
  k.unscaledDeltaTime = realSeconds;
  k.deltaTime = realSeconds * k.timeScale;
  k.time += k.deltaTime;
  k.unscaledTime += realSeconds;
  k.frameCount += 1;

  // 1. Components due their first-frame step. New ones created by a Start
  //    call in this pass are started too, before any frame tick.
  RunStarts();

  // 2. Fixed physics steps from the scaled time accumulated.
  k.physicsAccumulator += k.deltaTime;
  constexpr double kEpsilon = 1e-7;  // absorbs rounding of repeated 1/60 sums
  // Runs as many whole steps as fit and carries the rest over. With a step of 0.02 s, a frame of
  // 0.05 s would run two and leave 0.01.
  while (k.physicsAccumulator + kEpsilon >= kPhysicsStep) {
    k.physicsAccumulator -= kPhysicsStep;
    k.inPhysicsStep = true;
    k.physicsStepCount += 1;
    if (physics_) {
      const auto started = std::chrono::steady_clock::now();
      physics_->Step(kPhysicsStep);
      physicsSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    // Waiting routines resume after each step, even when no physics world exists.
    scheduler_->ResumePhysicsStepWaiters();
    k.inPhysicsStep = false;
  }
  // The tolerance can let a step run slightly early and leave a tiny negative rest.
  if (k.physicsAccumulator < 0) k.physicsAccumulator = 0;

  // 3. Frame tick.
  RunUpdates();

  // 4. Completed web requests, then routines waiting for the frame.
  if (web_) web_->Poll();
  // Follows the poll, so a routine whose web request just completed can go on in this frame.
  scheduler_->ResumeFrameWaiters();

  // 5. Tweens, then paths place their followers.
  tweens_->Advance(k.deltaTime);
  // Goes by index, since placing followers may register further paths and grow the list.
  for (size_t i = 0; i < paths_.size(); ++i)
    if (SplinePath* p = paths_[i]; p && p->alive() && p->isActiveAndEnabled()) p->PlaceFollowers();
  paths_.erase(std::remove(paths_.begin(), paths_.end(), nullptr), paths_.end());

  // 6. Render.
  if (onRender_) onRender_();

  // 7. End of frame.
  scheduler_->ResumeEndOfFrameWaiters();

  // 8. Free destroyed objects; load a requested scene.
  FreeDestroyed();
  if (pendingScene_ >= 0) {
    int index = pendingScene_;
    // Cleared before loading, so a scene requested by the builder survives until the next frame
    // ends.
    pendingScene_ = -1;
    DoLoadScene(index);
  }
}

void World::RunFrames(int frames, float realSeconds) {
  for (int i = 0; i < frames; ++i) Step(realSeconds);
}

}  // namespace platform
