// The window module's one exported function (app/cli/WindowModule.h).
#include "app/cli/WindowModule.h"
#include "app/front/Play.h"

extern "C" __attribute__((visibility("default"))) int borer_window_run_play_v1(const borer::PlayOptions* options) {
  return borer::RunPlay(*options);
}
