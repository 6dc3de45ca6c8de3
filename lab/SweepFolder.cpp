/*
 * Keeps a sweep's state in plain files, so that a later process can tell which runs finished,
 * which failed and why. WritePlan prepares the folder, and ReadPlan lets a resume compare grids.
 * FinishedResult is the one test of success: IsFinished and the runs table both rest on it, and
 * failure notes matter only where it finds nothing. The object holds just the root path, so each
 * query reads the disk afresh and sees what other processes have published.
 */
#include "lab/SweepFolder.h"

#include "lab/Csv.h"
#include "lab/LabSim.h"
#include "lab/ResultDir.h"
#include "platform/files.h"

namespace borer::lab {

namespace fs = std::filesystem;
using platform::Json;

std::optional<SweepPlan> SweepFolder::ReadPlan(std::string* error) const {
  std::error_code ec;
  // A missing file leaves `error` untouched; callers rely on that to tell a new folder from a
  // damaged plan.
  if (!fs::exists(planFile(), ec)) return std::nullopt;
  std::string why;
  auto text = platform::ReadFile(planFile().string(), &why);
  auto json = text ? platform::ParseJson(*text, &why) : std::nullopt;
  auto plan = json ? SweepPlan::FromJson(*json) : std::nullopt;
  // `why` is empty when the text is valid JSON but not a plan, and the message then ends without a
  // reason.
  if (!plan && error) *error = planFile().string() + " is not a sweep plan" + (why.empty() ? "" : ": " + why);
  return plan;
}

bool SweepFolder::WritePlan(const SweepPlan& plan, std::string* error) const {
  // Folders that already exist are no error, so a resume passes through here too. The plan is
  // written last, once its subfolders are in place.
  for (const char* sub : {"runs", "logs", "failed"}) {
    std::error_code ec;
    fs::create_directories(root_ / sub, ec);
    if (ec) {
      if (error) *error = "cannot make " + (root_ / sub).string() + ": " + ec.message();
      return false;
    }
  }
  return platform::WriteFileAtomic(planFile().string(), plan.ToJson().dump(2) + "\n", error);
}

std::optional<Json> SweepFolder::FinishedResult(const PlannedRun& run) const {
  auto text = platform::ReadFile((runDir(run.id) / kResultFile).string(), nullptr);
  if (!text) return std::nullopt;
  auto json = platform::ParseJson(*text);
  if (!json || !json->is_object() || !json->contains("run") || !json->contains("summary")) return std::nullopt;
  // An id is only a grid position, so the setup stored with the result must equal the planned one;
  // a leftover from another setup counts as not finished.
  auto setup = RunSetup::FromJson((*json)["run"]);
  if (!setup || !(*setup == run.setup)) return std::nullopt;
  return json;
}

bool SweepFolder::RecordFailure(const std::string& id, const std::string& status, std::string* error) const {
  return platform::WriteFileAtomic(failureFile(id).string(), status + "\n", error);
}

void SweepFolder::ClearFailure(const std::string& id) const {
  std::error_code ec;
  fs::remove(failureFile(id), ec);
}

std::string SweepFolder::Failure(const std::string& id) const {
  auto text = platform::ReadFile(failureFile(id).string(), nullptr);
  if (!text) return "";
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return *text;
}

void SweepFolder::RemoveStaging() const {
  std::error_code ec;
  for (fs::directory_iterator it(root_ / "runs", ec), end; !ec && it != end; it.increment(ec))
    if (ResultDir::IsStaging(it->path())) {
      // A separate error code, because the loop stops once `ec` is set: one folder that cannot be
      // removed must not keep the others from being tried.
      std::error_code removeError;
      fs::remove_all(it->path(), removeError);
    }
}

std::string MilestoneColumn(const std::string& milestone) {
  std::string name = "time_to_" + milestone;
  for (char& c : name)
    if (c == '=') c = '_';
  return name;
}

namespace {

// A missing or non-numeric entry becomes an empty cell, which stays distinct from a real 0.
std::string Number(const Json& summary, const char* key) {
  const auto it = summary.find(key);
  if (it == summary.end() || !it->is_number()) return "";
  return CsvNumber(it->get<double>());
}

}  // namespace

std::string SweepFolder::AssembleRunsCsv(const SweepPlan& plan) const {
  // Pairs of column name and key in the result's summary. Header and rows both walk this list,
  // which keeps them aligned.
  static const std::pair<const char*, const char*> kColumns[] = {
      {"seconds", "seconds"},         {"frames", "frames"},
      {"money", "money"},             {"earned", "earned"},
      {"spent", "spent"},             {"speed_level", "speedLevel"},
      {"refine_level", "refineLevel"}, {"extraction_level", "extractionLevel"},
      {"layer_value", "layerValue"},  {"layers", "layerCount"},
      {"purchases", "purchases"},
  };
  std::vector<std::string> header = {"id"};
  for (const SweptSetting& s : plan.swept) header.push_back(s.key);
  header.insert(header.end(), {"strategy", "status"});
  for (const auto& [column, key] : kColumns) header.push_back(column);
  for (const std::string& m : plan.base.until) header.push_back(MilestoneColumn(m));
  std::string out = CsvLine(header);

  for (const PlannedRun& run : plan.Expand()) {
    std::vector<std::string> row = {run.id};
    row.insert(row.end(), run.values.begin(), run.values.end());
    row.push_back(run.setup.strategy);
    const auto result = FinishedResult(run);
    if (!result) {
      const std::string failure = Failure(run.id);
      row.push_back(failure.empty() ? "not run" : failure);
      // Pads the row with empty cells to the header's width. With one swept setting and two
      // milestones the header has 17 columns and this row 4, so 13 are added.
      row.resize(header.size());
      out += CsvLine(row);
      continue;
    }
    const Json& summary = (*result)["summary"];
    row.push_back("ok");
    for (const auto& [column, key] : kColumns) row.push_back(Number(summary, key));
    // A milestone that was not reached, or a result without the list, leaves its cell empty.
    const Json milestones = summary.value("milestones", Json::array());
    for (const std::string& m : plan.base.until) {
      std::string cell;
      for (const Json& reached : milestones)
        if (reached.value("milestone", "") == m && reached.value("reached", false))
          cell = CsvNumber(reached.value("seconds", 0.0));
      row.push_back(cell);
    }
    out += CsvLine(row);
  }
  return out;
}

bool SweepFolder::WriteRunsCsv(const SweepPlan& plan, std::string* error) const {
  return platform::WriteFileAtomic(runsCsv().string(), AssembleRunsCsv(plan), error);
}

}  // namespace borer::lab
