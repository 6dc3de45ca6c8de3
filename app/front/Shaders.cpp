#include "app/front/Shaders.h"

namespace borer::front::shaders {

// Per instance: the model matrix's columns, the normal matrix's, the colour
// and the look (finish, edge radius in metres, the shape the edge rounding
// follows: 0 a box, 1 a round shape along its y, 2 none).
const char* const kMeshVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
layout(location = 6) in vec3 iNormal0;
layout(location = 7) in vec3 iNormal1;
layout(location = 8) in vec3 iNormal2;
layout(location = 9) in vec4 iColor;
layout(location = 10) in vec4 iLook;
uniform mat4 uViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec3 vLocal;
out vec3 vScale;
flat out vec4 vLook;
flat out vec3 vAxisX;
flat out vec3 vAxisY;
flat out vec3 vAxisZ;
void main() {
  vec4 world = mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0);
  vWorld = world.xyz;
  vNormal = mat3(iNormal0, iNormal1, iNormal2) * aNormal;
  vColor = iColor;
  vLook = iLook;
  vLocal = aPosition;
  vScale = vec3(length(iModel0.xyz), length(iModel1.xyz), length(iModel2.xyz));
  vAxisX = iModel0.xyz / max(vScale.x, 1e-6);
  vAxisY = iModel1.xyz / max(vScale.y, 1e-6);
  vAxisZ = iModel2.xyz / max(vScale.z, 1e-6);
  gl_Position = uViewProj * world;
}
)";

// A sun from above with shadows from its depth map, a sky/ground ambient
// darkened where the depth map finds something close above (the floor under
// and beside the parts standing on it), a soft lamp at the eye so a tunnel
// seen from inside stays readable, and the tunnel's own lamps. Finishes:
// painted parts with a plastic highlight, metal with a sharp tinted one and a
// reflection of the sky, rock with a noise colour and a noise bump, glowing
// lamps, glass, rubber, dust puffs (soft, fading to their rims). Edges of
// boxes and round shapes are rounded in the shading: the normal bends round
// an inner shape `radius` smaller. Distance fades to the camera's background.
//
// Compiled once per finish and quality step (the defines before this text:
// FINISH, SHADOW_TAPS, OCCLUSION, OCTAVES, LAMPS), so a pixel runs only its
// own material's code: a software rasteriser runs every branch of a shader.
const char* const kMeshFragment = R"(#ifdef GL_ES
precision highp sampler2DShadow;
#endif
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec3 vLocal;
in vec3 vScale;
flat in vec4 vLook;
flat in vec3 vAxisX;
flat in vec3 vAxisY;
flat in vec3 vAxisZ;
uniform vec3 uCamera;
uniform vec3 uLight;
uniform vec3 uFog;
uniform vec2 uFogRange;
uniform sampler2DShadow uShadowMap;
uniform mat4 uShadowMatrix;
// x: one texel in texture units, y: one texel in metres, z: the depth range
// in metres.
uniform vec3 uShadowScale;
#if LAMPS > 0
uniform vec4 uLamps[LAMPS];
uniform vec4 uLampColors[LAMPS];
#endif
out vec4 fragColor;

#if FINISH == 2
float Hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.71, 0.113, 0.419));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

float Noise(vec3 x) {
  vec3 i = floor(x);
  vec3 f = fract(x);
  f = f * f * (3.0 - 2.0 * f);
  return mix(mix(mix(Hash(i), Hash(i + vec3(1, 0, 0)), f.x),
                 mix(Hash(i + vec3(0, 1, 0)), Hash(i + vec3(1, 1, 0)), f.x), f.y),
             mix(mix(Hash(i + vec3(0, 0, 1)), Hash(i + vec3(1, 0, 1)), f.x),
                 mix(Hash(i + vec3(0, 1, 1)), Hash(i + vec3(1, 1, 1)), f.x), f.y), f.z);
}

float Fbm(vec3 p) {
  float sum = Noise(p) * 0.5, total = 0.5;
#if OCTAVES > 1
  sum += Noise(p * 2.07 + vec3(1.7, 9.2, 3.1)) * 0.25;
  total += 0.25;
#endif
#if OCTAVES > 2
  sum += Noise(p * 4.31 + vec3(5.3, 2.8, 7.7)) * 0.125;
  total += 0.125;
#endif
  return sum / total;
}
#endif

