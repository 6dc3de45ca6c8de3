// Folding a switched-off subtree away and bringing it back. The measure of a
// fold is that nothing can tell: the same script run in a world that folds
// and in one that never does must leave both worlds alike in every detail
// the game can read (names, order, flags, placements, component state,
// references, callbacks).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation.h"
#include "platform/paths.h"
#include "platform/physics.h"
#include "platform/rendering.h"
#include "platform/resources.h"
#include "platform/scene.h"
#include "platform/state_archive.h"
#include "tests/support/SceneDump.h"

using namespace platform;
using namespace scene_dump;

namespace {

// Records its callbacks and carries a value of its own.
struct Probe : Component {
  // May stay null: several tests register the crate without a log, and Say then drops its lines.
  // The recipe sets it after AddComponent returns, so a callback that came earlier would go
  // unrecorded too.
  std::vector<std::string>* log = nullptr;
  int value = 0;
  // Uses the object's name at the moment of the call. Every crate's probe sits on a "Lid", so the
  // lines tell the order of callbacks but not which crate they came from.
  void Say(const char* what) {
    if (log) log->push_back(gameObject()->name + ":" + what);
  }
  void Awake() override { Say("Awake"); }
  void OnEnable() override { Say("OnEnable"); }
  void Start() override { Say("Start"); }
  void OnDisable() override { Say("OnDisable"); }
  // Never ends by itself, and each resume runs on this Probe, so a routine waiting here needs the
  // component to stay alive.
  Routine Wait() {
    for (;;) co_await NextFrame();
  }

