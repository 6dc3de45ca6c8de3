/*
 * Builds one HTML page from a sweep folder: its parameters, charts, percentiles and runs.
 * RunReport reads the plan and the runs table and has the charts drawn before it starts the page,
 * so a failure there leaves an earlier page untouched. The helpers append to one string stream,
 * which makes the order of their calls the layout of the page. The finished text is written in a
 * single step at the end.
 */
#include "lab/ReportCommand.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "app/cli/CommandLine.h"
#include "lab/ChartBuilder.h"
#include "lab/Csv.h"
#include "lab/Gnuplot.h"
#include "lab/SweepFolder.h"
#include "platform/Files.h"
#include "platform/HttpClient.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

int UsageError(const std::string& text) { return borer::UsageError("report", text); }

/// The <svg> element of a file gnuplot wrote, without its XML prologue.
std::string InlineSvg(const std::string& text) {
  // An XML declaration or doctype has no place in the middle of an HTML body, so everything before
  // the element is cut. Text without the element gives an empty string.
  const size_t start = text.find("<svg");
  return start == std::string::npos ? "" : text.substr(start);
}

// The page fits a window 1,200 pixels wide: the body is at most 1,150
// wide, the charts scale down with it, and a table wider than the page
// scrolls inside its own box instead of widening the page.
const char* kStyle = R"(body{font-family:'DejaVu Sans',Arial,sans-serif;margin:1em auto;padding:0 1em;
max-width:1150px;color:#222;box-sizing:border-box}
h1{font-size:1.5em}h2{font-size:1.2em;margin-top:2em}
.table{max-width:100%;overflow-x:auto}
table{border-collapse:collapse;font-size:.85em}td,th{border:1px solid #ccc;padding:.2em .5em;text-align:right}
th{background:#f0f0f0}td.text{text-align:left}.chart svg{max-width:100%;height:auto;display:block}
dl{display:grid;grid-template-columns:max-content auto;gap:.2em 1em}dt{font-weight:bold}dd{margin:0})";

// Chart size on the page, in pixels: as wide as the page's body.
constexpr int kChartWidth = 1100, kChartHeight = 480;
// A cohort's runs table is long: folded away beyond this many rows.
constexpr size_t kFoldRows = 40;

// The wrapping div carries the "table" class that kStyle lets scroll sideways, which keeps a wide
// table from stretching the page.
void Table(std::ostringstream& h, const CsvTable& table) {
  h << "<div class=\"table\">\n<table>\n<tr>";
  for (const std::string& column : table.header) h << "<th>" << HtmlEscape(column) << "</th>";
  h << "</tr>\n";
  for (const auto& row : table.rows) {
    h << "<tr>";
    for (const std::string& cell : row) {
      // Decides only the alignment: "1e-5" and a lone "-" count as numbers and stand right, while
      // an empty cell or one with other letters stands left.
      const bool number = !cell.empty() && cell.find_first_not_of("0123456789.-e") == std::string::npos;
      h << (number ? "<td>" : "<td class=\"text\">") << HtmlEscape(cell) << "</td>";
    }
    h << "</tr>\n";
  }
  h << "</table>\n</div>\n";
}

}  // namespace

// Goes over the original text once, so the ampersand of an entity just added is not escaped again.
// Other bytes pass through unchanged, which keeps UTF-8 text whole.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

void AddReportOptions(CLI::App& report, ReportOptions& o) {
  report.add_option("dir", o.dir, "The sweep folder")->required();
  report.add_option("--out", o.out, "The page to write (default: DIR/report.html)");
  report.add_flag("--open", o.open, "Open the page with the desktop's handler");
}

