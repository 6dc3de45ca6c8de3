#pragma once
// A weak reference to an object known only through an interface.
//
// The consent feature hands itself to the tracking feature as an
// `IIDFAInternal`, and the game hands its consent hook to the SDK as a
// `ConsentLawProtocol`. Both are scene components that may be destroyed while
// the other side still holds them, and a destroyed target must read as absent.
// When the implementer is an engine object, the reference keeps its liveness
// token and reads null once it is destroyed; for a plain object (a test
// double) it is an ordinary pointer and the caller keeps the object alive.
#include <memory>

#include "platform/scene.h"

template <class I>
class InterfaceRef {
 public:
  InterfaceRef() = default;
  InterfaceRef(std::nullptr_t) {}
  InterfaceRef(I* p) : ptr_(p) {
    if (auto* o = dynamic_cast<platform::Object*>(p)) life_ = o->life();
  }

  /// The target, or null when none was set or it has been destroyed.
  I* get() const { return ptr_ && (!life_ || life_->alive) ? ptr_ : nullptr; }
  I* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const I* p) const { return get() == p; }

 private:
  I* ptr_ = nullptr;
  std::shared_ptr<platform::Life> life_;
};
