/*
 * Copies configuration sections into game components by way of tables that pair a JSON field name
 * with a pointer to a member. An Apply function passes its table and target to ApplySection, which
 * finds the table entry for each key in the section; ReadField then picks the reader that suits
 * the member's type. ValidateGameConfig runs the same Apply functions on throwaway components and
 * adds lower bounds on a few values. Those bounds are checked nowhere else here, so validation has
 * to come before the scene's own components are filled.
 */
#include "app/config/GameConfig.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <type_traits>
#include <variant>
#include <vector>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "game/economy/PinchZoom.h"
#include "game/machine/AutoRotation.h"
#include "game/machine/MachineManager.h"
#include "platform/Rendering.h"

namespace borer {

using platform::Json;
using platform::Vector3;

namespace {

// ---- reading one value -------------------------------------------------------
// Each reader returns false with the reason (without the key) when the value
// does not fit the field.

bool ReadInt(const Json& v, int32_t& out, std::string* why) {
  if (v.is_number_integer() || v.is_number_unsigned()) {
    // Unsigned values are compared as unsigned 64-bit numbers, since a huge one read as signed
    // could turn negative and pass. For example, 3000000000 is above 2147483647 and is refused,
    // while -5 takes the signed branch and is accepted.
    if (v.is_number_unsigned() ? v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max())
                               : (v.get<int64_t>() >= std::numeric_limits<int32_t>::min() &&
                                  v.get<int64_t>() <= std::numeric_limits<int32_t>::max())) {
      // The range check above makes this narrowing lossless.
      out = static_cast<int32_t>(v.get<int64_t>());
      return true;
    }
    *why = "must be a whole number from -2147483648 to 2147483647";
    return false;
  }
  *why = "must be a whole number";
  // Reached by every non-integer kind, including numbers written with a fraction such as 2.0.
  return false;
}

// Whole numbers are accepted too, so a float field can be written as 2 in the file.
bool ReadFloat(const Json& v, float& out, std::string* why) {
  if (!v.is_number()) {
    *why = "must be a number";
    return false;
  }
  const double d = v.get<double>();
  // Tested as a double before narrowing, because converting a value outside float's range is
  // undefined. 1e39 is a valid double but exceeds the largest float, about 3.4e38, so it is
  // refused.
  if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) {
    *why = "is too large for a single-precision number";
    return false;
  }
  out = static_cast<float>(d);
  return true;
}

// The numbers 0 and 1 are not taken as booleans.
bool ReadBool(const Json& v, bool& out, std::string* why) {
  if (!v.is_boolean()) {
    *why = "must be true or false";
    return false;
  }
  out = v.get<bool>();
  return true;
}

// Reads every entry with `read`; `kind` only words the error for a value that is no list. An empty
// list is accepted, so a caller that needs entries must check the size itself.
template <class T, class Reader>
bool ReadList(const Json& v, std::vector<T>& out, Reader read, const char* kind, std::string* why) {
  if (!v.is_array()) {
    *why = std::string("must be a list of ") + kind;
    return false;
  }
  // Entries are gathered in a separate vector, so one bad entry leaves `out` as it was.
  std::vector<T> values;
  for (size_t i = 0; i < v.size(); ++i) {
    T item{};
    std::string itemWhy;
    // The entry's reason is joined to its index, counted from 0: [1, "x"] read as numbers gives
    // "entry 1 must be a number".
    if (!read(v[i], item, &itemWhy)) {
      *why = "entry " + std::to_string(i) + " " + itemWhy;
      return false;
    }
    values.push_back(item);
  }
  out = std::move(values);
  return true;
}

bool ReadVector3(const Json& v, Vector3& out, std::string* why) {
  std::vector<float> xyz;
  if (!ReadList<float>(v, xyz, ReadFloat, "three numbers (x, y, z)", why)) return false;
  // ReadList accepts any length, so the count is checked here before the three entries are
  // indexed.
  if (xyz.size() != 3) {
    *why = "must be a list of three numbers (x, y, z), not " + std::to_string(xyz.size());
    return false;
  }
  out = {xyz[0], xyz[1], xyz[2]};
  return true;
}

// ---- tables of configurable fields -----------------------------------------

template <class C>
struct Field {
  // Must match the JSON key exactly, including case and any prefix.
  const char* name;
  // Lists the member types a table may refer to. Supporting another type takes a new alternative
  // here and a matching branch in ReadField.
  std::variant<int32_t C::*, float C::*, bool C::*, std::vector<float> C::*, std::vector<int32_t> C::*, Vector3 C::*>
      member;
};

