// Spline paths with followers, and tweens.
//
// Index
//   curve building     centripetal Catmull-Rom segments and the arc-length table
//   SplinePath         fractions, points, directions, follower placement
//   EaseValue          the three ease curves
//   TweenSystem        delay, runs, loop modes, callbacks that change the set
//
// The curve is a centripetal Catmull-Rom spline (knot spacing is the square
// root of the distance between anchors). Unlike the uniform form it never
// forms cusps or loops inside a segment, so a follower never runs backwards
// along a straight stretch of unevenly spaced anchors. An open path gets
// mirrored phantom points at both ends; two anchors give the straight
// segment between them. Fractions are by arc length, not by spline
// parameter, so equal fraction steps are equal distances.
#include "platform/Paths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/internal/HierarchySnapshot.h"
#include "platform/Log.h"

namespace platform {

namespace {

/// Samples per segment in the arc-length table. The table maps a length to a
/// sample interval; inside one the spline parameter is interpolated linearly,
/// which is accurate to well under a thousandth of a segment at this count.
constexpr int kSamplesPerSegment = 32;

Vector3 SafeDiv(Vector3 v, float d) { return d > 0 ? v / d : Vector3{}; }

/// Knot spacing of the centripetal form: the square root of the distance.
float KnotSpacing(Vector3 a, Vector3 b) { return std::sqrt((b - a).magnitude()); }

Vector3 Evaluate(const auto& s, float u) {
  if (u >= 1) return s.end;
  return ((s.a * u + s.b) * u + s.c) * u + s.start;
}

Vector3 Derivative(const auto& s, float u) { return (s.a * (3 * u) + s.b * 2) * u + s.c; }

}  // namespace

// ---- what a path keeps ------------------------------------------------------------

/// One Catmull-Rom segment as a cubic a·u³ + b·u² + c·u + start, u in 0..1.
struct SplinePath::Segment {
  Vector3 a, b, c, start, end;
};
/// The curve in world space with its arc-length table. Rebuilt only when
/// the world anchors (or the loop flag) differ from the ones it was built
/// from, so a path that does not move costs one anchor transform per query.
struct SplinePath::Curve {
  size_t anchorCount = 0;
  bool loop = false;
  bool valid = false;
  // The local anchors and the path's placement chain the world anchors
  // were computed from: while both hold, the curve holds.
  std::vector<Vector3> localAnchors;
  HierarchySnapshot placement;
  uint64_t version = 0;  // counts rebuilds, so followers know theirs holds
  std::vector<Vector3> points;     // world anchors; the path origin when there are none
  std::vector<Segment> segments;
  std::vector<float> arcLengths;   // cumulative length at each sample, first 0
  float length = 0;
};
struct SplinePath::Sample {
  Vector3 point;
  Vector3 direction;  // unit length
};
/// Where a follower's target was last placed, and from what: while the
/// curve, the fraction, the target's own values and its parents' chain are
/// as they were, placing it again would write the same values.
struct SplinePath::Placed {
  bool valid = false;
  uint64_t curveVersion = 0;
  float fraction = 0;
  Vector3 position{};  // the target's local values
  Quaternion rotation{};
  HierarchySnapshot parents;
};
struct SplinePath::Cache {
  Curve curve;
  std::vector<Placed> placed;  // by follower index
};

SplinePath::SplinePath() : cache_(std::make_unique<Cache>()) {}
SplinePath::~SplinePath() = default;

// ---- curve building ----------------------------------------------------------

const SplinePath::Curve& SplinePath::PreparedCurve() const {
  Curve& c = cache_->curve;
  const Transform& t = transform();
  if (c.valid && c.loop == loop && c.placement.Matches(&t) && c.localAnchors.size() == anchors.size() &&
      (anchors.empty() ||  // memcmp takes no null pointer, even for zero bytes
       std::memcmp(c.localAnchors.data(), anchors.data(), anchors.size() * sizeof(Vector3)) == 0))
    return c;
  c.placement.Take(&t);
  c.localAnchors = anchors;
  const size_t count = anchors.size();
  const size_t pointCount = count == 0 ? 1 : count;
  bool changed = !c.valid || c.anchorCount != count || c.loop != loop || c.points.size() != pointCount;
  if (changed) c.points.assign(pointCount, Vector3{});
  // Compare the current world anchors with the ones the curve was built from;
  // the comparison computes them anyway, so keep them for the rebuild.
  for (size_t i = 0; i < pointCount; ++i) {
    Vector3 p = count == 0 ? t.position() : t.TransformPoint(anchors[i]);
    if (!(p == c.points[i])) {
      c.points[i] = p;
      changed = true;
    }
  }
  if (!changed) return c;

  c.anchorCount = count;
  c.loop = loop;
  c.valid = true;
  c.version += 1;
  c.segments.clear();
  c.arcLengths.clear();
  c.length = 0;
  if (count < 2) return c;

  const auto& pts = c.points;
  const size_t n = count;
  const size_t segmentCount = loop ? n : n - 1;
  c.segments.reserve(segmentCount);
  for (size_t i = 0; i < segmentCount; ++i) {
    Vector3 p1 = pts[i];
    Vector3 p2 = pts[(i + 1) % n];
    Vector3 p0, p3;
    if (loop) {
      p0 = pts[(i + n - 1) % n];
      p3 = pts[(i + 2) % n];
    } else {
      p0 = i == 0 ? p1 * 2 - p2 : pts[i - 1];
      p3 = i + 2 < n ? pts[i + 2] : p2 * 2 - p1;
    }
    // Tangents of the Barry-Goldman form, scaled to the segment's 0..1
    // parameter. Coincident anchors give zero spacings; their terms vanish.
    float t01 = KnotSpacing(p0, p1), t12 = KnotSpacing(p1, p2), t23 = KnotSpacing(p2, p3);
    Vector3 m1 = (SafeDiv(p1 - p0, t01) - SafeDiv(p2 - p0, t01 + t12) + SafeDiv(p2 - p1, t12)) * t12;
    Vector3 m2 = (SafeDiv(p2 - p1, t12) - SafeDiv(p3 - p1, t12 + t23) + SafeDiv(p3 - p2, t23)) * t12;
    Segment s;
    s.a = p1 * 2 - p2 * 2 + m1 + m2;
    s.b = p2 * 3 - p1 * 3 - m1 * 2 - m2;
    s.c = m1;
    s.start = p1;
    s.end = p2;
    c.segments.push_back(s);
  }

  c.arcLengths.reserve(segmentCount * kSamplesPerSegment + 1);
  c.arcLengths.push_back(0);
  float total = 0;
  for (const Segment& s : c.segments) {
    Vector3 prev = s.start;
    for (int j = 1; j <= kSamplesPerSegment; ++j) {
      Vector3 p = Evaluate(s, static_cast<float>(j) / kSamplesPerSegment);
      total += (p - prev).magnitude();
      c.arcLengths.push_back(total);
      prev = p;
    }
  }
  c.length = std::isfinite(total) ? total : 0;
  return c;
}

// ---- SplinePath ----------------------------------------------------------------

SplinePath::Sample SplinePath::SampleAt(const Curve& c, float fraction, bool wantDirection) const {
  Sample out;
  if (c.segments.empty() || !(c.length > 0)) {
    // No anchor, one anchor, or all anchors in one place: a single point.
    out.point = c.points.empty() ? transform().position() : c.points[0];
    if (wantDirection) out.direction = transform().forward();
    return out;
  }
  const float s = NormalizeFraction(fraction) * c.length;
  const size_t intervals = c.arcLengths.size() - 1;
  size_t i = static_cast<size_t>(std::upper_bound(c.arcLengths.begin(), c.arcLengths.end(), s) - c.arcLengths.begin());
  i = i == 0 ? 0 : i - 1;
  if (i >= intervals) i = intervals - 1;
  const float l0 = c.arcLengths[i], l1 = c.arcLengths[i + 1];
  const float alpha = l1 > l0 ? Mathf::Clamp01((s - l0) / (l1 - l0)) : 0.0f;
  const Segment& seg = c.segments[i / kSamplesPerSegment];
  const float u = (static_cast<float>(i % kSamplesPerSegment) + alpha) / kSamplesPerSegment;
  out.point = Evaluate(seg, u);
  if (wantDirection) {
    Vector3 d = Derivative(seg, u);
    if (d.sqrMagnitude() < 1e-12f) d = seg.end - seg.start;  // a standing point of the curve
    out.direction = d.sqrMagnitude() > 0 ? d.normalized() : transform().forward();
  }
  return out;
}

int SplinePath::AddFollower(Transform* target, float fraction, bool faceDirection) {
  followers.push_back({Ref<Transform>(target), fraction, faceDirection});
  return static_cast<int>(followers.size()) - 1;
}

float SplinePath::firstFraction() const {
  if (followers.empty()) {
    Debug::LogError("Spline path \"" + gameObject()->name +
                    "\" has no follower to read a fraction from; add one with AddFollower");
    return 0;
  }
  return followers[0].fraction;
}

void SplinePath::SetFirstFraction(float fraction) {
  if (followers.empty()) {
    Debug::LogError("Spline path \"" + gameObject()->name +
                    "\" has no follower to set a fraction on; add one with AddFollower");
    return;
  }
  followers[0].fraction = fraction;
}

Vector3 SplinePath::GetPoint(float fraction) const { return SampleAt(PreparedCurve(), fraction, false).point; }

Vector3 SplinePath::GetDirection(float fraction) const {
  return SampleAt(PreparedCurve(), fraction, true).direction;
}

float SplinePath::Length() const { return PreparedCurve().length; }

float SplinePath::NormalizeFraction(float fraction) const {
  if (std::isnan(fraction)) return 0;
  if (!loop) return Mathf::Clamp01(fraction);
  if (!std::isfinite(fraction)) return 0;
  float w = fraction - std::floor(fraction);
  // A tiny negative fraction can round up to exactly 1; on a loop that is 0.
  return w >= 1 || w < 0 ? 0.0f : w;
}

bool SplinePath::StillPlaced(const Placed& p, const Follower& f, const Transform& target,
                             uint64_t curveVersion) const {
  return p.valid && p.curveVersion == curveVersion && SameBits(p.fraction, f.fraction) &&
         SameBits(p.position, target.localPosition()) && SameBits(p.rotation, target.localRotation()) &&
         p.parents.Matches(target.parent());
}

void SplinePath::PlaceFollowers() {
  const Curve& c = PreparedCurve();
  std::vector<Placed>& placed = cache_->placed;
  if (placed.size() != followers.size()) placed.resize(followers.size());
  for (size_t i = 0; i < followers.size(); ++i) {
    Follower& f = followers[i];
    Transform* target = f.target.get();
    if (!target) continue;  // destroyed: skipped, kept in the list
    Placed& p = placed[i];
    if (StillPlaced(p, f, *target, c.version)) continue;
    Sample s = SampleAt(c, f.fraction, f.faceDirection);
    target->SetPosition(s.point);
    if (f.faceDirection) target->SetRotation(Quaternion::LookRotation(s.direction));
    p.valid = true;
    p.curveVersion = c.version;
    p.fraction = f.fraction;
    p.position = target->localPosition();
    p.rotation = target->localRotation();
    p.parents.Take(target->parent());
  }
}

void SplinePath::OnEnable() { world().RegisterPath(this); }
void SplinePath::OnDisable() {
  world().UnregisterPath(this);
  // A switched-off path keeps nothing it can compute again when it is back.
  *cache_ = Cache{};
}
void SplinePath::OnDestroy() { world().UnregisterPath(this); }

// ---- EaseValue -------------------------------------------------------------------

float EaseValue(Ease ease, float t) {
  t = Mathf::Clamp01(t);
  switch (ease) {
    case Ease::EaseIn:
      return 2 * t * t - t * t * t;
    case Ease::EaseOut:
      return t + t * t - t * t * t;
    case Ease::Linear:
      break;
  }
  return t;
}

// ---- TweenSystem -------------------------------------------------------------------

namespace {

/// Absorbs the rounding of repeated frame-time sums, so a run of 8 s ends on
/// the frame whose summed time reads 8 s.
constexpr double kTimeEpsilon = 1e-6;

struct Tween {
  uint64_t id = 0;
  float from = 0, to = 0;
  TweenSettings settings;
  std::function<void(float)> apply;  // value tweens
  bool alongPath = false;
  Ref<Transform> target;
  Ref<SplinePath> path;
  bool faceDirection = false;
  double delayLeft = 0;
  double runTime = 0;  // time into the current run
  bool started = false;
  bool forward = true;  // ping-pong direction of the current run
  bool stopped = false;
};

}  // namespace

struct TweenSystem::Impl {
  // Stable addresses: a callback may add tweens while one is being advanced.
  // Stopped tweens are only marked, and removed when no pass is running, so
  // a callback never destroys the tween (or the function) that is calling it.
  std::vector<std::unique_ptr<Tween>> tweens;
  uint64_t nextId = 1;
  bool advancing = false;

