/*
 * Drives coroutines through ids: starting a routine files its handle in a table and runs it to its
 * first wait, and each wait then queues the running routine's id. Three passes called from
 * outside, for frames, physics steps and the end of the frame, take those queues and resume what
 * is due. The id in current_ ties a wait to its routine, so it is set around each resume. Queues
 * are not purged when a routine ends; a leftover id finds no entry and is dropped by the next pass
 * over its queue.
 */
#include "platform/internal/Scheduler.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "platform/Log.h"
#include "platform/Scene.h"

namespace platform {

// The coroutine frame held so far is destroyed before the other's is taken over. Without the self
// check, assigning a routine to itself would destroy the frame it keeps.
Routine& Routine::operator=(Routine&& o) noexcept {
  if (this != &o) {
    if (handle_) handle_.destroy();
    handle_ = o.handle_;
    o.handle_ = nullptr;
  }
  return *this;
}

Routine::~Routine() {
  if (handle_) handle_.destroy();
}

// Id 0 stands for no routine, since ids are handed out from 1. Without a current world the answer
// is false.
bool RoutineHandle::running() const {
  World* w = World::TryCurrent();
  return id_ != 0 && w && w->scheduler().IsRunning(id_);
}

// Waits forward to the current world's scheduler.
void WaitForSeconds::await_suspend(std::coroutine_handle<>) const { World::Current().scheduler().WaitSeconds(seconds); }
void WaitForEndOfFrame::await_suspend(std::coroutine_handle<>) const { World::Current().scheduler().WaitEndOfFrame(); }
void WaitForFixedUpdate::await_suspend(std::coroutine_handle<>) const { World::Current().scheduler().WaitPhysicsStep(); }
void NextFrame::await_suspend(std::coroutine_handle<>) const { World::Current().scheduler().WaitNextFrame(); }
void WaitUntil::await_suspend(std::coroutine_handle<>) const { World::Current().scheduler().WaitCondition(condition); }
void WaitFor::await_suspend(std::coroutine_handle<>) const { World::Current().scheduler().WaitOperation(operation); }
void WaitForRoutine::await_suspend(std::coroutine_handle<>) const { World::Current().scheduler().WaitRoutine(routine); }

Scheduler::~Scheduler() {
  for (auto& [id, e] : entries_)
    if (e.handle) e.handle.destroy();
  entries_.clear();
  byOwner_.clear();
}

// The routine is entered in both tables before its first step, because that step may already
// register a wait or stop its owner's routines. A body that ends without waiting is destroyed
// inside Resume, so the returned handle already reads as not running.
RoutineHandle Scheduler::Start(Component* owner, Routine routine) {
  if (!routine.valid()) return {};
  uint64_t id = nextId_++;
  Entry e;
  e.handle = routine.Release();
  e.owner = owner;
  if (owner) e.ownerLife = owner->life();
  e.selfLife = e.handle.promise().self;
  entries_.emplace(id, std::move(e));
  byOwner_[owner].push_back(id);
  Resume(id);
  return RoutineHandle(id);
}

// A routine stopped while on the stack counts as ended here, though its entry lives on until it
// yields.
bool Scheduler::IsRunning(uint64_t id) const {
  auto it = entries_.find(id);
  return it != entries_.end() && !it->second.stopped;
}

void Scheduler::Destroy(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end()) return;
  // Handle and owner are copied out because the erase invalidates the iterator. Both tables are
  // updated before the frame goes, so locals' destructors that call back into the scheduler no
  // longer find this id.
  Routine::Handle h = it->second.handle;
  Component* owner = it->second.owner;
  entries_.erase(it);
  if (auto o = byOwner_.find(owner); o != byOwner_.end()) {
    auto& ids = o->second;
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    if (ids.empty()) byOwner_.erase(o);
  }
  if (h) h.destroy();  // runs the locals' destructors
}

bool Scheduler::BoundAlive(const Entry& e) {
  // A missing token counts as alive: a routine without an owner is not dropped for lacking one.
  return (!e.ownerLife || e.ownerLife->alive) && (!e.selfLife || e.selfLife->alive);
}

bool Scheduler::DropIfUnbound(uint64_t id) {
  auto it = entries_.find(id);
  if (it == entries_.end() || BoundAlive(it->second)) return false;
  if (it->second.running > 0) {
    it->second.stopped = true;  // its object died under it; ends once it yields
  } else {
    Destroy(id);
  }
  // Also true when the routine was only marked, so callers leave it alone either way.
  return true;
}

void Scheduler::Resume(uint64_t id) {
  if (DropIfUnbound(id)) return;
  auto it = entries_.find(id);
  if (it == entries_.end() || it->second.stopped) return;
  Routine::Handle h = it->second.handle;
  // Resumes nest: if routine 1 starts routine 2, current_ goes 1, 2, then back to 1, and the next
  // wait of routine 1 is filed under 1.
  uint64_t saved = current_;
  current_ = id;
  it->second.running += 1;
  h.resume();
  current_ = saved;
  // The routine may have started others, so look the entry up again.
  it = entries_.find(id);
  if (it == entries_.end()) return;
  Entry& e = it->second;
  e.running -= 1;
  // The exception is logged here and goes no further, so the other routines due in the same pass
  // still run.
  if (h.done() && h.promise().error) {
    try {
      std::rethrow_exception(h.promise().error);
    } catch (const std::exception& ex) {
      Debug::LogError(std::string("Routine ended by an exception: ") + ex.what());
    } catch (...) {
      Debug::LogError("Routine ended by an unknown exception");
    }
  }
  if (e.running == 0 && (e.stopped || h.done())) Destroy(id);
}

