// Scene renderer (see Renderer.h).
//
// Index
//   Init / ~          programs, unit meshes, buffers, the shadow map
//   Render            camera, traversal, shadow pass, batches
//   FitShadow         the light's view of the part of the scene in view
//   Visit / Add*      what each component contributes
//   Draw*             the instanced draws and the label pass
#include "app/front/Renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/front/Hash01.h"
#include "app/front/Looks.h"
#include "app/front/Meshes.h"
#include "app/front/Shaders.h"
#include "platform/Window.h"

namespace borer::front {

using platform::Color;
using platform::GameObject;
using platform::MeshShape;
using platform::Quaternion;
using platform::Vector3;

namespace {

// How a shader or a program is asked about a step it went through.
struct GlStepCheck {
  PFNGLGETSHADERIVPROC getStatus;  // glGetShaderiv or glGetProgramiv (one signature)
  PFNGLGETSHADERINFOLOGPROC getLog;
  PFNGLDELETESHADERPROC destroy;
  const char* failure;  // what the error says before the driver's log
};

// True when `object` passed the step `status` names; otherwise its log goes
// to *error and the object is deleted.
bool Passed(GLuint object, GLenum status, const GlStepCheck& check, std::string* error) {
  GLint ok = 0;
  check.getStatus(object, status, &ok);
  if (ok) return true;
  char log[1024] = {};
  check.getLog(object, sizeof log, nullptr, log);
  *error = std::string(check.failure) + log;
  check.destroy(object);
  return false;
}

uint32_t Compile(const Gl& gl, GLenum kind, const char* source, const std::string& defines, std::string* error) {
  GLuint s = gl.CreateShader(kind);
  // The version line is the context's: the desktop's GLSL or the browser's GLSL ES.
  const char* parts[] = {platform::Window::ShaderPrelude(), defines.c_str(), source};
  gl.ShaderSource(s, 3, parts, nullptr);
  gl.CompileShader(s);
  const GlStepCheck compiled{gl.GetShaderiv, gl.GetShaderInfoLog, gl.DeleteShader, "shader does not compile: "};
  if (!Passed(s, GL_COMPILE_STATUS, compiled, error)) return 0;
  return s;
}

uint32_t Link(const Gl& gl, const char* vertex, const char* fragment, std::string* error,
              const std::string& defines = {}) {
  GLuint vs = Compile(gl, GL_VERTEX_SHADER, vertex, {}, error);
  if (!vs) return 0;
  GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, fragment, defines, error);
  if (!fs) {
    gl.DeleteShader(vs);
    return 0;
  }
  GLuint p = gl.CreateProgram();
  gl.AttachShader(p, vs);
  gl.AttachShader(p, fs);
  gl.LinkProgram(p);
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  const GlStepCheck linked{gl.GetProgramiv, gl.GetProgramInfoLog, gl.DeleteProgram, "shader program does not link: "};
  if (!Passed(p, GL_LINK_STATUS, linked, error)) return 0;
  return p;
}

// The enum's value is the index into meshes_. Init casts the same numbers back to MeshShape to
// build the meshes, so a shape's value must stay below kBore.
int MeshIndex(MeshShape s) { return static_cast<int>(s); }

// One UTF-8 code point from `s`; advances `s`. A broken sequence reads as '?'.
unsigned int NextCodePoint(const char*& s, const char* end) {
  // Needs s < end. At least one byte is consumed whatever follows, which is what guarantees that
  // AddLabel's loop ends.
  const auto b = static_cast<unsigned char>(*s++);
  if (b < 0x80) return b;
  // The lead byte tells how many continuation bytes follow; 0x80 to 0xbf is a continuation byte
  // with no lead and gives -1.
  int extra = b >= 0xf0 ? 3 : b >= 0xe0 ? 2 : b >= 0xc0 ? 1 : -1;
  if (extra < 0 || end - s < extra) return '?';
  // The mask keeps the lead byte's payload: 0x1f, 0x0f or 0x07 for 1, 2 or 3 further bytes. For E2
  // 82 AC, the lead gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
  unsigned int cp = b & (0x3fu >> extra);
  for (int i = 0; i < extra; ++i) {
    const auto c = static_cast<unsigned char>(*s);
    // The offending byte is not consumed, so it is read again as the start of the next character.
    if ((c & 0xc0) != 0x80) return '?';
    cp = (cp << 6) | (c & 0x3fu);
    ++s;
  }
  return cp;
}


// The mesh rotation that turns the unit mesh's y axis onto `axis`, and the
// mesh-space scale that gives the shape its `size` after that rotation.
Mat4 RoundShapeFit(Vector3 size) {
  switch (RoundShapeAxis(size)) {
    case 0:
      // The scale acts before the rotation, so the mesh's y takes the length that will end up
      // along x. A 6 × 2 × 2 size scales the mesh by (2, 6, 2), and the turn about z lays the 6
      // along x.
      return Mat4::Rotation(Quaternion::AngleAxis(-90, {0, 0, 1})) * Mat4::Scale({size.y, size.x, size.z});
    case 2:
      // The same for z: a 0.3 × 0.3 × 0.4 size scales the mesh by (0.3, 0.4, 0.3), then the turn
      // about x brings the 0.4 onto z.
      return Mat4::Rotation(Quaternion::AngleAxis(90, {1, 0, 0})) * Mat4::Scale({size.x, size.z, size.y});
    default:
      return Mat4::Scale(size);
  }
}

// The sun: from above, a little from the side and from behind the view down
// the tunnel, so the shadows fall ahead of the parts that cast them.
const Vector3 kSun = Vector3(-0.42f, 1.0f, 0.5f).normalized();
// How far down the view the shadow map reaches: the part of the tunnel
// where a shadow is more than a few pixels.
constexpr float kShadowReach = 26.0f;
// How far above the view's slice casters may stand.
constexpr float kShadowHeadroom = 30.0f;
constexpr int kLampSlots = 6;
constexpr float kLampRange = 7.0f;

float LookShape(MeshShape s) {
  switch (s) {
    case MeshShape::Box: return 0;
    case MeshShape::Cylinder: return 1;
    default: return 2;
  }
}

Vector3 Column(const Mat4& m, int c) { return {m.at(0, c), m.at(1, c), m.at(2, c)}; }

}  // namespace

