#pragma once
// Who the game's colliders meet: each collider is in one group, and meets
// the groups of the pairs somebody reacts to (a contact reaction and the
// partner it tests for) and the solid pairs the falling pieces rest on.
// Every other pair (a layer's volumes around its own pieces, a static floor
// under a parked piece) is never tested, as nothing would hear of it.
#include <array>
#include <cstdint>
#include <utility>

#include "platform/Physics.h"

namespace contact {

enum class Group : uint32_t {
  Drill = 1u << 0,         // DrillControl's sphere
  Arm = 1u << 1,           // BuilderArm's and CleanArm's spheres
  BuildContact = 1u << 2,  // Build's box
  CatchVolume = 1u << 3,   // DestroyOnCollision's box: meets everything
  LayerVolume = 1u << 4,   // a layer root's volume, carrying TunnelLayer
  BuildSpot = 1u << 5,
  Debris = 1u << 6,        // loose pieces named kLoosePiece
  Bridge = 1u << 7,        // loose pieces named kBridge
  RockFace = 1u << 8,      // FakeLayer's box
  Floor = 1u << 9,         // static solids
};

/// The pairs worth testing, each once.
inline constexpr std::array<std::pair<Group, Group>, 9> kMeetings{{
    {Group::Drill, Group::LayerVolume},
    {Group::Arm, Group::Debris},
    {Group::BuildContact, Group::BuildSpot},
    {Group::RockFace, Group::Bridge},
    // Solids: the pieces fall on floors and on each other.
    {Group::Floor, Group::Debris},
    {Group::Floor, Group::Bridge},
    {Group::Debris, Group::Debris},
    {Group::Debris, Group::Bridge},
    {Group::Bridge, Group::Bridge},
}};

/// The groups `g` meets, from the table (the catch volume meets all).
constexpr uint32_t MaskOf(Group g) {
  if (g == Group::CatchVolume) return ~0u;
  uint32_t mask = static_cast<uint32_t>(Group::CatchVolume);
  for (const auto& [a, b] : kMeetings) {
    if (a == g) mask |= static_cast<uint32_t>(b);
    if (b == g) mask |= static_cast<uint32_t>(a);
  }
  return mask;
}

/// Puts the collider in its group.
inline void Join(platform::Collider* c, Group g) {
  c->contactGroup = static_cast<uint32_t>(g);
  c->contactMask = MaskOf(g);
}

}  // namespace contact
