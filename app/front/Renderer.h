#pragma once
// The scene renderer: every mesh renderer on an object active in the
// hierarchy, drawn from its world placement with its material's colour and
// look (Looks.h) under a sun whose shadow map covers the part of the scene in
// view, with the lamps among them lighting what is around them; 3D text
// labels; particle bursts (rock chips and dust) while a particle system
// plays; all seen from the main camera with its field of view. How much of
// this a frame draws is its quality step (QualityStep.h).
//
// Shapes fill their `size` (see Meshes.h); cylinders and capsules run along
// the size component that differs from the other two.
#include <cstdint>
#include <string>
#include <vector>

#include "app/front/Gl.h"
#include "app/front/Looks.h"
#include "app/front/Mat4.h"
#include "app/front/QualityStep.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

struct ImFont;

namespace borer::front {

/// What the last frame drew.
struct RenderStats {
  int meshes = 0;
  /// Cylinders drawn as open bores (the camera looks along their inside).
  int bores = 0;
  int labels = 0;
  int particles = 0;
  /// Instances drawn into the shadow map (0 when the step has no shadows).
  int shadowCasters = 0;
  /// Lamps lighting the frame.
  int lamps = 0;
  bool camera = false;
};

/// The font the labels are drawn with: an ImGui font and its atlas texture.
struct LabelFont {
  const ImFont* font = nullptr;
  uint32_t texture = 0;
};

class SceneRenderer {
 public:
  explicit SceneRenderer(const Gl& gl) : gl_(gl) {}
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  /// Compiles the shaders and uploads the unit meshes; false with `error`.
  bool Init(std::string* error);
  /// Clears and draws `world` into the current framebuffer, `width` × `height` pixels.
  void Render(platform::World& world, int width, int height, const LabelFont& font);
  const RenderStats& stats() const { return stats_; }
  /// The quality step the next frames draw with (0 .. kTopQualityStep).
  void SetQualityStep(int step);
  int qualityStep() const { return qualityStep_; }
  /// View × projection of the last frame (screen-space checks in tests).
  const Mat4& viewProjection() const { return viewProj_; }
  /// Distance from the eye along the view of a depth-buffer value of the last frame.
  float EyeDistance(float bufferDepth) const {
    const float ndc = bufferDepth * 2 - 1;
    return 2 * near_ * far_ / (far_ + near_ - ndc * (far_ - near_));
  }

 private:
  struct Instance {
    float model[16];
    float normal[9];  // columns of the normal matrix
    float color[4];
    float look[4];  // finish, edge radius, rounding shape, unused
  };
  struct Mesh {
    uint32_t vao = 0, vbo = 0, ebo = 0, instances = 0;
    int indexCount = 0;
    std::vector<Instance> batch[kFinishes];
    std::vector<Instance> casters;
  };
  struct Lamp {
    platform::Vector3 position;
    platform::Color color;
    float strength;
  };
  struct LabelVertex {
    float x, y, z, u, v, r, g, b, a;
  };

  void Visit(platform::GameObject* object, const Mat4& parent);
  void AddMesh(const platform::MeshRenderer& renderer, const Mat4& world);
  void AddLabel(const platform::TextMesh& label, const Mat4& world);
  void AddBurst(const platform::ParticleSystem& particles, const Mat4& world);
  void AddInstance(int mesh, const Mat4& model, platform::Color color, Finish finish, const float look[4],
                   bool casts);
  uint32_t MeshProgram(int finish, std::string* error);
  void UseMeshProgram(int finish, bool shadows);
  bool PrepareShadowMap();
  void FitShadow(const platform::Camera& camera, float aspect);
  void DrawShadowMap();
  void CollectLamps();
  void Upload(Mesh& m, const std::vector<Instance>& instances);
  void DrawBatches(bool shadows);
  void DrawLabels();

  const Gl& gl_;
  // Per quality step and finish, compiled when first needed.
  uint32_t meshPrograms_[kTopQualityStep + 1][kFinishes] = {};
  uint32_t labelProgram_ = 0, shadowProgram_ = 0;
  platform::Color background_;
  float lampData_[2][8 * 4] = {};  // positions and ranges, colours and strengths
  uint32_t shadowTexture_ = 0, shadowFramebuffer_ = 0;
  int shadowSize_ = 0;
  Mat4 lightViewProj_, shadowMatrix_;
  float shadowTexelMetres_ = 0, shadowDepthMetres_ = 1;
  int qualityStep_ = kTopQualityStep;
  std::vector<Lamp> lamps_;
  // The five shapes, then the open bore of a cylinder seen from inside.
  static constexpr int kBore = 5;
  Mesh meshes_[6];
  uint32_t labelVao_ = 0, labelVbo_ = 0;
  std::vector<LabelVertex> labels_;
  RenderStats stats_;
  Mat4 viewProj_;
  float near_ = 0.1f, far_ = 500.0f;
  platform::Vector3 cameraPosition_;
  LabelFont font_;
  double time_ = 0;
};

}  // namespace borer::front
