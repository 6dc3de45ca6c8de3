#pragma once
// How a material reads under the renderer's light: its finish (painted,
// metal, rock, glowing, glass, rubber), how far its edges are rounded and
// whether it casts a shadow. Materials carry only a name and a colour, so
// the look is chosen here from the name; a name not listed is painted.
#include <string_view>

namespace borer::front {

/// Dust is the particles' own: soft puffs drawn blended over the scene.
enum class Finish { Paint = 0, Metal = 1, Rock = 2, Glow = 3, Glass = 4, Rubber = 5, Dust = 6 };
inline constexpr int kFinishes = 7;

struct Look {
  Finish finish = Finish::Paint;
  /// Edge radius as a fraction of the part's smallest extent (0.5: fully
  /// round across it, a rod or a tyre), capped by `maxRounding` metres.
  float rounding = 0.12f;
  float maxRounding = 0.08f;
  /// The tunnel's own skin lets the light through: a sun over a tunnel
  /// would otherwise leave everything inside in shadow.
  bool castsShadow = true;
};

/// The look of a material named `material` on an object named `object`
/// (a lamp glows whatever it is painted with).
Look LookOf(std::string_view material, std::string_view object);

}  // namespace borer::front
