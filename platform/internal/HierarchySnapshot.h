#pragma once
// platform/internal/ is the engine's own: only the engine's files and its tests
// (built with BORER_ENGINE_INTERNALS) may include it. Game, SDK, app and lab code
// use the public headers of platform/, which never include one of these.
#ifndef BORER_ENGINE_INTERNALS
#error "platform/internal/ belongs to the engine: include a public header of platform/ instead"
#endif
// Whether a transform's world placement may have changed since it was
// taken, told by its placement stamp, and whether it now hangs under other
// parents.
#include <cstdint>
#include <vector>

#include "platform/Scene.h"

namespace platform {

/// A transform's placement stamp and its chain of parents, leaf first, as
/// they were when taken. While the stamp holds, no local value along the
/// chain was set to another one and no link of it was re-parented, so every
/// world value computed through it (points, rotations, inverse placements)
/// comes out the same, bit for bit, and a caller may keep what it computed
/// then instead of computing it again.
class HierarchySnapshot {
 public:
  enum class Change { None, Moved, Reparented };

  /// How `t`'s placement differs from the one taken: None while the stamp
  /// holds; Reparented when `t` or one of its ancestors now has another
  /// parent (and before any Take); Moved when only values may have changed.
  Change Compare(const Transform* t) const {
    if (!taken_) return Change::Reparented;
    if (Matches(t)) return Change::None;
    size_t k = 0;
    for (const Transform* x = t; x; x = x->parent(), ++k)
      if (k >= chain_.size() || chain_[k] != x) return Change::Reparented;
    return k == chain_.size() ? Change::Moved : Change::Reparented;
  }

  /// The placement unchanged since the Take.
  bool Matches(const Transform* t) const {
    if (!taken_) return false;
    if (!t) return chain_.empty();
    return !chain_.empty() && chain_[0] == t && stamp_ == t->placementStamp();
  }

  void Take(const Transform* t) {
    chain_.clear();
    stamp_ = t ? t->placementStamp() : 0;
    for (; t; t = t->parent()) chain_.push_back(t);
    taken_ = true;
  }

  /// Forgets the chain; nothing matches until the next Take.
  void Clear() {
    chain_.clear();
    stamp_ = 0;
    taken_ = false;
  }

 private:
  std::vector<const Transform*> chain_;
  bool taken_ = false;  // a null transform's chain is empty, yet taken
  uint64_t stamp_ = 0;  // the leaf's placement stamp as the chain was taken
};

}  // namespace platform
