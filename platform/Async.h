#pragma once
// An operation that finishes later on the main thread (a web request, an SDK's
// initialisation, a system prompt). Routines can wait on it; the frame loop
// resumes them in the frame after it is marked done.

namespace platform {

class AsyncOperation {
 public:
  virtual ~AsyncOperation() = default;
  /// True once the result is available on the main thread.
  bool isDone() const { return done_; }

 protected:
  /// Called on the main thread by whoever produces the result.
  void MarkDone() { done_ = true; }

 private:
  bool done_ = false;
};

}  // namespace platform