namespace {

// The charts, one SVG each, drawn beside the page; the SVGs to inline. No
// chart (with `error` saying why) where the sweep has none to draw; false
// where gnuplot fails.
bool DrawCharts(const ReportOptions& o, std::vector<std::string>& svgs, std::string* error) {
  const ChartBuilder builder("report.data");
  auto set = builder.ForSweep(o.dir, error);
  // Having nothing to draw is no failure: `svgs` stays empty and `error` keeps the reason, which
  // RunReport prints in place of the charts.
  if (!set) return true;
  std::vector<ChartOutput> outputs;
  // One output for each chart, in the order of the set and numbered from 1, so the first is
  // report.data/chart-1.svg. The names are relative to the sweep folder, where the files are read
  // back below.
  for (size_t i = 0; i < set->charts.size(); ++i)
    outputs.push_back(
        {"report.data/chart-" + std::to_string(i + 1) + ".svg", ChartFormat::Svg, kChartWidth, kChartHeight});
  if (!Gnuplot::Draw(*set, o.dir, "report.gp", Gnuplot::ScriptPerChart(*set, outputs), error)) return false;
  for (const ChartOutput& out : outputs)
    svgs.push_back(InlineSvg(platform::ReadFile((fs::path(o.dir) / out.file).string(), nullptr).value_or("")));
  return true;
}

// The settings come from the sweep's plan, but the number of runs is counted from the rows of the
// runs table. The version is that of the program making the report.
void WriteParameters(std::ostringstream& h, const SweepPlan& plan, const CsvTable& runs) {
  h << "<h2>Parameters</h2>\n<dl>\n";
  for (const SweptSetting& s : plan.swept)
    h << "<dt>" << HtmlEscape(s.key) << "</dt><dd>" << HtmlEscape(JoinNames(s.values)) << "</dd>\n";
  h << "<dt>strategies</dt><dd>" << HtmlEscape(JoinNames(plan.strategies)) << "</dd>\n";
  h << "<dt>seconds</dt><dd>" << CsvNumber(plan.base.seconds) << "</dd>\n";
  h << "<dt>fps</dt><dd>" << CsvNumber(plan.base.fps) << "</dd>\n";
  h << "<dt>until</dt><dd>" << HtmlEscape(plan.base.until.empty() ? "-" : JoinNames(plan.base.until)) << "</dd>\n";
  h << "<dt>timeline every</dt><dd>" << CsvNumber(plan.base.every) << " s</dd>\n";
  if (!plan.base.configFile.empty()) h << "<dt>config</dt><dd>" << HtmlEscape(plan.base.configFile) << "</dd>\n";
  if (plan.players > 0) h << "<dt>players</dt><dd>" << plan.players << " per grid point</dd>\n";
  h << "<dt>runs</dt><dd>" << runs.rows.size() << "</dd>\n";
  h << "<dt>program</dt><dd>" << HtmlEscape(VersionText()) << "</dd>\n</dl>\n";
}

// The cohort's spread per grid point: each milestone and the final values.
void WritePercentiles(std::ostringstream& h, const SweepFolder& folder) {
  auto table = ReadCsv(folder.percentilesCsv().string(), nullptr);
  // Without a readable percentiles table the section is left out and the report goes on.
  if (!table) return;
  const int measure = table->Column("measure"), time = table->Column("time");
  CsvTable summary{table->header, {}};
  // Keeps the rows with an empty time, which belong to no single point of a timeline. The columns
  // are checked first, because a missing one has a negative index.
  for (const auto& row : table->rows)
    if (measure >= 0 && time >= 0 && row[time].empty()) summary.rows.push_back(row);
  h << "<h2>Percentiles of the players</h2>\n";
  Table(h, summary);
}

}  // namespace

// An unusable folder ends through UsageError; a failure to draw, write or open the page returns 1.
int RunReport(const ReportOptions& o) {
  const SweepFolder folder(o.dir);
  std::string error;
  auto plan = folder.ReadPlan(&error);
  // An empty error here means there was no plan to read; otherwise the text says what was wrong
  // with it.
  if (!plan) return UsageError(error.empty() ? o.dir + " has no sweep.json: it is not a sweep folder" : error);
  auto runs = ReadCsv(folder.runsCsv().string(), &error);
  if (!runs) return UsageError(error);

  std::vector<std::string> svgs;
  if (!DrawCharts(o, svgs, &error)) {
    std::fprintf(stderr, "borer report: %s\n", error.c_str());
    return 1;
  }

  std::ostringstream h;
  const std::string name = fs::absolute(o.dir).filename().string();
  h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Sweep "
    << HtmlEscape(name) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n";
  h << "<h1>Sweep " << HtmlEscape(name) << "</h1>\n";
  WriteParameters(h, *plan, *runs);

  h << "<h2>Charts</h2>\n";
  // `error` still holds what DrawCharts left in it, since nothing in between writes to it. A new
  // step that uses the same string has to come after this line.
  if (svgs.empty()) h << "<p>No chart: " << HtmlEscape(error) << "</p>\n";
  // The SVG goes in unescaped because it is markup; text from the sweep passes through HtmlEscape.
  for (const std::string& svg : svgs) h << "<div class=\"chart\">\n" << svg << "\n</div>\n";

  if (plan->players > 0) WritePercentiles(h, folder);
  h << "<h2>Runs</h2>\n";
  // With 40 runs the table stands open, with 41 it is folded. The test after the table must stay
  // the same as this one, or the details element is left unbalanced.
  if (runs->rows.size() > kFoldRows) h << "<details><summary>" << runs->rows.size() << " runs</summary>\n";
  Table(h, *runs);
  if (runs->rows.size() > kFoldRows) h << "</details>\n";
  h << "</body>\n</html>\n";

  const fs::path out = o.out.empty() ? fs::path(o.dir) / "report.html" : fs::path(o.out);
  if (!platform::WriteFileAtomic(out.string(), h.str(), &error)) {
    std::fprintf(stderr, "borer report: cannot write %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  // Printed before the page is opened, so its path is known even when the desktop's handler fails.
  // In that case the exit code is 1 although the page has been written.
  std::printf("%s\n", out.c_str());
  if (o.open && !platform::OpenLocalFile(out.string(), &error)) {
    std::fprintf(stderr, "borer report: cannot open %s: %s\n", out.c_str(), error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace borer::lab
