#pragma once
// platform/internal/ is the engine's own: only the engine's files and its tests
// (built with BORER_ENGINE_INTERNALS) may include it. Game, SDK, app and lab code
// use the public headers of platform/, which never include one of these.
#ifndef BORER_ENGINE_INTERNALS
#error "platform/internal/ belongs to the engine: include a public header of platform/ instead"
#endif
// The scheduler behind timed routines: one queue per resume point, owned by the
// world. Game code uses Component::StartCoroutine and the waits of platform/Routines.h;
// registration and the Resume* functions are private to the waits and the
// frame loop.
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/Routines.h"

namespace platform {

class World;

class Scheduler {
 public:
  explicit Scheduler(World& world) : world_(world) {}
  ~Scheduler();
  Scheduler(const Scheduler&) = delete;
  Scheduler& operator=(const Scheduler&) = delete;

  /// Starts `routine` owned by `owner` and runs its first step at once.
  RoutineHandle Start(Component* owner, Routine routine);
  /// Stops one routine for good (no-op when it already ended).
  void Stop(RoutineHandle handle);
  /// Stops every routine owned by `owner`.
  void StopAllOwnedBy(Component* owner);
  bool IsRunning(uint64_t id) const;
  /// Routines not yet ended.
  size_t activeCount() const { return entries_.size(); }

 private:
  // Only the waits register and only the frame loop resumes.
  friend class World;
  friend struct WaitForSeconds;
  friend struct WaitForEndOfFrame;
  friend struct WaitForFixedUpdate;
  friend struct NextFrame;
  friend struct WaitUntil;
  friend struct WaitFor;
  friend struct WaitForRoutine;

  // Registration by the waits (for the routine currently running).
  void WaitSeconds(float seconds);
  void WaitEndOfFrame();
  void WaitPhysicsStep();
  void WaitNextFrame();
  void WaitCondition(std::function<bool()> condition);
  void WaitOperation(std::shared_ptr<AsyncOperation> op);
  void WaitRoutine(RoutineHandle other);

  // Frame loop entry points.
  void ResumePhysicsStepWaiters();
  void ResumeFrameWaiters();
  void ResumeEndOfFrameWaiters();

  enum class Kind { Seconds, NextFrame, Condition, Operation, Routine };
  struct Entry {
    Routine::Handle handle;
    Component* owner = nullptr;
    std::shared_ptr<Life> ownerLife;
    std::shared_ptr<Life> selfLife;  // the object a member routine runs on
    int running = 0;       // depth of resumes currently on the stack
    bool stopped = false;  // stop requested while running
  };
  struct FrameWait {
    uint64_t id = 0;
    Kind kind = Kind::NextFrame;
    int64_t registeredFrame = 0;
    double until = 0;
    std::function<bool()> condition;
    std::shared_ptr<AsyncOperation> operation;
    uint64_t other = 0;
  };

  void Resume(uint64_t id);
  // False once the routine's owner or its own object has been destroyed: it
  // must then be destroyed, never resumed nor have its wait checked.
  static bool BoundAlive(const Entry& e);
  // Destroys the routine when BoundAlive fails; true if it did.
  bool DropIfUnbound(uint64_t id);
  void Destroy(uint64_t id);
  uint64_t CurrentOrWarn(const char* wait) const;
  bool Ready(const FrameWait& w) const;
  FrameWait MakeWait(uint64_t id, Kind kind) const;

  World& world_;
  uint64_t nextId_ = 1;
  uint64_t current_ = 0;
  std::unordered_map<uint64_t, Entry> entries_;
  // Routine ids by owner, so stopping one component's routines (on every
  // deactivation and destroy) does not scan every running routine.
  std::unordered_map<Component*, std::vector<uint64_t>> byOwner_;
  std::vector<FrameWait> frameWaits_;
  std::vector<uint64_t> physicsWaits_;
  std::vector<uint64_t> endOfFrameWaits_;
};

}  // namespace platform