vec3 Rounded(vec3 n) {
  float radius = vLook.y;
  if (radius <= 0.0 || vLook.z > 1.5) return n;
  vec3 p = vLocal * vScale;
  vec3 d;
  if (vLook.z < 0.5) {
    vec3 inner = max(0.5 * vScale - radius, vec3(0.0));
    d = p - clamp(p, -inner, inner);
  } else {
    float rho = length(p.xz);
    vec2 dir = rho > 1e-5 ? p.xz / rho : vec2(0.0);
    float across = max(rho - max(0.5 * vScale.x - radius, 0.0), 0.0);
    float inner = max(0.5 * vScale.y - radius, 0.0);
    d = vec3(dir.x * across, p.y - clamp(p.y, -inner, inner), dir.y * across);
  }
  float len = length(d);
  if (len < 1e-6) return n;
  d /= len;
  return normalize(vAxisX * d.x + vAxisY * d.y + vAxisZ * d.z);
}

#if SHADOW_TAPS > 0
bool InMap(vec3 p) { return p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0; }

// uShadowScale.x is 0 when the map could not be drawn.
float Shadow(vec3 p) {
  if (uShadowScale.x <= 0.0 || !InMap(p)) return 1.0;
#if SHADOW_TAPS < 4
  return texture(uShadowMap, p);
#else
  float t = uShadowScale.x * 0.75;
  return 0.25 * (texture(uShadowMap, p + vec3(-t, -t, 0.0)) + texture(uShadowMap, p + vec3(t, -t, 0.0)) +
                 texture(uShadowMap, p + vec3(-t, t, 0.0)) + texture(uShadowMap, p + vec3(t, t, 0.0)));
#endif
}

// How open the sky is over an upward face: what the depth map has more than
// half a metre above the points a quarter of a metre around this one (a
// floor tilted to the sun's rays drops less than that over the distance).
float Occlusion(vec3 p, float up) {
#if OCCLUSION > 0
  if (up <= 0.0 || uShadowScale.x <= 0.0 || !InMap(p)) return 1.0;
  float reach = 0.25 / uShadowScale.y * uShadowScale.x;
  float above = 0.5 / uShadowScale.z;
  float open = texture(uShadowMap, vec3(p.xy + vec2(reach, reach * 0.4), p.z - above)) +
               texture(uShadowMap, vec3(p.xy - vec2(reach, reach * 0.4), p.z - above));
#if OCCLUSION > 2
  open += texture(uShadowMap, vec3(p.xy + vec2(-reach * 0.4, reach), p.z - above)) +
          texture(uShadowMap, vec3(p.xy + vec2(reach * 0.4, -reach), p.z - above));
  open *= 0.5;
#endif
  return mix(1.0, 0.5 + 0.25 * open, up);
#else
  return 1.0;
#endif
}
#endif

