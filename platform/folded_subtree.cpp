/*
 * Replaces the descendants of a switched-off object with a compact byte difference against a copy
 * built from the same recipe, and rebuilds them on demand. World::Fold captures the live subtree,
 * checks that its shape equals the cached reference, records the difference and then releases the
 * objects. World::Unfold runs the recipe again, captures the result, applies the difference and
 * restores creation order and sequence numbers. Node indices tie all of this together, so both
 * captures have to walk in the same order. Life tokens still held elsewhere point at the fold
 * meanwhile and are forwarded to the rebuilt objects afterwards.
 */
#include "platform/folded_subtree.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/log.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/scheduler.h"

namespace platform {

namespace {

// Parent value of the captured root's direct children, since the root itself is not part of the
// capture and has no place.
constexpr uint32_t kNoParent = UINT32_MAX;

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes AC 02,
// and anything below 128 takes one byte.
void PutVarint(std::string& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<char>(v));
}

// Reads what PutVarint wrote and moves `pos` past it. Fails when the input ends mid-number or a
// fifth byte still asks for more, as five groups of seven bits already cover 32 bits.
bool GetVarint(std::string_view in, size_t& pos, uint32_t& v) {
  v = 0;
  for (int shift = 0; shift < 35; shift += 7) {
    if (pos >= in.size()) return false;
    const auto byte = static_cast<uint8_t>(in[pos++]);
    v |= static_cast<uint32_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return true;
  }
  return false;
}

// Changed fields of an object, one bit each.
enum : uint8_t {
  // Record writes the fields in the order of these bits and Apply reads them back in that order,
  // so a new field needs its place in both.
  kName = 1,
  kActive = 2,
  kKeep = 4,
  kPosition = 8,
  kRotation = 16,
  kScale = 32,
};

}  // namespace

// ---- SubtreeState --------------------------------------------------------------

bool SubtreeState::Capture(GameObject& root) {
  *this = SubtreeState{};
  // Direct children alone, which lets FoldedChildCount answer without rebuilding anything.
  childCount = static_cast<uint32_t>(root.transform_.children_.size());
  struct Item {
    GameObject* object;
    uint32_t parent;
  };
  // An explicit stack gives a depth-first walk with parents before children. Siblings are pushed
  // in reverse so that they pop in their real order, which keeps node indices comparable between
  // two captures.
  std::vector<Item> stack;
  const auto& top = root.transform_.children_;
  for (auto it = top.rbegin(); it != top.rend(); ++it) stack.push_back({(*it)->gameObject_, kNoParent});
  uint64_t firstSeq = UINT64_MAX;
  while (!stack.empty()) {
    auto [g, parent] = stack.back();
    stack.pop_back();
    // A fold nested inside this subtree makes the capture fail, because its contents are not there
    // to be described. A failed capture leaves the state half filled, and callers discard it.
    if (!g->alive() || g->folded_) return false;
    // The place counts objects, while a node index counts objects and components together. An
    // object with two components followed by a sibling gives nodes 0 to 3, but places 0 and 1.
    const auto place = static_cast<uint32_t>(objects.size());
    places.index.emplace(g, place);
    places.objects.push_back(g);
    Node node;
    node.object = place;
    node.parent = parent;
    nodes.push_back(node);
    components.emplace_back();
    // A null here is what marks a node as an object; later loops tell the two kinds apart by it.
    componentAt.push_back(nullptr);
    flags.push_back(0);
    const Transform& t = g->transform_;
    objects.push_back({g->name, g->activeSelf_, g->keepOnSceneLoad, t.localPosition_, t.localRotation_, t.localScale_});
    for (auto& c : g->components_) {
      // Only a component at rest can be told by its fields: switched off,
      // out of the frame loop's lists and not on its way out.
      if (!c->alive() || c->listed_ != 0 || c->enableNotified_ || c->destroyNotified_) return false;
      Node cn;
      cn.object = place;
      const Component& part = *c;
      cn.type = &typeid(part);
      // Holds the absolute number for now; the second loop subtracts the smallest one found, once
      // that is known.
      cn.seqOffset = c->seq_;
      firstSeq = std::min(firstSeq, c->seq_);
      nodes.push_back(cn);
      components.emplace_back();
      componentAt.push_back(c.get());
      flags.push_back(0);
    }
    const auto& ch = t.children_;
    for (auto it = ch.rbegin(); it != ch.rend(); ++it) stack.push_back({(*it)->gameObject_, place});
  }
  // Components last: a reference among them is told by its place, so every
  // place must be known first.
  for (size_t i = 0; i < nodes.size(); ++i) {
    Component* c = componentAt[i];
    if (!c) continue;
    // Relative numbers make copies built at different times comparable: 120, 118 and 125 become 2,
    // 0 and 7.
    nodes[i].seqOffset -= firstSeq;
    flags[i] = FlagsOf(*c);
    StateArchive archive(components[i], shared, places);
    if (!c->DescribeState(archive) || !archive.ok()) return false;
  }
  return true;
}

