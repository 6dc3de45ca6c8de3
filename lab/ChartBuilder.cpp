/*
 * Turns a run's timeline or a sweep's result tables into charts as data, together with the CSV
 * texts those charts read; it reads files but draws and writes none. A single timeline and a plain
 * sweep both go through the same reduction to a fixed set of columns and the same over-time
 * charts, while a sweep with players per grid point is drawn from its percentiles table instead.
 * Every series points into its data file by 1-based column number, so the column order of each CSV
 * text and the numbers in the series must change together. Times stay in seconds in the data, and
 * the latest time found picks the unit the axis is divided into, so the data has to be read before
 * the over-time charts are made.
 */
#include "lab/ChartBuilder.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "lab/CohortTable.h"
#include "lab/Csv.h"
#include "lab/LabSim.h"
#include "lab/SweepFolder.h"
#include "platform/Files.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

// The columns of a timeline the charts read, in the order of the data files.
const char* const kTimelineColumns[] = {"time", "money", "speed_level", "refine_level", "extraction_level", "earned"};
// 1-based positions in the reduced timeline, so they follow the order of kTimelineColumns. The
// three levels sit side by side: kLevelColumn + 0, 1 and 2 are speed, refine and extraction. Code
// that indexes a parsed row subtracts 1.
constexpr int kMoneyColumn = 2, kLevelColumn = 3, kEarnedColumn = 6;

// The divisor goes into the chart and is applied when drawing; the label must name the unit it
// leads to.
struct TimeUnit {
  double divisor;
  const char* label;
};

// The limits themselves still take the smaller unit: a run of exactly 7200 s is drawn as 120
// minutes, one of 7201 s in hours.
TimeUnit UnitFor(double seconds) {
  if (seconds > 7200) return {3600, "game time (h)"};
  if (seconds > 600) return {60, "game time (min)"};
  return {1, "game time (s)"};
}

/// The timeline reduced to the columns the charts read; nullopt when one is missing.
std::optional<std::string> ReduceTimeline(const CsvTable& t, double* lastTime, std::string* error) {
  // Columns are looked up by name, so the source may hold others or order them differently; the
  // output order is fixed by kTimelineColumns.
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
    // Only ever raised, so a caller can pass the same variable for several timelines and end with
    // the latest time of them all. A row with an empty time cell is still copied but does not
    // count here.
    if (!row[columns[0]].empty()) *lastTime = std::max(*lastTime, std::stod(row[columns[0]]));
  }
  return out;
}

std::optional<double> AsNumber(const std::string& text) { return CsvToNumber(text); }

// The part after the last dot: "a.b.rate" becomes "rate", and a key without a dot comes back
// whole.
std::string ShortKey(const std::string& key) {
  const size_t dot = key.rfind('.');
  return dot == std::string::npos ? key : key.substr(dot + 1);
}

// One run's lines: its reduced timeline, the dots where it reached its
// milestones, and its final values for the bars.
struct RunLines {
  std::string title;
  std::string file;
  std::string marksFile;  ///< empty when it reached no milestone
  // Shared by the run's line and its dots in every chart, which is what ties them together where
  // the key is left out.
  int color = 0;
  // The texts of the runs table, passed on unparsed; a single timeline leaves them empty, as it
  // gets no bars.
  std::string finalMoney, finalEarned;
};

// The rows "time,money,earned" of the timeline where each reached milestone
// was reached (the last row at or before it); empty when none was.
std::string Marks(const std::string& reduced, const platform::Json& milestones) {
  const auto table = ParseCsv(reduced, nullptr);
  if (!table || !milestones.is_array()) return "";
  std::string out;
  for (const platform::Json& m : milestones) {
    if (!m.is_object() || !m.value("reached", false)) continue;
    const double at = m.value("seconds", 0.0);
    // Stays null when the milestone lies before the first row, and then it gets no dot.
    const std::vector<std::string>* row = nullptr;
    // No early exit: with rows in time order the last one that passes wins. For rows at 0, 10 and
    // 20 and a milestone at 15, the rows at 0 and 10 pass and 10 is kept. A time that is no number
    // counts as infinite and never passes, and the 1e-9 lets a milestone match its own row despite
    // rounding.
    for (const auto& r : table->rows)
      if (AsNumber(r[0]).value_or(INFINITY) <= at + 1e-9) row = &r;
    // The dot takes the milestone's own time but the row's amounts, so a milestone at 15 shows the
    // money of the row at 10.
    if (row) out += CsvLine({CsvNumber(at), (*row)[kMoneyColumn - 1], (*row)[kEarnedColumn - 1]});
  }
  // The empty string, rather than a lone header, tells the callers to make no marks file;
  // AddOverTime goes by the file name being empty.
  return out.empty() ? "" : "time,money,earned\n" + out;
}