  TweenHandle Add(std::unique_ptr<Tween> tween) {
    tween->id = nextId++;
    tween->delayLeft = tween->settings.delay;
    TweenHandle handle(tween->id);
    tweens.push_back(std::move(tween));
    return handle;
  }

  Tween* Find(uint64_t id) const {
    if (id == 0) return nullptr;
    for (const auto& t : tweens)
      if (t->id == id && !t->stopped) return t.get();
    return nullptr;
  }

  void Compact() {
    if (advancing) return;
    tweens.erase(std::remove_if(tweens.begin(), tweens.end(), [](const auto& t) { return t->stopped; }),
                 tweens.end());
  }

  /// Hands a value to the tween's target. Ends a path tween whose target or
  /// path is gone.
  static void Apply(Tween& tw, float value) {
    if (!tw.alongPath) {
      if (tw.apply) tw.apply(value);
      return;
    }
    Transform* target = tw.target.get();
    SplinePath* path = tw.path.get();
    if (!target || !path) {
      tw.stopped = true;
      return;
    }
    target->SetPosition(path->GetPoint(value));
    if (tw.faceDirection) target->SetRotation(Quaternion::LookRotation(path->GetDirection(value)));
  }

  /// Sets the end value exactly, then reports completion once.
  static void Finish(Tween& tw) {
    Apply(tw, tw.to);
    if (tw.stopped) return;  // stopped by its own callback, or its target is gone
    tw.stopped = true;
    if (tw.settings.onComplete) tw.settings.onComplete();
  }

