#pragma once
// A sweep's folder on disk:
//   DIR/sweep.json        the plan
//   DIR/runs/<id>/        each finished run's result, published whole by the run
//   DIR/logs/<id>.log     what the run printed
//   DIR/failed/<id>       why a run failed ("exit 3", "signal 11"), until it succeeds
//   DIR/runs.csv          one row per run, assembled from the above
//   DIR/percentiles.csv   for a cohort, the players' spread per grid point
//   DIR/damaged/<id>-N/   a run folder without a readable result, moved
//                         aside so the run can run again
// Nothing here starts a process: any back end that runs `borer sim
// --result-dir DIR/runs/<id>` can share it.
#include <filesystem>
#include <optional>
#include <string>

#include "lab/SweepPlan.h"
#include "platform/Json.h"

namespace borer::lab {

/// The runs table's column for a milestone: "refine=7" → "time_to_refine_7".
std::string MilestoneColumn(const std::string& milestone);
/// The same in calendar time: "refine=7" → "calendar_to_refine_7".
std::string CalendarColumn(const std::string& milestone);

class SweepFolder {
 public:
  explicit SweepFolder(std::filesystem::path root) : root_(std::move(root)) {}

  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path planFile() const { return root_ / "sweep.json"; }
  std::filesystem::path runsCsv() const { return root_ / "runs.csv"; }
  std::filesystem::path percentilesCsv() const { return root_ / "percentiles.csv"; }
  std::filesystem::path runDir(const std::string& id) const { return root_ / "runs" / id; }
  std::filesystem::path logFile(const std::string& id) const { return root_ / "logs" / (id + ".log"); }
  std::filesystem::path failureFile(const std::string& id) const { return root_ / "failed" / id; }

  /// The plan stored in the folder; nullopt when there is none (`error`
  /// says why when one is there but unreadable).
  std::optional<SweepPlan> ReadPlan(std::string* error) const;
  /// Stores the plan with the versions of the program that ran it (the
  /// first is the one that started it) and makes the subfolders.
  bool WritePlan(const SweepPlan& plan, const std::vector<std::string>& versions, std::string* error) const;
  /// The same, run by this program alone.
  bool WritePlan(const SweepPlan& plan, std::string* error) const;
  /// The versions sweep.json records; empty when it records none.
  std::vector<std::string> ReadVersions() const;
  /// The versions other than `version` that wrote the folder's results
  /// (each run's result.json), in the plan's order of first appearance.
  std::vector<std::string> OtherResultVersions(const SweepPlan& plan, const std::string& version) const;

  /// Moves the folders of `runs` that hold no finished result (damaged,
  /// half-written by hand, another setup's) to DIR/damaged/, so the runs
  /// can publish again; the ids moved.
  std::vector<std::string> SetAsideUnfinished(const std::vector<const PlannedRun*>& runs) const;

  /// The run's published result when it ran exactly this setup; nullopt otherwise.
  std::optional<platform::Json> FinishedResult(const PlannedRun& run) const;
  bool IsFinished(const PlannedRun& run) const { return FinishedResult(run).has_value(); }

  /// Notes why a run failed; cleared again by ClearFailure.
  bool RecordFailure(const std::string& id, const std::string& status, std::string* error) const;
  void ClearFailure(const std::string& id) const;
  /// The failure noted for a run ("exit 3"); empty when none.
  std::string Failure(const std::string& id) const;

  /// Removes the staging folders killed runs left under DIR/runs.
  void RemoveStaging() const;

  /// The runs table: a header and one row per run of `plan`, in the plan's
  /// order. It holds nothing that depends on how or when the runs ran.
  std::string AssembleRunsCsv(const SweepPlan& plan) const;
  /// Writes runs.csv at once (atomic replacement), and for a cohort
  /// percentiles.csv.
  bool WriteRunsCsv(const SweepPlan& plan, std::string* error) const;

 private:
  std::filesystem::path root_;
};

}  // namespace borer::lab