// Compares structure and order, not field values. `createdAt` is filled in by
// PlaceInCreationOrder, so that has to run on both states first.
bool SubtreeState::SameShape(const SubtreeState& other) const {
  if (nodes.size() != other.nodes.size() || childCount != other.childCount) return false;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const Node& a = nodes[i];
    const Node& b = other.nodes[i];
    if (a.object != b.object || a.parent != b.parent || a.seqOffset != b.seqOffset || a.createdAt != b.createdAt)
      return false;
    // Exactly one null type means an object faces a component. Types are compared as type_info
    // values rather than by address, as one type may have several type_info objects.
    if ((a.type == nullptr) != (b.type == nullptr) || (a.type && *a.type != *b.type)) return false;
  }
  return true;
}

// Four bits, so that Record can pack two components into a byte; a fifth flag would break that
// packing. SetFlags is the inverse.
uint8_t SubtreeState::FlagsOf(const Component& c) {
  return static_cast<uint8_t>((c.enabled_ ? 1 : 0) | (c.awoken_ ? 2 : 0) | (c.started_ ? 4 : 0) | (c.ticks_ ? 8 : 0));
}

void SubtreeState::SetFlags(Component& c, uint8_t flags) {
  c.enabled_ = flags & 1;
  c.awoken_ = flags & 2;
  c.started_ = flags & 4;
  c.ticks_ = flags & 8;
}

// ---- FoldedSubtree -----------------------------------------------------------

FoldedSubtree::~FoldedSubtree() {
  // Tokens outlive the fold when others hold them, so the back pointer has to be cleared. With
  // neither a fold nor a forward left, FollowLife reports such a reference as gone.
  for (Life* life : lives)
    if (life->fold() == this) life->SetFold(nullptr);
}

// Called by a dying Life, since `lives` holds raw pointers. `lifeNodes` runs parallel to it, so
// both lose the same index.
void FoldedSubtree::Forget(Life* life) {
  for (size_t k = 0; k < lives.size(); ++k)
    if (lives[k] == life) {
      lives.erase(lives.begin() + static_cast<ptrdiff_t>(k));
      lifeNodes.erase(lifeNodes.begin() + static_cast<ptrdiff_t>(k));
      return;
    }
}