void AddOverTime(ChartSet& set, const std::vector<RunLines>& lines, const TimeUnit& unit, bool oneRun) {
  bool marks = false;
  for (const RunLines& line : lines) marks = marks || !line.marksFile.empty();
  const std::string dots = marks ? " (dots: milestones reached)" : "";
  Chart money{"Money over time" + dots, unit.label, "money", unit.divisor, {}, {}};
  Chart earned{"Earned so far" + dots, unit.label, "money earned", unit.divisor, {}, {}};
  for (const RunLines& line : lines) {
    money.series.push_back({line.title, line.file, 1, kMoneyColumn, Series::Style::Lines, line.color});
    earned.series.push_back({line.title, line.file, 1, kEarnedColumn, Series::Style::Lines, line.color});
  }
  // A second loop, so that the dots of all runs come after all the lines in the series list.
  for (const RunLines& line : lines) {
    if (line.marksFile.empty()) continue;
    money.series.push_back({"", line.marksFile, 1, 2, Series::Style::Marks, line.color});
    // The marks file has a layout of its own, "time,money,earned", so earned is column 3 here and
    // not kEarnedColumn.
    earned.series.push_back({"", line.marksFile, 1, 3, Series::Style::Marks, line.color});
  }
  money.yFromZero = earned.yFromZero = true;
  // One run's line needs no key; a sweep's are named once, under money.
  money.key = !oneRun;
  earned.key = false;
  set.charts.push_back(money);
  set.charts.push_back(earned);
  // One run fits its three levels in one chart, and `lines` must hold that run. Several runs get
  // their levels from AddLevels instead, which ForSweep calls at the very end.
  if (oneRun) {
    Chart levels{"Upgrade levels over time", unit.label, "level", unit.divisor, {}, {}};
    const char* names[] = {"speed", "refine", "extraction"};
    for (int i = 0; i < 3; ++i)
      levels.series.push_back({names[i], lines[0].file, 1, kLevelColumn + i, Series::Style::Steps});
    levels.yFromZero = true;
    set.charts.push_back(levels);
    return;
  }
}

// One chart per upgrade with a line for each run, the other way round from the single run's chart.
// The runs are told apart by the colours of the money chart, so `color` has to be passed on here.
void AddLevels(ChartSet& set, const std::vector<RunLines>& lines, const TimeUnit& unit) {
  const char* names[] = {"Speed", "Refine", "Extraction"};
  for (int i = 0; i < 3; ++i) {
    Chart levels{std::string(names[i]) + " level over time (colours as for money)", unit.label, "level",
                 unit.divisor, {}, {}};
    for (const RunLines& line : lines)
      levels.series.push_back({line.title, line.file, 1, kLevelColumn + i, Series::Style::Steps, line.color});
    levels.yFromZero = true;
    levels.key = false;
    levels.third = true;
    set.charts.push_back(levels);
  }
}