// Chooses the reader at compile time from the type of the member the entry points to, so a table
// entry needs no separate type tag that could disagree with the field.
template <class C>
bool ReadField(const Field<C>& field, const Json& v, C& target, std::string* why) {
  return std::visit(
      [&](auto member) -> bool {
        using M = std::remove_reference_t<decltype(target.*member)>;
        // Refers to the field inside the target itself. The readers assign only on success, so a
        // refused value leaves this field unchanged.
        M& slot = target.*member;
        if constexpr (std::is_same_v<M, int32_t>) {
          return ReadInt(v, slot, why);
        } else if constexpr (std::is_same_v<M, float>) {
          return ReadFloat(v, slot, why);
        } else if constexpr (std::is_same_v<M, bool>) {
          return ReadBool(v, slot, why);
        } else if constexpr (std::is_same_v<M, std::vector<float>>) {
          return ReadList<float>(v, slot, ReadFloat, "numbers", why);
        } else if constexpr (std::is_same_v<M, std::vector<int32_t>>) {
          return ReadList<int32_t>(v, slot, ReadInt, "whole numbers", why);
        } else {
          // Vector3 is the one type left at this point; a new variant type without its own branch
          // would land here and fail to compile.
          return ReadVector3(v, slot, why);
        }
      },
      field.member);
}

std::string Key(const std::string& component, const std::string& field) {
  return "\"" + component + "." + field + "\"";
}

/// Applies the section `component` of `config` field by field. A missing
/// section or field keeps the component's own value.
template <class C>
bool ApplySection(const Config& config, const std::string& component, const std::vector<Field<C>>& fields, C& target,
                  std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  // Looks in the root directly because Config::Section returns an empty object both for an absent
  // section and for one that is not an object, which would hide the error below.
  auto section = config.root().find(component);
  if (section == config.root().end()) return true;
  if (!section->is_object()) {
    *error = "\"" + component + "\" must be an object keyed by field name";
    return false;
  }
  // Walks the keys that are present, not the table, so unknown keys are noticed and fields the
  // section omits keep their current value.
  for (auto it = section->begin(); it != section->end(); ++it) {
    const Field<C>* field = nullptr;
    for (const Field<C>& f : fields)
      if (it.key() == f.name) field = &f;
    // Config's merge only compares keys with the base file, so this is where a key that the base
    // file itself has wrong is caught.
    if (!field) {
      *error = "unknown key " + Key(component, it.key()) + ": the game scene has no such setting";
      return false;
    }
    std::string why;
    // The readers word their reasons to follow the quoted key, as in a message ending "must be a
    // number".
    if (!ReadField(*field, *it, target, &why)) {
      *error = Key(component, it.key()) + " " + why;
      return false;
    }
  }
  return true;
}

// A field becomes configurable by being listed here; any other key in the section is an error. The
// table is built on first use and holds pointers to members, not to an object, so scratch and
// scene components share it.
const std::vector<Field<GameManager>>& GameManagerFields() {
  static const std::vector<Field<GameManager>> fields = {
      {"money", &GameManager::money},
      {"level", &GameManager::level},
      {"speedLevel", &GameManager::speedLevel},
      {"refineLevel", &GameManager::refineLevel},
      {"extractionLevel", &GameManager::extractionLevel},
      {"maxSpeedLevel", &GameManager::maxSpeedLevel},
      {"maxRefineLevel", &GameManager::maxRefineLevel},
      {"maxExtractionLevel", &GameManager::maxExtractionLevel},
      {"minDigSize", &GameManager::minDigSize},
      {"minSizeMultiply", &GameManager::minSizeMultiply},
      {"bonusValuePeerKm", &GameManager::bonusValuePeerKm},
      {"layersToDug", &GameManager::layersToDug},
      {"layerValue", &GameManager::layerValue},
      {"layerValueIncrement", &GameManager::layerValueIncrement},
  };
  return fields;
}

const std::vector<Field<MachineManager>>& MachineManagerFields() {
  static const std::vector<Field<MachineManager>> fields = {
      {"speedRate", &MachineManager::speedRate},
      {"layerRate", &MachineManager::layerRate},
      {"accelerationRate", &MachineManager::accelerationRate},
  };
  return fields;
}

const std::vector<Field<CanvasManager>>& CanvasManagerFields() {
  static const std::vector<Field<CanvasManager>> fields = {
      {"cameraMoveDuration", &CanvasManager::cameraMoveDuration},
      {"cameraMoveSize", &CanvasManager::cameraMoveSize},
  };
  return fields;
}

const std::vector<Field<PinchZoom>>& PinchZoomFields() {
  static const std::vector<Field<PinchZoom>> fields = {
      {"zoomModifierSpeed", &PinchZoom::zoomModifierSpeed},
  };
  return fields;
}

// Only the field of view can be set, so any other key under "Camera" is refused.
const std::vector<Field<platform::Camera>>& CameraFields() {
  static const std::vector<Field<platform::Camera>> fields = {
      {"fieldOfView", &platform::Camera::fieldOfView},
  };
  return fields;
}

// The two lists are read independently; ApplyLevelConfig compares their lengths once both are in
// place.
const std::vector<Field<Level>>& LevelFields() {
  static const std::vector<Field<Level>> fields = {
      {"experienceNeeded", &Level::experienceNeeded},
      {"rewardLevel", &Level::rewardLevel},
  };
  return fields;
}

