/*
 * Reduces the runs of a cohort sweep to one CSV of percentile rows. The plan's runs are taken one
 * grid point at a time; the three Add functions turn the finished runs' summaries and timelines
 * into Row objects with unsorted values. AssemblePercentilesCsv then sorts each row's values
 * before Cells picks the percentiles, since picking by rank needs sorted input. The player count
 * set beside the values decides whether a percentile can come out as not reached.
 */
#include "lab/CohortTable.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "lab/Csv.h"
#include "lab/LabSim.h"
#include "lab/SweepFolder.h"
#include "lab/SweepPlan.h"

namespace borer::lab {

using platform::Json;

std::optional<double> CensoredPercentile(const std::vector<double>& reached, size_t players, double p) {
  // Guards the clamp below, whose upper bound must not be under 1.
  if (players == 0) return std::nullopt;
  const double exact = p / 100.0 * static_cast<double>(players);
  // The rank of the nearest-rank method, 1-based; a hair of slack so 0.9 × 10 is 9.
  size_t rank = static_cast<size_t>(std::ceil(exact - 1e-9));
  // Percentile 0 computes rank 0, which is raised to 1 so that the index below cannot wrap around.
  rank = std::clamp<size_t>(rank, 1, players);
  // With 10 players of whom 8 reached, p75 gives 7.5, so rank 8 and the last value; p90 gives rank
  // 9, past the 8 values, so there is no number.
  if (rank > reached.size()) return std::nullopt;
  return reached[rank - 1];
}

namespace {

// The timeline columns the table follows over time, and the summary keys
// of their final values.
struct Measure {
  const char* column;
  const char* summaryKey;
};
// The order here is also the order of the values in each timeline step: Steps fills them by it and
// AddOverTimeRows indexes them by it.
constexpr Measure kMeasures[] = {{"money", "money"},
                                 {"earned", "earned"},
                                 {"speed_level", "speedLevel"},
                                 {"refine_level", "refineLevel"},
                                 {"extraction_level", "extractionLevel"}};

struct Row {
  std::string measure;
  std::string time;
  // The population the ranks are taken over; it exceeds the number of values only in milestone
  // rows.
  size_t players = 0;
  // Filled for milestone rows only; elsewhere the cell stays empty.
  std::string reached;
  std::vector<double> values;  ///< sorted
};

// Expects the row's values sorted already. A row with no players gets the not-reached text in
// every percentile cell.
std::vector<std::string> Cells(const Row& row) {
  std::vector<std::string> out = {row.measure, row.time, std::to_string(row.players), row.reached};
  for (double p : kPercentiles) {
    const auto v = CensoredPercentile(row.values, row.players, p);
    out.push_back(v ? CsvNumber(*v) : kNotReached);
  }
  return out;
}

// The timeline steps of one run: step index → values of kMeasures.
std::map<long long, std::vector<double>> Steps(const SweepFolder& folder, const PlannedRun& run, double every,
                                              double fps) {
  std::map<long long, std::vector<double>> out;
  std::string error;
  const auto table = ReadCsv((folder.runDir(run.id) / kTimelineFile).string(), &error);
  // A timeline that cannot be read, or lacks a needed column, yields no steps, so that run adds
  // nothing to the over-time rows while its summary still counts in the others.
  if (!table) return out;
  const int time = table->Column("time");
  std::vector<int> columns;
  for (const Measure& m : kMeasures) columns.push_back(table->Column(m.column));
  if (time < 0 || std::find(columns.begin(), columns.end(), -1) != columns.end()) return out;
  for (const auto& row : table->rows) {
    const double t = std::stod(row[time]);
    // Step numbers rather than times are the keys, so runs whose times differ by a fraction of a
    // frame still meet at the same step. With every 10 and fps 60, 20.005 becomes step 2 and is
    // kept, as it is within 0.0083 of 20; 23.4 also rounds to 2 but is 3.4 off and is dropped.
    const long long step = std::llround(t / every);
    // Only rows on the grid of steps (the last row may fall between two).
    if (std::fabs(t - static_cast<double>(step) * every) > 0.5 / fps) continue;
    std::vector<double> values;
    // An empty cell becomes NaN to keep the positions aligned with kMeasures; AddOverTimeRows
    // leaves it out.
    for (int c : columns) values.push_back(row[c].empty() ? NAN : std::stod(row[c]));
    out[step] = std::move(values);
  }
  return out;
}

// Each milestone's time (of play, then of the calendar where players take
// breaks) among the players who reached it.
void AddMilestoneRows(const SweepPlan& plan, const std::vector<Json>& summaries, std::vector<Row>& rows) {
  for (const char* clock : {"seconds", "calendar_seconds"}) {
    const bool play = clock == std::string("seconds");
    // Play time comes first in the list, so breaking here drops just the calendar rows.
    if (!play && !plan.HasSessions()) break;
    for (const std::string& m : plan.base.until) {
      // Players is the count of all finished runs, not of those that reached the milestone; this
      // is what lets late percentiles read as not reached.
      Row row{play ? MilestoneColumn(m) : CalendarColumn(m), "", summaries.size(), "", {}};
      for (const Json& s : summaries)
        for (const Json& reached : s.value("milestones", Json::array()))
          if (reached.value("milestone", "") == m && reached.value("reached", false))
            row.values.push_back(reached.value(clock, reached.value("seconds", 0.0)));
      row.reached = std::to_string(row.values.size());
      rows.push_back(std::move(row));
    }
  }
}

// Each measure at the end of the runs.
void AddFinalRows(const std::vector<Json>& summaries, std::vector<Row>& rows) {
  for (const Measure& m : kMeasures) {
    Row row{std::string("final_") + m.column, "", 0, "", {}};
    for (const Json& s : summaries)
      if (s.contains(m.summaryKey) && (*s.find(m.summaryKey)).is_number())
        row.values.push_back(s[m.summaryKey].get<double>());
    // Counting only the runs that hold a number keeps the rank within the values.
    row.players = row.values.size();
    rows.push_back(std::move(row));
  }
}

// Over time: each measure at every step any player's run reached.
void AddOverTimeRows(const SweepPlan& plan, const SweepFolder& folder, const std::vector<const PlannedRun*>& finished,
                     std::vector<Row>& rows) {
  std::vector<std::map<long long, std::vector<double>>> steps;
  // Used as an ordered set: the union of the steps of all runs, in ascending time.
  std::map<long long, bool> allSteps;
  for (const PlannedRun* run : finished) {
    steps.push_back(Steps(folder, *run, plan.base.every, plan.base.fps));
    for (const auto& [step, values] : steps.back()) allSteps[step] = true;
  }
  for (size_t m = 0; m < std::size(kMeasures); ++m) {
    for (const auto& [step, unused] : allSteps) {
      Row row{kMeasures[m].column, CsvNumber(static_cast<double>(step) * plan.base.every), 0, "", {}};
      // Skipping NaN matters beyond the count: std::sort needs a consistent order, which NaN would
      // break.
      for (const auto& run : steps)
        if (auto it = run.find(step); it != run.end() && !std::isnan(it->second[m])) row.values.push_back(it->second[m]);
      row.players = row.values.size();
      rows.push_back(std::move(row));
    }
  }
}

}  // namespace

std::string AssemblePercentilesCsv(const SweepPlan& plan, const SweepFolder& folder) {
  std::vector<std::string> header;
  for (const SweptSetting& s : plan.swept) header.push_back(s.key);
  header.insert(header.end(), {"strategy", "measure", "time", "players", "reached"});
  for (double p : kPercentiles) header.push_back("p" + CsvNumber(p));
  std::string out = CsvLine(header);

  const std::vector<PlannedRun> runs = plan.Expand();
  const size_t per = plan.runsPerPoint();
  // Relies on Expand placing the runs of one grid point next to each other, so the first run's
  // values and strategy stand for the whole block.
  for (size_t first = 0; first + per <= runs.size(); first += per) {
    std::vector<std::string> point = runs[first].values;
    point.push_back(runs[first].setup.strategy);

    std::vector<Json> summaries;
    std::vector<const PlannedRun*> finished;
    for (size_t i = first; i < first + per; ++i) {
      if (auto result = folder.FinishedResult(runs[i])) {
        summaries.push_back((*result)["summary"]);
        // Points into `runs`, which must stay unchanged while these pointers are in use.
        finished.push_back(&runs[i]);
      }
    }
    std::vector<Row> rows;
    AddMilestoneRows(plan, summaries, rows);
    AddFinalRows(summaries, rows);
    AddOverTimeRows(plan, folder, finished, rows);
    // Unfinished runs were left out above, so they count neither as players nor as not reached.
    for (Row& row : rows) {
      std::sort(row.values.begin(), row.values.end());
      std::vector<std::string> line = point;
      const std::vector<std::string> cells = Cells(row);
      line.insert(line.end(), cells.begin(), cells.end());
      out += CsvLine(line);
    }
  }
  return out;
}

}  // namespace borer::lab
