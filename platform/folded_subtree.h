#pragma once
// Engine-internal: the record World::Fold keeps in place of a switched-off
// object's descendants, and the snapshot of a fresh copy of a recipe that
// such records are told against. Nothing outside the engine includes this.
//
// A subtree is walked in one fixed order, parent before children and each
// object followed by its components; a place in that walk is a node. Two
// copies of one recipe have the same nodes, so a fold stores only the nodes
// whose state differs from the fresh copy's, plus what is needed to put the
// copy back exactly where the folded one was (creation numbers, place in the
// world's object list) and the liveness tokens other code still holds.
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/scene.h"
#include "platform/state_archive.h"

namespace platform {

/// What an object itself holds, apart from its components and children.
struct ObjectState {
  std::string name;
  bool activeSelf = true;
  bool keepOnSceneLoad = false;
  Vector3 position{};  // local values
  Quaternion rotation{};
  Vector3 scale{1, 1, 1};
};

/// A subtree below (not including) its root, node by node.
struct SubtreeState {
  struct Node {
    uint32_t object = 0;                  // the object's place (its own, for an object)
    uint32_t parent = UINT32_MAX;         // an object's parent place; UINT32_MAX: the root
    const std::type_info* type = nullptr;  // a component's type; null for an object
    uint64_t seqOffset = 0;               // a component's creation number after the first one's
    uint32_t createdAt = 0;               // an object's rank in creation order
  };
  std::vector<Node> nodes;
  const Template* recipe = nullptr;       // what made it (a reference's)
  std::vector<ObjectState> objects;       // by object place
  std::vector<std::string> components;    // by node; empty for objects
  // Shared values its components hold; a reference also keeps those of the
  // folds told against it, so that a fold need not.
  std::vector<std::shared_ptr<void>> shared;
  std::vector<uint8_t> flags;             // a component's engine flags, by node
  StateArchive::Places places;
  std::vector<Component*> componentAt;    // by node; null for objects
  uint32_t childCount = 0;                // the root's direct children

  /// Reads the subtree below `root`; false when a part cannot be described
  /// (see Component::DescribeState) or is half gone.
  bool Capture(GameObject& root);
  /// The same shape as `other`: nodes, parents and component types.
  bool SameShape(const SubtreeState& other) const;

  /// A component's engine flags (enabled, awoken, started, ticking) in four bits.
  static uint8_t FlagsOf(const Component& c);
  static void SetFlags(Component& c, uint8_t flags);
};

class FoldedSubtree {
 public:
  FoldedSubtree() = default;
  FoldedSubtree(const FoldedSubtree&) = delete;
  FoldedSubtree& operator=(const FoldedSubtree&) = delete;
  /// Tokens still folded read as destroyed from now on.
  ~FoldedSubtree();

  /// Records how `state` differs from `reference`.
  void Record(const SubtreeState& state, SubtreeState& reference);
  /// Writes the recorded differences into `fresh`, a new copy of the recipe
  /// with the reference's shape. False when the record does not fit it.
  bool Apply(const SubtreeState& fresh) const;
  /// Brings the folded objects back (a reference reached one of them).
  void Open();

  /// A token other code holds to a folded object went away.
  void Forget(Life* life);

  // Small on purpose: a long tunnel keeps one per retired layer.
  GameObject* root = nullptr;
  SubtreeState* reference = nullptr;  // the world's, for its recipe
  uint64_t seqBase = 0;               // creation number of the first component
  // Tokens other code holds to folded objects, and their nodes. Not owned: a
  // token nobody holds any more goes, and says so (Forget).
  std::vector<Life*> lives;
  std::vector<uint16_t> lifeNodes;

 private:
  // Every component's engine flags, two to a byte; then (node delta, length,
  // entry)*: an object's entry a mask of its changed fields and those
  // fields; a component's its whole state, or where it differs from the
  // reference's (same length, runs of changed bytes).
  std::string diff_;
};

}  // namespace platform