namespace {

// First byte of a component's entry. An object's entry starts with its field mask instead; the
// reader knows which to expect from the node's kind.
enum : char { kWhole = 0, kPatch = 1 };

// `now` where it differs from `was` (same length): runs of changed bytes,
// each as (gap since the last run, length, bytes); gaps of a few equal bytes
// are taken into the run, which is shorter than starting another.
void AppendPatch(std::string& out, std::string_view now, std::string_view was) {
  const size_t n = now.size();
  size_t j = 0, prev = 0;
  while (j < n) {
    while (j < n && now[j] == was[j]) ++j;
    if (j == n) break;
    const size_t start = j;
    size_t end = j;
    // `end` moves only on a changed byte, so equal bytes at the tail stay out of the run. Up to
    // three equal bytes are bridged: "abcdefgh" turned into "aXcYefgh" gives one run with gap 1,
    // length 3 and bytes "XcY".
    for (size_t k = j; k < n;) {
      if (now[k] != was[k]) {
        end = ++k;
      } else if (k - end < 3) {
        ++k;
      } else {
        break;
      }
    }
    PutVarint(out, static_cast<uint32_t>(start - prev));
    PutVarint(out, static_cast<uint32_t>(end - start));
    out.append(now.substr(start, end - start));
    prev = j = end;
  }
}

bool ApplyPatch(std::string& bytes, std::string_view patch) {
  size_t pos = 0, at = 0;
  while (pos < patch.size()) {
    uint32_t gap = 0, length = 0;
    if (!GetVarint(patch, pos, gap) || !GetVarint(patch, pos, length)) return false;
    at += gap;
    // The first test keeps the subtraction in the second from wrapping around. A failure may come
    // after earlier runs were applied, so the caller must drop `bytes`.
    if (at > bytes.size() || bytes.size() - at < length || patch.size() - pos < length) return false;
    bytes.replace(at, length, patch.substr(pos, length));
    pos += length;
    at += length;
  }
  return true;
}

}  // namespace

// Layout of `diff_`: the packed flags, then for each changed node the index distance from the
// previous entry, the entry's length and the entry. Both states must have the same shape, because
// one index is used for both. It appends, so it is meant for a fold whose `diff_` is still empty.
void FoldedSubtree::Record(const SubtreeState& state, SubtreeState& ref) {
  // Two components' engine flags in a byte, whether they changed or not:
  // most of a retired subtree has been awake, and this is cheaper than
  // telling which.
  size_t flagged = 0;
  for (uint32_t i = 0; i < state.nodes.size(); ++i) {
    if (!state.componentAt[i]) continue;
    if (flagged % 2 == 0) diff_.push_back(0);
    // The first component of a pair takes the low half: flags 5 and then 3 give the byte 0x35.
    diff_.back() = static_cast<char>(diff_.back() | (state.flags[i] << (4 * (flagged % 2))));
    ++flagged;
  }
  // The shared values the entries name by identity are kept by the
  // reference, once for every fold told against it.
  for (const auto& value : state.shared)
    if (std::none_of(ref.shared.begin(), ref.shared.end(), [&value](auto& v) { return v == value; }))
      ref.shared.push_back(value);
  uint32_t last = 0;
  std::string entry;
  for (uint32_t i = 0; i < state.nodes.size(); ++i) {
    entry.clear();
    if (state.componentAt[i]) {
      const std::string& bytes = state.components[i];
      if (bytes == ref.components[i]) continue;
      // A patch can only express changes in place, so a component whose description changed length
      // is stored whole.
      if (bytes.size() == ref.components[i].size()) {
        entry.push_back(kPatch);
        AppendPatch(entry, bytes, ref.components[i]);
      } else {
        entry.push_back(kWhole);
        entry += bytes;
      }
    } else {
      const ObjectState& now = state.objects[state.nodes[i].object];
      const ObjectState& was = ref.objects[ref.nodes[i].object];
      uint8_t mask = 0;
      if (now.name != was.name) mask |= kName;
      if (now.activeSelf != was.activeSelf) mask |= kActive;
      if (now.keepOnSceneLoad != was.keepOnSceneLoad) mask |= kKeep;
      if (!SameBits(now.position, was.position)) mask |= kPosition;
      if (!SameBits(now.rotation, was.rotation)) mask |= kRotation;
      if (!SameBits(now.scale, was.scale)) mask |= kScale;
      if (!mask) continue;
      entry.push_back(static_cast<char>(mask));
      // Raw memory bytes, read back by `take` in Apply. The snapshot's field and the live object's
      // field must therefore have the same size.
      auto put = [&entry](const auto& v) { entry.append(reinterpret_cast<const char*>(&v), sizeof(v)); };
      if (mask & kName) {
        PutVarint(entry, static_cast<uint32_t>(now.name.size()));
        entry += now.name;
      }
      if (mask & kActive) put(now.activeSelf);
      if (mask & kKeep) put(now.keepOnSceneLoad);
      if (mask & kPosition) put(now.position);
      if (mask & kRotation) put(now.rotation);
      if (mask & kScale) put(now.scale);
    }
    // Changed nodes 2, 5 and 9 are written as 2, 3 and 4, which keeps the numbers short. Unchanged
    // nodes leave no entry.
    PutVarint(diff_, i - last);
    PutVarint(diff_, static_cast<uint32_t>(entry.size()));
    diff_ += entry;
    last = i;
  }
  diff_.shrink_to_fit();
}

