/*
 * Builds, combines, applies and inverts the transforms that carry points from an object's own
 * space to clip space. The builders start from the identity and write only the cells that differ.
 * In a product the right-hand factor acts first, so Perspective * View * TRS takes a model point
 * to clip space. View and Perspective belong together: the first puts what the camera sees at
 * negative z, and the second expects it there.
 */
#pragma once
// 4×4 matrices for the renderer, column-major as OpenGL reads them. The scene
// is left-handed (x right, y up, z forward); the view matrix mirrors z into
// OpenGL's right-handed eye space.
#include <cmath>

#include "platform/Types.h"

namespace borer::front {

struct Mat4 {
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  // Column-major indexing: row 0, column 3 is m[12], the x translation. Swapping the two factors
  // would transpose every matrix built here.
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }

  static Mat4 Identity() { return {}; }

  static Mat4 Translation(platform::Vector3 t) {
    Mat4 r;
    r.at(0, 3) = t.x;
    r.at(1, 3) = t.y;
    r.at(2, 3) = t.z;
    return r;
  }

  static Mat4 Scale(platform::Vector3 s) {
    Mat4 r;
    r.at(0, 0) = s.x;
    r.at(1, 1) = s.y;
    r.at(2, 2) = s.z;
    return r;
  }

  // The formula holds for unit quaternions only, hence the normalising first. A quarter turn about
  // y has y = w = 0.707, which makes at(0, 2) equal 1 and at(2, 2) equal 0, so +z turns to +x.
  static Mat4 Rotation(platform::Quaternion q) {
    q = q.Normalized();
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    Mat4 r;
    r.at(0, 0) = 1 - 2 * (y * y + z * z);
    r.at(0, 1) = 2 * (x * y - z * w);
    r.at(0, 2) = 2 * (x * z + y * w);
    r.at(1, 0) = 2 * (x * y + z * w);
    r.at(1, 1) = 1 - 2 * (x * x + z * z);
    r.at(1, 2) = 2 * (y * z - x * w);
    r.at(2, 0) = 2 * (x * z - y * w);
    r.at(2, 1) = 2 * (y * z + x * w);
    r.at(2, 2) = 1 - 2 * (x * x + y * y);
    return r;
  }

  /// Translation × rotation × scale, the placement of one transform.
  static Mat4 TRS(platform::Vector3 t, platform::Quaternion q, platform::Vector3 s) {
    // Scaling comes first and moving last, so the scale does not stretch the offset: x = 1 with
    // scale 2 and offset 5 lands at 7, where the reverse order would give 12.
    return Translation(t) * Rotation(q) * Scale(s);
  }

  /// OpenGL perspective projection; `fovY` in degrees.
  static Mat4 Perspective(float fovY, float aspect, float nearZ, float farZ) {
    // The cotangent of half the angle: 90 degrees gives 1, and a narrower view gives more, which
    // enlarges the picture.
    const float f = 1.0f / std::tan(fovY * platform::kDeg2Rad * 0.5f);
    Mat4 r;
    r.at(0, 0) = f / aspect;
    r.at(1, 1) = f;
    // With the next cell this maps eye z = -nearZ to depth -1 and z = -farZ to +1 after the divide
    // by w. The two distances must differ, or both cells divide by zero.
    r.at(2, 2) = (farZ + nearZ) / (nearZ - farZ);
    r.at(2, 3) = 2 * farZ * nearZ / (nearZ - farZ);
    // Makes w the distance in front of the eye, -z, so the divide by w shrinks far things; the
    // identity's 1 in the corner has to go for that.
    r.at(3, 2) = -1;
    r.at(3, 3) = 0;
    return r;
  }

  /// Eye matrix of a camera placed at `position` with `rotation` (looking
  /// along its +z), mirrored into OpenGL's eye space that looks along −z.
  static Mat4 View(platform::Vector3 position, platform::Quaternion rotation) {
    // Read from the right, the product moves the camera to the origin, undoes its turn, then flips
    // z. For an unturned camera at z = -10, the world's origin goes to z = 10 and ends at -10, in
    // front of the OpenGL eye.
    Mat4 inverseRotation = Rotation(rotation.Inverse());
    Mat4 mirror = Scale({1, 1, -1});
    return mirror * inverseRotation * Translation(-position);
  }

  // The sum goes into a separate matrix, so either operand may also be the variable assigned to.
  Mat4 operator*(const Mat4& o) const {
    Mat4 r;
    for (int c = 0; c < 4; ++c)
      for (int row = 0; row < 4; ++row) {
        float s = 0;
        for (int k = 0; k < 4; ++k) s += at(row, k) * o.at(k, c);
        r.at(row, c) = s;
      }
    return r;
  }

  // Leaves out the bottom row and does not divide by w, so it suits affine matrices, not a
  // projection.
  platform::Vector3 TransformPoint(platform::Vector3 p) const {
    return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
            at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
            at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
  }
  // Ignores the translation, and keeps any scale: the result is not normalised.
  platform::Vector3 TransformDirection(platform::Vector3 d) const {
    return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z, at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
            at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
  }

  /// General inverse; false (and identity) for a singular matrix.
  bool Inverse(Mat4* out) const {
    // Fills inv with the adjugate, the transposed cofactors, and divides it by the determinant at
    // the end. All reading of m is done before out is written, so out may point to this same
    // matrix.
    const float* a = m;
    float inv[16];
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
             a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
             a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
             a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
              a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
             a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
             a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
             a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
              a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
             a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
             a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
              a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
              a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
             a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
             a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
              a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
              a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    // The first column times its own cofactors gives the determinant without further products.
    const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    *out = Mat4{};
    // The determinant shrinks with the cube of a uniform scale: 1e-6 gives 1e-18 and still
    // inverts, 1e-7 gives 1e-21 and is refused.
    if (std::fabs(det) < 1e-20f) return false;
    for (int i = 0; i < 16; ++i) out->m[i] = inv[i] / det;
    return true;
  }

  /// Inverse transpose of the upper 3×3, row-major into `out` (normals);
  /// false for a degenerate (zero-scaled) matrix.
  bool NormalMatrix(float out[9]) const {
    // Normals need the inverse transpose to stay perpendicular under uneven scale: a scale of (2,
    // 1, 1) gives the diagonal 0.5, 1, 1. Callers still have to normalise the result.
    const float a = at(0, 0), b = at(0, 1), c = at(0, 2);
    const float d = at(1, 0), e = at(1, 1), f = at(1, 2);
    const float g = at(2, 0), h = at(2, 1), i = at(2, 2);
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // On failure out is left unwritten, unlike in Inverse, so the caller must check the result
    // before using it.
    if (std::fabs(det) < 1e-12f) return false;
    const float s = 1.0f / det;
    // inverse = adj / det; its transpose is the cofactor matrix / det.
    out[0] = A * s;
    out[1] = B * s;
    out[2] = C * s;
    out[3] = -(b * i - c * h) * s;
    out[4] = (a * i - c * g) * s;
    out[5] = -(a * h - b * g) * s;
    out[6] = (b * f - c * e) * s;
    out[7] = -(a * f - c * d) * s;
    out[8] = (a * e - b * d) * s;
    return true;
  }
};

}  // namespace borer::front
