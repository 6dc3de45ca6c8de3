/*
 * Builds scene objects in thin layers: Group creates an object and places it, Piece and Path start
 * from Group and add one component, and the Add functions fit a component to an object that
 * already exists. Each function fills in its fields and returns the pointer, so a builder can go
 * on setting up what it got.
 */
#include "app/scenes/SceneKit.h"

namespace borer::kit {

using namespace platform;

std::shared_ptr<Material> MakeMaterial(std::string name, Color color) {
  auto m = std::make_shared<Material>();
  m->name = std::move(name);
  m->color = color;
  return m;
}

GameObject* Group(World& w, const std::string& name, Transform* parent, Vector3 localPosition) {
  GameObject* g = w.CreateObject(name, parent);
  g->transform().SetLocalPosition(localPosition);
  return g;
}

GameObject* Piece(World& w, const std::string& name, Transform* parent, Vector3 localPosition, MeshShape shape,
                  Vector3 size, const std::shared_ptr<Material>& material) {
  GameObject* g = Group(w, name, parent, localPosition);
  auto* r = g->AddComponent<MeshRenderer>();
  r->shape = shape;
  r->size = size;
  // Pieces built with the same pointer share one material, so a later change to it reaches them
  // all.
  r->material = material;
  return g;
}

BoxCollider* AddBox(GameObject* g, Vector3 size, bool trigger) {
  auto* c = g->AddComponent<BoxCollider>();
  c->size = size;
  c->isTrigger = trigger;
  return c;
}

SphereCollider* AddSphere(GameObject* g, float radius, bool trigger) {
  auto* c = g->AddComponent<SphereCollider>();
  c->radius = radius;
  c->isTrigger = trigger;
  return c;
}

SplinePath* Path(World& w, const std::string& name, Transform* parent, Vector3 localPosition,
                 std::vector<Vector3> anchors, bool loop) {
  GameObject* g = Group(w, name, parent, localPosition);
  auto* path = g->AddComponent<SplinePath>();
  // Anchors move with the object: placed at (0, 0, 10) without rotation or scale, it puts anchor
  // (0, 1, 4) at (0, 1, 14).
  path->anchors = std::move(anchors);
  path->loop = loop;
  return path;
}

Animator* AddAnimator(GameObject* g, std::vector<std::string> states, float speed) {
  auto* a = g->AddComponent<Animator>();
  a->states = std::move(states);
  a->speed = speed;
  return a;
}

// Numbers are not padded: 2 and 10 give "name (2)" and "name (10)".
std::string Numbered(const std::string& name, int i) { return name + " (" + std::to_string(i) + ")"; }

}  // namespace borer::kit
