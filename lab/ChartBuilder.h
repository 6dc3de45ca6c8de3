#pragma once
// Which charts a run or a sweep gets, and the data they read:
//   money and, beside it, earnings so far over time, one line per run, with
//   a dot where the run reached each milestone;
//   for a sweep, the final money and earnings per run as bars;
//   for a sweep, the game time to each milestone against each swept
//   setting, one line per strategy (and per value of the other settings);
//   the upgrade levels over time, as steps.
// A cohort's sweep draws its players' spread instead of their runs: per
// grid point the median line inside the 25-75 % and 10-90 % bands of money,
// earnings and refine level over time and of each milestone's time, and
// the final money's median with its 10-90 % as bars.
#include <filesystem>
#include <optional>
#include <string>

#include "lab/Chart.h"
#include "lab/SweepFolder.h"

namespace borer::lab {

class ChartBuilder {
 public:
  /// `dataFolder` is where the data files will sit, relative to the chart.
  explicit ChartBuilder(std::string dataFolder) : dataFolder_(std::move(dataFolder)) {}

  /// The charts of one run's timeline.csv.
  std::optional<ChartSet> ForTimeline(const std::filesystem::path& timelineCsv, std::string* error) const;
  /// The charts of a sweep folder (its runs.csv and each run's timeline).
  std::optional<ChartSet> ForSweep(const std::filesystem::path& sweepDir, std::string* error) const;

 private:
  std::optional<ChartSet> ForCohort(const SweepFolder& folder, const SweepPlan& plan, std::string* error) const;
  std::string dataFolder_;
};

}  // namespace borer::lab