// Final money and earnings, one pair of bars per run: which earns most, at a glance.
Chart FinalBars(ChartSet& set, const std::string& dataFolder, const std::vector<RunLines>& lines) {
  // Columns 1 to 4; the bars below read money from 3, earned from 4 and the run's name from 2. The
  // index starts at 0, one less than the run's colour.
  std::string csv = "index,run,money,earned\n";
  for (size_t i = 0; i < lines.size(); ++i)
    csv += CsvLine({std::to_string(i), lines[i].title, lines[i].finalMoney, lines[i].finalEarned});
  const std::string file = dataFolder + "/final.csv";
  // The function adds its data file to the set itself but hands the chart back, so the caller
  // decides where it goes among the charts.
  set.dataFiles.emplace_back(file, csv);
  Chart bars{"Final money and earnings per run", "", "money", 1, {}, {}};
  bars.bars = true;
  bars.series.push_back({"money at the end", file, 1, 3, Series::Style::Bars});
  bars.series.back().labelColumn = 2;
  bars.series.push_back({"earned in all", file, 1, 4, Series::Style::Bars});
  return bars;
}

// The swept settings a milestone's time is drawn against: those with more
// than one value (a single value draws no line).
std::vector<const SweptSetting*> Axes(const SweepPlan& plan) {
  // The pointers lead into plan.swept, and callers compare them with the addresses of its elements
  // or subtract its start to get an index. The plan must therefore outlive them, its list
  // unchanged, and an axis from a copy of the plan would match nothing.
  std::vector<const SweptSetting*> out;
  for (const SweptSetting& s : plan.swept)
    if (s.values.size() > 1) out.push_back(&s);
  return out;
}

// A cohort's percentiles of one measure over time, per grid point: the
// median line inside its 10-90 and 25-75 bands.
struct CohortPoint {
  std::string title;
  std::vector<std::string> key;  ///< the swept values and the strategy, as percentiles.csv has them
  // Counted from 1 in the order the table first shows the points; it also numbers the point's data
  // files, and less 1 it is the bar's index.
  int color = 0;
};

// A percentile among the players who never reached is no number to draw.
std::string Cell(const std::string& text) { return AsNumber(text) ? text : std::string("NaN"); }

// The median line inside its 10-90 and 25-75 bands, from a file whose
// columns 2 to 6 are p10 .. p90.
void AddBands(Chart& chart, const std::string& file, int color) {
  // A band has no y column, only a low and a high end: 2 and 6 are p10 and p90, and 3 and 5 below
  // are p25 and p75. Callers add the median line after this, so it follows its bands in the list.
  Series wide{"", file, 1, 0, Series::Style::Band, color, 2, 6};
  wide.opacity = 0.12;
  Series middle{"", file, 1, 0, Series::Style::Band, color, 3, 5};
  middle.opacity = 0.3;
  chart.series.push_back(wide);
  chart.series.push_back(middle);
}

// The charts of a cohort sweep, from its percentiles.csv.
class CohortCharts {
 public:
  // Plan, folder name and set are kept by reference and must outlive this object. Read has to
  // succeed once before the chart methods run, because they use the column numbers and points it
  // collects.
  CohortCharts(const SweepPlan& plan, const std::string& dataFolder, ChartSet& set)
      : plan_(plan), dataFolder_(dataFolder), set_(set), players_(std::to_string(plan.players) + " players") {}

  /// Reads the table and its grid points; false with `error` when it is not one to draw.
  bool Read(const std::string& file, std::string* error) {
    auto table = ReadCsv(file, error);
    if (!table) return false;
    table_ = std::move(*table);
    measureColumn_ = table_.Column("measure");
    timeColumn_ = table_.Column("time");
    // The columns are found by names built from kPercentiles, such as "p10". Later code takes
    // entries 0, 2 and 4 as p10, p50 and p90, so it relies on five percentiles in rising order.
    for (double p : kPercentiles) pColumns_.push_back(table_.Column("p" + CsvNumber(p)));
    if (measureColumn_ < 0 || timeColumn_ < 0 || std::find(pColumns_.begin(), pColumns_.end(), -1) != pColumns_.end()) {
      *error = file + " is not a percentiles table";
      return false;
    }
    // The grid points in the table's order; the columns before "measure" name one.
    std::map<std::vector<std::string>, size_t> index;
    // A grid point fills many rows, one for each measure and time, and only the first adds a
    // point. Its key is the cells before "measure": the swept values in the plan's order, then the
    // strategy last, which is why key.back() is the strategy.
    for (const auto& row : table_.rows) {
      std::vector<std::string> key(row.begin(), row.begin() + measureColumn_);
      if (!index.count(key)) {
        CohortPoint point{key.back(), key, static_cast<int>(points_.size()) + 1};
        // Only settings that vary are named: strategy "A" with "x.rate" swept over 0.5 and 1 gives
        // "A, rate=0.5", while a setting with one value adds nothing.
        for (size_t k = 0; k < plan_.swept.size() && k < key.size(); ++k)
          if (plan_.swept[k].values.size() > 1) point.title += ", " + ShortKey(plan_.swept[k].key) + "=" + key[k];
        index[key] = points_.size();
        points_.push_back(point);
      }
      if (const auto t = AsNumber(row[timeColumn_])) last_ = std::max(last_, *t);
    }
    if (points_.empty()) {
      *error = file + " has no player to draw";
      return false;
    }
    return true;
  }