// ---- Init / teardown -------------------------------------------------------------

SceneRenderer::~SceneRenderer() {
  if (!gl_.DeleteBuffers) return;
  for (Mesh& m : meshes_) {
    if (m.vao) gl_.DeleteVertexArrays(1, &m.vao);
    uint32_t buffers[3] = {m.vbo, m.ebo, m.instances};
    gl_.DeleteBuffers(3, buffers);
  }
  if (labelVao_) gl_.DeleteVertexArrays(1, &labelVao_);
  if (labelVbo_) gl_.DeleteBuffers(1, &labelVbo_);
  if (shadowFramebuffer_) gl_.DeleteFramebuffers(1, &shadowFramebuffer_);
  if (shadowTexture_) gl_.DeleteTextures(1, &shadowTexture_);
  for (auto& step : meshPrograms_)
    for (uint32_t p : step)
      if (p) gl_.DeleteProgram(p);
  if (labelProgram_) gl_.DeleteProgram(labelProgram_);
  if (shadowProgram_) gl_.DeleteProgram(shadowProgram_);
}

bool SceneRenderer::Init(std::string* error) {
  for (int finish = 0; finish < kFinishes; ++finish)
    if (!MeshProgram(finish, error)) return false;
  labelProgram_ = Link(gl_, shaders::kLabelVertex, shaders::kLabelFragment, error);
  if (!labelProgram_) return false;
  shadowProgram_ = Link(gl_, shaders::kShadowVertex, shaders::kShadowFragment, error);
  if (!shadowProgram_) return false;

  for (int index = 0; index <= kBore; ++index) {
    Mesh& m = meshes_[index];
    MeshData data = index == kBore ? BuildBoreMesh() : BuildUnitMesh(static_cast<MeshShape>(index));
    m.indexCount = static_cast<int>(data.indices.size());
    gl_.GenVertexArrays(1, &m.vao);
    gl_.BindVertexArray(m.vao);
    gl_.GenBuffers(1, &m.vbo);
    gl_.BindBuffer(GL_ARRAY_BUFFER, m.vbo);
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                   data.vertices.data(), GL_STATIC_DRAW);
    gl_.EnableVertexAttribArray(0);
    gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
    gl_.EnableVertexAttribArray(1);
    gl_.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                            reinterpret_cast<const void*>(3 * sizeof(float)));
    gl_.GenBuffers(1, &m.ebo);
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                   data.indices.data(), GL_STATIC_DRAW);
    gl_.GenBuffers(1, &m.instances);
    gl_.BindBuffer(GL_ARRAY_BUFFER, m.instances);
    const GLsizei stride = sizeof(Instance);
    for (int c = 0; c < 4; ++c) {
      gl_.EnableVertexAttribArray(2 + c);
      gl_.VertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(Instance, model) + c * 4 * sizeof(float)));
      gl_.VertexAttribDivisor(2 + c, 1);
    }
    for (int c = 0; c < 3; ++c) {
      gl_.EnableVertexAttribArray(6 + c);
      gl_.VertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(Instance, normal) + c * 3 * sizeof(float)));
      gl_.VertexAttribDivisor(6 + c, 1);
    }
    gl_.EnableVertexAttribArray(9);
    gl_.VertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Instance, color)));
    gl_.VertexAttribDivisor(9, 1);
    gl_.EnableVertexAttribArray(10);
    gl_.VertexAttribPointer(10, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Instance, look)));
    gl_.VertexAttribDivisor(10, 1);
  }

  gl_.GenVertexArrays(1, &labelVao_);
  gl_.BindVertexArray(labelVao_);
  gl_.GenBuffers(1, &labelVbo_);
  gl_.BindBuffer(GL_ARRAY_BUFFER, labelVbo_);
  const GLsizei stride = sizeof(LabelVertex);
  gl_.EnableVertexAttribArray(0);
  gl_.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
  gl_.EnableVertexAttribArray(1);
  gl_.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
  gl_.EnableVertexAttribArray(2);
  gl_.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(5 * sizeof(float)));
  gl_.BindVertexArray(0);
  return true;
}

