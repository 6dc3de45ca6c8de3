// World placements kept between moves: after any change to a transform or
// one of its ancestors, the world values read are the ones a fresh
// computation gives, bit for bit; with no change, the stamp stays.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/internal/HierarchySnapshot.h"
#include "platform/Scene.h"

using namespace platform;

namespace {

// Grandparent, parent, leaf and the leaf's sibling, placed off the axes so
// that every local value takes part in the world ones.
struct Chain {
  explicit Chain(World& w) {
    top = &w.CreateObject("Top")->transform();
    mid = &w.CreateObject("Mid", top)->transform();
    leaf = &w.CreateObject("Leaf", mid)->transform();
    sibling = &w.CreateObject("Sibling", mid)->transform();
    other = &w.CreateObject("Other")->transform();
    top->SetLocalPosition({1, 2, 3});
    top->SetLocalRotation(Quaternion::Euler(10, 20, 30));
    top->SetLocalScale({2, 1, 0.5f});
    mid->SetLocalPosition({-0.3f, 0.7f, 1.1f});
    mid->SetLocalRotation(Quaternion::Euler(-40, 5, 60));
    leaf->SetLocalPosition({0.25f, -1.5f, 4});
    leaf->SetLocalRotation(Quaternion::Euler(7, -80, 13));
    other->SetLocalPosition({5, 0, -2});
    other->SetLocalRotation(Quaternion::Euler(0, 45, 0));
  }
  Transform* top;
  Transform* mid;
  Transform* leaf;
  Transform* sibling;
  Transform* other;
};

// The leaf's world values computed from nothing kept: the same chain of
// local values rebuilt in objects that have never been read.
void ExpectFresh(World& w, const Transform& leaf, const std::string& what) {
  Transform* copy = nullptr;
  Transform* parent = nullptr;
  std::vector<const Transform*> chain;
  for (const Transform* t = &leaf; t; t = t->parent()) chain.insert(chain.begin(), t);
  for (const Transform* t : chain) {
    copy = &w.CreateObject("copy", parent)->transform();
    copy->SetLocalPosition(t->localPosition());
    copy->SetLocalRotation(t->localRotation());
    copy->SetLocalScale(t->localScale());
    parent = copy;
  }
  EXPECT_TRUE(SameBits(leaf.position(), copy->position())) << what << ": position";
  EXPECT_TRUE(SameBits(leaf.rotation(), copy->rotation())) << what << ": rotation";
  EXPECT_TRUE(SameBits(leaf.lossyScale(), copy->lossyScale())) << what << ": scale";
  w.Destroy(copy->root()->gameObject());
}

}  // namespace

TEST(TransformCache, WorldValuesFollowEveryMoveOfTheTransformOrAnAncestor) {
  struct Case {
    const char* what;
    std::function<void(Chain&)> move;
    bool moves;  // the leaf's world placement may change
  };
  const Case cases[] = {
      {"leaf position", [](Chain& c) { c.leaf->SetLocalPosition({9, 8, 7}); }, true},
      {"leaf rotation", [](Chain& c) { c.leaf->SetLocalRotation(Quaternion::Euler(1, 2, 3)); }, true},
      {"leaf scale", [](Chain& c) { c.leaf->SetLocalScale({3, 3, 3}); }, true},
      {"parent position", [](Chain& c) { c.mid->SetLocalPosition({0, 0, -5}); }, true},
      {"grandparent rotation", [](Chain& c) { c.top->SetLocalRotation(Quaternion::Euler(90, 0, 0)); }, true},
      {"grandparent scale", [](Chain& c) { c.top->SetLocalScale({1, 4, 1}); }, true},
      {"world position", [](Chain& c) { c.leaf->SetPosition({-1, -2, -3}); }, true},
      {"world rotation of the parent", [](Chain& c) { c.mid->SetRotation(Quaternion::Euler(0, 0, 45)); }, true},
      {"translate the grandparent", [](Chain& c) { c.top->Translate({0.5f, 0, 0}); }, true},
      {"rotate the parent", [](Chain& c) { c.mid->Rotate({0, 15, 0}); }, true},
      {"local euler angles", [](Chain& c) { c.leaf->SetLocalEulerAngles({30, 60, 90}); }, true},
      {"new parent, world placement kept", [](Chain& c) { c.leaf->SetParent(c.other, true); }, true},
      {"new parent, local placement kept", [](Chain& c) { c.leaf->SetParent(c.other, false); }, true},
      {"parent moved under another", [](Chain& c) { c.mid->SetParent(c.other, false); }, true},
      {"the same values again", [](Chain& c) { c.mid->SetLocalPosition(c.mid->localPosition()); }, false},
      {"a sibling moved", [](Chain& c) { c.sibling->SetLocalPosition({4, 4, 4}); }, false},
      {"an unrelated object moved", [](Chain& c) { c.other->SetLocalRotation(Quaternion::Euler(3, 3, 3)); }, false},
      {"order among siblings", [](Chain& c) { c.leaf->SetAsLastSibling(); }, false},
  };
  for (const Case& c : cases) {
    World w;
    Chain chain(w);
    ExpectFresh(w, *chain.leaf, std::string(c.what) + " (before)");  // fills what is kept
    const uint64_t stamp = chain.leaf->placementStamp();
    c.move(chain);
    EXPECT_EQ(chain.leaf->placementStamp() != stamp, c.moves) << c.what;
    ExpectFresh(w, *chain.leaf, c.what);
    // Read twice, the second from what is kept: still the same.
    ExpectFresh(w, *chain.leaf, std::string(c.what) + " (again)");
  }
}

