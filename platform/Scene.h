#pragma once
// The scene: objects with transforms and components, driven by the world's
// frame loop.
//
// Index
//   Object, Ref<T>      liveness tokens, weak references, WhileAlive
//   Transform           hierarchy and placement
//   Component           behaviour with engine callbacks and routines
//   GameObject          named node owning its components
//   World               the one running scene, its services and frame loop
//   free functions      Find, FindObjectOfType, Destroy, DontDestroyOnLoad
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Routines.h"
#include "platform/Types.h"

namespace platform {

class World;
class GameObject;
class Component;
class Collider;
class Scheduler;
class PhysicsWorld;
class TweenSystem;
class SplinePath;
class PreferenceStore;
class HttpClient;
class Resources;
class Input;
class LogSink;
class Camera;

// ---- liveness and weak references ------------------------------------------

/// Shared between an object and the weak references to it; cleared when the
/// object is destroyed, so a stale reference reads as absent and is never used.
struct Life {
  bool alive = true;
};

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() {
    if (life_) life_->alive = false;
  }
  /// False once destroyed (even before the memory is freed at the frame's end).
  bool alive() const { return alive_; }
  /// The token weak references share. Made on first use: most scene objects
  /// are never referenced, and a long tunnel holds hundreds of thousands.
  const std::shared_ptr<Life>& life() const {
    if (!life_) {
      life_ = std::make_shared<Life>();
      life_->alive = alive_;
    }
    return life_;
  }

 protected:
  void MarkDead() {
    alive_ = false;
    if (life_) life_->alive = false;
  }

 private:
  mutable std::shared_ptr<Life> life_;
  bool alive_ = true;
};

/// Weak reference to a scene object, component or transform, or to an object
/// known only through an interface it implements. Reads as absent (null) once
/// the target is destroyed. An interface whose implementer is no engine object
/// (a test double) is held as a plain pointer; its owner keeps it alive.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : ptr_(p), life_(p ? LifeOf(p) : nullptr) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : ptr_(o.get()), life_(o.get() ? LifeOf(o.get()) : nullptr) {}

  T* get() const { return ptr_ && (!life_ || life_->alive) ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(const T* p) const { return get() == p; }
  void reset() {
    ptr_ = nullptr;
    life_.reset();
  }

 private:
  template <class U>
  static std::shared_ptr<Life> LifeOf(U* p);
  T* ptr_ = nullptr;
  std::shared_ptr<Life> life_;
};

/// A callback bound to an engine object: it calls `fn(object, args...)` while
/// the object lives and does nothing once it is destroyed. `fn` is a member
/// function pointer or a callable taking the object first. Listeners and
/// completion handlers that outlive their object use this rather than a weak
/// reference to `this` checked by hand.
template <class T, class F>
auto WhileAlive(T* object, F fn) {
  return [target = Ref<T>(object), fn = std::move(fn)](auto&&... args) {
    if (T* o = target.get()) std::invoke(fn, *o, std::forward<decltype(args)>(args)...);
  };
}

// ---- transform -------------------------------------------------------------

/// Placement of a scene object: local position, rotation and scale, and the
/// world values computed from them through the parents. A world value is
/// kept once computed until this transform or an ancestor moves, so reading
/// it again is free; what it returns is the same, bit for bit, as computing
/// it afresh.
class Transform {
 public:
  explicit Transform(GameObject* owner);
  Transform(const Transform&) = delete;
  Transform& operator=(const Transform&) = delete;

  const Vector3& localPosition() const { return localPosition_; }
  const Quaternion& localRotation() const { return localRotation_; }
  const Vector3& localScale() const { return localScale_; }
  /// Setting a local value that differs (by its bits) moves this transform
  /// and everything below it.
  void SetLocalPosition(Vector3 value) {
    if (SameBits(value, localPosition_)) return;
    localPosition_ = value;
    Moved();
  }
  void SetLocalRotation(Quaternion value) {
    if (SameBits(value, localRotation_)) return;
    localRotation_ = value;
    Moved();
  }
  void SetLocalScale(Vector3 value) {
    if (SameBits(value, localScale_)) return;
    localScale_ = value;
    Moved();
  }
  /// Changes whenever the world placement may have changed (a local value
  /// here or on an ancestor set to another one, a new parent) and only then:
  /// while it stays, every world value computed through the parents is the
  /// same. Lets a caller keep what it computed from the placement.
  uint64_t placementStamp() const { return stamp_; }

  GameObject* gameObject() const { return gameObject_; }
  Transform* parent() const { return parent_; }
  /// Re-parents; with `worldPositionStays` the world placement is kept.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(children_.size()); }
  /// Child by index; null (with a log line) when out of range.
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  /// Direct child by name, or a path of names separated by '/'.
  Transform* Find(std::string_view name) const;
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  void SetAsFirstSibling();
  Transform* root();