void SceneRenderer::SetQualityStep(int step) { qualityStep_ = std::clamp(step, 0, kTopQualityStep); }

uint32_t SceneRenderer::MeshProgram(int finish, std::string* error) {
  uint32_t& program = meshPrograms_[qualityStep_][finish];
  if (program) return program;
  const RenderQuality& q = QualityOf(qualityStep_);
  const std::string defines = "#define FINISH " + std::to_string(finish) + "\n#define SHADOW_TAPS " +
                              std::to_string(q.shadowSize > 0 ? q.shadowTaps : 0) + "\n#define OCCLUSION " +
                              std::to_string(q.occlusionTaps) + "\n#define OCTAVES " + std::to_string(q.rockOctaves) +
                              "\n#define LAMPS " + std::to_string(std::min(q.lamps, kLampSlots)) + "\n";
  program = Link(gl_, shaders::kMeshVertex, shaders::kMeshFragment, error, defines);
  return program;
}

// The depth texture of the current step's size; false when the step draws no
// shadows or the context cannot make one (the frame is then drawn unshadowed).
bool SceneRenderer::PrepareShadowMap() {
  const int size = QualityOf(qualityStep_).shadowSize;
  if (size <= 0) return false;
  if (size == shadowSize_ && shadowFramebuffer_) return true;
  if (!shadowTexture_) gl_.GenTextures(1, &shadowTexture_);
  gl_.ActiveTexture(GL_TEXTURE1);
  gl_.BindTexture(GL_TEXTURE_2D, shadowTexture_);
  gl_.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
  // Compared in the lookup, filtered between texels: soft edges for free.
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  gl_.ActiveTexture(GL_TEXTURE0);
  if (!shadowFramebuffer_) gl_.GenFramebuffers(1, &shadowFramebuffer_);
  GLint previous = 0;
  gl_.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
  gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowTexture_, 0);
  const GLenum none = GL_NONE;
  gl_.DrawBuffers(1, &none);
  gl_.ReadBuffer(GL_NONE);
  const bool complete = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  if (!complete) {
    gl_.DeleteFramebuffers(1, &shadowFramebuffer_);
    shadowFramebuffer_ = 0;
    return false;
  }
  shadowSize_ = size;
  return true;
}

// ---- Render --------------------------------------------------------------------------