  void OverTime() {
    struct Measure {
      const char* measure;
      const char* title;
      const char* yLabel;
    };
    const Measure measures[] = {{"money", "Money over time", "money"},
                                {"earned", "Earned so far", "money earned"},
                                {"refine_level", "Refine level over time", "level"}};
    const TimeUnit unit = UnitFor(last_);
    for (const Measure& m : measures) {
      Chart chart{std::string(m.title) + ": median, 25-75 and 10-90 % of " + players_, unit.label, m.yLabel,
                  unit.divisor, {}, {}};
      chart.yFromZero = true;
      // Compares addresses, so it holds for the first measure only; `m` must stay a reference into
      // the array, as a copy would never match. The colours mean the same in all three charts, so
      // one key is enough.
      chart.key = &m == measures;
      for (const CohortPoint& point : points_) {
        // The measure and the point's number together keep the names apart, as in "money-1.csv"
        // and "earned-1.csv".
        const std::string file = dataFolder_ + "/" + m.measure + "-" + std::to_string(point.color) + ".csv";
        set_.dataFiles.emplace_back(file, RowsOf(point, m.measure));
        AddBands(chart, file, point.color);
        // Column 4 is p50: RowsOf writes x first, then p10, p25 and p50.
        chart.series.push_back({point.title, file, 1, 4, Series::Style::Lines, point.color});
      }
      set_.charts.push_back(chart);
    }
  }

  /// Final money per grid point: the median's bar, the 10-90 % as its error bar.
  void FinalMoney() {
    std::string csv = "index,point,p50,p10,p90\n";
    for (const CohortPoint& point : points_) {
      // std::equal matches the key against the first cells of the row, which works because the key
      // columns lead the table. A point without such a row gets no bar.
      for (const auto& row : table_.rows)
        if (row[measureColumn_] == "final_money" && std::equal(point.key.begin(), point.key.end(), row.begin()))
          csv += CsvLine({std::to_string(point.color - 1), point.title, Cell(row[pColumns_[2]]),
                          Cell(row[pColumns_[0]]), Cell(row[pColumns_[4]])});
    }
    const std::string file = dataFolder_ + "/final.csv";
    set_.dataFiles.emplace_back(file, csv);
    Chart bars{"Final money per grid point (bar: median; line: 10-90 %)", "", "money", 1, {}, {}};
    bars.bars = true;
    bars.key = false;
    // This file puts p50 first, so the bar is column 3 and its error line runs from 4 to 5, unlike
    // the p10 to p90 order of the other files.
    Series s{"final money", file, 1, 3, Series::Style::Bars, 0, 4, 5};
    s.labelColumn = 2;
    bars.series.push_back(s);
    set_.charts.push_back(bars);
  }

  /// Time to each milestone against each swept setting: a line per strategy
  /// (and values of the other settings) with its bands.
  void Milestones() {
    for (size_t m = 0; m < plan_.base.until.size(); ++m) {
      std::vector<const SweptSetting*> axes = Axes(plan_);
      if (axes.empty()) axes.push_back(nullptr);  // by strategy alone
      // One chart for each pairing: two milestones and three varied settings make six.
      for (size_t a = 0; a < axes.size(); ++a) set_.charts.push_back(MilestoneChart(m, a, axes[a]));
    }
  }

