/*
 * Turns one timeline, or a whole sweep folder, into chart descriptions and the CSV text they read;
 * nothing is written or drawn here. Both entry points cut timelines down to the same five columns,
 * pick one time unit from the latest time seen, and add the money and level charts. A sweep then
 * gets milestone charts built from its runs table. A series finds its data by file name, so the
 * same string goes into `dataFiles` and the series. Failures return nullopt with the reason in
 * `error`, which must point to a string.
 */
#include "lab/ChartBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "lab/Csv.h"
#include "lab/LabSim.h"
#include "lab/SweepFolder.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

// The columns of a timeline the charts read, in the order of the data files.
const char* const kTimelineColumns[] = {"time", "money", "speed_level", "refine_level", "extraction_level"};

struct TimeUnit {
  double divisor;
  const char* label;
};

// Both limits are exclusive: a run of exactly 7200 s is drawn as 0 to 120 minutes, a slightly
// longer one in hours.
TimeUnit UnitFor(double seconds) {
  if (seconds > 7200) return {3600, "game time (h)"};
  if (seconds > 600) return {60, "game time (min)"};
  return {1, "game time (s)"};
}

/// The timeline reduced to the columns the charts read; nullopt when one is missing.
std::optional<std::string> ReduceTimeline(const CsvTable& t, double* lastTime, std::string* error) {
  // Columns are found by name, so the source may order them differently. The output follows
  // kTimelineColumns, which is why the charts can use fixed numbers: 1 time, 2 money, 3 to 5 the
  // levels.
  std::vector<int> columns;
  for (const char* name : kTimelineColumns) {
    const int c = t.Column(name);
    if (c < 0) {
      *error = std::string("has no column \"") + name + "\"";
      return std::nullopt;
    }
    columns.push_back(c);
  }
  std::vector<std::string> header(std::begin(kTimelineColumns), std::end(kTimelineColumns));
  std::string out = CsvLine(header);
  for (const auto& row : t.rows) {
    std::vector<std::string> fields;
    for (int c : columns) fields.push_back(row[c]);
    out += CsvLine(fields);
    // `lastTime` only grows, so ForSweep can pass one variable through all its timelines and let
    // the longest run set the time unit.
    if (!row[columns[0]].empty()) *lastTime = std::max(*lastTime, std::stod(row[columns[0]]));
  }
  return out;
}

// The whole text has to be a finite number. For "1.5x" stod stops after 3 of 4 characters, so the
// result is nullopt, as it is for "inf" and for values out of double's range.
std::optional<double> AsNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  size_t used = 0;
  try {
    const double v = std::stod(text, &used);
    if (used == text.size() && std::isfinite(v)) return v;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string ShortKey(const std::string& key) {
  const size_t dot = key.rfind('.');
  return dot == std::string::npos ? key : key.substr(dot + 1);
}

// `lines` holds a title and a data file per run. It must not be empty when `oneRun` is set, since
// the level chart reads lines[0].
void AddMoneyAndLevels(ChartSet& set, const std::vector<std::pair<std::string, std::string>>& lines,
                       const TimeUnit& unit, bool oneRun) {
  Chart money{"Money over time", unit.label, "money", unit.divisor, {}, {}};
  for (const auto& [title, file] : lines) money.series.push_back({title, file, 1, 2, Series::Style::Lines});
  money.yFromZero = true;
  set.charts.push_back(money);
  if (oneRun) {
    Chart levels{"Upgrade levels over time", unit.label, "level", unit.divisor, {}, {}};
    const char* names[] = {"speed", "refine", "extraction"};
    for (int i = 0; i < 3; ++i) levels.series.push_back({names[i], lines[0].second, 1, 3 + i, Series::Style::Steps});
    levels.yFromZero = true;
    set.charts.push_back(levels);
    return;
  }
  const char* names[] = {"Speed", "Refine", "Extraction"};
  for (int i = 0; i < 3; ++i) {
    Chart levels{std::string(names[i]) + " level over time (colours as for money)", unit.label, "level",
                 unit.divisor, {}, {}};
    // With the lines in the same order as in the money chart, gnuplot gives them the same colours,
    // so that chart's key serves here too.
    for (const auto& [title, file] : lines) levels.series.push_back({title, file, 1, 3 + i, Series::Style::Steps});
    levels.yFromZero = true;
    levels.key = false;
    set.charts.push_back(levels);
  }
}

}  // namespace

std::optional<ChartSet> ChartBuilder::ForTimeline(const fs::path& timelineCsv, std::string* error) const {
  auto table = ReadCsv(timelineCsv.string(), error);
  if (!table) return std::nullopt;
  double last = 0;
  std::string why;
  auto data = ReduceTimeline(*table, &last, &why);
  if (!data) {
    *error = timelineCsv.string() + " " + why + ": it is not a timeline";
    return std::nullopt;
  }
  ChartSet set;
  const std::string file = dataFolder_ + "/timeline.csv";
  set.dataFiles.emplace_back(file, *data);
  AddMoneyAndLevels(set, {{"money", file}}, UnitFor(last), true);
  return set;
}

