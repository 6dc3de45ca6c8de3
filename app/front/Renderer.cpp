// Scene renderer (see Renderer.h).
//
// Index
//   shaders           mesh lighting and label text
//   Init / ~          programs, unit meshes, buffers
//   Render            camera, traversal, batches
//   Visit / Add*      what each component contributes
//   Draw*             the instanced draws and the label pass
#include "app/front/Renderer.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "app/front/Meshes.h"
#include "platform/window.h"

namespace borer::front {

using platform::Color;
using platform::GameObject;
using platform::MeshShape;
using platform::Quaternion;
using platform::Vector3;

namespace {

// ---- shaders ------------------------------------------------------------------
// Each starts after the context's version line (platform::Window::ShaderPrelude).

const char* kMeshVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColor;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
void main() {
  vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  vColor = iColor;
  gl_Position = uViewProj * world;
}
)";

// A soft key light wrapped round the shapes, a lamp at the eye (so a tunnel
// seen from inside stays bright), a sky/ground ambient and a sheen towards the
// silhouette: bright, rounded, toy-like. The light is colourless, so shading
// only scales a material's colour and every surface keeps its hue and
// saturation; only the small plastic highlight adds white, and distance fades
// to the camera's background.
const char* kMeshFragment = R"(in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
uniform vec3 uCamera;
uniform vec3 uLight;
uniform vec3 uFog;
uniform vec2 uFogRange;
out vec4 fragColor;
void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 v = normalize(uCamera - vWorld);
  float facing = max(dot(n, v), 0.0);
  float wrap = clamp((dot(n, uLight) + 0.35) / 1.35, 0.0, 1.0);
  float ambient = mix(0.6, 0.95, n.y * 0.5 + 0.5);
  float sheen = 1.0 + pow(1.0 - facing, 3.0) * 0.25;
  float light = (ambient * 0.52 + wrap * 0.45 + facing * 0.36) * sheen;
  float specular = pow(max(dot(n, normalize(uLight + v)), 0.0), 64.0) * 0.18;
  vec3 c = vColor.rgb * light + vec3(specular);
  float fog = smoothstep(uFogRange.x, uFogRange.y, length(uCamera - vWorld));
  fragColor = vec4(mix(c, uFog, fog), vColor.a);
}
)";

// AddLabel has already moved each corner into world space, so there is no model matrix here, just
// the camera's. The three locations must match the label attributes Init sets up.
const char* kLabelVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProj;
out vec2 vUv;
out vec4 vColor;
void main() {
  vUv = aUv;
  vColor = aColor;
  gl_Position = uViewProj * vec4(aPosition, 1.0);
}
)";

// Only the atlas's alpha is read: it is the glyph's coverage, and the colour comes from the label.
// Pixels that are nearly clear are dropped before they reach blending.
const char* kLabelFragment = R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  float a = texture(uAtlas, vUv).a * vColor.a;
  if (a < 0.02) discard;
  fragColor = vec4(vColor.rgb, a);
}
)";

// Returns the shader's name, or 0 with `error` filled and the failed shader already deleted, so a
// caller has nothing to release.
uint32_t Compile(const Gl& gl, GLenum kind, const char* source, std::string* error) {
  GLuint s = gl.CreateShader(kind);
  // The version line is the context's: the desktop's GLSL or the browser's GLSL ES.
  const char* parts[] = {platform::Window::ShaderPrelude(), source};
  // GL joins the two strings in order; the null length array means both are read up to their
  // terminating zero.
  gl.ShaderSource(s, 2, parts, nullptr);
  gl.CompileShader(s);
  GLint ok = 0;
  gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetShaderInfoLog(s, sizeof log, nullptr, log);
    *error = std::string("shader does not compile: ") + log;
    gl.DeleteShader(s);
    return 0;
  }
  return s;
}

