#pragma once
// A hook for tools that watch or play a headless run: the sim runner calls it
// between frames, where a player's input would arrive, and lets it add to the
// run's summary.
#include "platform/Json.h"
#include "platform/Scene.h"

namespace borer {

class FrameObserver {
 public:
  virtual ~FrameObserver() = default;
  /// After frame `frame` (counted from 1) has run, `seconds` of game time in.
  virtual void AfterFrame(platform::World& world, long long frame, double seconds) = 0;
  /// True once the run may end before its time is up.
  virtual bool Done() const { return false; }
  /// The run has ended: adds the observer's findings to the summary, which
  /// is printed once this returns.
  virtual void Finish(platform::Json& summary) { (void)summary; }
};

}  // namespace borer
