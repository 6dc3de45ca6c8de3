/*
 * Keeps templates and sprites in maps by path and turns a template into live objects in the
 * current world. Registering a path again replaces its entry, and looking up an unknown path gives
 * null.
 */
#include "platform/Resources.h"

#include "platform/Log.h"

namespace platform {

void Resources::RegisterTemplate(const std::string& path, std::function<GameObject*(World&)> build) {
  templates_[path] = Template{path, std::move(build)};
}

void Resources::RegisterSprite(const std::string& path, Sprite sprite) {
  sprites_[path] = std::make_shared<Sprite>(std::move(sprite));
}

const Template* Resources::LoadTemplate(const std::string& path) const {
  auto it = templates_.find(path);
  return it == templates_.end() ? nullptr : &it->second;
}

const Sprite* Resources::LoadSprite(const std::string& path) const {
  auto it = sprites_.find(path);
  return it == sprites_.end() ? nullptr : it->second.get();
}

GameObject* Instantiate(const Template* t, Vector3 position, Quaternion rotation, Transform* parent) {
  if (!t || !t->build) {
    Debug::LogError("Instantiate: the template is absent");
    return nullptr;
  }
  World& w = World::Current();
  GameObject* root = nullptr;
  {
    // Wake-up callbacks are held back until this scope ends, so Awake already sees the root under
    // its parent and in its final place.
    World::BuildScope scope(w);
    root = t->build(w);
    if (root) {
      root->transform().SetParent(parent, false);
      root->transform().SetPosition(position);
      root->transform().SetRotation(rotation);
    }
  }
  return root;
}

}  // namespace platform