// Writes the recorded difference into the live objects `fresh` was captured from, which still hold
// the recipe's values. False means the data did not fit, and whatever was applied before that
// point stays applied.
bool FoldedSubtree::Apply(const SubtreeState& fresh) const {
  std::string_view in = diff_;
  size_t flagged = 0;
  for (size_t i = 0; i < fresh.nodes.size(); ++i) {
    Component* c = fresh.componentAt[i];
    if (!c) continue;
    if (flagged / 2 >= in.size()) return false;
    // Masking with 15 also removes the sign bits that shifting a negative char brings in.
    SubtreeState::SetFlags(*c, static_cast<uint8_t>(in[flagged / 2] >> (4 * (flagged % 2))) & 15);
    ++flagged;
  }
  // Rounds up, as an odd count leaves a half-used byte: three components take two bytes.
  size_t pos = (flagged + 1) / 2;
  uint32_t node = 0;
  while (pos < in.size()) {
    uint32_t delta = 0, length = 0;
    if (!GetVarint(in, pos, delta) || !GetVarint(in, pos, length) || in.size() - pos < length) return false;
    node += delta;
    if (node >= fresh.nodes.size()) return false;
    std::string_view entry = in.substr(pos, length);
    pos += length;
    if (Component* c = fresh.componentAt[node]) {
      if (entry.empty()) return false;
      std::string bytes;
      if (entry[0] == kWhole) {
        bytes.assign(entry.substr(1));
      } else {
        bytes = reference->components[node];
        if (entry[0] != kPatch || !ApplyPatch(bytes, entry.substr(1))) return false;
      }
      // The same DescribeState that wrote the fields during capture now reads them. References
      // among objects are stored as places, so they resolve to the fresh copies. Leftover bytes
      // mean that the two passes disagreed.
      StateArchive archive(std::string_view(bytes), reference->shared, fresh.places);
      if (!c->DescribeState(archive) || !archive.ok() || archive.remaining() != 0) return false;
      continue;
    }
    GameObject* g = fresh.places.objects[fresh.nodes[node].object];
    Transform& t = g->transform_;
    if (entry.empty()) return false;
    const auto mask = static_cast<uint8_t>(entry[0]);
    size_t at = 1;
    auto take = [&entry, &at](auto& v) {
      // Entries are packed without alignment, hence the memcpy.
      if (entry.size() - at < sizeof(v)) return false;
      std::memcpy(&v, entry.data() + at, sizeof(v));
      at += sizeof(v);
      return true;
    };
    bool ok = true;
    if (mask & kName) {
      uint32_t n = 0;
      ok = GetVarint(entry, at, n) && entry.size() - at >= n;
      if (ok) {
        g->name.assign(entry.data() + at, n);
        at += n;
      }
    }
    if (ok && (mask & kActive)) ok = take(g->activeSelf_);
    if (ok && (mask & kKeep)) ok = take(g->keepOnSceneLoad);
    // Starts from the current values so that fields absent from the mask keep what the recipe gave
    // them, and the setters can be called in either case.
    Vector3 position = t.localPosition(), scale = t.localScale();
    Quaternion rotation = t.localRotation();
    if (ok && (mask & kPosition)) ok = take(position);
    if (ok && (mask & kRotation)) ok = take(rotation);
    if (ok && (mask & kScale)) ok = take(scale);
    t.SetLocalPosition(position);
    t.SetLocalRotation(rotation);
    t.SetLocalScale(scale);
    if (!ok || at != entry.size()) return false;
  }
  return true;
}