void SceneRenderer::Render(platform::World& world, int width, int height, const LabelFont& font) {
  stats_ = {};
  font_ = font;
  time_ = world.clock().time;
  for (Mesh& m : meshes_) {
    for (auto& batch : m.batch) batch.clear();
    m.casters.clear();
  }
  labels_.clear();
  lamps_.clear();

  gl_.Viewport(0, 0, width, height);
  platform::Camera* camera = world.mainCamera();
  Color background = camera ? camera->background : platform::Camera{}.background;
  gl_.ClearColor(background.r, background.g, background.b, 1);
  gl_.DepthMask(GL_TRUE);
  gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!camera || width <= 0 || height <= 0) return;
  stats_.camera = true;

  const platform::Transform& ct = camera->transform();
  cameraPosition_ = ct.position();
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  const float nearClip = std::max(camera->nearClip, 0.01f);
  const float farClip = std::max(camera->farClip, nearClip + 1);
  near_ = nearClip;
  far_ = farClip;
  viewProj_ = Mat4::Perspective(std::clamp(camera->fieldOfView, 1.0f, 179.0f), aspect, nearClip, farClip) *
              Mat4::View(cameraPosition_, ct.rotation());

  // Roots in creation order; each subtree stops at an inactive object.
  for (GameObject* g : world.Objects())
    if (!g->transform().parent()) Visit(g, Mat4::Identity());

  const bool shadows = PrepareShadowMap();
  if (shadows) {
    FitShadow(*camera, aspect);
    DrawShadowMap();
    gl_.Viewport(0, 0, width, height);
  }

  gl_.Enable(GL_DEPTH_TEST);
  gl_.DepthFunc(GL_LEQUAL);
  // The view mirrors the left-handed scene, so outward faces wind clockwise on screen.
  gl_.Enable(GL_CULL_FACE);
  gl_.CullFace(GL_BACK);
  gl_.FrontFace(GL_CW);
  gl_.Disable(GL_BLEND);

  background_ = background;
  CollectLamps();
  DrawBatches(shadows);
  DrawLabels();
  gl_.BindVertexArray(0);
  gl_.UseProgram(0);
}

// The lamps nearest the eye light the frame.
void SceneRenderer::CollectLamps() {
  const int slots = std::min(kLampSlots, QualityOf(qualityStep_).lamps);
  const int count = std::min(static_cast<int>(lamps_.size()), slots);
  std::partial_sort(lamps_.begin(), lamps_.begin() + count, lamps_.end(), [&](const Lamp& a, const Lamp& b) {
    return (a.position - cameraPosition_).sqrMagnitude() < (b.position - cameraPosition_).sqrMagnitude();
  });
  std::fill(std::begin(lampData_[0]), std::end(lampData_[0]), 0.0f);
  std::fill(std::begin(lampData_[1]), std::end(lampData_[1]), 0.0f);
  for (int i = 0; i < count; ++i) {
    const Lamp& l = lamps_[static_cast<size_t>(i)];
    float* p = &lampData_[0][i * 4];
    float* c = &lampData_[1][i * 4];
    p[0] = l.position.x, p[1] = l.position.y, p[2] = l.position.z, p[3] = kLampRange;
    c[0] = l.color.r, c[1] = l.color.g, c[2] = l.color.b, c[3] = l.strength;
  }
  // Unused slots keep a range, so their fall-off divides by nothing zero.
  for (int i = count; i < slots; ++i) lampData_[0][i * 4 + 3] = kLampRange;
  stats_.lamps = count;
}

void SceneRenderer::UseMeshProgram(int finish, bool shadows) {
  std::string error;
  uint32_t program = MeshProgram(finish, &error);
  if (!program) {
    // A step whose variant this context cannot compile draws with the full look's.
    program = meshPrograms_[kTopQualityStep][finish];
  }
  gl_.UseProgram(program);
  auto at = [&](const char* name) { return gl_.GetUniformLocation(program, name); };
  gl_.UniformMatrix4fv(at("uViewProj"), 1, GL_FALSE, viewProj_.m);
  gl_.Uniform3f(at("uCamera"), cameraPosition_.x, cameraPosition_.y, cameraPosition_.z);
  gl_.Uniform3f(at("uLight"), kSun.x, kSun.y, kSun.z);
  gl_.Uniform3f(at("uFog"), background_.r, background_.g, background_.b);
  // Fog starts past the near scene and reaches the background at the far end.
  const float fogFar = std::min(far_, 140.0f);
  gl_.Uniform2f(at("uFogRange"), fogFar * 0.35f, fogFar);
  gl_.Uniform1i(at("uShadowMap"), 1);
  gl_.UniformMatrix4fv(at("uShadowMatrix"), 1, GL_FALSE, shadowMatrix_.m);
  gl_.Uniform3f(at("uShadowScale"), shadows ? 1.0f / static_cast<float>(shadowSize_) : 0, shadowTexelMetres_,
                shadowDepthMetres_);
  const int slots = std::min(kLampSlots, QualityOf(qualityStep_).lamps);
  if (slots > 0) {
    gl_.Uniform4fv(at("uLamps"), slots, lampData_[0]);
    gl_.Uniform4fv(at("uLampColors"), slots, lampData_[1]);
  }
}

// ---- FitShadow -----------------------------------------------------------------------