// Builds one program from two shader bodies. Each early exit deletes what was made so far, so 0
// means that nothing is left behind and `error` says why.
uint32_t Link(const Gl& gl, const char* vertex, const char* fragment, std::string* error) {
  GLuint vs = Compile(gl, GL_VERTEX_SHADER, vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(gl, GL_FRAGMENT_SHADER, fragment, error);
  if (!fs) {
    gl.DeleteShader(vs);
    return 0;
  }
  GLuint p = gl.CreateProgram();
  gl.AttachShader(p, vs);
  gl.AttachShader(p, fs);
  gl.LinkProgram(p);
  // The linked program keeps its own code. A shader deleted while still attached is only marked,
  // and goes when the program does, so this is right on both the good and the failed path.
  gl.DeleteShader(vs);
  gl.DeleteShader(fs);
  GLint ok = 0;
  gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    gl.GetProgramInfoLog(p, sizeof log, nullptr, log);
    *error = std::string("shader program does not link: ") + log;
    gl.DeleteProgram(p);
    return 0;
  }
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

// Small deterministic hash for particle directions (same burst, same look).
float Hash01(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  // 24 bits fit a float exactly, so the largest result is 16777215 / 16777216 and 1 is never
  // reached.
  return static_cast<float>(x & 0xffffff) / static_cast<float>(0x1000000);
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

}  // namespace

// ---- Init / teardown -------------------------------------------------------------

SceneRenderer::~SceneRenderer() {
  // The function entry is tested first, so a renderer whose GL table was not filled can still be
  // destroyed. Otherwise the GL context must be current here, as for every GL call.
  if (!gl_.DeleteBuffers) return;
  for (Mesh& m : meshes_) {
    if (m.vao) gl_.DeleteVertexArrays(1, &m.vao);
    // GL ignores the name 0 when deleting buffers, so these need no test of their own.
    uint32_t buffers[3] = {m.vbo, m.ebo, m.instances};
    gl_.DeleteBuffers(3, buffers);
  }
  if (labelVao_) gl_.DeleteVertexArrays(1, &labelVao_);
  if (labelVbo_) gl_.DeleteBuffers(1, &labelVbo_);
  if (meshProgram_) gl_.DeleteProgram(meshProgram_);
  if (labelProgram_) gl_.DeleteProgram(labelProgram_);
}

// Must succeed before Render is called, with the GL context current. On failure it returns at once
// and leaves what exists to the destructor.
bool SceneRenderer::Init(std::string* error) {
  meshProgram_ = Link(gl_, kMeshVertex, kMeshFragment, error);
  if (!meshProgram_) return false;
  labelProgram_ = Link(gl_, kLabelVertex, kLabelFragment, error);
  if (!labelProgram_) return false;

  for (int index = 0; index <= kBore; ++index) {
    Mesh& m = meshes_[index];
    MeshData data = index == kBore ? BuildBoreMesh() : BuildUnitMesh(static_cast<MeshShape>(index));
    m.indexCount = static_cast<int>(data.indices.size());
    gl_.GenVertexArrays(1, &m.vao);
    // The vertex array records each attribute together with the buffer bound at the moment of the
    // VertexAttribPointer call, so the order of binds and pointer calls below matters.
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
    // The index buffer binding is stored in the vertex array itself. It has to be made while m.vao
    // is bound, and DrawBatches then gets it back by binding the array alone.
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ebo);
    gl_.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint32_t)),
                   data.indices.data(), GL_STATIC_DRAW);
    gl_.GenBuffers(1, &m.instances);
    // From here on the attribute pointers refer to the instance buffer, while 0 and 1 stay with
    // the mesh's vertices. The buffer gets its contents in DrawBatches.
    gl_.BindBuffer(GL_ARRAY_BUFFER, m.instances);
    const GLsizei stride = sizeof(Instance);
    // A matrix takes one location per column: 2 to 5, each four floats, 16 bytes apart.
    for (int c = 0; c < 4; ++c) {
      gl_.EnableVertexAttribArray(2 + c);
      gl_.VertexAttribPointer(2 + c, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(Instance, model) + c * 4 * sizeof(float)));
      // A divisor of 1 advances the attribute once per instance instead of once per vertex.
      gl_.VertexAttribDivisor(2 + c, 1);
    }
    // Three tightly packed columns of three floats, 12 bytes apart, in the layout AddInstance
    // writes.
    for (int c = 0; c < 3; ++c) {
      gl_.EnableVertexAttribArray(6 + c);
      gl_.VertexAttribPointer(6 + c, 3, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<const void*>(offsetof(Instance, normal) + c * 3 * sizeof(float)));
      gl_.VertexAttribDivisor(6 + c, 1);
    }
    gl_.EnableVertexAttribArray(9);
    gl_.VertexAttribPointer(9, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(Instance, color)));
    gl_.VertexAttribDivisor(9, 1);
  }

  gl_.GenVertexArrays(1, &labelVao_);
  gl_.BindVertexArray(labelVao_);
  gl_.GenBuffers(1, &labelVbo_);
  gl_.BindBuffer(GL_ARRAY_BUFFER, labelVbo_);
  // LabelVertex must stay nine floats in this order: position at byte 0, atlas coordinates at 12,
  // colour at 20. The offsets below are written out by hand, so reordering its fields means
  // changing them too.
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

// ---- Render --------------------------------------------------------------------------