// ---- the world's side --------------------------------------------------------

int Transform::FoldedChildCount() const { return static_cast<int>(gameObject_->folded_->reference->childCount); }

void Transform::OpenFold() const { gameObject_->world_->Unfold(*gameObject_); }

// Unfold takes the fold out of `root` and destroys it, so this object no longer exists when the
// call returns.
void FoldedSubtree::Open() { root->world_->Unfold(*root); }

Life::~Life() {
  if (FoldedSubtree* f = fold()) f->Forget(this);
  delete forward();
}

// Takes ownership of `to` and frees an earlier forward. The tag in the address marks the link as a
// forward, and it overwrites any fold pointer kept there.
void Life::SetForward(Forward* to) {
  delete forward();
  link_ = reinterpret_cast<uintptr_t>(to) | kForwarded;
}

// Moves `life` on to the token of the object that replaced a folded one, opening folds on the way.
// It loops because an object may have been folded and rebuilt several times. Null comes back when
// the trail ends, and also when `life` was alive from the start, since no step was taken then.
Object* detail::FollowLife(std::shared_ptr<Life>& life) {
  Object* object = nullptr;
  while (life && !life->alive()) {
    if (FoldedSubtree* fold = life->fold()) fold->Open();
    if (!life->forward()) return nullptr;
    object = life->forward()->object;
    // Copied out first: assigning to `life` may destroy the token that owns the forward being
    // read.
    std::shared_ptr<Life> next = life->forward()->life;
    life = std::move(next);
  }
  return life ? object : nullptr;
}

// Succeeds only if the captured objects stand directly behind `root` in `objects_`, with no
// stranger between them; Unfold can restore no other layout. With A, its child B and then C in the
// tree, but created as A, C, B, they get 0, 2 and 1. It needs `places`, so it must run before
// those are cleared.
bool World::PlaceInCreationOrder(GameObject& root, SubtreeState& state) const {
  auto it = std::find_if(objects_.begin(), objects_.end(), [&root](auto& o) { return o.get() == &root; });
  const size_t n = state.objects.size();
  if (it == objects_.end() || static_cast<size_t>(objects_.end() - it) <= n) return false;
  std::vector<uint32_t> nodeOf(n);
  for (uint32_t i = 0; i < state.nodes.size(); ++i)
    if (!state.componentAt[i]) nodeOf[state.nodes[i].object] = i;
  for (size_t k = 1; k <= n; ++k) {
    auto found = state.places.index.find((it + static_cast<ptrdiff_t>(k))->get());
    if (found == state.places.index.end()) return false;
    state.nodes[nodeOf[found->second]].createdAt = static_cast<uint32_t>(k - 1);
  }
  return true;
}

// The list must cover whole subtrees, or objects whose children were moved away first, because a
// remaining child would keep a parent pointer to a deleted object. Erasing from `objects_` comes
// last, since the steps before it still read the objects.
void World::ReleaseQuietly(const std::vector<GameObject*>& objects) {
  std::unordered_set<const GameObject*> gone(objects.begin(), objects.end());
  std::unordered_set<const Component*> parts;
  for (GameObject* g : objects) {
    for (auto& c : g->components_) {
      parts.insert(c.get());
      c->MarkDead();
    }
    g->MarkDead();
  }
  auto isPart = [&parts](const Component* c) { return parts.count(c) != 0; };
  std::erase_if(components_, isPart);
  std::erase_if(pending_, isPart);
  // Emptied rather than erased, so the other entries keep their index.
  for (auto& p : paths_)
    if (p && isPart(p)) p = nullptr;
  for (GameObject* g : objects) {
    Transform& t = g->transform_;
    if (t.parent_ && !gone.count(t.parent_->gameObject_)) std::erase(t.parent_->children_, &t);
    t.parent_ = nullptr;
    t.children_.clear();
  }
  std::erase_if(objects_, [&gone](auto& o) { return gone.count(o.get()) != 0; });
}

