#pragma once
// Scene objects written out as text, every detail the game can read of them
// (names, order, flags, exact placements, component state), so that two
// scenes that should be alike compare as strings and a difference shows
// where it is.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/Animation.h"
#include "platform/Paths.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

namespace scene_dump {

using platform::Component;
using platform::GameObject;
using platform::Transform;

inline std::string Bits(float f) {
  char b[16];
  uint32_t u;
  std::memcpy(&u, &f, 4);
  std::snprintf(b, sizeof b, "%08x", u);
  return b;
}
inline std::string Bits(platform::Vector3 v) { return Bits(v.x) + "," + Bits(v.y) + "," + Bits(v.z); }
inline std::string Bits(platform::Quaternion q) {
  return Bits(q.x) + "," + Bits(q.y) + "," + Bits(q.z) + "," + Bits(q.w);
}
inline std::string Bits(platform::Color c) { return Bits(c.r) + "," + Bits(c.g) + "," + Bits(c.b) + "," + Bits(c.a); }

inline std::string PathOf(const Transform* t) {
  if (!t) return "-";
  std::string p = t->gameObject()->name;
  for (t = t->parent(); t; t = t->parent()) p = t->gameObject()->name + "/" + p;
  return p;
}

/// An engine component's state; for any other, its enabled flag and "other".
inline std::string DescribeComponent(Component* c) {
  using namespace platform;
  std::string s = c->enabled() ? "on " : "off ";
  if (auto* m = dynamic_cast<MeshRenderer*>(c))
    return s + "mesh " + std::to_string(static_cast<int>(m->shape)) + " " + Bits(m->size) + " " +
           (m->material ? m->material->name + " " + Bits(m->material->color) : "-");
  if (auto* t = dynamic_cast<TextMesh*>(c)) return s + "text " + t->text + " " + Bits(t->color) + Bits(t->characterSize);
  if (auto* p = dynamic_cast<ParticleSystem*>(c))
    return s + "particles " + (p->isPlaying() ? "playing " : "still ") + std::to_string(p->playCount()) + " " +
           std::to_string(p->startTime());
  if (auto* a = dynamic_cast<Animator*>(c))
    return s + "animator " + a->currentState() + " " + Bits(a->normalizedTime()) + " " +
           std::to_string(a->playCount());
  if (auto* p = dynamic_cast<SplinePath*>(c)) {
    s += "path " + std::to_string(p->anchors.size()) + (p->loop ? " loop" : "");
    for (const Follower& f : p->followers) s += " " + PathOf(f.target.get()) + "@" + Bits(f.fraction);
    return s;
  }
  if (auto* r = dynamic_cast<Rigidbody*>(c))
    return s + "body " + (r->isKinematic ? "kinematic " : "simulated ") + (r->useGravity ? "gravity " : "") +
           Bits(r->mass) + " " + Bits(r->velocity);
  if (auto* b = dynamic_cast<BoxCollider*>(c))
    return s + "box " + (b->isTrigger ? "trigger " : "") + Bits(b->center) + " " + Bits(b->size);
  if (auto* b = dynamic_cast<SphereCollider*>(c))
    return s + "sphere " + (b->isTrigger ? "trigger " : "") + Bits(b->center) + " " + Bits(b->radius);
  return s + "other";
}

using Describer = std::function<std::string(Component*)>;

/// One object: path, own and hierarchy flags, child count, exact local
/// placement, then its components.
inline std::string DumpObject(GameObject* g, const Describer& describe) {
  const Transform& t = g->transform();
  std::string out = PathOf(&t) + (g->activeSelf() ? " self-on" : " self-off") +
                    (g->activeInHierarchy() ? " on" : " off") + " children " + std::to_string(t.childCount()) + " " +
                    Bits(t.localPosition()) + " " + Bits(t.localRotation()) + " " + Bits(t.localScale()) + "\n";
  for (auto& c : g->components()) out += "  " + describe(c.get()) + "\n";
  return out;
}

/// The descendants of `root`, parent before children (the root left out).
inline std::string DumpBelow(Transform& root, const Describer& describe) {
  std::string out;
  for (Transform* child : root.children()) {
    out += DumpObject(child->gameObject(), describe);
    out += DumpBelow(*child, describe);
  }
  return out;
}

/// The whole world in its own order, then the components' creation order.
inline std::string DumpWorld(platform::World& world, const Describer& describe) {
  std::string out;
  for (GameObject* g : world.Objects()) out += DumpObject(g, describe);
  out += "order:";
  for (Component* c : world.Components()) out += " " + PathOf(&c->transform());
  return out + "\n";
}

}  // namespace scene_dump
