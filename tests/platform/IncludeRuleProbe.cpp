// Compiled by the IncludeRule tests, on its own: once as game code, where the
// include of an engine internal must stop the compile, and once as the
// engine's own file, where the same text compiles (so the first fails for the
// rule and not for a fault of this file).
#include "platform/internal/Scheduler.h"

int ProbeScheduler(platform::Scheduler* scheduler) { return scheduler != nullptr; }