// Builds the recipe once and caches the result by the recipe's address, which must therefore stay
// valid. A failure is cached as null too, so an unsuitable recipe is not built again at each
// attempt.
SubtreeState* World::FoldReference(const Template& recipe) {
  for (auto& [t, state] : foldReferences_)
    if (t == &recipe) return state.get();
  // A fresh copy under a switched-off holder: nothing of it wakes, and it
  // is gone again before anything else runs.
  const size_t before = objects_.size();
  GameObject* holder = CreateObject("");
  holder->activeSelf_ = false;
  holder->activeInHierarchy_ = false;
  GameObject* fresh = nullptr;
  {
    BuildScope scope(*this);
    if (recipe.build) fresh = recipe.build(*this);
    // Done before the scope closes, so the copy already hangs under the holder by then.
    if (fresh) fresh->transform().SetParent(&holder->transform_, false);
  }
  auto state = std::make_shared<SubtreeState>();
  // The count catches objects the recipe made outside its own root: holder, root and three
  // descendants must add exactly five. They are all released below, whether or not the check
  // passed.
  bool ok = fresh && fresh->transform_.parent_ == &holder->transform_ && state->Capture(*fresh) &&
            PlaceInCreationOrder(*fresh, *state) && objects_.size() == before + 2 + state->objects.size();
  std::vector<GameObject*> made;
  for (size_t i = before; i < objects_.size(); ++i) made.push_back(objects_[i].get());
  ReleaseQuietly(made);
  // The snapshot outlives the copy: keep only what comparisons read.
  state->places = {};
  state->componentAt.clear();
  if (ok) state->recipe = &recipe;  // Capture starts afresh
  foldReferences_.push_back({&recipe, ok ? state : nullptr});
  return ok ? state.get() : nullptr;
}

// Each refusal comes before the first ReleaseQuietly of the subtree, so a false result leaves it
// as it was. An object that is already folded counts as success only for the same recipe. The size
// limit exists because `lifeNodes` stores 16-bit indices.
bool World::Fold(GameObject& root, const Template& recipe) {
  if (root.folded_) return root.folded_->reference->recipe == &recipe;
  if (!root.alive() || root.activeSelf_ || buildDepth_ > 0 || root.transform_.children_.empty()) return false;
  SubtreeState* reference = FoldReference(recipe);
  if (!reference) return false;
  SubtreeState state;
  if (!state.Capture(root) || !PlaceInCreationOrder(root, state) || !state.SameShape(*reference) ||
      state.nodes.size() > UINT16_MAX)
    return false;

  // Tokens of the folded objects: a routine running on one keeps it real;
  // the others are kept, so a reference still held brings the object back.
  std::vector<std::shared_ptr<Life>> lives;
  std::vector<uint32_t> lifeNodes;
  for (uint32_t i = 0; i < state.nodes.size(); ++i) {
    const Object* o = state.componentAt[i] ? static_cast<const Object*>(state.componentAt[i])
                                           : state.places.objects[state.nodes[i].object];
    if (o->life_) {
      lives.push_back(o->life_);
      lifeNodes.push_back(i);
    }
  }
  std::vector<const Life*> raw;
  for (auto& l : lives) raw.push_back(l.get());
  if (scheduler_->HoldsAnyOf(raw)) return false;

  auto fold = std::make_unique<FoldedSubtree>();
  fold->root = &root;
  fold->reference = reference;
  for (uint32_t i = 0; i < state.nodes.size(); ++i)
    if (state.componentAt[i]) {
      // Any one component yields the base, as number minus offset is the same for all: 120 - 2 and
      // 125 - 7 both give 118.
      fold->seqBase = state.componentAt[i]->seq_ - state.nodes[i].seqOffset;
      break;
    }
  // Has to precede the clearing below, because Record uses `componentAt` to tell components from
  // objects.
  fold->Record(state, *reference);

  std::vector<GameObject*> inside = state.places.objects;
  state.places = {};
  state.componentAt.clear();
  ReleaseQuietly(inside);
  // Runs after the release, when the objects' own shares of their tokens are gone and a count of
  // one means this vector alone.
  for (size_t k = 0; k < lives.size(); ++k) {
    if (lives[k].use_count() == 1) continue;  // nobody else holds it
    lives[k]->SetFold(fold.get());
    fold->lives.push_back(lives[k].get());
    fold->lifeNodes.push_back(static_cast<uint16_t>(lifeNodes[k]));
  }
  fold->lives.shrink_to_fit();
  fold->lifeNodes.shrink_to_fit();
  lives.clear();  // the tokens only others hold go here
  root.folded_ = std::move(fold);
  return true;
}