// An orthographic view along the sun round the slice of the camera's view
// from its near plane to kShadowReach, with room above for casters. The
// square it covers keeps its size from frame to frame and moves in whole
// texels, so shadow edges stand still while the camera rides along.
void SceneRenderer::FitShadow(const platform::Camera& camera, float aspect) {
  const Quaternion rotation = camera.transform().rotation();
  const Vector3 forward = rotation * Vector3(0, 0, 1), up = rotation * Vector3(0, 1, 0),
                right = rotation * Vector3(1, 0, 0);
  const float tanHalf = std::tan(std::clamp(camera.fieldOfView, 1.0f, 179.0f) * platform::kDeg2Rad * 0.5f);
  const float reach = std::min(far_, kShadowReach);

  // The light's axes: u, v across its view, w along its rays.
  const Vector3 w = -kSun;
  const Vector3 u = Vector3::Cross(std::fabs(w.y) > 0.9f ? Vector3(0, 0, 1) : Vector3(0, 1, 0), w).normalized();
  const Vector3 v = Vector3::Cross(w, u);
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  float radius = 0;
  const Vector3 centreOfSlice = cameraPosition_ + forward * ((near_ + reach) * 0.5f);
  for (float d : {near_, reach})
    for (float sx : {-1.0f, 1.0f})
      for (float sy : {-1.0f, 1.0f}) {
        Vector3 p = cameraPosition_ + forward * d + right * (sx * d * tanHalf * aspect) + up * (sy * d * tanHalf);
        radius = std::max(radius, (p - centreOfSlice).magnitude());
        const float c[3] = {Vector3::Dot(p, u), Vector3::Dot(p, v), Vector3::Dot(p, w)};
        for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
      }
  // A square the size of the slice's bounding sphere, whatever way it turns.
  const float side = std::ceil(radius * 2);
  const float texel = side / static_cast<float>(shadowSize_);
  const float cx = Vector3::Dot(centreOfSlice, u), cy = Vector3::Dot(centreOfSlice, v);
  const float x0 = std::floor((cx - side * 0.5f) / texel) * texel, y0 = std::floor((cy - side * 0.5f) / texel) * texel;
  const float z0 = lo[2] - kShadowHeadroom, z1 = hi[2] + 1;

  // Light space to 0..1 on each axis, then to the −1..1 of clip space.
  Mat4 toUnit;
  for (int c = 0; c < 3; ++c) {
    toUnit.at(0, c) = (c == 0 ? u.x : c == 1 ? u.y : u.z) / side;
    toUnit.at(1, c) = (c == 0 ? v.x : c == 1 ? v.y : v.z) / side;
    toUnit.at(2, c) = (c == 0 ? w.x : c == 1 ? w.y : w.z) / (z1 - z0);
  }
  toUnit.at(0, 3) = -x0 / side;
  toUnit.at(1, 3) = -y0 / side;
  toUnit.at(2, 3) = -z0 / (z1 - z0);
  Mat4 toClip = Mat4::Translation({-1, -1, -1}) * Mat4::Scale({2, 2, 2});
  shadowMatrix_ = toUnit;
  lightViewProj_ = toClip * toUnit;
  shadowTexelMetres_ = texel;
  shadowDepthMetres_ = z1 - z0;
}

void SceneRenderer::DrawShadowMap() {
  GLint previous = 0;
  gl_.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, shadowFramebuffer_);
  gl_.Viewport(0, 0, shadowSize_, shadowSize_);
  gl_.DepthMask(GL_TRUE);
  gl_.Clear(GL_DEPTH_BUFFER_BIT);
  gl_.Enable(GL_DEPTH_TEST);
  gl_.DepthFunc(GL_LEQUAL);
  // Both faces: planes and open shapes cast too; the offset keeps lit faces
  // from shadowing themselves.
  gl_.Disable(GL_CULL_FACE);
  gl_.Disable(GL_BLEND);
  gl_.Enable(GL_POLYGON_OFFSET_FILL);
  gl_.PolygonOffset(1.5f, 3.0f);
  gl_.UseProgram(shadowProgram_);
  gl_.UniformMatrix4fv(gl_.GetUniformLocation(shadowProgram_, "uLightViewProj"), 1, GL_FALSE, lightViewProj_.m);
  for (Mesh& m : meshes_) {
    if (m.casters.empty()) continue;
    Upload(m, m.casters);
    gl_.DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(m.casters.size()));
    stats_.shadowCasters += static_cast<int>(m.casters.size());
  }
  gl_.Disable(GL_POLYGON_OFFSET_FILL);
  gl_.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// ---- traversal -----------------------------------------------------------------------

