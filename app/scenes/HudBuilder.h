#pragma once
// The game scene's UI: "Canvas" with the HUD (money, level panel, the three
// upgrade buttons, camera buttons), the level component's panel and the
// developer console, every control bound to its operation.
#include "app/config/Config.h"
#include "platform/Paths.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"

class CanvasManager;
class Console;
class GameManager;
class Level;

namespace borer {

/// Sprite paths the HUD shows (registered by RegisterGameContent).
inline constexpr const char* kCoinSprite = "UI/Coin";

struct HudParts {
  CanvasManager* canvas = nullptr;
  Level* level = nullptr;
  Console* console = nullptr;
  platform::GameObject* consolePanel = nullptr;  ///< the console's controls, hidden until toggled
};

/// Registers the sprites the HUD loads.
void RegisterHudSprites(platform::World& w);

/// Builds "Canvas" (inside the caller's build scope). The upgrade buttons
/// call `gm`'s upgrades; `cameraPath` is the path the camera buttons step
/// along; `rewardLabel` is the 3D label that shows the level-up reward.
/// Applies the "CanvasManager" and "Level" sections of `config`.
HudParts BuildHud(platform::World& w, const Config& config, GameManager* gm, platform::SplinePath* cameraPath,
                  platform::TextMesh* rewardLabel);

}  // namespace borer
