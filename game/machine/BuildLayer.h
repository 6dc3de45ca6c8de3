#pragma once
// The buildable pieces of a tunnel layer (on the same object as TunnelLayer):
// platform, rails and the two wall sides, four pieces each, switched on one
// index at a time by the build sweeps; the two prop groups; and the
// decoration sets that appear with the refine level. This component only
// ever switches things on.
#include <cstdint>
#include <vector>

#include "platform/Routines.h"
#include "platform/Scene.h"

class BuildLayer : public platform::Component {
 public:
  // -- Tunnel Parts
  platform::Ref<platform::GameObject> wallDebris;  ///< not used by code
  platform::Ref<platform::GameObject> rails;       ///< child i: rail piece i (0..3)
  platform::Ref<platform::GameObject> plataform;   ///< child i: platform piece i (0..3)
  platform::Ref<platform::GameObject> wallsSide_1;  ///< child i: wall piece i (0..3)
  platform::Ref<platform::GameObject> wallsSide_2;
  std::vector<platform::Ref<platform::GameObject>> propParents_A;  ///< each has an Animator with "Entry"
  std::vector<platform::Ref<platform::GameObject>> propParents_B;

  // -- Level Parts (switched on cumulatively by refine level)
  std::vector<platform::Ref<platform::GameObject>> level_A;
  std::vector<platform::Ref<platform::GameObject>> level_B;
  std::vector<platform::Ref<platform::GameObject>> level_C;
  std::vector<platform::Ref<platform::GameObject>> level_D;
  std::vector<platform::Ref<platform::GameObject>> level_E;  ///< not used by code

  /// Switches on this layer's and the machine's parts for refine level
  /// `refineLvl` (2..7; other values change nothing); at 7 also starts the train.
  void SetLevelDetails(int32_t refineLvl);
  /// Platform piece `index` now, rail piece `index` 0.25 s later. Started on
  /// the MachineManager, so it holds this layer weakly.
  platform::Routine BuildPlataform(int32_t index);
  /// Both wall pieces `index` now; for the last index at refine level 7 or
  /// more, this layer's prop group 2 s later.
  platform::Routine BuildWalls(int32_t index);
};
