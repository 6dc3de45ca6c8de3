#pragma once
// Spline paths with followers, and tweens (also along paths).
//
// A path holds anchor points in its object's local space; moving the path's
// object moves everything on it. Each frame the path places every follower's
// target at the follower's fraction of the path's length: clamped to 0..1 on
// an open path, wrapped on a looping one. The stored fraction is kept as
// written (for example −0.34).
//
// Tweens animate a value over a duration after a delay, in scaled game time,
// on their own: they do not belong to any component's routines.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Scene.h"

namespace platform {

struct Follower {
  Ref<Transform> target;
  float fraction = 0;
  /// Turn the target to face along the path at its fraction.
  bool faceDirection = false;
};

class SplinePath : public Component {
 public:
  SplinePath();
  ~SplinePath() override;

  /// Anchor points in the path object's local space, in path order.
  std::vector<Vector3> anchors;
  /// A looping path closes back from the last anchor to the first.
  bool loop = false;
  std::vector<Follower> followers;

  /// Adds a follower and returns its index.
  int AddFollower(Transform* target, float fraction = 0, bool faceDirection = false);
  /// The first follower's fraction (0 and a log line when there is none).
  float firstFraction() const;
  void SetFirstFraction(float fraction);

  /// World position at a fraction of the length (clamped or wrapped).
  Vector3 GetPoint(float fraction) const;
  /// World direction of travel (unit length) at a fraction.
  Vector3 GetDirection(float fraction) const;
  /// Length of the path in world units.
  float Length() const;
  /// Clamps (open) or wraps (looping) a fraction into 0..1.
  float NormalizeFraction(float fraction) const;

  /// Places every follower's target. The frame loop does so after tweens; a
  /// scene builder may do it at once so the first frame sees them in place.
  void PlaceFollowers();

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Segment;
  struct Curve;
  struct Sample;
  struct Placed;
  /// The curve in world space and where each follower was last placed: what
  /// the path computed, kept while what it was computed from holds (see
  /// Paths.cpp).
  struct Cache;
  const Curve& PreparedCurve() const;
  Sample SampleAt(const Curve& curve, float fraction, bool wantDirection) const;
  bool StillPlaced(const Placed& placed, const Follower& f, const Transform& target, uint64_t curveVersion) const;

  std::unique_ptr<Cache> cache_;
};

enum class Ease { Linear, EaseIn, EaseOut };
enum class LoopMode { None, Loop, PingPong };

/// Ease curve of normalised time t in 0..1: linear t, ease-in 2t² − t³,
/// ease-out t + t² − t³.
float EaseValue(Ease ease, float t);

/// Names a running tween; safe to keep after the tween ended.
class TweenHandle {
 public:
  TweenHandle() = default;
  explicit TweenHandle(uint64_t id) : id_(id) {}
  uint64_t id() const { return id_; }
  explicit operator bool() const { return id_ != 0; }

 private:
  uint64_t id_ = 0;
};

struct TweenSettings {
  float duration = 1;
  float delay = 0;
  Ease ease = Ease::Linear;
  LoopMode loop = LoopMode::None;
  std::function<void()> onStart;
  std::function<void()> onComplete;  // once, when a non-looping tween ends
};

class TweenSystem {
 public:
  TweenSystem();
  ~TweenSystem();
  TweenSystem(const TweenSystem&) = delete;
  TweenSystem& operator=(const TweenSystem&) = delete;

  /// Animates a float from `from` to `to`, handing each value to `apply`.
  TweenHandle Value(float from, float to, TweenSettings settings, std::function<void(float)> apply);
  /// Moves `target` along `path` from fraction `from` to `to` (fractions
  /// wrap on a looping path and clamp on an open one), optionally facing
  /// along the path. Ends by itself when the target or the path is destroyed.
  TweenHandle MoveAlongPath(Transform* target, SplinePath* path, float from, float to, bool faceDirection,
                            TweenSettings settings);
  void Stop(TweenHandle handle);
  void StopAll();
  bool IsRunning(TweenHandle handle) const;
  size_t activeCount() const;

 private:
  friend class World;
  /// Advances every tween by `scaledSeconds`; called by the frame loop.
  void Advance(float scaledSeconds);

  struct Impl;
  Impl* impl_;
};

}  // namespace platform
