#pragma once
// Name tests of the contact reactions: the other collider's object name
// contains the fixed text (ordinal, case-sensitive substring).
#include <string_view>

#include "platform/Physics.h"

class MachineManager;

namespace contact {

inline constexpr std::string_view kBuildSpot = "BuildSpot";
inline constexpr std::string_view kLoosePiece = "Cylinder.087";
inline constexpr std::string_view kBridge = "Bridge";

inline bool NameContains(const platform::Collider* other, std::string_view text) {
  return other && other->gameObject()->name.find(text) != std::string::npos;
}

/// The machine controller, reached through "GM" on every contact.
MachineManager* FindMachine();

/// Hands the rigid body on `other`'s object to the simulation so it falls.
void Release(platform::Collider* other);

}  // namespace contact