 private:
  // Points on x, percentiles p10 .. p90.
  using Line = std::vector<std::pair<double, std::vector<std::string>>>;

  std::string RowsOf(const CohortPoint& point, const std::string& measure) const {
    std::string csv = "x,p10,p25,p50,p75,p90\n";
    for (const auto& row : table_.rows) {
      // The rows keep the table's order, as nothing sorts them afterwards. If none match, the
      // result is the header alone.
      if (row[measureColumn_] != measure || !std::equal(point.key.begin(), point.key.end(), row.begin())) continue;
      std::vector<std::string> fields = {row[timeColumn_]};
      for (int c : pColumns_) fields.push_back(Cell(row[c]));
      csv += CsvLine(fields);
    }
    return csv;
  }

  Chart MilestoneChart(size_t m, size_t a, const SweptSetting* axis) {
    const std::string& milestone = plan_.base.until[m];
    // One value that is no number moves the whole axis to positions by index: "1", "5", "auto" are
    // drawn at 0, 1, 2 with their texts as tics. Without an axis it is false from the start, as
    // strategies have no numeric place.
    bool numeric = axis != nullptr;
    if (axis)
      for (const std::string& v : axis->values) numeric = numeric && AsNumber(v).has_value();
    Chart chart;
    chart.padded = true;
    chart.yLabel = "game time to " + milestone + " (s)";
    chart.title = "Time to " + milestone + (axis ? " by " + ShortKey(axis->key) : " by strategy") +
                  ": median, 25-75 and 10-90 % of " + players_;
    chart.xLabel = axis ? axis->key : "strategy";
    std::vector<std::string> order;
    std::map<std::string, Line> lines = MilestoneLines(MilestoneColumn(milestone), axis, numeric, order);
    if (axis && !numeric)
      for (size_t i = 0; i < axis->values.size(); ++i) chart.xTics.emplace_back(axis->values[i], static_cast<double>(i));
    if (!axis)
      for (size_t i = 0; i < plan_.strategies.size(); ++i)
        chart.xTics.emplace_back(plan_.strategies[i], static_cast<double>(i));
    for (size_t l = 0; l < order.size(); ++l) {
      auto list = lines[order[l]];
      // The plan may list values in any order, and a line through 3, 1, 2 would run back on
      // itself. The stable sort leaves points at the same x in table order.
      std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      std::string csv = "x,p10,p25,p50,p75,p90\n";
      for (const auto& [x, p] : list) {
        std::vector<std::string> fields = {CsvNumber(x)};
        fields.insert(fields.end(), p.begin(), p.end());
        csv += CsvLine(fields);
      }
      const std::string file = dataFolder_ + "/milestone" + std::to_string(m + 1) + "-by" + std::to_string(a + 1) +
                               "-line" + std::to_string(l + 1) + ".csv";
      set_.dataFiles.emplace_back(file, csv);
      const int color = static_cast<int>(l) + 1;
      // A band needs two points to span an area, and between named positions there is nothing to
      // fill.
      if (numeric && list.size() > 1) AddBands(chart, file, color);
      chart.series.push_back(
          {order[l], file, 1, 4, numeric ? Series::Style::LinesPoints : Series::Style::Points, color});
    }
    return chart;
  }

