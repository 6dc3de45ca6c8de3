/*
 * Writes gnuplot scripts for a chart set and runs gnuplot on them. Script puts all charts on one
 * page, ScriptPerChart pairs them with separate outputs; both build on Terminal and ChartCommands,
 * and strings inside commands go through Quote. Draw takes a finished script, saves it and the
 * data files into a folder, and runs gnuplot there, so the relative file names in the script
 * resolve. Settings carry over from one chart to the next within a script, so ChartCommands sets
 * or resets what it relies on.
 */
#include "lab/Gnuplot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include <sys/wait.h>
#include <unistd.h>

#include "lab/ChildProcess.h"
#include "platform/files.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// PDF sizes are in inches, at 100 pixels each: 800 by 600 gives 8in by 6in. `noenhanced` keeps
// underscores in names as they are instead of setting subscripts.
std::string Terminal(const ChartOutput& o) {
  std::ostringstream s;
  const std::string font = " font 'DejaVu Sans,10'";
  switch (o.format) {
    case ChartFormat::Png:
      s << "set terminal pngcairo size " << o.width << "," << o.height << " noenhanced" << font;
      break;
    case ChartFormat::Svg:
      s << "set terminal svg size " << o.width << "," << o.height << " noenhanced" << font;
      break;
    case ChartFormat::Pdf:
      s << "set terminal pdfcairo size " << o.width / 100.0 << "in," << o.height / 100.0 << "in noenhanced" << font;
      break;
  }
  s << "\nset output " << Gnuplot::Quote(o.file) << "\n";
  return s.str();
}

/// Data rows (lines after the header) of every data file.
std::map<std::string, int> RowCounts(const ChartSet& set) {
  std::map<std::string, int> rows;
  for (const auto& [name, text] : set.dataFiles)
    rows[name] = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
  return rows;
}

const char* StyleText(Series::Style style) {
  switch (style) {
    case Series::Style::Lines: return "lines linewidth 2";
    case Series::Style::Steps: return "steps linewidth 2";
    case Series::Style::LinesPoints: return "linespoints linewidth 2 pointsize 1.2";
    case Series::Style::Points: return "points pointsize 1.5";
  }
  return "lines";
}

std::string ChartCommands(const Chart& chart, const std::map<std::string, int>& rows) {
  std::ostringstream s;
  s << "\n# " << chart.title << "\n";
  s << "set title " << Gnuplot::Quote(chart.title) << "\n";
  s << "set xlabel " << Gnuplot::Quote(chart.xLabel) << "\n";
  s << "set ylabel " << Gnuplot::Quote(chart.yLabel) << "\n";
  // Autoscale undoes the ranges a chart before this one fixed, so it must come before the ranges
  // set below.
  s << "set grid\nset autoscale\n";
  if (chart.yFromZero) s << "set yrange [0:*]\n";
  if (chart.xTics.empty()) {
    s << "set xtics autofreq\n";
  } else {
    s << "set xtics (";
    // Half a step of room on both sides: three names at 0, 1 and 2 give the range [-0.5:2.5].
    for (size_t i = 0; i < chart.xTics.size(); ++i)
      s << (i ? ", " : "") << Gnuplot::Quote(chart.xTics[i].first) << " " << chart.xTics[i].second;
    s << ")\nset xrange [-0.5:" << chart.xTics.size() - 0.5 << "]\n";
  }
  std::vector<const Series*> drawn;
  for (const Series& series : chart.series) {
    auto it = rows.find(series.dataFile);
    // A file that is not in the set is still plotted, as its rows are unknown here; one with no
    // rows would give gnuplot nothing to plot.
    if (it == rows.end() || it->second > 0) drawn.push_back(&series);
  }
  // The key hides the lines under it rather than mixing with them.
  s << "set key default\n";
  if (!chart.key) s << "set key off\n";
  else if (drawn.size() > 6) s << "set key outside right top font ',8'\n";
  else s << "set key inside right top opaque\n";
  if (chart.padded) s << "set offsets graph 0.05, graph 0.05, graph 0.05, graph 0.05\n";
  else s << "set offsets 0, 0, 0, 0\n";
  if (drawn.empty()) {
    // Axes all the same, so the chart says there was nothing to draw.
    if (chart.xTics.empty()) s << "set xrange [0:1]\n";
    // With nothing but NaN gnuplot cannot work out a range, so both axes need fixed ones.
    s << "set yrange [0:1]\nplot NaN title 'no data'\n";
    return s.str();
  }
  s << "plot ";
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Series& series = *drawn[i];
    // `skip 1` passes over the header row. With x in column 1 and a divisor of 60 the columns read
    // ($1/60):2; the parentheses make gnuplot compute the value.
    s << (i ? ", \\\n     " : "") << Gnuplot::Quote(series.dataFile) << " skip 1 using ";
    if (chart.xDivisor != 1) s << "($" << series.xColumn << "/" << chart.xDivisor << ")";
    else s << series.xColumn;
    s << ":" << series.yColumn << " with " << StyleText(series.style) << " title " << Gnuplot::Quote(series.title);
  }
  s << "\n";
  return s.str();
}

}  // namespace