void main() {
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  vec3 face = n;
#if FINISH != 2 && FINISH != 6
  // Rock and dust are never rounded: their pixels skip it.
  if (gl_FrontFacing) n = Rounded(n);
#endif
  vec3 base = vColor.rgb;
  float alpha = vColor.a;
#if FINISH == 3
  // Glowing: lit from inside.
  fragColor = vec4(min(base * 1.2 + 0.12, vec3(1.0)), alpha);
#else
  vec3 v = normalize(uCamera - vWorld);
#if FINISH == 2
  float h = Fbm(vWorld * 1.6);
  float grain = Noise(vWorld * 11.0);
  // Darker seams where the noise crosses its middle: cracks between stones.
  float seam = 1.0 - smoothstep(0.0, 0.035, abs(h - 0.5));
  base *= (0.6 + 0.85 * h + 0.16 * (grain - 0.5)) * (1.0 - 0.22 * seam);
  // Bump from the noise's change across the pixel, without tangents.
  float bump = h * 0.08 + grain * 0.01 - seam * 0.01;
  vec3 dx = dFdx(vWorld), dy = dFdy(vWorld);
  vec3 r1 = cross(dy, n), r2 = cross(n, dx);
  float det = dot(dx, r1);
  vec3 grad = sign(det) * (dFdx(bump) * r1 + dFdy(bump) * r2);
  if (abs(det) > 1e-12) n = normalize(abs(det) * n - grad);
#endif
#if SHADOW_TAPS > 0
  vec4 sp4 = uShadowMatrix * vec4(vWorld + face * uShadowScale.y * 1.5, 1.0);
  vec3 sp = sp4.xyz / sp4.w;
  float shadow = Shadow(sp);
  float open = Occlusion(sp, face.y);
#else
  float shadow = 1.0;
  float open = 1.0;
#endif
  float sky = mix(0.55, 1.0, n.y * 0.5 + 0.5) * open;
  float facing = max(dot(n, v), 0.0);
  // A shadow takes the sun's direct light; the light wrapping round to the
  // faces turned away stays, so they keep their shape.
  float sun = dot(n, uLight);
  float wrap = clamp((sun + 0.35) / 1.35, 0.0, 1.0) - max(sun, 0.0) / 1.35 * (1.0 - shadow) * 0.8;
  float ndh = max(dot(n, normalize(uLight + v)), 0.0);
  vec3 lamps = vec3(0.0);
#if LAMPS > 0
  for (int i = 0; i < LAMPS; ++i) {
    vec3 d = uLamps[i].xyz - vWorld;
    float dist = length(d);
    float fall = uLampColors[i].a / (1.0 + dist * dist * 0.45) * (1.0 - smoothstep(uLamps[i].w * 0.6, uLamps[i].w, dist));
    lamps += uLampColors[i].rgb * fall * (0.3 + 0.7 * max(dot(n, d / max(dist, 1e-4)), 0.0));
  }
#endif
  vec3 c;
#if FINISH == 1
  // Metal: a dim body colour, the sky in it, a sharp highlight in its own tint.
  vec3 r = reflect(-v, n);
  float env = mix(0.3, 1.0, r.y * 0.5 + 0.5);
  vec3 tint = mix(base, vec3(1.0), 0.35);
  c = base * (sky * 0.32 + wrap * 0.42 + facing * 0.22 + lamps * 0.8) + base * env * 0.28 +
      tint * (pow(ndh, 80.0) * 0.9 * shadow + pow(1.0 - facing, 3.0) * 0.25);
#elif FINISH == 2
  c = base * (sky * 0.5 + wrap * 0.55 + facing * 0.32 + lamps * 1.2) + vec3(pow(ndh, 24.0) * 0.04 * shadow);
#elif FINISH == 4
  vec3 r = reflect(-v, n);
  c = base * (sky * 0.3 + wrap * 0.3 + facing * 0.2 + lamps) + vec3(mix(0.3, 1.0, r.y * 0.5 + 0.5) * 0.22 +
      pow(ndh, 120.0) * shadow);
#elif FINISH == 5
  c = base * (sky * 0.55 + wrap * 0.55 + facing * 0.3 + lamps) + vec3(pow(ndh, 10.0) * 0.05 * shadow);
#elif FINISH == 6
  // Dust: soft, thinning to its rim.
  c = base * (sky * 0.6 + wrap * 0.35 + facing * 0.2 + lamps);
  alpha *= facing * facing;
#else
  // Paint: bright and saturated, a plastic highlight, a sheen at the rims.
  c = base * (sky * 0.46 + wrap * 0.5 + facing * 0.3 + lamps) * (1.0 + pow(1.0 - facing, 3.0) * 0.2) +
      vec3(pow(ndh, 48.0) * 0.22 * shadow);
#endif
  float fog = smoothstep(uFogRange.x, uFogRange.y, length(uCamera - vWorld));
  fragColor = vec4(mix(c, uFog, fog), alpha);
#endif
}
)";

const char* const kShadowVertex = R"(layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec4 iModel0;
layout(location = 3) in vec4 iModel1;
layout(location = 4) in vec4 iModel2;
layout(location = 5) in vec4 iModel3;
uniform mat4 uLightViewProj;
void main() {
  gl_Position = uLightViewProj * (mat4(iModel0, iModel1, iModel2, iModel3) * vec4(aPosition, 1.0));
}
)";

const char* const kShadowFragment = R"(void main() {}
)";

const char* const kLabelVertex = R"(layout(location = 0) in vec3 aPosition;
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

const char* const kLabelFragment = R"(in vec2 vUv;
in vec4 vColor;
uniform sampler2D uAtlas;
out vec4 fragColor;
void main() {
  float a = texture(uAtlas, vUv).a * vColor.a;
  if (a < 0.02) discard;
  fragColor = vec4(vColor.rgb, a);
}
)";

}  // namespace borer::front::shaders
