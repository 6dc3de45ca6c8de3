#pragma once
// The unit meshes the renderer draws the mesh shapes with. Each fills the
// box −0.5..0.5 on every axis, so a renderer's `size` scales it to its shape
// size; cylinders and capsules run along y.
#include <cstdint>
#include <vector>

#include "platform/Rendering.h"

namespace borer::front {

struct MeshData {
  /// Interleaved position (3) and normal (3).
  std::vector<float> vertices;
  std::vector<uint32_t> indices;
  size_t vertexCount() const { return vertices.size() / 6; }
};

/// Triangles wind counter-clockwise seen from outside (right-handed reading).
MeshData BuildUnitMesh(platform::MeshShape shape);

/// A unit cylinder's side alone, open at both ends: what a cylinder looks like
/// from inside its bore (a tunnel's arch seen from within).
MeshData BuildBoreMesh();

/// The axis a cylinder or capsule of this size runs along: the one size
/// component that differs when the other two are equal (a 0.3 × 0.3 × 0.4
/// lamp stands along z, a 4.6 × 4 × 4.6 arch runs along y); y otherwise.
int RoundShapeAxis(platform::Vector3 size);

}  // namespace borer::front