  Vector3 position() const;
  void SetPosition(Vector3 world);
  Quaternion rotation() const;
  void SetRotation(Quaternion world);
  /// World Euler angles in degrees.
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void SetEulerAngles(Vector3 degrees) { SetRotation(Quaternion::Euler(degrees)); }
  Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
  void SetLocalEulerAngles(Vector3 degrees) { SetLocalRotation(Quaternion::Euler(degrees)); }
  Vector3 lossyScale() const;

  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;
  Vector3 TransformDirection(Vector3 local) const { return rotation() * local; }
  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 up() const { return rotation() * Vector3::up(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  void Translate(Vector3 worldDelta) { SetPosition(position() + worldDelta); }
  void Rotate(Vector3 localEulerDegrees) { SetLocalRotation(localRotation_ * Quaternion::Euler(localEulerDegrees)); }
  bool IsChildOf(const Transform* other) const;

 private:
  friend class World;
  friend class GameObject;
  /// A new stamp for this transform and everything below it.
  void Moved();
  void Moved(uint64_t stamp);
  // What a set touches first, together.
  GameObject* gameObject_;
  Vector3 localPosition_{};
  Quaternion localRotation_{};
  Vector3 localScale_{1, 1, 1};
  uint64_t stamp_;
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
  // World values as of the stamp they were computed at (0: none yet).
  mutable uint64_t positionAt_ = 0;
  mutable uint64_t rotationAt_ = 0;
  mutable Vector3 position_{};
  mutable Quaternion rotation_{};
};

// ---- component -------------------------------------------------------------

/// A unit of behaviour on a scene object. The engine calls the virtual
/// callbacks; within one phase components are called in creation order.
class Component : public Object {
 public:
  ~Component() override;

  GameObject* gameObject() const { return gameObject_; }
  Transform& transform() const;
  World& world() const;

  bool enabled() const { return enabled_; }
  /// Enabling calls OnEnable (when the object is active), disabling OnDisable.
  /// Routines keep running while the component is disabled.
  void SetEnabled(bool value);
  bool isActiveAndEnabled() const;

  /// Starts a routine owned by this component; its first step runs before
  /// this returns. On an object outside the active hierarchy it logs and
  /// does not start.
  RoutineHandle StartCoroutine(Routine routine);
  void StopCoroutine(RoutineHandle handle);
  void StopAllCoroutines();

  template <class T>
  T* GetComponent() const;

  /// Creation number: components are called in this order within a phase.
  uint64_t seq() const { return seq_; }

 protected:
  // Engine callbacks: game components override them, and only the world and
  // the physics call them.
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  /// The frame tick. A component without one of its own is called once and
  /// then left out of the frame loop's ticks.
  virtual void Update() { ticks_ = false; }
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnTriggerEnter(Collider* /*other*/) {}
  virtual void OnCollisionEnter(Collider* /*other*/) {}

 private:
  friend class World;
  friend class GameObject;
  friend class PhysicsWorld;  // delivers the contacts
  GameObject* gameObject_ = nullptr;
  uint64_t seq_ = 0;
  bool enabled_ = true;
  bool awoken_ = false;
  bool enableNotified_ = false;  // OnEnable called without a matching OnDisable
  bool started_ = false;
  bool destroyNotified_ = false;
  // Which frame-loop list holds this component (World::Track).
  uint8_t listed_ = 0;
  bool ticks_ = true;  // cleared by the empty frame tick
};

// ---- game object -----------------------------------------------------------

class GameObject : public Object {
 public:
  GameObject(World& world, std::string name);
  ~GameObject() override;

  std::string name;
  /// Names an object survives scene loads; only root objects are kept.
  bool keepOnSceneLoad = false;

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }
  World& world() const { return *world_; }

  bool activeSelf() const { return activeSelf_; }
  /// Active itself and every ancestor is active.
  bool activeInHierarchy() const { return alive() && activeInHierarchy_; }
  void SetActive(bool value);

  /// Attaches a new component; its creation callback runs during the attach
  /// unless the object is not yet active (then at its first activation) or a
  /// build is in progress (then when the build ends).
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = c.get();
    Attach(std::move(c));
    return raw;
  }
  /// Attaches a component made elsewhere (for example by type discovery).
  Component* AddComponent(std::unique_ptr<Component> component) { return Attach(std::move(component)); }

  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (c->alive())
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (c->alive())
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  /// Depth-first, this object first.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

 private:
  friend class World;
  friend class Transform;
  Component* Attach(std::unique_ptr<Component> component);

  World* world_;
  Transform transform_;
  bool activeSelf_ = true;
  // Own flag and every ancestor's, kept up to date by every change of either
  // (SetActive, SetParent), so that asking costs no walk up the parents.
  bool activeInHierarchy_ = true;
  std::vector<std::unique_ptr<Component>> components_;
};