void SceneRenderer::Render(platform::World& world, int width, int height, const LabelFont& font) {
  // Everything gathered for the previous frame is dropped first. The font and the time are kept in
  // members because the Add* methods read them during the traversal.
  stats_ = {};
  font_ = font;
  time_ = world.clock().time;
  for (Mesh& m : meshes_) m.batch.clear();
  labels_.clear();

  gl_.Viewport(0, 0, width, height);
  platform::Camera* camera = world.mainCamera();
  Color background = camera ? camera->background : platform::Camera{}.background;
  gl_.ClearColor(background.r, background.g, background.b, 1);
  // Clearing the depth buffer obeys the depth mask, so writing must be on or the old depths would
  // survive.
  gl_.DepthMask(GL_TRUE);
  gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The background is already cleared by now, so a world without a camera shows a plain colour. A
  // zero height must also leave here, before the aspect ratio divides by it.
  if (!camera || width <= 0 || height <= 0) return;
  stats_.camera = true;

  const platform::Transform& ct = camera->transform();
  cameraPosition_ = ct.position();
  const float aspect = static_cast<float>(width) / static_cast<float>(height);
  // The near plane stays above zero and the far plane at least 1 beyond it, so the projection
  // never divides by a zero depth range.
  const float nearClip = std::max(camera->nearClip, 0.01f);
  const float farClip = std::max(camera->farClip, nearClip + 1);
  near_ = nearClip;
  far_ = farClip;
  viewProj_ = Mat4::Perspective(std::clamp(camera->fieldOfView, 1.0f, 179.0f), aspect, nearClip, farClip) *
              Mat4::View(cameraPosition_, ct.rotation());

  // Roots in creation order; each subtree stops at an inactive object.
  for (GameObject* g : world.Objects())
    if (!g->transform().parent()) Visit(g, Mat4::Identity());

  gl_.Enable(GL_DEPTH_TEST);
  gl_.DepthFunc(GL_LEQUAL);
  // The view mirrors the left-handed scene, so outward faces wind clockwise on screen.
  gl_.Enable(GL_CULL_FACE);
  gl_.CullFace(GL_BACK);
  gl_.FrontFace(GL_CW);
  gl_.Disable(GL_BLEND);

  gl_.UseProgram(meshProgram_);
  gl_.UniformMatrix4fv(gl_.GetUniformLocation(meshProgram_, "uViewProj"), 1, GL_FALSE, viewProj_.m);
  gl_.Uniform3f(gl_.GetUniformLocation(meshProgram_, "uCamera"), cameraPosition_.x, cameraPosition_.y,
                cameraPosition_.z);
  // Has to be unit length: the shader uses it in a dot product without normalizing it.
  Vector3 light = Vector3(-0.45f, 1.0f, 0.55f).normalized();
  gl_.Uniform3f(gl_.GetUniformLocation(meshProgram_, "uLight"), light.x, light.y, light.z);
  // The fog colour is the clear colour, so distant shapes melt into the background.
  gl_.Uniform3f(gl_.GetUniformLocation(meshProgram_, "uFog"), background.r, background.g, background.b);
  // Fog starts past the near scene and reaches the background at the far end.
  const float fogFar = std::min(farClip, 140.0f);
  // With a far clip of 1000 the fog runs from 49 to 140; with 100 it runs from 35 to 100.
  gl_.Uniform2f(gl_.GetUniformLocation(meshProgram_, "uFogRange"), fogFar * 0.35f, fogFar);
  // Meshes go first: labels are blended over the finished picture and tested against the depths
  // the meshes wrote.
  DrawBatches();
  DrawLabels();
  gl_.BindVertexArray(0);
  gl_.UseProgram(0);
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

// The one way into a batch, for meshes and particles alike; nothing is drawn until DrawBatches.
void SceneRenderer::AddInstance(int mesh, const Mat4& model, Color color) {
  Instance in;
  std::copy(model.m, model.m + 16, in.model);
  float n[9];
  // Normals need the inverse transpose because uneven scaling tilts them: stretching x by 2 turns
  // the normal (1, 1, 0) into (0.5, 1, 0). The shader normalizes the result, so its length is
  // free.
  if (!model.NormalMatrix(n)) return;  // squashed flat to nothing: nothing to see
  // Row-major inverse transpose into columns for GLSL's mat3(c0, c1, c2).
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) in.normal[c * 3 + r] = n[r * 3 + c];
  in.color[0] = color.r;
  in.color[1] = color.g;
  in.color[2] = color.b;
  in.color[3] = color.a;
  meshes_[mesh].batch.push_back(in);
}

