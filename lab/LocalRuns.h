#pragma once
// A sweep folder's pending runs on this machine's cores: each a `borer sim
// --result-dir` child process, with the progress bar, and a failure noted
// for each run that published no result. Shared by `borer sweep` and the
// steps of `borer tune`.
#include <cstddef>
#include <vector>

#include "lab/SweepFolder.h"

namespace borer::lab {

struct LocalOutcome {
  size_t done = 0;    ///< runs that published their result
  size_t failed = 0;  ///< runs that ended without one
  int stopSignal = 0;  ///< the signal that stopped the runs early, or 0
};

/// Runs `pending` (of `total` runs, `finishedBefore` of them finished
/// already), `jobs` at a time (0: every core).
LocalOutcome RunLocally(const SweepFolder& folder, const std::vector<const PlannedRun*>& pending, int jobs,
                        size_t total, size_t finishedBefore);

}  // namespace borer::lab
