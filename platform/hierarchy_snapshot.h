#pragma once
// What a world placement was computed from: the local placements along a
// transform's parent chain.
#include <cstdint>
#include <vector>

#include "platform/scene.h"

namespace platform {

/// The local position, rotation and scale of a transform and of each of its
/// ancestors, leaf first, as they were when taken, with the leaf's placement
/// stamp. While the chain still matches, every world value computed through
/// it (points, rotations, inverse placements) comes out the same, so a
/// caller may keep what it computed then instead of computing it again.
/// While the stamp holds nothing along the chain was set, and the chain is
/// not read at all.
class HierarchySnapshot {
 public:
  enum class Change { None, Moved, Reparented };
  /// How values are told apart: by their bits (a zero that changed sign
  /// counts, so world values are the same bit for bit), or as numbers.
  enum class Equality { Bits, Numbers };

  /// How `t`'s chain differs from the one taken; Reparented before any Take.
  Change Compare(const Transform* t, Equality equality) const {
    if (taken_ && t && stamp_ == t->placementStamp() && !links_.empty() && links_[0].transform == t)
      return Change::None;
    if (!taken_) return Change::Reparented;
    Change change = Change::None;
    size_t k = 0;
    for (const Transform* x = t; x; x = x->parent(), ++k) {
      if (k >= links_.size() || links_[k].transform != x) return Change::Reparented;
      const Link& l = links_[k];
      const bool same = equality == Equality::Bits
                            ? SameBits(l.position, x->localPosition()) && SameBits(l.rotation, x->localRotation()) &&
                                  SameBits(l.scale, x->localScale())
                            : l.position == x->localPosition() && l.rotation == x->localRotation() &&
                                  l.scale == x->localScale();
      if (!same) change = Change::Moved;
    }
    if (k != links_.size()) return Change::Reparented;
    // Set to equal values (or back again): the chain still holds as taken.
    if (change == Change::None && t) stamp_ = t->placementStamp();
    return change;
  }

  /// The chain unchanged, bit for bit.
  bool Matches(const Transform* t) const { return Compare(t, Equality::Bits) == Change::None; }

  void Take(const Transform* t) {
    links_.clear();
    stamp_ = t ? t->placementStamp() : 0;
    for (; t; t = t->parent()) links_.push_back({t, t->localPosition(), t->localRotation(), t->localScale()});
    taken_ = true;
  }

  /// Forgets the chain; nothing matches until the next Take.
  void Clear() {
    links_.clear();
    stamp_ = 0;
    taken_ = false;
  }

 private:
  struct Link {
    const Transform* transform;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
  };
  std::vector<Link> links_;
  bool taken_ = false;          // a null transform's chain is empty, yet taken
  mutable uint64_t stamp_ = 0;  // the leaf's placement stamp as the chain was taken
};

}  // namespace platform