void SceneRenderer::AddMesh(const platform::MeshRenderer& r, const Mat4& world) {
  Color color = r.material ? r.material->color : Color{0.8f, 0.8f, 0.8f, 1};
  Mat4 fit = (r.shape == MeshShape::Cylinder || r.shape == MeshShape::Capsule) ? RoundShapeFit(r.size)
                                                                                : Mat4::Scale(r.size);
  // The fit works in the object's own space, before the object's transform.
  Mat4 model = world * fit;
  int mesh = MeshIndex(r.shape);
  if (r.shape == MeshShape::Cylinder) {
    // From inside a cylinder's bore (the camera within its radius) it is a
    // pipe to look along: no caps in the way, its inner wall showing. A
    // tunnel's arch is drawn this way from the tunnel.
    Mat4 inverse;
    // A model without an inverse has no inside to test, so it keeps the ordinary mesh.
    if (model.Inverse(&inverse)) {
      // In mesh space the cylinder has radius 0.5, hence the 0.25 below. For an unrotated 4.6 wide
      // arch, a camera 2 off the axis gives 0.435² = 0.19 and sees the bore; at 2.4 it gives 0.27
      // and sees the capped mesh. Height is not tested, so a camera beyond the ends but in line
      // with the bore counts as well.
      Vector3 c = inverse.TransformPoint(cameraPosition_);
      if (c.x * c.x + c.z * c.z < 0.25f) {
        mesh = kBore;
        ++stats_.bores;
        // Pipes laid end to end overlap a hair, so no seam shows between them.
        model = model * Mat4::Scale({1, 1.01f, 1});
      }
    }
  }
  AddInstance(mesh, model, color);
  ++stats_.meshes;
}

// Particles have no stored state: each frame computes them afresh from the burst's age and its
// play count.
void SceneRenderer::AddBurst(const platform::ParticleSystem& p, const Mat4& world) {
  if (!p.isPlaying()) return;
  const float age = static_cast<float>(time_ - p.startTime());
  // The floor keeps the division by `life` sound when the duration is zero.
  const float life = std::max(p.duration, 0.05f);
  if (age < 0 || age > life) return;
  // Falls slowly, then quickly: 0.75 at half the life, 0 at its end.
  const float fade = 1.0f - (age / life) * (age / life);
  // Only the object's position is used; its rotation and scale do not affect the burst.
  const Vector3 origin = world.TransformPoint({});
  constexpr int kParticles = 22;
  // Constant while one play lasts, so particles keep their paths from frame to frame, and
  // different for the next play.
  const uint32_t seed = static_cast<uint32_t>(p.playCount()) * 7919u;
  for (int i = 0; i < kParticles; ++i) {
    // Each particle uses k to k + 6, well inside the step of 131, so no two in a burst share a
    // hash input.
    uint32_t k = seed + static_cast<uint32_t>(i) * 131u;
    float yaw = Hash01(k) * 2 * platform::kPi;
    float up = 0.25f + 0.75f * Hash01(k + 1);
    float speed = 1.4f + 2.2f * Hash01(k + 2);
    // Completes `up` to a unit direction: 0.6 up leaves 0.8 sideways. The max keeps a rounding
    // error from giving the root a negative number.
    float side = std::sqrt(std::max(0.0f, 1 - up * up));
    Vector3 velocity = Vector3(std::cos(yaw) * side, up, std::sin(yaw) * side) * speed;
    // The path is solved directly rather than stepped, so it does not depend on the frame rate.
    // After 0.5 s the fall term is 4.9 * 0.25 = 1.225 units.
    Vector3 pos = origin + velocity * age + Vector3(0, -4.9f, 0) * (age * age);
    float size = (0.07f + 0.11f * Hash01(k + 3)) * fade;
    Quaternion spin = Quaternion::Euler(360 * Hash01(k + 4) + 300 * age, 360 * Hash01(k + 5), 0);
    float shade = 0.85f + 0.3f * Hash01(k + 6);
    // The shade runs from 0.85 to 1.15, so a bright channel could pass 1 and is capped: 0.9 * 1.15
    // gives 1.
    Color c{std::min(1.0f, p.color.r * shade), std::min(1.0f, p.color.g * shade), std::min(1.0f, p.color.b * shade),
            1};
    AddInstance(MeshIndex(MeshShape::Box), Mat4::TRS(pos, spin, {size, size, size}), c);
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

void SceneRenderer::DrawBatches() {
  for (int index = 0; index <= kBore; ++index) {
    Mesh& m = meshes_[index];
    if (m.batch.empty()) continue;
    // A bore shows its inside: both faces of its wall.
    if (index == kBore) gl_.Disable(GL_CULL_FACE);
    gl_.BindVertexArray(m.vao);
    // The array buffer binding is not part of the vertex array, so it has to be set again before
    // the upload.
    gl_.BindBuffer(GL_ARRAY_BUFFER, m.instances);
    // Giving the buffer new storage each frame lets the driver keep the old contents for draws
    // still in progress.
    gl_.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.batch.size() * sizeof(Instance)), m.batch.data(),
                   GL_STREAM_DRAW);
    gl_.DrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_INT, nullptr,
                              static_cast<GLsizei>(m.batch.size()));
    // Render turned culling on for the whole pass, so it is restored after the one mesh that goes
    // without.
    if (index == kBore) gl_.Enable(GL_CULL_FACE);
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