std::optional<ChartFormat> FormatOf(const fs::path& file) {
  const std::string ext = Lower(file.extension().string());
  if (ext == ".png") return ChartFormat::Png;
  if (ext == ".svg") return ChartFormat::Svg;
  if (ext == ".pdf") return ChartFormat::Pdf;
  return std::nullopt;
}

// In single quotes gnuplot leaves backslashes alone, so the quote is the one character to escape,
// by doubling: it's becomes 'it''s'. A line break would end the command, so it becomes a space.
std::string Gnuplot::Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "''";
    else if (c == '\n' || c == '\r') out += ' ';
    else out += c;
  }
  return out + "'";
}

std::string Gnuplot::Script(const ChartSet& set, const ChartOutput& output, const std::string& title) {
  const auto rows = RowCounts(set);
  std::ostringstream s;
  s << "# Drawn by borer; edit and rerun with: gnuplot <this file>\n";
  s << "set datafile separator comma\n" << Terminal(output);
  const size_t n = set.charts.size();
  // Rounded up: five charts take two columns and (5 + 1) / 2 = 3 rows. The max below keeps an
  // empty set from asking for a layout of 0 rows.
  const size_t columns = n > 1 ? 2 : 1, rowsOfCharts = (n + columns - 1) / columns;
  s << "set multiplot layout " << std::max<size_t>(rowsOfCharts, 1) << "," << columns << " title "
    << Quote(title) << "\n";
  for (const Chart& chart : set.charts) s << ChartCommands(chart, rows);
  s << "\nunset multiplot\n";
  return s.str();
}

std::string Gnuplot::ScriptPerChart(const ChartSet& set, const std::vector<ChartOutput>& outputs) {
  const auto rows = RowCounts(set);
  std::ostringstream s;
  s << "# Drawn by borer; edit and rerun with: gnuplot <this file>\n";
  s << "set datafile separator comma\n";
  // Charts and outputs are paired by index, up to the shorter list. The closing `set output` makes
  // gnuplot finish the file before the next chart.
  for (size_t i = 0; i < set.charts.size() && i < outputs.size(); ++i) {
    s << "\n" << Terminal(outputs[i]) << ChartCommands(set.charts[i], rows) << "set output\n";
  }
  return s.str();
}

std::optional<std::string> Gnuplot::Find() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    const std::string candidate = dir + "/gnuplot";
    // A directory can pass the X_OK test too, hence the second check.
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

bool Gnuplot::Draw(const ChartSet& set, const fs::path& folder, const std::string& scriptName,
                   const std::string& script, std::string* error) {
  const auto program = Find();
  if (!program) {
    *error = "gnuplot is not installed: install Debian's gnuplot-nox package (apt-get install gnuplot-nox)";
    return false;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& [name, text] : set.dataFiles) {
    fs::create_directories((folder / name).parent_path(), ec);
    if (!platform::WriteFileAtomic((folder / name).string(), text, error)) return false;
  }
  if (!platform::WriteFileAtomic((folder / scriptName).string(), script, error)) return false;

  // gnuplot runs in the chart's folder, with its messages kept for the error.
  const fs::path messages = folder / (scriptName + ".log");
  const std::string messagesText = messages.string();
  // The script is named without its folder because the child changes into it first; the log path
  // includes the folder because it is opened before that.
  const pid_t pid = StartChild({{*program, scriptName}, messagesText, folder.string(), false});
  if (pid < 0) {
    *error = std::string("cannot start gnuplot: ") + std::strerror(errno);
    return false;
  }
  const int status = WaitChild(pid);
  std::string log = platform::ReadFile(messagesText, nullptr).value_or("");
  // A death by signal counts as failure too. On failure the messages file stays in the folder
  // beside the script.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    fs::remove(messages, ec);
    return true;
  }
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  *error = "gnuplot failed on " + (folder / scriptName).string() + (log.empty() ? "" : ":\n" + log);
  return false;
}

}  // namespace borer::lab