// ---- world -----------------------------------------------------------------

/// Frame timing as the frame loop keeps it (read through Time in Time.h).
struct FrameClock {
  float timeScale = 1.0f;
  float unscaledDeltaTime = 0;
  float deltaTime = 0;  // scaled
  double time = 0;      // scaled game time since the world started
  double unscaledTime = 0;
  int64_t frameCount = 0;
  bool inPhysicsStep = false;
  double physicsAccumulator = 0;
  int64_t physicsStepCount = 0;
};

/// Fixed physics step in seconds of scaled time.
inline constexpr float kPhysicsStep = 0.02f;

/// A registered scene: a function that builds its objects.
struct SceneEntry {
  int buildIndex = -1;
  std::string name;
  std::function<void(World&)> build;
};

/// The running scene with its services. One world is current at a time;
/// tests make their own.
class World {
 public:
  World();
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  /// The current world (the last one constructed that still exists).
  /// Reaching it while none exists is a programming error: debug builds stop
  /// at it; release builds log it and hand out a spare world, which never
  /// becomes current, so every such reach is logged.
  static World& Current();
  /// The current world, or null while none exists.
  static World* TryCurrent();

  // -- objects
  GameObject* CreateObject(std::string name, Transform* parent = nullptr);
  /// Marks the object and its subtree destroyed at once; frees at frame end.
  void Destroy(GameObject* object);
  void Destroy(Component* component);
  /// First active object with this name.
  GameObject* Find(std::string_view name) const;
  template <class T>
  T* FindObjectOfType() const;
  void DontDestroyOnLoad(GameObject* object);
  /// Every live object in creation order (for the renderer and summaries).
  std::vector<GameObject*> Objects() const;
  size_t objectCount() const { return objects_.size(); }

  /// While a build scope is open, creation and enabling callbacks wait until
  /// the outermost scope closes; then they run in creation order. Scene loads
  /// and template instantiation open one, so the builder can wire references
  /// before any component code runs.
  class BuildScope {
   public:
    explicit BuildScope(World& w) : w_(w) { ++w_.buildDepth_; }
    ~BuildScope() { w_.EndBuild(); }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

   private:
    World& w_;
  };

  // -- scenes
  void RegisterScene(int buildIndex, std::string name, std::function<void(World&)> build);
  /// Loads at the end of the current frame.
  void LoadScene(int buildIndex);
  /// Loads now (start-up, tests): destroys what does not survive, builds the scene.
  void LoadSceneNow(int buildIndex);
  int activeSceneIndex() const { return activeScene_; }
  int pendingSceneIndex() const { return pendingScene_; }

  // -- frame loop
  /// Runs one frame of real duration `realSeconds`.
  void Step(float realSeconds);
  /// Runs `frames` frames of `realSeconds` each.
  void RunFrames(int frames, float realSeconds = 1.0f / 60.0f);
  const FrameClock& clock() const { return clock_; }
  /// Scale of game time to real time; negative scales count as 0 (paused).
  void SetTimeScale(float scale) { clock_.timeScale = scale < 0 ? 0 : scale; }
  /// Real (wall-clock) seconds spent simulating physics steps so far, for
  /// benchmarks and diagnostics.
  double physicsSeconds() const { return physicsSeconds_; }
  /// Called in the render phase of each frame (the window front end); an
  /// empty function renders nothing.
  void SetOnRender(std::function<void()> render) { onRender_ = std::move(render); }

