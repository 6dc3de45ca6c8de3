#pragma once
// Small helpers the game scene's builders share: groups, mesh pieces,
// colliders, paths and animation controllers, each created under a parent
// with a local placement.
#include <memory>
#include <string>
#include <vector>

#include "platform/Animation.h"
#include "platform/Paths.h"
#include "platform/Physics.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

namespace borer::kit {

std::shared_ptr<platform::Material> MakeMaterial(std::string name, platform::Color color);

/// An empty object at `localPosition` under `parent` (a root when null).
platform::GameObject* Group(platform::World& w, const std::string& name, platform::Transform* parent,
                            platform::Vector3 localPosition = {});

/// An object with a mesh renderer of `shape` and `size`.
platform::GameObject* Piece(platform::World& w, const std::string& name, platform::Transform* parent,
                            platform::Vector3 localPosition, platform::MeshShape shape, platform::Vector3 size,
                            const std::shared_ptr<platform::Material>& material);

platform::BoxCollider* AddBox(platform::GameObject* g, platform::Vector3 size, bool trigger);
platform::SphereCollider* AddSphere(platform::GameObject* g, float radius, bool trigger);

/// A path object under `parent` with its anchors in the object's local space.
platform::SplinePath* Path(platform::World& w, const std::string& name, platform::Transform* parent,
                           platform::Vector3 localPosition, std::vector<platform::Vector3> anchors,
                           bool loop = false);

platform::Animator* AddAnimator(platform::GameObject* g, std::vector<std::string> states, float speed = 1.0f);

/// "name (i)", the numbering of copies.
std::string Numbered(const std::string& name, int i);

}  // namespace borer::kit