// The "m_" prefix is part of the JSON key as well as of the member name.
const std::vector<Field<AutoRotation>>& AutoRotationFields() {
  static const std::vector<Field<AutoRotation>> fields = {
      {"m_from", &AutoRotation::m_from},
      {"m_to", &AutoRotation::m_to},
      {"m_frequency", &AutoRotation::m_frequency},
      {"turnOn", &AutoRotation::turnOn},
  };
  return fields;
}

}  // namespace

// The string is the name of the top-level section. The lower bounds on money and the layer fields
// are not tested here, only in ValidateGameConfig.
bool ApplyGameManagerConfig(const Config& config, GameManager& target, std::string* error) {
  return ApplySection(config, "GameManager", GameManagerFields(), target, error);
}

bool ApplyMachineManagerConfig(const Config& config, MachineManager& target, std::string* error) {
  return ApplySection(config, "MachineManager", MachineManagerFields(), target, error);
}

bool ApplyCanvasManagerConfig(const Config& config, CanvasManager& target, std::string* error) {
  return ApplySection(config, "CanvasManager", CanvasManagerFields(), target, error);
}

bool ApplyPinchZoomConfig(const Config& config, PinchZoom& target, std::string* error) {
  return ApplySection(config, "PinchZoom", PinchZoomFields(), target, error);
}

bool ApplyCameraConfig(const Config& config, platform::Camera& target, std::string* error) {
  return ApplySection(config, "Camera", CameraFields(), target, error);
}

bool ApplyLevelConfig(const Config& config, Level& target, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  // Validation has to wait until both lists are applied, since a file may set only one of them and
  // the other then keeps the component's own entries. It also runs when the section is missing.
  if (!ApplySection(config, "Level", LevelFields(), target, error)) return false;
  // The level component reads its tables by level without checking them.
  const std::string problem = target.Validate();
  if (problem.empty()) return true;
  // The two expected causes are reworded with configuration keys. Three entries in
  // experienceNeeded and two in rewardLevel, for instance, report both counts; any other problem
  // keeps the text from Validate.
  if (target.experienceNeeded.empty()) {
    *error = Key("Level", "experienceNeeded") + " is empty: the level table needs at least one entry";
  } else if (target.rewardLevel.size() < target.experienceNeeded.size()) {
    *error = Key("Level", "rewardLevel") + " has " + std::to_string(target.rewardLevel.size()) + " entries but " +
             Key("Level", "experienceNeeded") + " has " + std::to_string(target.experienceNeeded.size()) +
             ": every level of the table needs a reward";
  } else {
    *error = "\"Level\": " + problem;
  }
  // The target already holds the unusable tables by now, so a caller must not go on using it.
  return false;
}

bool ApplyAutoRotationConfig(const Config& config, AutoRotation& target, std::string* error) {
  return ApplySection(config, "AutoRotation", AutoRotationFields(), target, error);
}

bool ValidateGameConfig(const Config& config, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  // Scratch components outside any world: applying a section to them runs
  // exactly the checks the scene's own components will go through.
  GameManager gameManager;
  MachineManager machineManager;
  CanvasManager canvasManager;
  PinchZoom pinchZoom;
  platform::Camera camera;
  Level level;
  AutoRotation autoRotation;
  std::string why;
  // The chain stops at the first failure, so `why` describes that one problem.
  const bool ok = ApplyGameManagerConfig(config, gameManager, &why) &&
                  ApplyMachineManagerConfig(config, machineManager, &why) &&
                  ApplyCanvasManagerConfig(config, canvasManager, &why) &&
                  ApplyPinchZoomConfig(config, pinchZoom, &why) && ApplyCameraConfig(config, camera, &why) &&
                  ApplyLevelConfig(config, level, &why) && ApplyAutoRotationConfig(config, autoRotation, &why);
  if (!ok) {
    *error = "configuration: " + why;
    return false;
  }
  // Values of the right kind that still cannot be right: the game would
  // start in debt, never extend its tunnel, or never move.
  struct Bound {
    const char* component;
    const char* field;
    // Held as a double so that whole-number and float fields go through the same comparison.
    double value;
    double least;
    bool strictly;  ///< above `least`, not at it
  };
  // The values come from the scratch components after the sections were applied, so a field
  // missing from the file is tested with the component's own default.
  const Bound bounds[] = {
      {"GameManager", "money", static_cast<double>(gameManager.money), 0, false},
      {"GameManager", "layersToDug", static_cast<double>(gameManager.layersToDug), 0, false},
      {"GameManager", "layerValue", static_cast<double>(gameManager.layerValue), 0, false},
      {"MachineManager", "speedRate", static_cast<double>(machineManager.speedRate), 0, true},
  };
  for (const Bound& b : bounds) {
    // A money value of 0 passes because 0 >= 0, but a speedRate of 0 fails the strict test and
    // reports "must be above 0, not 0".
    if (b.strictly ? b.value > b.least : b.value >= b.least) continue;
    // A stream prints a double 0 as "0", where std::to_string would give "0.000000".
    std::ostringstream text;
    text << "configuration: " << Key(b.component, b.field) << " must be " << (b.strictly ? "above " : "at least ")
         << b.least << ", not " << b.value;
    *error = text.str();
    return false;
  }
  return true;
}

}  // namespace borer
