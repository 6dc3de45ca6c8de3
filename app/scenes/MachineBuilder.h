#pragma once
// The tunnel-boring machine of the game scene: the object carrying
// MachineManager with every part, path and animation controller its dig
// cycle and secondary routines drive, and the contact volumes that tell it
// where it is.
//
// Placement along the tunnel, with c the centre z of the layer being dug
// (layers are 4 units long; the machine drives along −z):
//   body       c + 2.8 while the layer is dug, c − 1.2 once driven over it;
//   drill head c + 1.0 at the start of the layer, 4 units further at the end
//              of the final drilling; it stands still while the body drives
//              up behind it, so it only ever moves forward;
//   build contact (under the body) on the layer's "BuildSpot" (c + 1.4).
// The drill head touches a layer's volume (c ± 1.8) during the final
// drilling of the layer before, so the layer is recorded before its first
// drill step; the first layer is touched from the start. The build contact
// reaches the next layer's build spot during the drive.
#include "app/config/Config.h"
#include "platform/Paths.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

class MachineManager;

namespace borer {

/// Body centre relative to the centre of the layer being dug.
inline constexpr float kBodyAheadOfLayer = 2.8f;
/// Drill head relative to the body at the start of a layer (drill fraction 0).
inline constexpr float kDrillStartOffset = -1.8f;
/// The build contact relative to the body.
inline constexpr float kBuildContactOffset = -1.4f;
/// Height of the body's origin (the floor's top is at y −1.5).
inline constexpr float kBodyHeight = -0.7f;

struct MachineParts {
  MachineManager* manager = nullptr;
  platform::GameObject* body = nullptr;
  /// Carries the drill head along the drill path.
  platform::GameObject* drillCarrier = nullptr;
  platform::GameObject* showCoins = nullptr;  ///< coin pop-up with "TextValue"
  platform::TextMesh* rewardText = nullptr;   ///< the level component's reward label
  platform::SplinePath* cameraPath = nullptr;  ///< the HUD's camera path (no follower yet)
  platform::Transform* train = nullptr;
  platform::SplinePath* trainPath = nullptr;
};

/// Builds the machine (inside the caller's build scope) ready to dig the
/// layer centred at `firstLayerZ`, and applies the "MachineManager" and
/// "AutoRotation" sections of `config`.
MachineParts BuildMachine(platform::World& w, const Config& config, float firstLayerZ);

}  // namespace borer