void SceneRenderer::Visit(GameObject* object, const Mat4& parent) {
  // Returning here hides the children too, whatever their own state.
  if (!object->alive() || !object->activeSelf()) return;
  const platform::Transform& t = object->transform();
  // `parent` already holds all the ancestors, so each object needs one product and the local
  // transform is applied first.
  const Mat4 world = parent * Mat4::TRS(t.localPosition(), t.localRotation(), t.localScale());
  for (const auto& c : object->components()) {
    if (!c->alive() || !c->enabled()) continue;
    if (auto* r = dynamic_cast<const platform::MeshRenderer*>(c.get()))
      AddMesh(*r, world);
    else if (auto* l = dynamic_cast<const platform::TextMesh*>(c.get()))
      AddLabel(*l, world);
    else if (auto* p = dynamic_cast<const platform::ParticleSystem*>(c.get()))
      AddBurst(*p, world);
  }
  for (platform::Transform* child : t.children()) Visit(child->gameObject(), world);
}

void SceneRenderer::AddInstance(int mesh, const Mat4& model, Color color, Finish finish, const float look[4],
                                bool casts) {
  Instance in;
  std::copy(model.m, model.m + 16, in.model);
  float n[9];
  if (!model.NormalMatrix(n)) return;  // squashed flat to nothing: nothing to see
  // Row-major inverse transpose into columns for GLSL's mat3(c0, c1, c2).
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) in.normal[c * 3 + r] = n[r * 3 + c];
  in.color[0] = color.r;
  in.color[1] = color.g;
  in.color[2] = color.b;
  in.color[3] = color.a;
  std::copy(look, look + 4, in.look);
  Mesh& m = meshes_[mesh];
  m.batch[static_cast<int>(finish)].push_back(in);
  if (casts && QualityOf(qualityStep_).shadowSize > 0) m.casters.push_back(in);
}

void SceneRenderer::AddMesh(const platform::MeshRenderer& r, const Mat4& world) {
  Color color = r.material ? r.material->color : Color{0.8f, 0.8f, 0.8f, 1};
  const Look look = LookOf(r.material ? std::string_view(r.material->name) : std::string_view(), r.gameObject()->name);
  Mat4 fit = (r.shape == MeshShape::Cylinder || r.shape == MeshShape::Capsule) ? RoundShapeFit(r.size)
                                                                                : Mat4::Scale(r.size);
  Mat4 model = world * fit;
  int mesh = MeshIndex(r.shape);
  bool casts = look.castsShadow;
  if (r.shape == MeshShape::Cylinder) {
    // From inside a cylinder's bore (the camera within its radius) it is a
    // pipe to look along: no caps in the way, its inner wall showing. A
    // tunnel's arch is drawn this way from the tunnel.
    Mat4 inverse;
    if (model.Inverse(&inverse)) {
      Vector3 c = inverse.TransformPoint(cameraPosition_);
      if (c.x * c.x + c.z * c.z < 0.25f) {
        mesh = kBore;
        ++stats_.bores;
        casts = false;
        // Pipes laid end to end overlap a hair, so no seam shows between them.
        model = model * Mat4::Scale({1, 1.01f, 1});
      }
    }
  }
  const float extent = std::min({Column(model, 0).magnitude(), Column(model, 1).magnitude(),
                                 Column(model, 2).magnitude()});
  const float shape = mesh == kBore ? 2.0f : LookShape(r.shape);
  const float lookData[4] = {0, std::min(look.rounding * extent, look.maxRounding), shape, 0};
  AddInstance(mesh, model, color, look.finish, lookData, casts);
  if (look.finish == Finish::Glow) {
    // A lamp lights in its own colour, warmed towards white; a tinted
    // signal light (not yellowish white) lights less.
    const bool white = color.r > 0.8f && color.g > 0.7f;
    lamps_.push_back({model.TransformPoint({}),
                      white ? Color{1.0f, 0.86f, 0.62f, 1} : Color{color.r, color.g, color.b, 1},
                      white ? 1.1f : 0.5f});
  }
  ++stats_.meshes;
}