  // -- services
  Scheduler& scheduler() { return *scheduler_; }
  PhysicsWorld& physics();
  TweenSystem& tweens() { return *tweens_; }
  Resources& resources() { return *resources_; }
  Input& input() { return *input_; }
  /// The preference store; an in-memory one until SetPreferences is called.
  PreferenceStore& preferences();
  void SetPreferences(std::unique_ptr<PreferenceStore> store);
  HttpClient& web();
  void SetWebClient(std::unique_ptr<HttpClient> client);
  LogSink* logSink() const { return logSink_; }
  /// Not owned; null writes to stderr.
  void SetLogSink(LogSink* sink) { logSink_ = sink; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  void SetDataFolder(std::filesystem::path folder) { dataFolder_ = std::move(folder); }
  /// False for a run that keeps nothing (borer's --no-save): the data folder
  /// is read, never created or written; what would go there stays in memory.
  bool writesDataFolder() const { return writesDataFolder_; }
  void SetWritesDataFolder(bool writes) { writesDataFolder_ = writes; }
  /// Opens a URL with the system; replaceable so tests and headless runs can record it.
  std::function<bool(const std::string&)> openUrl;

  Camera* mainCamera() const;

  /// Components in creation order (live ones; for diagnostics and tests).
  std::vector<Component*> Components() const;

 private:
  friend class GameObject;
  friend class Component;
  friend class Transform;
  friend class SplinePath;

  // Paths register themselves so the frame loop can place their followers.
  void RegisterPath(SplinePath* path);
  void UnregisterPath(SplinePath* path);

  void EndBuild();
  void FlushPending();
  void OnAttached(Component* c);
  void Activate(GameObject* root);
  void Deactivate(GameObject* root);
  void MarkDestroyed(GameObject* object);
  void NotifyEnable(Component* c);
  void NotifyDisable(Component* c);
  void FreeDestroyed();
  void DoLoadScene(int buildIndex);
  void CollectSubtree(GameObject* root, std::vector<GameObject*>& out) const;
  static void SortBySeq(std::vector<Component*>& v);
  /// The components of `root`'s subtree in creation order (the order their events run in).
  std::vector<Component*> SubtreeComponentsBySeq(GameObject* root) const;
  void PropagateActive(GameObject* top);
  void Track(Component* c);
  void RunStarts();
  void RunUpdates();

  FrameClock clock_;
  double physicsSeconds_ = 0;
  uint64_t placementStamps_ = 0;  // the last stamp handed out (Transform::Moved)
  std::function<void()> onRender_;
  std::vector<std::unique_ptr<GameObject>> objects_;
  std::vector<Component*> components_;  // creation order
  std::vector<Component*> pending_;     // attached during a build
  // The components the frame loop calls, in creation order: those awake,
  // enabled and active that wait for their first-frame step, and those past
  // it. Kept up to date wherever one of those states changes, so a frame
  // costs nothing for what is switched off. Any change bumps the version, so
  // a pass in progress finds its place again.
  std::vector<Component*> starting_;
  std::vector<Component*> updating_;
  uint64_t listsVersion_ = 0;
  std::vector<SplinePath*> paths_;
  bool needsFree_ = false;
  int buildDepth_ = 0;
  uint64_t nextSeq_ = 1;
  std::vector<SceneEntry> scenes_;
  int activeScene_ = -1;
  int pendingScene_ = -1;
  std::filesystem::path dataFolder_;
  bool writesDataFolder_ = true;
  LogSink* logSink_ = nullptr;

  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<PhysicsWorld> physics_;
  std::unique_ptr<TweenSystem> tweens_;
  std::unique_ptr<Resources> resources_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<PreferenceStore> preferences_;
  std::unique_ptr<HttpClient> web_;
  World* previous_ = nullptr;
};

// ---- free functions on the current world ------------------------------------

/// First active object with this name in the current world.
inline GameObject* Find(std::string_view name) { return World::Current().Find(name); }
template <class T>
T* FindObjectOfType() {
  return World::Current().template FindObjectOfType<T>();
}
inline GameObject* CreateObject(std::string name, Transform* parent = nullptr) {
  return World::Current().CreateObject(std::move(name), parent);
}
inline void Destroy(GameObject* o) {
  if (o) World::Current().Destroy(o);
}
inline void Destroy(Component* c) {
  if (c) World::Current().Destroy(c);
}
inline void DontDestroyOnLoad(GameObject* o) {
  if (o) World::Current().DontDestroyOnLoad(o);
}

// ---- template definitions ----------------------------------------------------

template <class T>
template <class U>
std::shared_ptr<Life> Ref<T>::LifeOf(U* p) {
  if constexpr (std::is_base_of_v<Transform, U>) {
    return p->gameObject()->life();
  } else if constexpr (std::is_base_of_v<Object, U>) {
    return p->life();
  } else {
    static_assert(std::is_polymorphic_v<U>, "Ref holds engine objects and interfaces they may implement");
    const auto* o = dynamic_cast<const Object*>(p);
    return o ? o->life() : nullptr;
  }
}

template <class T>
T* Component::GetComponent() const {
  return gameObject_->GetComponent<T>();
}

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (!includeInactive && !activeInHierarchy()) return nullptr;
  if (T* t = GetComponent<T>()) return t;
  for (Transform* child : transform_.children()) {
    GameObject* g = child->gameObject();
    if (!g->alive()) continue;
    if (T* t = g->GetComponentInChildren<T>(includeInactive)) return t;
  }
  return nullptr;
}

template <class T>
std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
  std::vector<T*> out;
  if (!includeInactive && !activeInHierarchy()) return out;
  for (T* t : GetComponents<T>()) out.push_back(t);
  for (Transform* child : transform_.children()) {
    GameObject* g = child->gameObject();
    if (!g->alive()) continue;
    for (T* t : g->GetComponentsInChildren<T>(includeInactive)) out.push_back(t);
  }
  return out;
}

template <class T>
T* World::FindObjectOfType() const {
  for (Component* c : components_)
    if (c->alive() && c->gameObject()->activeInHierarchy())
      if (auto* t = dynamic_cast<T*>(c)) return t;
  return nullptr;
}

}  // namespace platform