 protected:
  // Hands value to the archive and reports true, which lets a subtree with a Probe be folded. log
  // is not described: it has to come from the recipe, and a Probe brought back without it would
  // drop its OnEnable line from the compared output.
  bool DescribeState(StateArchive& a) override {
    a.Field(value);
    return true;
  }
};

// Knows nothing of folding: a subtree holding one stays real.
struct Opaque : Component {
  int value = 0;
};

// On the root, as a layer's own components are: references into the insides.
struct Holder : Component {
  // Filled in at the end of the recipe. The root stays real while the rest is freed, so these
  // references outlive the objects they were set to and must find the ones that are brought back.
  Ref<GameObject> lid;
  Ref<TextMesh> label;
  Ref<Transform> cart;
};

// Somewhere else in the world, holding a reference into a crate.
struct Watcher : Component {
  Ref<Transform> watched;
  Ref<Probe> probe;
};

constexpr const char* kCrate = "Kit/Crate";

// Crate
//   Lid        MeshRenderer, Probe
//     Label    TextMesh
//   Track      SplinePath, its follower the Cart
//   Cart       Rigidbody, BoxCollider
//   Bits       Bit (0..2), off; Bit (1) has an Animator
void RegisterCrate(World& world, std::vector<std::string>* log, std::shared_ptr<Material> wood) {
  // The recipe keeps the raw log pointer but its own share of wood, so the log has to outlive the
  // world while the caller may let go of the material.
  world.resources().RegisterTemplate(kCrate, [log, wood](World& w) {
    GameObject* root = w.CreateObject("Crate");
    auto* holder = root->AddComponent<Holder>();
    GameObject* lid = w.CreateObject("Lid", &root->transform());
    auto* mesh = lid->AddComponent<MeshRenderer>();
    mesh->material = wood;
    lid->AddComponent<Probe>()->log = log;
    GameObject* label = w.CreateObject("Label", &lid->transform());
    auto* text = label->AddComponent<TextMesh>();
    text->text = "crate";
    GameObject* track = w.CreateObject("Track", &root->transform());
    auto* path = track->AddComponent<SplinePath>();
    path->anchors = {{0, 0, 0}, {0, 0, 2}, {1, 0, 4}};
    GameObject* cart = w.CreateObject("Cart", &root->transform());
    cart->AddComponent<Rigidbody>();
    cart->AddComponent<BoxCollider>()->size = {0.5f, 0.5f, 0.5f};
    // The cart is a sibling of the track, not its child, so this is a reference between two parts
    // inside the fold. It has to lead to the cart that comes back.
    path->AddFollower(&cart->transform(), 0.25f);
    GameObject* bits = w.CreateObject("Bits", &root->transform());
    for (int i = 0; i < 3; ++i) {
      GameObject* bit = w.CreateObject("Bit (" + std::to_string(i) + ")", &bits->transform());
      bit->transform().SetLocalPosition({static_cast<float>(i), 0, 0});
      // Off is the recipe's own state for a bit. The script later switches Bit (1) on, so a fold
      // that merely ran the recipe again would show up in the dump.
      bit->SetActive(false);
      if (i == 1) bit->AddComponent<Animator>()->states = {"Open", "Shut"};
    }
    holder->lid = lid;
    holder->label = text;
    holder->cart = &cart->transform();
    return root;
  });
}

// The test's own components, then the engine's.
std::string Describe(Component* c) {
  // The prefix goes on the test's own components alone; others fall through to DescribeComponent.
  // A disabled Probe with value 7 reads "off probe 7".
  std::string s = c->enabled() ? "on " : "off ";
  if (auto* p = dynamic_cast<Probe*>(c)) return s + "probe " + std::to_string(p->value);
  // Gives, for crate 0, "holder Row/Crate 0/Lid 100 Row/Crate 0/Cart". Reading these references
  // would open a fold, so a dump is no way to look at a folded crate.
  if (auto* h = dynamic_cast<Holder*>(c))
    return s + "holder " + PathOf(h->lid ? &h->lid->transform() : nullptr) + " " +
           (h->label ? h->label->text : "-") + " " + PathOf(h->cart.get());
  if (auto* w = dynamic_cast<Watcher*>(c))
    return s + "watcher " + PathOf(w->watched.get()) + " " + (w->probe ? std::to_string(w->probe->value) : "-");
  return DescribeComponent(c);
}

std::string Dump(World& world) { return DumpWorld(world, Describe); }

// Three crates in a row and a watcher; crates 0 and 1 are played with, then
// switched off; with `fold`, both are folded. Then crate 0 is read through
// its own references, crate 1 switched back on, and a few frames run.
struct Script {
  bool fold = false;
  // Called only when fold is set, right after both folds and before any further frame. A test uses
  // it to reach into a crate early.
  std::function<void(World&, GameObject* crate0, GameObject* crate1)> afterFold;
};

// Returns the dump followed by the callback log as one string, so comparing two runs checks the
// final state and the order of callbacks together.
std::string RunScript(const Script& script) {
  // Declared before the world so that it is destroyed after it: the recipe and the probes inside
  // the world hold its address.
  std::vector<std::string> log;
  World world;
  auto wood = std::make_shared<Material>(Material{"wood", {}});
  auto steel = std::make_shared<Material>(Material{"steel", {}});
  RegisterCrate(world, &log, wood);
  const Template* crate = world.resources().LoadTemplate(kCrate);
  GameObject* row = world.CreateObject("Row");
  std::vector<GameObject*> crates;
  for (int i = 0; i < 3; ++i) {
    crates.push_back(Instantiate(crate, {0, 0, 4.0f * static_cast<float>(i)}, {}, &row->transform()));
    crates.back()->name = "Crate " + std::to_string(i);
  }
  auto* watcher = world.CreateObject("Watcher")->AddComponent<Watcher>();
  // The two references lead into different crates, the cart of crate 0 and the probe of crate 1,
  // so a test can open either crate from outside without touching the other.
  watcher->watched = crates[0]->transform().Find("Cart");
  watcher->probe = crates[1]->transform().Find("Lid")->gameObject()->GetComponent<Probe>();
  world.RunFrames(3);

  // Moves both crates away from the recipe, each with its own values. Crate 0 gets "Open", text
  // 100, value 7, fraction 0.5 and a 30 degree turn; crate 1 gets "Shut", text 101, value 8,
  // fraction 0.75 and 60 degrees. State swapped between them would therefore be seen.
  for (int i = 0; i < 2; ++i) {
    Transform& c = crates[static_cast<size_t>(i)]->transform();
    c.Find("Bits/Bit (1)")->gameObject()->SetActive(true);
    c.Find("Bits/Bit (1)")->gameObject()->GetComponent<Animator>()->Play(i == 0 ? "Open" : "Shut");
    c.Find("Lid/Label")->gameObject()->GetComponent<TextMesh>()->text = std::to_string(100 + i);
    c.Find("Lid")->gameObject()->GetComponent<Probe>()->value = 7 + i;
    c.Find("Track")->gameObject()->GetComponent<SplinePath>()->SetFirstFraction(0.5f + 0.25f * static_cast<float>(i));
    c.Find("Cart")->SetLocalRotation(Quaternion::Euler(0, 30.0f * static_cast<float>(i + 1), 0));
  }
  // A material the recipe has never heard of, so running the recipe again cannot supply it.
  crates[1]->transform().Find("Lid")->gameObject()->GetComponent<MeshRenderer>()->material = steel;
  crates[0]->transform().Find("Lid")->gameObject()->GetComponent<Probe>()->SetEnabled(false);
  world.RunFrames(2);
  // Fold refuses a crate that is switched on, so both go off first, and one more frame passes in
  // the same way in either kind of run.
  crates[0]->SetActive(false);
  crates[1]->SetActive(false);
  world.RunFrames(1);

  if (script.fold) {
    // Each crate loses Lid, Label, Track, Cart, Bits and three bits, which makes 2 * 8 = 16
    // objects. The roots are still counted.
    const size_t before = world.objectCount();
    EXPECT_TRUE(world.Fold(*crates[0], *crate));
    EXPECT_TRUE(world.Fold(*crates[1], *crate));
    EXPECT_TRUE(crates[0]->folded());
    EXPECT_EQ(world.objectCount(), before - 2 * 8) << "each crate's eight inner objects are freed";
    // Lid, Track, Cart and Bits. The count has to be answered from what the fold remembers, and
    // the check after it would fail if asking had opened the crate.
    EXPECT_EQ(crates[0]->transform().childCount(), 4) << "the child count is kept without opening the fold";
    EXPECT_TRUE(crates[0]->folded());
    if (script.afterFold) script.afterFold(world, crates[0], crates[1]);
  }
  world.RunFrames(2);

  // Through the root's own references, as a layer's components read theirs.
  auto* holder = crates[0]->GetComponent<Holder>();
  // In a folding run this read is what opens crate 0, while it is still switched off. The text
  // must be the script's "100", not the recipe's "crate".
  EXPECT_EQ(holder->label->text, "100");
  EXPECT_FALSE(crates[0]->folded());
  // Climbs from Label over Lid to the crate and compares addresses, so the parts must hang under
  // the very root that was folded, not under a copy.
  EXPECT_EQ(holder->label->transform().parent()->parent(), &crates[0]->transform());
  // Marks the place in the log so that the callbacks of switching on can be told from earlier
  // ones. Only OnEnable may follow; a second Awake or Start would give away that the probe was
  // made anew.
  log.push_back("-- crate 1 on");
  crates[1]->SetActive(true);
  world.RunFrames(2);
  std::string out = Dump(world);
  for (auto& line : log) out += line + "\n";
  return out;
}

}  // namespace

