#pragma once
// Which charts a run or a sweep gets, and the data they read:
//   money over time, one line per run;
//   the upgrade levels over time, as steps;
//   for a sweep, the game time to each milestone against each swept
//   setting, one line per strategy (and per value of the other settings).
#include <filesystem>
#include <optional>
#include <string>

#include "lab/Chart.h"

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
  std::string dataFolder_;
};

}  // namespace borer::lab
