/*
 * Works out a sweep's state from its files on each call: the only member is the root path, so
 * nothing is cached and a later process sees the same state. FinishedResult is the test the rest
 * relies on. SetAsideUnfinished moves what fails it, OtherResultVersions reads versions only from
 * what passes it, and AssembleRunsCsv fills a row from it or falls back to the noted failure.
 * WritePlan makes the subfolders and stores the plan, whose Expand then supplies the ids that name
 * run folders, logs and failure notes.
 */
#include "lab/SweepFolder.h"

#include <algorithm>

#include "app/cli/CommandLine.h"
#include "lab/CohortTable.h"
#include "lab/Csv.h"
#include "lab/LabSim.h"
#include "lab/ResultDir.h"
#include "platform/Files.h"

namespace borer::lab {

namespace fs = std::filesystem;
using platform::Json;

std::optional<SweepPlan> SweepFolder::ReadPlan(std::string* error) const {
  std::error_code ec;
  // Leaves `error` untouched when there is no plan, so a caller that passes an empty string can
  // tell a missing plan from an unreadable one.
  if (!fs::exists(planFile(), ec)) return std::nullopt;
  std::string why;
  auto text = platform::ReadFile(planFile().string(), &why);
  auto json = text ? platform::ParseJson(*text, &why) : std::nullopt;
  auto plan = json ? SweepPlan::FromJson(*json) : std::nullopt;
  // SweepPlan::FromJson gives no reason, so text that parses as JSON but is no plan gets the
  // message without a suffix.
  if (!plan && error) *error = planFile().string() + " is not a sweep plan" + (why.empty() ? "" : ": " + why);
  return plan;
}

bool SweepFolder::WritePlan(const SweepPlan& plan, const std::vector<std::string>& versions,
                            std::string* error) const {
  // The folders come first, so a failure here leaves any earlier sweep.json as it was. Folders
  // that already exist are no error, which lets a resumed sweep call this again.
  for (const char* sub : {"runs", "logs", "failed"}) {
    std::error_code ec;
    fs::create_directories(root_ / sub, ec);
    if (ec) {
      if (error) *error = "cannot make " + (root_ / sub).string() + ": " + ec.message();
      return false;
    }
  }
  Json record = plan.ToJson();
  // These keys sit beside the plan's own, and SweepPlan::FromJson does not look at them. An empty
  // list leaves both out.
  if (!versions.empty()) {
    record["version"] = versions.front();
    record["versions"] = versions;
  }
  return platform::WriteFileAtomic(planFile().string(), record.dump(2) + "\n", error);
}

bool SweepFolder::WritePlan(const SweepPlan& plan, std::string* error) const {
  return WritePlan(plan, {VersionText()}, error);
}

std::vector<std::string> SweepFolder::ReadVersions() const {
  auto text = platform::ReadFile(planFile().string(), nullptr);
  auto json = text ? platform::ParseJson(*text) : std::nullopt;
  if (!json || !json->is_object()) return {};
  std::vector<std::string> out;
  // The array wins whenever it is present, even if empty; the single "version" is read only
  // without one. Entries that are not strings are skipped.
  if (auto it = json->find("versions"); it != json->end() && it->is_array()) {
    for (const Json& v : *it)
      if (v.is_string()) out.push_back(v.get<std::string>());
  } else if (auto one = json->find("version"); one != json->end() && one->is_string()) {
    out.push_back(one->get<std::string>());
  }
  return out;
}

std::vector<std::string> SweepFolder::OtherResultVersions(const SweepPlan& plan, const std::string& version) const {
  std::vector<std::string> out;
  for (const PlannedRun& run : plan.Expand()) {
    const auto result = FinishedResult(run);
    if (!result) continue;
    // A result that names no version still counts, under this placeholder, so it is reported as
    // differing from the caller's version.
    const std::string v = result->value("version", "an unknown version");
    if (v != version && std::find(out.begin(), out.end(), v) == out.end()) out.push_back(v);
  }
  return out;
}

std::vector<std::string> SweepFolder::SetAsideUnfinished(const std::vector<const PlannedRun*>& runs) const {
  std::vector<std::string> moved;
  for (const PlannedRun* run : runs) {
    std::error_code ec;
    const fs::path dir = runDir(run->id);
    // symlink_status does not follow links, so a dangling link in the run's place also counts as
    // existing and gets moved.
    if (!fs::exists(fs::symlink_status(dir, ec)) || IsFinished(*run)) continue;
    fs::create_directories(root_ / "damaged", ec);
    // Numbered, so an earlier one is never replaced: nothing is lost.
    for (int n = 1; n < 10000; ++n) {
      // For run "007" this tries damaged/007-1, then 007-2 if that name is taken, and so on.
      const fs::path aside = root_ / "damaged" / (run->id + "-" + std::to_string(n));
      if (fs::exists(fs::symlink_status(aside, ec))) continue;
      fs::rename(dir, aside, ec);
      // Only one rename is tried. If it fails, the folder stays where it is and the id is missing
      // from the returned list.
      if (!ec) moved.push_back(run->id);
      break;
    }
  }
  return moved;
}

std::optional<Json> SweepFolder::FinishedResult(const PlannedRun& run) const {
  auto text = platform::ReadFile((runDir(run.id) / kResultFile).string(), nullptr);
  if (!text) return std::nullopt;
  auto json = platform::ParseJson(*text);
  if (!json || !json->is_object() || !json->contains("run") || !json->contains("summary")) return std::nullopt;
  auto setup = RunSetup::FromJson((*json)["run"]);
  // An id is only a position in the grid, so a folder of the same name may come from a different
  // plan. Comparing the recorded setup with the planned one keeps such a result from being taken
  // for this run's.
  if (!setup || !(*setup == run.setup)) return std::nullopt;
  return json;
}

bool SweepFolder::RecordFailure(const std::string& id, const std::string& status, std::string* error) const {
  return platform::WriteFileAtomic(failureFile(id).string(), status + "\n", error);
}

void SweepFolder::ClearFailure(const std::string& id) const {
  std::error_code ec;
  // Removing a note that does not exist is not an error, so this can be called for a run that
  // never failed.
  fs::remove(failureFile(id), ec);
}

std::string SweepFolder::Failure(const std::string& id) const {
  auto text = platform::ReadFile(failureFile(id).string(), nullptr);
  // The newline added by RecordFailure has to come off, as the text becomes a table cell. A note
  // holding only line ends reads as no failure.
  if (!text) return "";
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return *text;
}

void SweepFolder::RemoveStaging() const {
  std::error_code ec;
  // A missing runs folder sets `ec` at once, and the loop body is never entered.
  for (fs::directory_iterator it(root_ / "runs", ec), end; !ec && it != end; it.increment(ec))
    if (ResultDir::IsStaging(it->path())) {
      // Kept apart from `ec`, which the loop condition tests, so one folder that cannot be removed
      // does not end the scan.
      std::error_code removeError;
      fs::remove_all(it->path(), removeError);
    }
}

namespace {

std::string ColumnName(const std::string& prefix, const std::string& milestone) {
  std::string name = prefix + milestone;
  for (char& c : name)
    if (c == '=') c = '_';
  return name;
}

}  // namespace

std::string MilestoneColumn(const std::string& milestone) { return ColumnName("time_to_", milestone); }
std::string CalendarColumn(const std::string& milestone) { return ColumnName("calendar_to_", milestone); }

namespace {

// A missing or non-numeric entry gives an empty cell rather than 0, which would look like a
// measured value.
std::string Number(const Json& summary, const char* key) {
  const auto it = summary.find(key);
  if (it == summary.end() || !it->is_number()) return "";
  return CsvNumber(it->get<double>());
}

}  // namespace

std::string SweepFolder::AssembleRunsCsv(const SweepPlan& plan) const {
  // Each pair is the table's column name and the key in the result's summary. Header and rows both
  // walk this array, so their order cannot drift apart.
  static const std::pair<const char*, const char*> kColumns[] = {
      {"seconds", "seconds"},         {"frames", "frames"},
      {"money", "money"},             {"earned", "earned"},
      {"spent", "spent"},             {"speed_level", "speedLevel"},
      {"refine_level", "refineLevel"}, {"extraction_level", "extractionLevel"},
      {"layer_value", "layerValue"},  {"layers", "layerCount"},
      {"purchases", "purchases"},
  };
  // The rows below must push their cells in this same order and under the same conditions. One
  // swept setting and one milestone, with no cohort or sessions, give 16 columns: id, key,
  // strategy, status, the 11 fixed ones and the milestone.
  std::vector<std::string> header = {"id"};
  for (const SweptSetting& s : plan.swept) header.push_back(s.key);
  header.push_back("strategy");
  if (plan.players > 0) header.push_back("player");
  header.push_back("status");
  for (const auto& [column, key] : kColumns) header.push_back(column);
  const bool calendar = plan.HasSessions();
  if (calendar) header.push_back("calendar_seconds");
  for (const std::string& m : plan.base.until) header.push_back(MilestoneColumn(m));
  if (calendar)
    for (const std::string& m : plan.base.until) header.push_back(CalendarColumn(m));
  std::string out = CsvLine(header);

  for (const PlannedRun& run : plan.Expand()) {
    std::vector<std::string> row = {run.id};
    row.insert(row.end(), run.values.begin(), run.values.end());
    row.push_back(run.setup.strategy);
    if (plan.players > 0) row.push_back(std::to_string(run.player));
    const auto result = FinishedResult(run);
    if (!result) {
      const std::string failure = Failure(run.id);
      // The note is consulted only without a finished result, so a stale one cannot hide a
      // success. The resize pads the row with empty cells to the header's width.
      row.push_back(failure.empty() ? "not run" : failure);
      row.resize(header.size());
      out += CsvLine(row);
      continue;
    }
    const Json& summary = (*result)["summary"];
    row.push_back("ok");
    for (const auto& [column, key] : kColumns) row.push_back(Number(summary, key));
    if (calendar) row.push_back(Number(summary, "calendar_seconds"));
    const Json milestones = summary.value("milestones", Json::array());
    // One pass per clock, play time first, to match the two header groups; the second is skipped
    // when no run has sessions.
    for (const char* clock : {"seconds", "calendar_seconds"}) {
      if (clock != std::string("seconds") && !calendar) break;
      for (const std::string& m : plan.base.until) {
        // Stays empty when the milestone was not reached. A reached entry without a calendar time
        // falls back to its play time.
        std::string cell;
        for (const Json& reached : milestones)
          if (reached.value("milestone", "") == m && reached.value("reached", false))
            cell = CsvNumber(reached.value(clock, reached.value("seconds", 0.0)));
        row.push_back(cell);
      }
    }
    out += CsvLine(row);
  }
  return out;
}

bool SweepFolder::WriteRunsCsv(const SweepPlan& plan, std::string* error) const {
  // runs.csv is replaced first, so a false return may still leave it new beside an old
  // percentiles.csv.
  if (!platform::WriteFileAtomic(runsCsv().string(), AssembleRunsCsv(plan), error)) return false;
  if (plan.players == 0) return true;
  return platform::WriteFileAtomic(percentilesCsv().string(), AssemblePercentilesCsv(plan, *this), error);
}

}  // namespace borer::lab