TEST(Fold, AFoldedSubtreeComesBackAsItWasLeft) {
  const std::string kept = RunScript({});
  const std::string folded = RunScript({true, nullptr});
  EXPECT_EQ(folded, kept);
  // The script reaches every kind of state it should; a dump that missed it
  // would compare equal for the wrong reason.
  for (const char* detail : {"text 101", "probe 8", " steel ", "animator Shut", "Cart@", "off probe",
                             "-- crate 1 on\nLid:OnEnable\n", "watcher Row/Crate 0/Cart 8"})
    EXPECT_NE(kept.find(detail), std::string::npos) << detail;
}

TEST(Fold, WhatReachesTheInsidesBringsThemBack) {
  struct Case {
    const char* what;
    // Gets the world, crate 0 and crate 1 in that order, with both crates folded and switched off.
    std::function<void(World&, GameObject*, GameObject*)> reach;
  };
  // All but the last case open crate 0. The last goes through the watcher's probe, which belongs
  // to crate 1 and holds 7 + 1 = 8. GetChild(3) is Bits because the children keep the recipe's
  // order: Lid, Track, Cart, Bits.
  const Case cases[] = {
      {"children", [](World&, GameObject* c, GameObject*) { EXPECT_EQ(c->transform().children().size(), 4u); }},
      {"GetChild", [](World&, GameObject* c, GameObject*) { EXPECT_EQ(c->transform().GetChild(3)->gameObject()->name, "Bits"); }},
      {"Find", [](World&, GameObject* c, GameObject*) { EXPECT_NE(c->transform().Find("Lid/Label"), nullptr); }},
      {"a component in the children",
       [](World&, GameObject* c, GameObject*) { EXPECT_NE(c->GetComponentInChildren<TextMesh>(true), nullptr); }},
      {"a reference from elsewhere",
       [](World& w, GameObject*, GameObject*) {
         EXPECT_EQ(w.FindObjectOfType<Watcher>()->watched->gameObject()->name, "Cart");
       }},
      {"a new child", [](World& w, GameObject* c, GameObject*) { w.CreateObject("Extra", &c->transform()); }},
      {"a component reference",
       [](World& w, GameObject*, GameObject* c1) {
         EXPECT_EQ(w.FindObjectOfType<Watcher>()->probe->value, 8);
         EXPECT_FALSE(c1->folded());
       }},
  };
  for (const Case& c : cases) {
    bool opened = false;
    RunScript({true, [&](World& w, GameObject* crate0, GameObject* crate1) {
                 c.reach(w, crate0, crate1);
                 // Either crate counts, as the cases do not all aim at the same one.
                 opened = !crate0->folded() || !crate1->folded();
               }});
    EXPECT_TRUE(opened) << c.what;
  }
  // Opened early or late, the world ends up the same.
  const std::string kept = RunScript({});
  // Opens crate 0 through its children and crate 1 through the watcher, before the next frames
  // instead of after them. Neither access changes anything, so the output can be compared with a
  // run that never folds.
  auto same = [](World& w, GameObject* c, GameObject*) {
    c->transform().children();
    w.FindObjectOfType<Watcher>()->probe.get();
  };
  EXPECT_EQ(RunScript({true, same}), kept);
}

