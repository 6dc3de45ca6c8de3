#pragma once
// Resources by path: templates (object factories), sprites and configuration
// assets, registered at start-up under paths like "UserConsent/GDPR/GDPRCanvas".
// Loading an unknown path yields absent.
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/Scene.h"

namespace platform {

/// A template object: a factory that builds a fresh object tree and wires the
/// references inside it. The root it returns is placed by Instantiate.
struct Template {
  std::string path;
  std::function<GameObject*(World&)> build;
};

/// An image the UI shows; the front end draws it from its colour and label.
struct Sprite {
  std::string name;
  Color color = Color::white();
};

class Resources {
 public:
  void RegisterTemplate(const std::string& path, std::function<GameObject*(World&)> build);
  void RegisterSprite(const std::string& path, Sprite sprite);
  /// Any configuration asset, held by shared pointer.
  template <class T>
  void RegisterAsset(const std::string& path, std::shared_ptr<T> asset) {
    assets_[path] = std::move(asset);
  }

  /// Null when the path is unknown.
  const Template* LoadTemplate(const std::string& path) const;
  const Sprite* LoadSprite(const std::string& path) const;
  template <class T>
  std::shared_ptr<T> LoadAsset(const std::string& path) const {
    auto it = assets_.find(path);
    if (it == assets_.end()) return nullptr;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&it->second)) return *p;
    return nullptr;
  }

 private:
  std::map<std::string, Template> templates_;
  std::map<std::string, std::shared_ptr<Sprite>> sprites_;
  std::map<std::string, std::any> assets_;
};

/// Entry points on the current world's resources.
inline const Template* LoadTemplate(const std::string& path) { return World::Current().resources().LoadTemplate(path); }
inline const Sprite* LoadSprite(const std::string& path) { return World::Current().resources().LoadSprite(path); }
template <class T>
std::shared_ptr<T> LoadAsset(const std::string& path) {
  return World::Current().resources().LoadAsset<T>(path);
}

/// Builds a fresh copy of the template with its root at a world position and
/// rotation under `parent`; creation callbacks run once the tree is complete.
/// Null (with a log line) for an absent template.
GameObject* Instantiate(const Template* t, Vector3 position = {}, Quaternion rotation = {},
                        Transform* parent = nullptr);

}  // namespace platform