std::optional<ChartSet> ChartBuilder::ForSweep(const fs::path& sweepDir, std::string* error) const {
  const SweepFolder folder(sweepDir);
  std::string why;
  auto plan = folder.ReadPlan(&why);
  // An empty `why` is taken to mean that there is no sweep.json; otherwise it carries the reason
  // the plan could not be read.
  if (!plan) {
    *error = why.empty() ? sweepDir.string() + " has no sweep.json: it is not a sweep folder" : why;
    return std::nullopt;
  }
  auto runs = ReadCsv(folder.runsCsv().string(), error);
  if (!runs) return std::nullopt;
  const int idColumn = runs->Column("id"), strategyColumn = runs->Column("strategy"),
            statusColumn = runs->Column("status");
  if (idColumn < 0 || strategyColumn < 0 || statusColumn < 0) {
    *error = folder.runsCsv().string() + " is not a runs table";
    return std::nullopt;
  }

  ChartSet set;
  std::vector<std::pair<std::string, std::string>> lines;
  double last = 0;
  for (const auto& row : runs->rows) {
    if (row[statusColumn] != "ok") continue;
    const std::string& id = row[idColumn];
    auto timeline = ReadCsv((folder.runDir(id) / kTimelineFile).string(), error);
    if (!timeline) return std::nullopt;
    auto data = ReduceTimeline(*timeline, &last, &why);
    if (!data) {
      *error = (folder.runDir(id) / kTimelineFile).string() + " " + why;
      return std::nullopt;
    }
    std::string title = row[strategyColumn];
    for (const SweptSetting& s : plan->swept) {
      const int c = runs->Column(s.key);
      if (c >= 0 && s.values.size() > 1) title += ", " + ShortKey(s.key) + "=" + row[c];
    }
    const std::string file = dataFolder_ + "/run-" + id + ".csv";
    set.dataFiles.emplace_back(file, *data);
    lines.emplace_back(title, file);
  }
  if (lines.empty()) {
    *error = folder.runsCsv().string() + " has no finished run to draw";
    return std::nullopt;
  }
  AddMoneyAndLevels(set, lines, UnitFor(last), false);

  // Time to each milestone against each swept setting.
  for (size_t m = 0; m < plan->base.until.size(); ++m) {
    const std::string& milestone = plan->base.until[m];
    const int yColumn = runs->Column(MilestoneColumn(milestone));
    if (yColumn < 0) continue;
    std::vector<const SweptSetting*> axes;
    for (const SweptSetting& s : plan->swept) axes.push_back(&s);
    // The null entry makes the loop below run once, with strategies as x positions and a single
    // line named "runs".
    if (axes.empty()) axes.push_back(nullptr);  // by strategy alone
    for (size_t a = 0; a < axes.size(); ++a) {
      const SweptSetting* axis = axes[a];
      Chart chart;
      chart.padded = true;
      chart.yLabel = "game time to " + milestone + " (s)";
      // Positions on x: the values themselves when they are all numbers.
      std::map<std::string, double> position;
      bool numeric = axis != nullptr;
      if (axis) {
        // One value that is not a number turns the whole axis into names: 1, 2, auto sit at 0, 1
        // and 2 with tics, while 1, 2, 10 keep their true distances.
        for (const std::string& v : axis->values) numeric = numeric && AsNumber(v).has_value();
        for (size_t i = 0; i < axis->values.size(); ++i) {
          position[axis->values[i]] = numeric ? *AsNumber(axis->values[i]) : static_cast<double>(i);
          if (!numeric) chart.xTics.emplace_back(axis->values[i], static_cast<double>(i));
        }
        chart.title = "Time to " + milestone + " by " + ShortKey(axis->key);
        chart.xLabel = axis->key;
      } else {
        for (size_t i = 0; i < plan->strategies.size(); ++i) {
          position[plan->strategies[i]] = static_cast<double>(i);
          chart.xTics.emplace_back(plan->strategies[i], static_cast<double>(i));
        }
        chart.title = "Time to " + milestone + " by strategy";
        chart.xLabel = "strategy";
      }
      const int xColumn = axis ? runs->Column(axis->key) : strategyColumn;
      // One line per strategy and values of the other settings, in the
      // order the runs table first shows them.
      std::vector<std::string> order;
      std::map<std::string, std::vector<std::pair<double, std::string>>> points;
      for (const auto& row : runs->rows) {
        // The line's name is also its grouping key. With speed 1, 2 and cost 5, 10 swept, the
        // chart by speed gets the lines "S, cost=5" and "S, cost=10" for a strategy S.
        std::string line = axis ? row[strategyColumn] : "runs";
        for (const SweptSetting& s : plan->swept)
          if (&s != axis && s.values.size() > 1) line += ", " + ShortKey(s.key) + "=" + row[runs->Column(s.key)];
        // Noted before the status check, so a group without finished runs still gets a series,
        // with a data file that holds just its header.
        if (!points.count(line)) order.push_back(line);
        auto& list = points[line];
        if (row[statusColumn] == "ok" && !row[yColumn].empty()) list.emplace_back(position[row[xColumn]], row[yColumn]);
      }
      for (size_t l = 0; l < order.size(); ++l) {
        auto list = points[order[l]];
        // Linespoints join rows in file order, so x must ascend; runs with equal x stay in the
        // order of the runs table.
        std::stable_sort(list.begin(), list.end(),
                         [](const auto& x, const auto& y) { return x.first < y.first; });
        std::string csv = "x,seconds\n";
        for (const auto& [x, y] : list) csv += CsvNumber(x) + "," + y + "\n";
        // Numbers from 1 stand in for names, so no milestone or setting text gets into a path: the
        // second milestone, first setting and third line give "milestone2-by1-line3.csv".
        const std::string file = dataFolder_ + "/milestone" + std::to_string(m + 1) + "-by" + std::to_string(a + 1) +
                                 "-line" + std::to_string(l + 1) + ".csv";
        set.dataFiles.emplace_back(file, csv);
        chart.series.push_back(
            {order[l], file, 1, 2, numeric ? Series::Style::LinesPoints : Series::Style::Points});
      }
      set.charts.push_back(chart);
    }
  }
  return set;
}

}  // namespace borer::lab