TEST(Fold, ASubtreeThatCannotComeBackExactlyStaysReal) {
  struct Case {
    const char* what;
    std::function<void(World&, GameObject* crate)> spoil;
  };
  // Each change is made after the crate was switched off. Removal appears twice because the two
  // moments differ: once the part is already freed, once it is marked for destruction but its
  // frame has not ended.
  const Case cases[] = {
      {"switched on", [](World&, GameObject* c) { c->SetActive(true); }},
      {"a part that cannot describe itself",
       [](World&, GameObject* c) { c->transform().Find("Lid")->gameObject()->AddComponent<Opaque>(); }},
      {"a part added", [](World& w, GameObject* c) { w.CreateObject("Extra", c->transform().Find("Bits")); }},
      {"a part removed and freed",
       [](World& w, GameObject* c) {
         w.Destroy(c->transform().Find("Cart")->gameObject());
         w.RunFrames(1);
       }},
      {"a part destroyed this frame",
       [](World& w, GameObject* c) { w.Destroy(c->transform().Find("Cart")->gameObject()); }},
      {"a routine running on a part",
       [](World& w, GameObject* c) {
         auto* probe = c->transform().Find("Lid")->gameObject()->GetComponent<Probe>();
         // The watcher, outside the crate, owns the routine, but its body runs on the crate's
         // probe. Freeing the probe would leave the routine resuming on a dead object, so
         // searching the crate for routines it started is not enough.
         w.FindObjectOfType<Watcher>()->StartCoroutine(probe->Wait());
       }},
  };
  for (const Case& c : cases) {
    World world;
    RegisterCrate(world, nullptr, nullptr);
    const Template* recipe = world.resources().LoadTemplate(kCrate);
    world.CreateObject("Watcher")->AddComponent<Watcher>();
    GameObject* crate = Instantiate(recipe);
    world.RunFrames(1);
    crate->SetActive(false);
    c.spoil(world, crate);
    // Taken after the change, so the comparison below shows what the refused Fold itself did,
    // which must be nothing.
    const size_t objects = world.objectCount();
    const int children = crate->transform().childCount();
    EXPECT_FALSE(world.Fold(*crate, *recipe)) << c.what;
    EXPECT_FALSE(crate->folded()) << c.what;
    EXPECT_EQ(world.objectCount(), objects) << c.what;
    EXPECT_EQ(crate->transform().childCount(), children) << c.what;
    world.RunFrames(2);  // the routine case: it resumes on a live object
  }
}

