#pragma once
// The three machine upgrades a player can buy, and what the upgrade panel
// shows a strategy about them at one moment.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace borer::lab {

enum class Upgrade { Speed, Refine, Extraction };

inline constexpr std::array<Upgrade, 3> kUpgrades = {Upgrade::Speed, Upgrade::Refine, Upgrade::Extraction};

/// "speed", "refine", "extraction".
const char* UpgradeName(Upgrade upgrade);
std::optional<Upgrade> UpgradeByName(const std::string& name);

/// One upgrade button as a player sees it.
struct Offer {
  Upgrade upgrade = Upgrade::Speed;
  bool interactable = false;  ///< the button would take a press
  float price = 0;            ///< price of the next level
  int32_t level = 0;          ///< current level
  int32_t maxLevel = 0;       ///< the panel sells no level beyond this
  bool maxed() const { return level >= maxLevel; }
};

/// The upgrade panel and the counters a player can read off the HUD, after
/// one frame.
struct ShopView {
  long long frame = 0;
  double seconds = 0;  ///< game time
  int32_t money = 0;
  int32_t layerValue = 0;           ///< pay per dug layer
  int32_t layerValueIncrement = 0;  ///< what a refine or extraction level adds to it
  int32_t layersDug = 0;
  std::array<Offer, 3> offers{};  ///< in the order of kUpgrades
  const Offer& offer(Upgrade u) const { return offers[static_cast<size_t>(u)]; }
};

}  // namespace borer::lab