TEST(TransformCache, MovingAParentMovesItsWholeSubtreeOnce) {
  World w;
  Transform& root = w.CreateObject("Root")->transform();
  std::vector<Transform*> below;
  Transform* parent = &root;
  for (int depth = 0; depth < 4; ++depth) {
    Transform* t = &w.CreateObject("Level", parent)->transform();
    t->SetLocalPosition({1, 0, 0});
    below.push_back(t);
    below.push_back(&w.CreateObject("Leaf", parent)->transform());
    parent = t;
  }
  std::vector<uint64_t> before;
  for (Transform* t : below) before.push_back(t->placementStamp());
  root.SetLocalPosition({0, 1, 0});
  for (size_t i = 0; i < below.size(); ++i) {
    EXPECT_NE(below[i]->placementStamp(), before[i]) << i;
    EXPECT_EQ(below[i]->placementStamp(), root.placementStamp()) << "one stamp for the one move";
  }
  EXPECT_FLOAT_EQ(below[6]->position().x, 4);
  EXPECT_FLOAT_EQ(below[6]->position().y, 1);
}

// What a caller keeping a computed placement is told: the stamp alone says
// whether anything along the chain was set since the Take, and the chain of
// parents whether the transform now hangs under others.
TEST(TransformCache, ASnapshotTellsAMoveFromAMoveUnderOtherParents) {
  using Change = HierarchySnapshot::Change;
  struct Case {
    const char* what;
    std::function<void(Chain&)> move;
    Change change;
  };
  const Case cases[] = {
      {"nothing", [](Chain&) {}, Change::None},
      {"the same values again", [](Chain& c) { c.mid->SetLocalPosition(c.mid->localPosition()); }, Change::None},
      {"a sibling moved", [](Chain& c) { c.sibling->SetLocalPosition({4, 4, 4}); }, Change::None},
      {"leaf position", [](Chain& c) { c.leaf->SetLocalPosition({9, 8, 7}); }, Change::Moved},
      {"grandparent rotation", [](Chain& c) { c.top->SetLocalRotation(Quaternion::Euler(90, 0, 0)); }, Change::Moved},
      {"set and set back",
       [](Chain& c) {
         const Vector3 was = c.mid->localPosition();
         c.mid->SetLocalPosition({0, 0, 0});
         c.mid->SetLocalPosition(was);
       },
       Change::Moved},
      {"under another parent and back",
       [](Chain& c) {
         c.leaf->SetParent(c.other, false);
         c.leaf->SetParent(c.mid, false);
       },
       Change::Moved},
      {"new parent", [](Chain& c) { c.leaf->SetParent(c.other, true); }, Change::Reparented},
      {"parent moved under another", [](Chain& c) { c.mid->SetParent(c.other, false); }, Change::Reparented},
      {"grandparent under another", [](Chain& c) { c.top->SetParent(c.other, false); }, Change::Reparented},
  };
  for (const Case& c : cases) {
    World w;
    Chain chain(w);
    HierarchySnapshot snapshot;
    EXPECT_EQ(snapshot.Compare(chain.leaf), Change::Reparented) << "before any Take";
    EXPECT_FALSE(snapshot.Matches(chain.leaf));
    snapshot.Take(chain.leaf);
    c.move(chain);
    EXPECT_EQ(snapshot.Compare(chain.leaf), c.change) << c.what;
    EXPECT_EQ(snapshot.Matches(chain.leaf), c.change == Change::None) << c.what;
    EXPECT_FALSE(snapshot.Matches(chain.mid)) << c.what << ": another transform";
    snapshot.Take(chain.leaf);
    EXPECT_EQ(snapshot.Compare(chain.leaf), Change::None) << c.what << ": taken again";
    snapshot.Clear();
    EXPECT_FALSE(snapshot.Matches(chain.leaf)) << c.what << ": cleared";
  }
  // A root's parent chain is empty, and taken.
  HierarchySnapshot none;
  EXPECT_FALSE(none.Matches(nullptr));
  none.Take(nullptr);
  EXPECT_TRUE(none.Matches(nullptr));
}