  // The line of each strategy and values of the other settings, named in
  // `order` as the grid points first show them.
  std::map<std::string, Line> MilestoneLines(const std::string& measure, const SweptSetting* axis, bool numeric,
                                             std::vector<std::string>& order) const {
    std::map<std::string, Line> lines;
    for (const CohortPoint& point : points_) {
      // Without an axis the strategy is already the x position, so it must not split the line as
      // well.
      std::string line = axis ? point.key.back() : "players";
      // `k` indexes both the plan's settings and the key, which share their order. The setting on
      // the x axis is left out of the name, or each of its values would become a line of its own.
      for (size_t k = 0; k < plan_.swept.size(); ++k)
        if (&plan_.swept[k] != axis && plan_.swept[k].values.size() > 1)
          line += ", " + ShortKey(plan_.swept[k].key) + "=" + point.key[k];
      if (!lines.count(line)) order.push_back(line);
      double x = 0;
      if (axis) {
        // The axis points into plan_.swept, so its distance from the start is the setting's index
        // and thereby its place in the key.
        const std::string& v = point.key[static_cast<size_t>(axis - plan_.swept.data())];
        const auto at = std::find(axis->values.begin(), axis->values.end(), v) - axis->values.begin();
        x = numeric ? *AsNumber(v) : static_cast<double>(at);
      } else {
        x = static_cast<double>(std::find(plan_.strategies.begin(), plan_.strategies.end(), point.key.back()) -
                                plan_.strategies.begin());
      }
      // A point whose median player never reached has no line to be on.
      for (const auto& row : table_.rows)
        if (row[measureColumn_] == measure && std::equal(point.key.begin(), point.key.end(), row.begin()) &&
            AsNumber(row[pColumns_[2]])) {
          // Only the median decides whether the point is kept: with p50 at 300 and p90 not
          // reached, the point stays and its p90 cell becomes NaN.
          std::vector<std::string> p;
          for (int c : pColumns_) p.push_back(Cell(row[c]));
          lines[line].emplace_back(x, p);
        }
    }
    return lines;
  }

  const SweepPlan& plan_;
  const std::string& dataFolder_;
  ChartSet& set_;
  const std::string players_;
  CsvTable table_;
  int measureColumn_ = -1, timeColumn_ = -1;
  std::vector<int> pColumns_;
  std::vector<CohortPoint> points_;
  double last_ = 0;
};

}  // namespace

std::optional<ChartSet> ChartBuilder::ForTimeline(const fs::path& timelineCsv, std::string* error) const {
  auto table = ReadCsv(timelineCsv.string(), error);
  if (!table) return std::nullopt;
  double last = 0;
  // Kept apart from `error` so that the path can be put in front of the reason.
  std::string why;
  auto data = ReduceTimeline(*table, &last, &why);
  if (!data) {
    *error = timelineCsv.string() + " " + why + ": it is not a timeline";
    return std::nullopt;
  }
  ChartSet set;
  RunLines line{"money", dataFolder_ + "/timeline.csv", "", 1, "", ""};
  set.dataFiles.emplace_back(line.file, *data);
  // A run's result folder also says where its milestones were reached.
  const auto result = platform::ReadFile((timelineCsv.parent_path() / kResultFile).string(), nullptr);
  // A missing or unreadable result file is no error here: the charts are drawn all the same, just
  // without dots.
  const auto json = result ? platform::ParseJson(*result) : std::nullopt;
  if (json && json->is_object() && (*json)["summary"].is_object()) {
    const std::string marks = Marks(*data, (*json)["summary"].value("milestones", platform::Json::array()));
    if (!marks.empty()) {
      line.marksFile = dataFolder_ + "/milestones.csv";
      set.dataFiles.emplace_back(line.marksFile, marks);
    }
  }
  AddOverTime(set, {line}, UnitFor(last), true);
  return set;
}

