// The machine's secondary motions: build sweeps, drill spin, refinery and the
// camera path move. Placeholders for now: each routine ends at once, so the
// dig cycle runs without them.
#include "game/machine/Build.h"
#include "game/machine/MachineManager.h"

using namespace platform;

Routine MachineManager::ControlBuilderArms(int32_t /*index*/) { co_return; }

Routine MachineManager::RotateDrill(Ref<GameObject> /*obj*/, float /*rate*/) { co_return; }

Routine MachineManager::RefinerShovel() { co_return; }

Routine MachineManager::CicleRefinerDebris() { co_return; }

Routine MachineManager::MoveCameraSpline() { co_return; }

Routine Build::ControlBuilderArms() { co_return; }