// Does nothing when there is no fold. The fold is moved out first, so a nested call for the same
// object during the rebuild returns at once.
void World::Unfold(GameObject& root) {
  std::unique_ptr<FoldedSubtree> fold = std::move(root.folded_);
  if (!fold || !root.alive()) return;  // a destroyed object's insides stay gone
  const SubtreeState& ref = *fold->reference;
  const size_t before = objects_.size();
  GameObject* fresh = nullptr;
  {
    BuildScope scope(*this);
    fresh = ref.recipe->build(*this);
    if (fresh) fresh->transform().SetParent(&root.transform_, false);
  }
  SubtreeState now;
  bool ok = fresh && now.Capture(*fresh) && PlaceInCreationOrder(*fresh, now) && now.SameShape(ref) &&
            objects_.size() == before + 1 + now.objects.size();
  // The object is left without children and the recorded state is lost. Destroying the fold
  // unlinks its tokens, so old references resolve to null.
  if (!ok) {
    Debug::LogError("Folded objects under \"" + root.name + "\" could not be brought back");
    std::vector<GameObject*> made;
    for (size_t i = before; i < objects_.size(); ++i) made.push_back(objects_[i].get());
    ReleaseQuietly(made);
    return;
  }
  // The copy's children move to the folded object; the copy's own root goes.
  Transform& rt = root.transform_;
  rt.children_.clear();
  for (Transform* child : fresh->transform_.children_) {
    child->parent_ = &rt;
    rt.children_.push_back(child);
    child->Moved();
  }
  fresh->transform_.children_.clear();
  // Components on the copy's root go with it; `root` was never folded itself and still has its
  // own.
  ReleaseQuietly({fresh});
  if (!fold->Apply(now)) Debug::LogError("Folded state of \"" + root.name + "\" did not fit its recipe");
  // Gives the copies the numbers the originals had, and the sort then puts them back among older
  // components.
  for (size_t i = 0; i < now.nodes.size(); ++i)
    if (Component* c = now.componentAt[i]) c->seq_ = fold->seqBase + ref.nodes[i].seqOffset;
  SortBySeq(components_);
  // Back to their place in creation order, right behind the object.
  auto at = std::find_if(objects_.begin(), objects_.end(), [&root](auto& o) { return o.get() == &root; });
  const auto block = objects_.end() - static_cast<ptrdiff_t>(now.objects.size());
  // The rebuilt objects are the last ones in the list. With root, X, Y, a, b the rotation yields
  // root, a, b, X, Y, which is the layout PlaceInCreationOrder demands if the object is to be
  // folded again.
  if (at < block) std::rotate(at + 1, block, objects_.end());
  for (size_t k = 0; k < fold->lives.size(); ++k) {
    const uint16_t node = fold->lifeNodes[k];
    Object* o = now.componentAt[node] ? static_cast<Object*>(now.componentAt[node])
                                      : now.places.objects[now.nodes[node].object];
    // The forward shares ownership of the new token, so an old reference can still follow it
    // later. The old token owns the forward.
    fold->lives[k]->SetForward(new Life::Forward{o->life(), o});
  }
  fold->lives.clear();
}

}  // namespace platform
