#include "app/front/Meshes.h"

#include <algorithm>
#include <cmath>

namespace borer::front {

using platform::Vector3;

namespace {

constexpr int kSlices = 32;
constexpr int kStacks = 16;

uint32_t AddVertex(MeshData& m, Vector3 p, Vector3 n) {
  n = n.normalized();
  m.vertices.insert(m.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
  return static_cast<uint32_t>(m.vertexCount() - 1);
}

// A square face at `offset` along its normal n, spanned by u and v = n × u.
void AddFace(MeshData& m, Vector3 n, Vector3 u, float offset) {
  Vector3 v = Vector3::Cross(n, u);
  Vector3 c = n * offset;
  uint32_t a = AddVertex(m, c + (-u - v) * 0.5f, n);
  uint32_t b = AddVertex(m, c + (u - v) * 0.5f, n);
  uint32_t d = AddVertex(m, c + (u + v) * 0.5f, n);
  uint32_t e = AddVertex(m, c + (-u + v) * 0.5f, n);
  m.indices.insert(m.indices.end(), {a, b, d, a, d, e});
}

void Box(MeshData& m) {
  const Vector3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  AddFace(m, x, y, 0.5f);
  AddFace(m, -x, y, 0.5f);
  AddFace(m, y, z, 0.5f);
  AddFace(m, -y, z, 0.5f);
  AddFace(m, z, x, 0.5f);
  AddFace(m, -z, x, 0.5f);
}

void CylinderSide(MeshData& m) {
  const float step = 2 * platform::kPi / kSlices;
  // Smooth normals, one seam vertex pair repeated.
  uint32_t first = static_cast<uint32_t>(m.vertexCount());
  for (int i = 0; i <= kSlices; ++i) {
    float c = std::cos(step * static_cast<float>(i)), s = std::sin(step * static_cast<float>(i));
    AddVertex(m, {0.5f * c, -0.5f, 0.5f * s}, {c, 0, s});
    AddVertex(m, {0.5f * c, 0.5f, 0.5f * s}, {c, 0, s});
  }
  for (uint32_t i = 0; i < static_cast<uint32_t>(kSlices); ++i) {
    uint32_t b0 = first + 2 * i, t0 = b0 + 1, b1 = b0 + 2, t1 = b0 + 3;
    m.indices.insert(m.indices.end(), {b0, t0, b1, b1, t0, t1});
  }
}

void Cylinder(MeshData& m) {
  const float step = 2 * platform::kPi / kSlices;
  CylinderSide(m);
  // Caps: flat normals.
  for (float side : {1.0f, -1.0f}) {
    uint32_t centre = AddVertex(m, {0, 0.5f * side, 0}, {0, side, 0});
    uint32_t ring = static_cast<uint32_t>(m.vertexCount());
    for (int i = 0; i <= kSlices; ++i) {
      float c = std::cos(step * static_cast<float>(i)), s = std::sin(step * static_cast<float>(i));
      AddVertex(m, {0.5f * c, 0.5f * side, 0.5f * s}, {0, side, 0});
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(kSlices); ++i) {
      if (side > 0)
        m.indices.insert(m.indices.end(), {centre, ring + i + 1, ring + i});
      else
        m.indices.insert(m.indices.end(), {centre, ring + i, ring + i + 1});
    }
  }
}

// Rings from the top pole down; consecutive rings are joined. `rings` holds
// (height, radius, normal y-weight) per ring; a ring's normal is its radial
// direction tilted by the y-weight.
struct Ring {
  float y, radius;
  Vector3 normalScale;  // multiplies (cos, ny, sin) into the normal
  float ny;
};

void Rings(MeshData& m, const std::vector<Ring>& rings) {
  const float step = 2 * platform::kPi / kSlices;
  uint32_t first = static_cast<uint32_t>(m.vertexCount());
  const uint32_t perRing = kSlices + 1;
  for (const Ring& r : rings)
    for (int i = 0; i <= kSlices; ++i) {
      float c = std::cos(step * static_cast<float>(i)), s = std::sin(step * static_cast<float>(i));
      Vector3 n{c * r.normalScale.x, r.ny * r.normalScale.y, s * r.normalScale.z};
      if (n.sqrMagnitude() < 1e-12f) n = {0, r.ny, 0};
      AddVertex(m, {r.radius * c, r.y, r.radius * s}, n);
    }
  for (uint32_t j = 0; j + 1 < rings.size(); ++j)
    for (uint32_t i = 0; i < static_cast<uint32_t>(kSlices); ++i) {
      uint32_t upper = first + j * perRing + i, lower = upper + perRing;
      m.indices.insert(m.indices.end(), {lower, upper, lower + 1, lower + 1, upper, upper + 1});
    }
}

void Sphere(MeshData& m) {
  std::vector<Ring> rings;
  for (int j = 0; j <= kStacks; ++j) {
    float phi = platform::kPi * static_cast<float>(j) / kStacks;
    float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
    rings.push_back({0.5f * cosPhi, 0.5f * sinPhi, {sinPhi, 1, sinPhi}, cosPhi});
  }
  Rings(m, rings);
}

// The proportions of a capsule twice as long as it is wide (hemispheres of
// radius a quarter of its length), squeezed into the unit box; the instance
// scale stretches it back.
void Capsule(MeshData& m) {
  std::vector<Ring> rings;
  const int half = kStacks / 2;
  for (int j = 0; j <= kStacks; ++j) {
    // The equator ring is repeated: once for each hemisphere.
    for (int pass = 0; pass < (j == half ? 2 : 1); ++pass) {
      float phi = platform::kPi * static_cast<float>(j) / kStacks;
      float sinPhi = std::sin(phi), cosPhi = std::cos(phi);
      bool upper = j < half || (j == half && pass == 0);
      float centre = upper ? 0.25f : -0.25f;
      // Ellipsoid cap with radii 0.5 across and 0.25 along: gradient (4x, 16y, 4z).
      rings.push_back({centre + 0.25f * cosPhi, 0.5f * sinPhi, {2 * sinPhi, 4, 2 * sinPhi}, cosPhi});
    }
  }
  Rings(m, rings);
}

void Plane(MeshData& m) { AddFace(m, {0, 1, 0}, {0, 0, 1}, 0.0f); }

}  // namespace

MeshData BuildUnitMesh(platform::MeshShape shape) {
  MeshData m;
  switch (shape) {
    case platform::MeshShape::Box: Box(m); break;
    case platform::MeshShape::Cylinder: Cylinder(m); break;
    case platform::MeshShape::Sphere: Sphere(m); break;
    case platform::MeshShape::Plane: Plane(m); break;
    case platform::MeshShape::Capsule: Capsule(m); break;
  }
  return m;
}

MeshData BuildBoreMesh() {
  MeshData m;
  CylinderSide(m);
  return m;
}

int RoundShapeAxis(Vector3 size) {
  auto same = [](float a, float b) { return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(a)); };
  if (same(size.x, size.z) && !same(size.y, size.x)) return 1;
  if (same(size.x, size.y) && !same(size.z, size.x)) return 2;
  if (same(size.y, size.z) && !same(size.x, size.y)) return 0;
  return 1;
}

}  // namespace borer::front