TEST(Fold, ADestroyedFoldLeavesItsReferencesEmpty) {
  World world;
  RegisterCrate(world, nullptr, nullptr);
  const Template* recipe = world.resources().LoadTemplate(kCrate);
  GameObject* crate = Instantiate(recipe);
  // Copies taken before the fold, held outside the world. They have no owner in the scene that
  // could update them.
  Ref<TextMesh> label = crate->GetComponent<Holder>()->label;
  Ref<Transform> cart = crate->GetComponent<Holder>()->cart;
  world.RunFrames(1);
  crate->SetActive(false);
  ASSERT_TRUE(world.Fold(*crate, *recipe));
  // The crate is destroyed while still folded. Reading label afterwards must give null and not
  // bring the insides back for an object that is on its way out.
  world.Destroy(crate);
  EXPECT_EQ(label.get(), nullptr) << "destroyed this frame, its insides read as gone at once";
  world.RunFrames(1);
  EXPECT_EQ(label.get(), nullptr);
  EXPECT_EQ(cart.get(), nullptr);
}

TEST(Fold, AnObjectFoldedTwiceComesBackTwice) {
  World world;
  RegisterCrate(world, nullptr, nullptr);
  const Template* recipe = world.resources().LoadTemplate(kCrate);
  GameObject* crate = Instantiate(recipe);
  Ref<TextMesh> label = crate->GetComponent<Holder>()->label;
  Ref<TextMesh> copy = label;
  world.RunFrames(1);
  crate->SetActive(false);
  for (int round = 0; round < 3; ++round) {
    // Writes through the reference while the crate is open: from the second round on, the previous
    // round's reads have opened it. A fold that restored the first saved state would bring back
    // "round 0" later.
    label->text = "round " + std::to_string(round);
    ASSERT_TRUE(world.Fold(*crate, *recipe)) << round;
    EXPECT_EQ(copy->text, "round " + std::to_string(round)) << "an older copy of the reference follows too";
    EXPECT_EQ(label->text, "round " + std::to_string(round));
    // Both references must lead to one and the same object, not merely to equal texts.
    EXPECT_EQ(label.get(), copy.get());
  }
  // The crate is open and switched off here, a state the loop has just shown to be foldable, so
  // the refusal can only come from the recipe.
  const Template other{"Other", [](World& w) { return w.CreateObject("Other"); }};
  EXPECT_FALSE(world.Fold(*crate, other)) << "another recipe does not match";
}
