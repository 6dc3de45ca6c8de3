#pragma once
// What a world placement was computed from: the local placements along a
// transform's parent chain.
#include <cstring>
#include <vector>

#include "platform/scene.h"

namespace platform {

/// The local position, rotation and scale of a transform and of each of its
/// ancestors, leaf first, as they were when taken. While the chain still
/// matches, every world value computed through it (points, rotations,
/// inverse placements) comes out the same, bit for bit, so a caller may keep
/// what it computed then instead of computing it again. Values are compared
/// by their bits: a zero that changed sign counts as a change.
class HierarchySnapshot {
 public:
  bool Matches(const Transform* t) const {
    // Nothing along the chain was set since it was taken.
    if (taken_ && t && stamp_ == t->placementStamp() && !links_.empty() && links_[0].transform == t) return true;
    const Transform* leaf = t;
    size_t k = 0;
    for (; t; t = t->parent(), ++k) {
      if (k >= links_.size()) return false;
      const Link& l = links_[k];
      if (l.transform != t || !SameBits(l.position, t->localPosition()) || !SameBits(l.rotation, t->localRotation()) ||
          !SameBits(l.scale, t->localScale()))
        return false;
    }
    if (k != links_.size() || !taken_) return false;
    if (leaf) stamp_ = leaf->placementStamp();  // set to equal values: still holds
    return true;
  }

  void Take(const Transform* t) {
    links_.clear();
    stamp_ = t ? t->placementStamp() : 0;
    for (; t; t = t->parent()) links_.push_back({t, t->localPosition(), t->localRotation(), t->localScale()});
    taken_ = true;
  }

  /// Forgets the chain (and its memory); nothing matches until the next Take.
  void Clear() {
    links_ = {};
    stamp_ = 0;
    taken_ = false;
  }

  template <class T>
  static bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
  }

 private:
  struct Link {
    const Transform* transform;
    Vector3 position;
    Quaternion rotation;
    Vector3 scale;
  };
  std::vector<Link> links_;
  bool taken_ = false;  // a null transform's chain is empty, yet taken
  mutable uint64_t stamp_ = 0;  // the leaf's placement stamp as the chain was taken
};

}  // namespace platform
