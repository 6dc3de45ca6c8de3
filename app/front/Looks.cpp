/*
 * Picks the finish, edge rounding and shadow flag of a material by a linear search through one
 * constant table, falling back to plain paint when no row matches. The object's name is tested
 * before the table, so it wins over the material.
 */
#include "app/front/Looks.h"

namespace borer::front {

namespace {

struct NamedLook {
  std::string_view name;
  Look look;
};

constexpr Look kPaint{Finish::Paint, 0.12f, 0.08f, true};
// On a part whose thinnest side is 2 m the fraction asks for 0.4 m, so the cap of 0.16 m decides;
// at 0.5 m the fraction gives 0.1 m and the cap stays idle.
constexpr Look kRoundPaint{Finish::Paint, 0.2f, 0.16f, true};
constexpr Look kMetal{Finish::Metal, 0.3f, 0.3f, true};
constexpr Look kRock{Finish::Rock, 0.0f, 0.0f, true};
constexpr Look kSkin{Finish::Rock, 0.0f, 0.0f, false};
constexpr Look kGlow{Finish::Glow, 0.2f, 0.1f, false};

// Names must match whole and in case, and the first matching row wins.
constexpr NamedLook kLooks[] = {
    {"MachinePaint", kRoundPaint},
    {"UpgradePart", kRoundPaint},
    {"DrillUpgrade", kRoundPaint},
    {"Train", kRoundPaint},
    {"Prop", kPaint},
    {"Decoration", kPaint},
    {"Scaffold", kPaint},
    {"Cone", kPaint},
    {"Crate", kPaint},
    {"Platform", {Finish::Paint, 0.1f, 0.05f, true}},
    {"Wall", {Finish::Paint, 0.1f, 0.05f, true}},
    {"Bridge", kPaint},
    // Rods, arms and the drill's discs: rounded across their thickness.
    {"Steel", {Finish::Metal, 0.5f, 0.35f, true}},
    {"MachineTrim", kMetal},
    {"Rail", {Finish::Metal, 0.25f, 0.05f, true}},
    {"Coin", {Finish::Metal, 0.5f, 0.2f, true}},
    {"Ore", {Finish::Metal, 0.3f, 0.1f, true}},
    {"Rock", kRock},
    {"RefineRock", kRock},
    {"Debris", kRock},
    {"EntranceFloor", kRock},
    {"LayerSkinA", kSkin},
    {"LayerSkinB", kSkin},
    {"EntranceSkin", kSkin},
    {"Lamp", kGlow},
    {"Beacon", kGlow},
    {"Glass", {Finish::Glass, 0.1f, 0.03f, false}},
    {"Rubber", {Finish::Rubber, 0.5f, 0.2f, true}},
};

}  // namespace

Look LookOf(std::string_view material, std::string_view object) {
  if (object == "Lamp") return kGlow;
  for (const NamedLook& n : kLooks)
    if (n.name == material) return n.look;
  return kPaint;
}

}  // namespace borer::front