void Scheduler::Stop(RoutineHandle handle) {
  auto it = entries_.find(handle.id());
  if (it == entries_.end()) return;
  // Destroying a coroutine that is not suspended is undefined behaviour, so one that stops itself
  // runs on to its next suspension.
  if (it->second.running > 0) {
    it->second.stopped = true;  // destroyed once it returns control
  } else {
    Destroy(handle.id());
  }
}

void Scheduler::StopAllOwnedBy(Component* owner) {
  auto o = byOwner_.find(owner);
  if (o == byOwner_.end()) return;
  const std::vector<uint64_t> ids = o->second;  // Stop edits the list
  for (uint64_t id : ids) Stop(RoutineHandle(id));
}

uint64_t Scheduler::CurrentOrWarn(const char* wait) const {
  // A programming error: caught at once in debug builds; in release the wait
  // is logged and registers nothing, so that coroutine is simply not resumed.
  assert(current_ != 0 && "a wait awaited outside a routine started with StartCoroutine");
  if (current_ == 0) Debug::LogError(std::string(wait) + " awaited outside a routine started with StartCoroutine");
  return current_;
}

void Scheduler::WaitSeconds(float seconds) {
  if (uint64_t id = CurrentOrWarn("WaitForSeconds")) {
    FrameWait w = MakeWait(id, Kind::Seconds);
    // With the clock at 2.0, a wait of 0.5 is due at 2.5. Zero or negative seconds still wait for
    // a later frame, as ResumeFrameWaiters checks the frame number first.
    w.until = world_.clock().time + static_cast<double>(seconds);
    frameWaits_.push_back(std::move(w));
  }
}

void Scheduler::WaitNextFrame() {
  if (uint64_t id = CurrentOrWarn("NextFrame")) frameWaits_.push_back(MakeWait(id, Kind::NextFrame));
}

void Scheduler::WaitCondition(std::function<bool()> condition) {
  if (uint64_t id = CurrentOrWarn("WaitUntil")) {
    FrameWait w = MakeWait(id, Kind::Condition);
    w.condition = std::move(condition);
    frameWaits_.push_back(std::move(w));
  }
}

void Scheduler::WaitOperation(std::shared_ptr<AsyncOperation> op) {
  if (uint64_t id = CurrentOrWarn("WaitFor")) {
    FrameWait w = MakeWait(id, Kind::Operation);
    w.operation = std::move(op);
    frameWaits_.push_back(std::move(w));
  }
}

void Scheduler::WaitRoutine(RoutineHandle other) {
  if (uint64_t id = CurrentOrWarn("WaitForRoutine")) {
    FrameWait w = MakeWait(id, Kind::Routine);
    w.other = other.id();
    frameWaits_.push_back(std::move(w));
  }
}

void Scheduler::WaitEndOfFrame() {
  // Only the id is kept, with no frame number, so the next end-of-frame pass resumes it even
  // within the frame that registered it.
  if (uint64_t id = CurrentOrWarn("WaitForEndOfFrame")) endOfFrameWaits_.push_back(id);
}

void Scheduler::WaitPhysicsStep() {
  if (uint64_t id = CurrentOrWarn("WaitForFixedUpdate")) physicsWaits_.push_back(id);
}

Scheduler::FrameWait Scheduler::MakeWait(uint64_t id, Kind kind) const {
  FrameWait w;
  w.id = id;
  w.kind = kind;
  w.registeredFrame = world_.clock().frameCount;
  return w;
}

bool Scheduler::Ready(const FrameWait& w) const {
  switch (w.kind) {
    case Kind::Seconds:
      // A small tolerance so that n waits of 1/n seconds do not lose a frame
      // to rounding of the summed frame times.
      return world_.clock().time + 1e-9 >= w.until;
    case Kind::NextFrame:
      // The caller has already checked that a later frame has begun.
      return true;
    case Kind::Condition:
      // An empty function counts as met; calling it would throw.
      return !w.condition || w.condition();
    case Kind::Operation:
      return !w.operation || w.operation->isDone();
    case Kind::Routine:
      // Ended, stopped and never started routines (id 0) all let the waiter go on.
      return !IsRunning(w.other);
  }
  return true;
}

void Scheduler::ResumeFrameWaiters() {
  std::vector<FrameWait> waits;
  // Resumed routines append new waits to the emptied member, not to the list being walked.
  waits.swap(frameWaits_);
  std::vector<FrameWait> keep;
  const int64_t frame = world_.clock().frameCount;
  for (auto& w : waits) {
    if (!entries_.count(w.id)) continue;  // stopped meanwhile
    // Before the condition: it may read the dead object's members.
    if (DropIfUnbound(w.id)) continue;
    // A wait registered in frame 10 is first tested in frame 11; until then its condition is not
    // even called.
    if (w.registeredFrame < frame && Ready(w)) {
      Resume(w.id);
    } else {
      keep.push_back(std::move(w));
    }
  }
  // Waits registered during this pass go after the ones still waiting.
  for (auto& w : frameWaits_) keep.push_back(std::move(w));
  // If routines 1, 2 and 3 wait and only 2 resumes and waits again, the new order is 1, 3, 2.
  frameWaits_.swap(keep);
}

void Scheduler::ResumePhysicsStepWaiters() {
  std::vector<uint64_t> ids;
  // A routine that waits for another physics step during this loop lands in the emptied queue and
  // runs at the next pass, not again in this one.
  ids.swap(physicsWaits_);
  for (uint64_t id : ids) Resume(id);
}

void Scheduler::ResumeEndOfFrameWaiters() {
  std::vector<uint64_t> ids;
  ids.swap(endOfFrameWaits_);
  for (uint64_t id : ids) Resume(id);
}

}  // namespace platform