namespace {

// The columns of runs.csv the charts read.
struct RunsColumns {
  // -1 stands for a column that was not found. complete() has to be true before any of these is
  // used to index a row.
  int id = -1, strategy = -1, status = -1, money = -1, earned = -1;
  explicit RunsColumns(const CsvTable& runs)
      : id(runs.Column("id")),
        strategy(runs.Column("strategy")),
        status(runs.Column("status")),
        money(runs.Column("money")),
        earned(runs.Column("earned")) {}
  bool complete() const { return id >= 0 && strategy >= 0 && status >= 0 && money >= 0 && earned >= 0; }
};

// A line per finished run, its reduced timeline (and milestone marks) among
// the set's data files; `last` the latest time of them. Nullopt with `error`
// where a timeline cannot be read.
std::optional<std::vector<RunLines>> FinishedRunLines(const SweepFolder& folder, const SweepPlan& plan,
                                                      const CsvTable& runs, const RunsColumns& c,
                                                      const std::string& dataFolder, ChartSet& set, double* last,
                                                      std::string* error) {
  std::vector<RunLines> lines;
  const std::vector<PlannedRun> planned = plan.Expand();
  std::map<std::string, const PlannedRun*> byId;
  // The map points into `planned`, which must stay unchanged for as long as the map is used.
  for (const PlannedRun& run : planned) byId[run.id] = &run;
  for (const auto& row : runs.rows) {
    if (row[c.status] != "ok") continue;
    const std::string& id = row[c.id];
    auto timeline = ReadCsv((folder.runDir(id) / kTimelineFile).string(), error);
    // A finished run without a readable timeline fails the whole set, so no chart silently lacks
    // one of the runs.
    if (!timeline) return std::nullopt;
    std::string why;
    auto data = ReduceTimeline(*timeline, last, &why);
    if (!data) {
      *error = (folder.runDir(id) / kTimelineFile).string() + " " + why;
      return std::nullopt;
    }
    RunLines line;
    line.title = row[c.strategy];
    for (const SweptSetting& s : plan.swept) {
      const int column = runs.Column(s.key);
      if (column >= 0 && s.values.size() > 1) line.title += ", " + ShortKey(s.key) + "=" + row[column];
    }
    line.file = dataFolder + "/run-" + id + ".csv";
    // Taken before the run is added, so the first gets 1, and rows skipped above use up no number.
    line.color = static_cast<int>(lines.size()) + 1;
    line.finalMoney = row[c.money];
    line.finalEarned = row[c.earned];
    set.dataFiles.emplace_back(line.file, *data);
    // A run whose id the plan does not yield, or whose result is not available, keeps its line and
    // merely has no dots.
    const auto result = byId.count(id) ? folder.FinishedResult(*byId[id]) : std::nullopt;
    if (result) {
      const std::string marks = Marks(*data, (*result)["summary"].value("milestones", platform::Json::array()));
      if (!marks.empty()) {
        line.marksFile = dataFolder + "/marks-" + id + ".csv";
        set.dataFiles.emplace_back(line.marksFile, marks);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

// Time to milestone `m` (in `yColumn`) against one swept setting (`axis`,
// number `a`), or by strategy without one: a line per strategy and values
// of the other settings, its points in the set's data files.
Chart SweepMilestoneChart(const CsvTable& runs, const SweepPlan& plan, const RunsColumns& c, size_t m, int yColumn,
                          size_t a, const SweptSetting* axis, const std::string& dataFolder, ChartSet& set) {
  const std::string& milestone = plan.base.until[m];
  Chart chart;
  chart.padded = true;
  chart.yLabel = "game time to " + milestone + " (s)";
  // Positions on x: the values themselves when they are all numbers.
  std::map<std::string, double> position;
  bool numeric = axis != nullptr;
  if (axis) {
    for (const std::string& v : axis->values) numeric = numeric && AsNumber(v).has_value();
    for (size_t i = 0; i < axis->values.size(); ++i) {
      // Keyed by the plan's own text, so a cell of the runs table finds its position by spelling
      // the value the same way.
      position[axis->values[i]] = numeric ? *AsNumber(axis->values[i]) : static_cast<double>(i);
      if (!numeric) chart.xTics.emplace_back(axis->values[i], static_cast<double>(i));
    }
    chart.title = "Time to " + milestone + " by " + ShortKey(axis->key);
    chart.xLabel = axis->key;
  } else {
    for (size_t i = 0; i < plan.strategies.size(); ++i) {
      position[plan.strategies[i]] = static_cast<double>(i);
      chart.xTics.emplace_back(plan.strategies[i], static_cast<double>(i));
    }
    chart.title = "Time to " + milestone + " by strategy";
    chart.xLabel = "strategy";
  }
  const int xColumn = axis ? runs.Column(axis->key) : c.strategy;
  // One line per strategy and values of the other settings, in the
  // order the runs table first shows them.
  std::vector<std::string> order;
  std::map<std::string, std::vector<std::pair<double, std::string>>> points;
  for (const auto& row : runs.rows) {
    std::string line = axis ? row[c.strategy] : "runs";
    for (const SweptSetting& s : plan.swept)
      if (&s != axis && s.values.size() > 1) line += ", " + ShortKey(s.key) + "=" + row[runs.Column(s.key)];
    if (!points.count(line)) order.push_back(line);
    // Makes the entry even for a run that is then left out, so the name goes into `order` once. A
    // line whose runs all failed or never got there keeps its place, with a data file of just the
    // header.
    auto& list = points[line];
    // An empty cell is a milestone the run never reached; it must not be drawn as a time.
    if (row[c.status] == "ok" && !row[yColumn].empty()) list.emplace_back(position[row[xColumn]], row[yColumn]);
  }
  for (size_t l = 0; l < order.size(); ++l) {
    auto list = points[order[l]];
    std::stable_sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    std::string csv = "x,seconds\n";
    for (const auto& [x, y] : list) csv += CsvNumber(x) + "," + y + "\n";
    const std::string file = dataFolder + "/milestone" + std::to_string(m + 1) + "-by" + std::to_string(a + 1) +
                             "-line" + std::to_string(l + 1) + ".csv";
    set.dataFiles.emplace_back(file, csv);
    chart.series.push_back({order[l], file, 1, 2, numeric ? Series::Style::LinesPoints : Series::Style::Points});
  }
  return chart;
}

}  // namespace

std::optional<ChartSet> ChartBuilder::ForSweep(const fs::path& sweepDir, std::string* error) const {
  const SweepFolder folder(sweepDir);
  std::string why;
  auto plan = folder.ReadPlan(&why);
  if (!plan) {
    *error = why.empty() ? sweepDir.string() + " has no sweep.json: it is not a sweep folder" : why;
    return std::nullopt;
  }
  // Branches off before the runs table is read, as a cohort's charts need only the percentiles.
  if (plan->players > 0) return ForCohort(folder, *plan, error);
  auto runs = ReadCsv(folder.runsCsv().string(), error);
  if (!runs) return std::nullopt;
  const RunsColumns columns(*runs);
  if (!columns.complete()) {
    *error = folder.runsCsv().string() + " is not a runs table";
    return std::nullopt;
  }

  ChartSet set;
  double last = 0;
  // Also fills `last` with the latest time over all finished runs, so it has to come before
  // UnitFor; all runs then share one time unit.
  const auto lines = FinishedRunLines(folder, *plan, *runs, columns, dataFolder_, set, &last, error);
  if (!lines) return std::nullopt;
  if (lines->empty()) {
    *error = folder.runsCsv().string() + " has no finished run to draw";
    return std::nullopt;
  }
  const TimeUnit unit = UnitFor(last);
  AddOverTime(set, *lines, unit, false);
  set.charts.push_back(FinalBars(set, dataFolder_, *lines));

  // Time to each milestone against each swept setting.
  for (size_t m = 0; m < plan->base.until.size(); ++m) {
    // A milestone without a column is passed over, but `m` still counts it, so the file names of
    // the others keep their numbers.
    const int yColumn = runs->Column(MilestoneColumn(plan->base.until[m]));
    if (yColumn < 0) continue;
    std::vector<const SweptSetting*> axes = Axes(*plan);
    if (axes.empty()) axes.push_back(nullptr);  // by strategy alone
    for (size_t a = 0; a < axes.size(); ++a)
      set.charts.push_back(SweepMilestoneChart(*runs, *plan, columns, m, yColumn, a, axes[a], dataFolder_, set));
  }
  // Added last, so the three narrow charts stand together after the full-width ones.
  AddLevels(set, *lines, unit);
  return set;
}

std::optional<ChartSet> ChartBuilder::ForCohort(const SweepFolder& folder, const SweepPlan& plan,
                                                std::string* error) const {
  ChartSet set;
  // Holds a reference to `set` and fills it in place. Read comes first, since the time unit,
  // points and columns come from it; the order of the three calls after it is the order of the
  // charts.
  CohortCharts charts(plan, dataFolder_, set);
  if (!charts.Read(folder.percentilesCsv().string(), error)) return std::nullopt;
  charts.OverTime();
  charts.FinalMoney();
  charts.Milestones();
  return set;
}

}  // namespace borer::lab
