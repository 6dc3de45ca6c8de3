/*
 * Builds, blends and measures rotations held as quaternions in w, x, y, z order. Euler composes
 * three AngleAxis turns, while eulerAngles reads angles back from entries of the equivalent
 * matrix. LookRotation goes from matrix to quaternion, and it and both blends end in Normalized,
 * because rotating a vector assumes unit length.
 */
#include "platform/Types.h"

namespace platform {

// The half angle goes in because rotating multiplies by the quaternion twice: 90 degrees about y
// gives w = y = 0.7071.
Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.normalized();
  float half = degrees * kDeg2Rad * 0.5f;
  float s = std::sin(half);
  return {std::cos(half), n.x * s, n.y * s, n.z * s};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  // z first, then x, then y: q = qy * qx * qz.
  Quaternion qx = AngleAxis(xDeg, {1, 0, 0});
  Quaternion qy = AngleAxis(yDeg, {0, 1, 0});
  Quaternion qz = AngleAxis(zDeg, {0, 0, 1});
  return qy * qx * qz;
}

Quaternion Quaternion::Normalized() const {
  float m = std::sqrt(w * w + x * x + y * y + z * z);
  // Too short to carry a direction; dividing would blow up.
  if (m < 1e-12f) return identity();
  return {w / m, x / m, y / m, z / m};
}

Vector3 Quaternion::operator*(Vector3 v) const {
  // v' = v + 2w(u x v) + 2(u x (u x v)) with u the vector part.
  Vector3 u{x, y, z};
  Vector3 t = Vector3::Cross(u, v) * 2.0f;
  return v + t * w + Vector3::Cross(u, t);
}

// fmod keeps the sign, so -90 becomes 270. A tiny negative such as -0.00001 rounds to exactly 360
// after the addition, hence the last test.
static float WrapDegrees(float d) {
  d = std::fmod(d, 360.0f);
  if (d < 0) d += 360.0f;
  if (d >= 359.9999f && d <= 360.0f) d = 0;  // keep 360 out of the range
  return d;
}

Vector3 Quaternion::eulerAngles() const {
  // Inverse of Euler(): rotation matrix R = Ry * Rx * Rz.
  Quaternion q = Normalized();
  float m12 = 2 * (q.y * q.z - q.w * q.x);  // row 1, column 2
  float sx = -m12;
  // Rounding can push the sine just past 1, where asin returns NaN.
  sx = Mathf::Clamp(sx, -1.0f, 1.0f);
  float ex = std::asin(sx);
  float ey, ez;
  // Both atan2 pairs below are scaled by cos x, so near x = ±90 degrees they shrink to noise.
  if (std::fabs(sx) < 0.9999f) {
    float m02 = 2 * (q.x * q.z + q.w * q.y);
    float m22 = 1 - 2 * (q.x * q.x + q.y * q.y);
    float m10 = 2 * (q.x * q.y + q.w * q.z);
    float m11 = 1 - 2 * (q.x * q.x + q.z * q.z);
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Gimbal lock: put the whole remaining rotation on y.
    float m01 = 2 * (q.x * q.y - q.w * q.z);
    float m00 = 1 - 2 * (q.y * q.y + q.z * q.z);
    ey = std::atan2(-m01, m00);
    ez = 0;
    if (sx < 0) ey = -ey;
  }
  return {WrapDegrees(ex * kRad2Deg), WrapDegrees(ey * kRad2Deg), WrapDegrees(ez * kRad2Deg)};
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 up) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() < 1e-12f) return identity();
  Vector3 r = Vector3::Cross(up, f).normalized();
  if (r.sqrMagnitude() < 1e-12f) {
    // forward parallel to up: pick any perpendicular right vector.
    r = Vector3::Cross(std::fabs(f.y) < 0.9f ? Vector3{0, 1, 0} : Vector3{1, 0, 0}, f).normalized();
  }
  // Already unit length, since f and r are unit and perpendicular.
  Vector3 u = Vector3::Cross(f, r);
  // Columns r, u, f form the rotation matrix.
  float m00 = r.x, m01 = u.x, m02 = f.x;
  float m10 = r.y, m11 = u.y, m12 = f.y;
  float m20 = r.z, m21 = u.z, m22 = f.z;
  float trace = m00 + m11 + m22;
  Quaternion q;
  // Each branch divides by four times a component known to be large. A half turn about y has
  // diagonal -1, 1, -1, so the y branch runs with s = 4 and yields (0, 0, 1, 0).
  if (trace > 0) {
    float s = std::sqrt(trace + 1.0f) * 2;
    q = {0.25f * s, (m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s};
  } else if (m00 > m11 && m00 > m22) {
    float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {(m21 - m12) / s, 0.25f * s, (m01 + m10) / s, (m02 + m20) / s};
  } else if (m11 > m22) {
    float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m02 - m20) / s, (m01 + m10) / s, 0.25f * s, (m12 + m21) / s};
  } else {
    float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m10 - m01) / s, (m02 + m20) / s, (m12 + m21) / s, 0.25f * s};
  }
  return q.Normalized();
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  // q and -q are the same rotation; flipping takes the shorter way round.
  if (Dot(a, b) < 0) b = {-b.w, -b.x, -b.y, -b.z};
  return Quaternion{a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                    a.z + (b.z - a.z) * t}
      .Normalized();
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  t = Mathf::Clamp01(t);
  float d = Dot(a, b);
  if (d < 0) {
    b = {-b.w, -b.x, -b.y, -b.z};
    d = -d;
  }
  // Nearly equal inputs make sin(theta) approach 0, and it is a divisor below.
  if (d > 0.9995f) return Lerp(a, b, t);
  float theta = std::acos(Mathf::Clamp(d, -1.0f, 1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1 - t) * theta) / s;
  float wb = std::sin(t * theta) / s;
  return Quaternion{a.w * wa + b.w * wb, a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb}
      .Normalized();
}

// The dot product is the cosine of half the angle, hence the doubling; fabs keeps the result
// within 0 to 180.
float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
  return 2.0f * std::acos(std::min(d, 1.0f)) * kRad2Deg;
}

}  // namespace platform