// A burst: rock chips thrown up and falling back, tumbling, casting shadows;
// and dust puffs swelling and thinning as they drift up.
void SceneRenderer::AddBurst(const platform::ParticleSystem& p, const Mat4& world) {
  if (!p.isPlaying()) return;
  const float age = static_cast<float>(time_ - p.startTime());
  const float life = std::max(p.duration, 0.05f);
  if (age < 0 || age > life) return;
  const float t = age / life;
  const float fade = 1.0f - t * t;
  const Vector3 origin = world.TransformPoint({});
  const float share = QualityOf(qualityStep_).particles;
  const int chips = std::max(1, static_cast<int>(std::lround(26 * share)));
  const int puffs = static_cast<int>(std::lround(9 * share));
  const uint32_t seed = static_cast<uint32_t>(p.playCount()) * 7919u;
  const float chipLook[4] = {0, 0, 2, 0};
  for (int i = 0; i < chips; ++i) {
    uint32_t k = seed + static_cast<uint32_t>(i) * 131u;
    float yaw = Hash01(k) * 2 * platform::kPi;
    float up = 0.3f + 0.7f * Hash01(k + 1);
    float speed = 1.6f + 2.6f * Hash01(k + 2);
    float side = std::sqrt(std::max(0.0f, 1 - up * up));
    Vector3 velocity = Vector3(std::cos(yaw) * side, up, std::sin(yaw) * side) * speed;
    Vector3 pos = origin + velocity * age + Vector3(0, -4.9f, 0) * (age * age);
    float size = (0.06f + 0.12f * Hash01(k + 3)) * (0.4f + 0.6f * fade);
    Quaternion spin = Quaternion::Euler(360 * Hash01(k + 4) + 500 * age, 360 * Hash01(k + 5), 200 * age);
    float shade = 0.75f + 0.45f * Hash01(k + 6);
    Color c{std::min(1.0f, p.color.r * shade), std::min(1.0f, p.color.g * shade), std::min(1.0f, p.color.b * shade),
            1};
    // Chips are lumps: a box squashed unevenly on each axis.
    Vector3 lump{size, size * (0.6f + 0.5f * Hash01(k + 7)), size * (0.7f + 0.4f * Hash01(k + 8))};
    AddInstance(MeshIndex(MeshShape::Box), Mat4::TRS(pos, spin, lump), c, Finish::Rock, chipLook, true);
    ++stats_.particles;
  }
  const float dustLook[4] = {0, 0, 2, 0};
  const Color dust{std::min(1.0f, p.color.r * 0.5f + 0.42f), std::min(1.0f, p.color.g * 0.5f + 0.38f),
                   std::min(1.0f, p.color.b * 0.5f + 0.32f), 0.55f * (1 - t) * (1 - t)};
  for (int i = 0; i < puffs; ++i) {
    uint32_t k = seed + 7777u + static_cast<uint32_t>(i) * 61u;
    float yaw = Hash01(k) * 2 * platform::kPi;
    float drift = 0.5f + 0.9f * Hash01(k + 1);
    Vector3 pos = origin + Vector3(std::cos(yaw) * drift * age * 1.6f, 0.2f + (0.5f + Hash01(k + 2)) * age,
                                   std::sin(yaw) * drift * age * 1.6f);
    float size = 0.25f + (0.5f + 0.5f * Hash01(k + 3)) * 1.1f * std::sqrt(t);
    AddInstance(MeshIndex(MeshShape::Sphere), Mat4::TRS(pos, Quaternion::identity(), {size, size * 0.8f, size}), dust,
                Finish::Dust, dustLook, false);
    ++stats_.particles;
  }
}

// Lays the text out in font units around the object's origin, then scales by k and transforms each
// glyph corner to world space. All labels share one vertex list, which DrawLabels sends in a
// single draw.
void SceneRenderer::AddLabel(const platform::TextMesh& label, const Mat4& world) {
  if (!font_.font || label.text.empty() || label.color.a <= 0) return;
  const ImFont* font = font_.font;
  // One line of text is `characterSize` world units tall.
  const float k = label.characterSize / font->FontSize;
  // Seen from behind, mirror the text so it still reads left to right.
  Vector3 origin = world.TransformPoint({});
  Vector3 forward = world.TransformDirection({0, 0, 1});
  // The text faces a camera that looks along its forward axis: with the camera at 0 and the label
  // at z = 5 facing +z, the product is 5 and nothing is mirrored.
  const float mirror = Vector3::Dot(forward, origin - cameraPosition_) < 0 ? -1.0f : 1.0f;

  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    size_t nl = label.text.find('\n', start);
    // Empty lines are kept and count towards the block's height, including the one after a final
    // newline.
    lines.push_back(label.text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  const float lineHeight = font->FontSize;
  const float blockHeight = lineHeight * static_cast<float>(lines.size());
  bool any = false;
  for (size_t li = 0; li < lines.size(); ++li) {
    const std::string& line = lines[li];
    // The huge width limit and the wrap width of 0 turn off clipping and wrapping, so this is the
    // line's full width.
    float lineWidth = font->CalcTextSizeA(font->FontSize, 1e9f, 0, line.c_str()).x;
    float x = -lineWidth * 0.5f;
    // The block is centred vertically: three lines of height 20 start at 30, 10 and -10.
    float top = blockHeight * 0.5f - lineHeight * static_cast<float>(li);
    const char* s = line.c_str();
    const char* end = s + line.size();
    while (s < end) {
      unsigned int ch = NextCodePoint(s, end);
      // Checked before the cast below, which could cut a larger code point down to an unrelated
      // character where ImWchar has 16 bits.
      if (ch > 0xffff) ch = '?';
      const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(ch));
      if (!g) continue;
      // A space has no quad but still moves the pen by its advance.
      if (g->Visible) {
        // Reads x by reference, so all six corners must be added before the advance. Glyph y runs
        // downwards and world y upwards, hence top - gy.
        auto corner = [&](float gx, float gy, float u, float v) {
          Vector3 p = world.TransformPoint({mirror * (x + gx) * k, (top - gy) * k, 0});
          labels_.push_back({p.x, p.y, p.z, u, v, label.color.r, label.color.g, label.color.b, label.color.a});
        };
        // Two triangles per glyph.
        corner(g->X0, g->Y0, g->U0, g->V0);
        corner(g->X1, g->Y0, g->U1, g->V0);
        corner(g->X1, g->Y1, g->U1, g->V1);
        corner(g->X0, g->Y0, g->U0, g->V0);
        corner(g->X1, g->Y1, g->U1, g->V1);
        corner(g->X0, g->Y1, g->U0, g->V1);
        any = true;
      }
      x += g->AdvanceX;
    }
  }
  if (any) ++stats_.labels;
}