  static void Step(Tween& tw, double dt) {
    if (tw.alongPath && (!tw.target || !tw.path)) {
      tw.stopped = true;
      return;
    }
    double rest = dt;
    if (!tw.started) {
      tw.delayLeft -= rest;
      if (tw.delayLeft > kTimeEpsilon) return;
      rest = std::max(0.0, -tw.delayLeft);
      tw.delayLeft = 0;
      tw.started = true;
      if (tw.settings.onStart) {
        tw.settings.onStart();
        if (tw.stopped) return;
      }
    }
    const double duration = tw.settings.duration;
    if (!(duration > 0)) {
      // Nothing to animate; a looping one would otherwise spin within a frame.
      Finish(tw);
      return;
    }
    tw.runTime += rest;
    if (tw.runTime + kTimeEpsilon >= duration) {
      if (tw.settings.loop == LoopMode::None) {
        Finish(tw);
        return;
      }
      // Whole runs elapsed; the remainder carries into the current run, so
      // frame boundaries never shift the phase.
      double runs = std::floor((tw.runTime + kTimeEpsilon) / duration);
      tw.runTime = std::max(0.0, tw.runTime - runs * duration);
      if (tw.settings.loop == LoopMode::PingPong && std::fmod(runs, 2.0) == 1.0) tw.forward = !tw.forward;
    }
    const float t = static_cast<float>(tw.runTime / duration);
    // A reverse ping-pong run plays the forward run backwards in time.
    const float eased = EaseValue(tw.settings.ease, tw.forward ? t : 1 - t);
    Apply(tw, tw.from + (tw.to - tw.from) * eased);
  }
};

TweenSystem::TweenSystem() : impl_(new Impl) {}
TweenSystem::~TweenSystem() { delete impl_; }

TweenHandle TweenSystem::Value(float from, float to, TweenSettings settings, std::function<void(float)> apply) {
  auto tw = std::make_unique<Tween>();
  tw->from = from;
  tw->to = to;
  tw->settings = std::move(settings);
  tw->apply = std::move(apply);
  return impl_->Add(std::move(tw));
}

TweenHandle TweenSystem::MoveAlongPath(Transform* target, SplinePath* path, float from, float to, bool faceDirection,
                                       TweenSettings settings) {
  if (!target || !path || !path->alive()) {
    Debug::LogError("Tween along a path not started: it needs a live target and a live path");
    return {};
  }
  auto tw = std::make_unique<Tween>();
  tw->from = from;
  tw->to = to;
  tw->settings = std::move(settings);
  tw->alongPath = true;
  tw->target = Ref<Transform>(target);
  tw->path = Ref<SplinePath>(path);
  tw->faceDirection = faceDirection;
  if (!tw->target) {
    Debug::LogError("Tween along a path not started: its target is destroyed");
    return {};
  }
  return impl_->Add(std::move(tw));
}

void TweenSystem::Stop(TweenHandle handle) {
  if (Tween* tw = impl_->Find(handle.id())) {
    tw->stopped = true;
    impl_->Compact();
  }
}

void TweenSystem::StopAll() {
  for (auto& tw : impl_->tweens) tw->stopped = true;
  impl_->Compact();
}

bool TweenSystem::IsRunning(TweenHandle handle) const { return impl_->Find(handle.id()) != nullptr; }

size_t TweenSystem::activeCount() const {
  return static_cast<size_t>(
      std::count_if(impl_->tweens.begin(), impl_->tweens.end(), [](const auto& t) { return !t->stopped; }));
}

void TweenSystem::Advance(float scaledSeconds) {
  if (impl_->advancing) return;  // a callback advancing the tweens again would run them twice
  const double dt = scaledSeconds > 0 ? scaledSeconds : 0.0;
  impl_->advancing = true;
  // Tweens started by a callback during this pass wait for the next one.
  const size_t count = impl_->tweens.size();
  for (size_t i = 0; i < count; ++i) {
    Tween* tw = impl_->tweens[i].get();
    if (!tw->stopped) Impl::Step(*tw, dt);
  }
  impl_->advancing = false;
  impl_->Compact();
}


}  // namespace platform
