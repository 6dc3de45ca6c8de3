#pragma once
// The game scene's configuration: the fields a designer tunes, read from
// assets/config.json keyed by component and field name
// ({"GameManager": {"layersToDug": 10}, "Level": {"experienceNeeded": [...]}}).
//
// One table per component says which fields are configurable and of which
// kind; the same code applies a section to a scratch component (to validate
// before anything runs) and to the scene's own components (while the scene is
// built). A key the scene does not know, a value of the wrong kind, a list
// with a wrong entry and an unusable level table are errors that name the key.
#include <string>

#include "app/config/Config.h"

class AutoRotation;
class CanvasManager;
class GameManager;
class Level;
class MachineManager;
class PinchZoom;

namespace platform {
class Camera;
}

namespace borer {

/// Checks every game section of `config`; false with `error` naming the key
/// when the scene could not be built from it. Called before anything runs.
bool ValidateGameConfig(const Config& config, std::string* error);

// Each applies the component's section of `config` to `target`; false with
// `error` naming the key at the first bad value (fields before it are set).
bool ApplyGameManagerConfig(const Config& config, GameManager& target, std::string* error);
bool ApplyMachineManagerConfig(const Config& config, MachineManager& target, std::string* error);
bool ApplyCanvasManagerConfig(const Config& config, CanvasManager& target, std::string* error);
bool ApplyPinchZoomConfig(const Config& config, PinchZoom& target, std::string* error);
bool ApplyCameraConfig(const Config& config, platform::Camera& target, std::string* error);
/// Also checks that the level tables are usable (see Level::Validate).
bool ApplyLevelConfig(const Config& config, Level& target, std::string* error);
bool ApplyAutoRotationConfig(const Config& config, AutoRotation& target, std::string* error);

}  // namespace borer