// ---- draws ---------------------------------------------------------------------------

void SceneRenderer::Upload(Mesh& m, const std::vector<Instance>& instances) {
  gl_.BindVertexArray(m.vao);
  gl_.BindBuffer(GL_ARRAY_BUFFER, m.instances);
  gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)), instances.data(),
                 GL_STREAM_DRAW);
}

// Each finish with its own program, solid ones first; then the dust over the
// solid scene: blended, tested against its depth, writing none.
void SceneRenderer::DrawBatches(bool shadows) {
  gl_.ActiveTexture(GL_TEXTURE1);
  gl_.BindTexture(GL_TEXTURE_2D, shadowTexture_);
  gl_.ActiveTexture(GL_TEXTURE0);
  for (int finish = 0; finish < kFinishes; ++finish) {
    const bool dust = finish == static_cast<int>(Finish::Dust);
    bool any = false;
    for (const Mesh& m : meshes_) any = any || !m.batch[finish].empty();
    if (!any) continue;
    UseMeshProgram(finish, shadows);
    if (dust) {
      gl_.Enable(GL_BLEND);
      gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      gl_.DepthMask(GL_FALSE);
    }
    for (int index = 0; index <= kBore; ++index) {
      Mesh& m = meshes_[index];
      const std::vector<Instance>& batch = m.batch[finish];
      if (batch.empty()) continue;
      // A bore shows its inside: both faces of its wall.
      if (index == kBore) gl_.Disable(GL_CULL_FACE);
      Upload(m, batch);
      gl_.DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(batch.size()));
      if (index == kBore) gl_.Enable(GL_CULL_FACE);
    }
    if (dust) {
      gl_.DepthMask(GL_TRUE);
      gl_.Disable(GL_BLEND);
    }
  }
}

void SceneRenderer::DrawLabels() {
  if (labels_.empty() || !font_.texture) return;
  gl_.UseProgram(labelProgram_);
  gl_.UniformMatrix4fv(gl_.GetUniformLocation(labelProgram_, "uViewProj"), 1, GL_FALSE, viewProj_.m);
  gl_.Uniform1i(gl_.GetUniformLocation(labelProgram_, "uAtlas"), 0);
  gl_.ActiveTexture(GL_TEXTURE0);
  gl_.BindTexture(GL_TEXTURE_2D, font_.texture);
  // A mirrored label has its triangles wound the other way, and culling would remove one of the
  // two kinds.
  gl_.Disable(GL_CULL_FACE);
  gl_.Enable(GL_BLEND);
  gl_.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Labels are still tested against the meshes' depths but write none, so the soft edge of one
  // glyph's quad cannot hide what is drawn after it.
  gl_.DepthMask(GL_FALSE);
  gl_.BindVertexArray(labelVao_);
  gl_.BindBuffer(GL_ARRAY_BUFFER, labelVbo_);
  gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(labels_.size() * sizeof(LabelVertex)), labels_.data(),
                 GL_STREAM_DRAW);
  gl_.DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(labels_.size()));
  gl_.DepthMask(GL_TRUE);
  gl_.Disable(GL_BLEND);
}


}  // namespace borer::front
