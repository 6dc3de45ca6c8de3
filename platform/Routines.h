#pragma once
// Timed routines: C++20 coroutines started on a component.
//
//   Routine Blink(Ref<GameObject> lamp) {
//     while (true) {
//       if (lamp) lamp->SetActive(!lamp->activeSelf());
//       co_await WaitForSeconds(0.5f);
//     }
//   }
//   StartCoroutine(Blink(lamp));   // the first step runs before this returns
//
// A routine belongs to the component it was started on. It stops for good when
// that component is destroyed, when its object leaves the active hierarchy, or
// on StopAllCoroutines(); its frame is then destroyed, so locals' destructors run.
// A member routine is also bound to its own object (the `this` it runs on), and
// a free routine to the engine object passed as its first argument: started on
// another component, it stops once that object is destroyed, so no routine ever
// resumes on a freed `this`. No hand-written weak `self` is needed for it.
// Routines take their arguments by value: never hold references to temporaries
// across a wait.
//
// g++ 12 miscompiles a lambda with non-trivial captures (a string, a shared
// pointer) written inside a co_await expression: the closure is copied
// bitwise into the frame and freed twice. Name the lambda first:
//   auto ready = [name] { return Loaded(name); };
//   co_await WaitUntil(ready);
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>

#include "platform/Async.h"
#include "platform/Compat.h"

namespace platform {

class Component;
class Object;
class Scheduler;
struct Life;

namespace detail {
// The liveness token of an engine object; defined with Object in Scene.h.
std::shared_ptr<Life> LifeOfObject(const Object& o);
}  // namespace detail

/// The coroutine type of every timed routine. Move-only; owns its frame until
/// it is handed to StartCoroutine.
class Routine {
 public:
  struct promise_type {
    std::exception_ptr error;
    // The token of the object the routine runs on; null for a routine bound to
    // nothing but its owner.
    std::shared_ptr<Life> self;

    promise_type() = default;
    // A member routine: the compiler hands the promise the implicit object
    // parameter first, then the routine's own parameters. (g++ 12 passes it
    // as a reference type the type traits do not see through, hence the
    // forwarding reference and the convertibility test.)
    template <class Self, class... Args>
      requires std::is_convertible_v<Self&&, const Object&>
    explicit promise_type(Self&& object, Args&...) {
      const Object& o = object;
      self = detail::LifeOfObject(o);
    }
    // A free routine whose first parameter points to an engine object.
    template <class Self, class... Args>
      requires std::is_convertible_v<Self&&, const Object*>
    explicit promise_type(Self&& object, Args&...) {
      const Object* o = object;
      if (o) self = detail::LifeOfObject(*o);
    }

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : handle_(o.handle_) { o.handle_ = nullptr; }
  Routine& operator=(Routine&& o) noexcept;
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine();

  /// Hands the frame over to the scheduler.
  Handle Release() {
    Handle h = handle_;
    handle_ = nullptr;
    return h;
  }
  bool valid() const { return static_cast<bool>(handle_); }

 private:
  explicit Routine(Handle h) : handle_(h) {}
  Handle handle_ = nullptr;
};

/// Identifies a started routine; safe to keep after the routine ended.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(uint64_t id) : id_(id) {}
  /// True while the routine has neither finished nor been stopped.
  bool running() const;
  uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  uint64_t id_ = 0;
};

// ---- waits --------------------------------------------------------------
// Each wait registers the running routine with the scheduler's queue for its
// resume point. A wait never resumes within the frame phase that registered it.

/// Seconds of scaled game time; stands still while the time scale is 0.
struct WaitForSeconds {
  float seconds;
  explicit WaitForSeconds(float s) : seconds(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};

/// Until the frame's end-of-frame phase (after rendering).
struct WaitForEndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};

/// Until after the next physics step (zero or more steps run per frame).
struct WaitForFixedUpdate {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};

/// Until the next frame's routine phase.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};

/// Until the condition holds; checked once per frame, from the next frame on.
struct WaitUntil {
  std::function<bool()> condition;
  explicit WaitUntil(std::function<bool()> c) : condition(std::move(c)) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};

/// Until the asynchronous operation is done; resumes in the routine phase of
/// the frame in which it completed (or the next one).
struct WaitFor {
  std::shared_ptr<AsyncOperation> operation;
  explicit WaitFor(std::shared_ptr<AsyncOperation> op) : operation(std::move(op)) {}
  bool await_ready() const noexcept { return !operation || operation->isDone(); }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};

/// Until another routine has ended (finished or stopped).
struct WaitForRoutine {
  RoutineHandle routine;
  explicit WaitForRoutine(RoutineHandle r) : routine(r) {}
  bool await_ready() const noexcept { return !routine.running(); }
  void await_suspend(std::coroutine_handle<>) const;
  void await_resume() const noexcept {}
};

}  // namespace platform
