#pragma once
// The progress of a long lab command on the terminal.
#include <memory>

#include "lab/Progress.h"

namespace borer::lab {

/// A progress report on standard error that shows only on a terminal.
std::unique_ptr<Progress> MakeTerminalProgress();

}  // namespace borer::lab
