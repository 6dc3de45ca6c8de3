#pragma once
// What the logic sets and the renderer shows: mesh renderers with materials,
// 3D text labels, particle systems and the camera. Plain data headless.
#include <memory>
#include <string>

#include "platform/Scene.h"

namespace platform {

/// A named surface look; renderers may share one.
struct Material {
  std::string name;
  Color color{0.8f, 0.8f, 0.8f, 1};
};

enum class MeshShape { Box, Cylinder, Sphere, Plane, Capsule };

class MeshRenderer : public Component {
 public:
  MeshShape shape = MeshShape::Box;
  std::shared_ptr<Material> material;
  /// Shape size in local units before the transform's scale.
  Vector3 size{1, 1, 1};
};

/// A text label placed in the 3D scene (layer numbers, coin pop-ups).
class TextMesh : public Component {
 public:
  std::string text;
  Color color = Color::white();
  float characterSize = 1.0f;
};

/// A burst effect; `Play` restarts it.
class ParticleSystem : public Component {
 public:
  Color color{0.55f, 0.4f, 0.25f, 1};
  /// Seconds a burst stays visible.
  float duration = 1.0f;
  void Play();
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }
  int playCount() const { return playCount_; }
  /// Game time at the last Play.
  double startTime() const { return startTime_; }

 protected:
  void Update() override;

 private:
  bool playing_ = false;
  int playCount_ = 0;
  double startTime_ = 0;
};

class Camera : public Component {
 public:
  /// Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  float nearClip = 0.1f;
  float farClip = 500.0f;
  Color background{0.55f, 0.75f, 0.95f, 1};
  /// The scene's main camera (the first such, else the first camera).
  bool isMain = true;

  static Camera* main() { return World::Current().mainCamera(); }
};

}  // namespace platform
