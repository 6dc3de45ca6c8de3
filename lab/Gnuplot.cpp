/*
 * Turns a ChartSet into gnuplot script text and runs gnuplot on it. Script puts the charts into
 * one multiplot page, ScriptPerChart gives them an output file apiece, and both build a chart's
 * commands the same way after counting data rows, so that series without data can be left out.
 * Draw takes the finished script text and writes it beside the data files before it starts the
 * child process. The script refers to data files by their names in the set, so Draw needs the same
 * set the script was built from.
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
#include "platform/Files.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char can hold.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// noenhanced makes gnuplot print underscores and carets in titles as they are instead of reading
// them as subscripts and superscripts.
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
      // pdfcairo is sized in inches here, so 1200 by 800 becomes 12in,8in.
      s << "set terminal pdfcairo size " << o.width / 100.0 << "in," << o.height / 100.0 << "in noenhanced" << font;
      break;
  }
  s << "\nset output " << Gnuplot::Quote(o.file) << "\n";
  return s.str();
}

/// Data rows (lines after the header) of every data file.
std::map<std::string, int> RowCounts(const ChartSet& set) {
  std::map<std::string, int> rows;
  // Rows are counted by their newlines, less one for the header: "t,x\n1,2\n3,4\n" has three and
  // gives 2. A header alone gives 0 and an empty text -1, and ChartCommands takes both as nothing
  // to draw.
  for (const auto& [name, text] : set.dataFiles)
    rows[name] = static_cast<int>(std::count(text.begin(), text.end(), '\n')) - 1;
  return rows;
}

std::string StyleText(const Series& series) {
  std::ostringstream s;
  switch (series.style) {
    case Series::Style::Lines: s << "lines linewidth 2"; break;
    case Series::Style::Steps: s << "steps linewidth 2"; break;
    case Series::Style::LinesPoints: s << "linespoints linewidth 2 pointsize 1.2"; break;
    case Series::Style::Points: s << "points pointsize 1.5"; break;
    case Series::Style::Band:
      s << "filledcurves fillstyle transparent solid " << series.opacity << " noborder";
      break;
    case Series::Style::Marks: s << "points pointtype 7 pointsize 1.6"; break;
    case Series::Style::Bars: s << "histogram"; break;
  }
  // A color of 0 or below writes no linecolor, which leaves the choice to gnuplot.
  if (series.color > 0) s << " linecolor " << series.color;
  return s.str();
}

// The columns a series reads after "using".
std::string UsingText(const Chart& chart, const Series& series) {
  std::ostringstream s;
  // A histogram places its bars by row number, so no x column is written and the names under the
  // bars come from xtic(). With y column 3, low 4, high 5 and label column 2 this gives
  // "3:4:5:xtic(2)".
  if (series.style == Series::Style::Bars) {
    s << series.yColumn;
    if (series.lowColumn > 0 && series.highColumn > 0) s << ":" << series.lowColumn << ":" << series.highColumn;
    if (series.labelColumn > 0) s << ":xtic(" << series.labelColumn << ")";
    return s.str();
  }
  // Dividing inside the script leaves the data file in its own unit. With x column 1, divisor 60
  // and y column 3 the result is "($1/60):3"; a divisor of 1 gives plain "1:3".
  if (chart.xDivisor != 1) s << "($" << series.xColumn << "/" << chart.xDivisor << ")";
  else s << series.xColumn;
  if (series.style == Series::Style::Band) s << ":" << series.lowColumn << ":" << series.highColumn;
  else s << ":" << series.yColumn;
  return s.str();
}

// Writes the settings and the plot command of one chart. The settings outlive the plot in
// gnuplot's session, so whatever a chart may change has to be set again or reset here for the next
// one.
std::string ChartCommands(const Chart& chart, const std::map<std::string, int>& rows) {
  std::ostringstream s;
  s << "\n# " << chart.title << "\n";
  s << "set title " << Gnuplot::Quote(chart.title) << "\n";
  s << "set xlabel " << Gnuplot::Quote(chart.xLabel) << "\n";
  s << "set ylabel " << Gnuplot::Quote(chart.yLabel) << "\n";
  // Each chart starts from the same state: a bar chart before it leaves its styles set.
  s << "set grid\nset autoscale\nset style data lines\nset style fill empty\nset xtics norotate\n";
  // This must follow the "set autoscale" above, which would otherwise undo the fixed lower end.
  if (chart.yFromZero) s << "set yrange [0:*]\n";
  bool errorBars = false;
  // The histogram style holds for the whole chart, so one series with a low column is enough to
  // choose error bars.
  for (const Series& series : chart.series) errorBars = errorBars || (series.lowColumn > 0 && chart.bars);
  if (chart.bars) {
    s << "set style histogram " << (errorBars ? "errorbars gap 1 linewidth 1" : "clustered gap 1") << "\n"
      << "set style fill solid 0.75 border -1\nset boxwidth 0.9\nset yrange [0:*]\n"
      << "set xtics rotate by -15 scale 0 font ',7'\n";
  } else if (chart.xTics.empty()) {
    s << "set xtics autofreq\n";
  } else {
    s << "set xtics (";
    for (size_t i = 0; i < chart.xTics.size(); ++i)
      s << (i ? ", " : "") << Gnuplot::Quote(chart.xTics[i].first) << " " << chart.xTics[i].second;
    // Half a unit is left free on both sides of tics placed at 0, 1, 2 and so on: four tics give
    // [-0.5:3.5].
    s << ")\nset xrange [-0.5:" << chart.xTics.size() - 0.5 << "]\n";
  }
  std::vector<const Series*> drawn;
  for (const Series& series : chart.series) {
    auto it = rows.find(series.dataFile);
    // A file known to have no rows is dropped, while one missing from the counts is kept, since
    // nothing is known about it. The pointers refer into chart.series, which stays unchanged while
    // they are used.
    if (it == rows.end() || it->second > 0) drawn.push_back(&series);
  }
  // The key stands below the plot area, where it hides nothing (the lines'
  // ends, the final values, are at the top right) and takes no width from
  // the plot.
  size_t titled = 0;
  // Only drawn series count, so a dropped one neither keeps the key alive nor shrinks its font.
  // Four titles keep the normal size and a fifth brings it down to 8.
  for (const Series* series : drawn) titled += !series->title.empty();
  s << "set key default\n";
  if (!chart.key || titled == 0) s << "set key off\n";
  else s << "set key outside bottom center horizontal" << (titled > 4 ? " font ',8'" : "") << "\n";
  if (chart.padded) s << "set offsets graph 0.05, graph 0.05, graph 0.05, graph 0.05\n";
  else s << "set offsets 0, 0, 0, 0\n";
  if (drawn.empty()) {
    // Axes all the same, so the chart says there was nothing to draw.
    if (chart.xTics.empty()) s << "set xrange [0:1]\n";
    // NaN gives autoscaling nothing to work from, so both ranges must be fixed. Named x tics have
    // already set the x range above.
    s << "set yrange [0:1]\nplot NaN title 'no data'\n";
    return s.str();
  }
  s << "plot ";
  for (size_t i = 0; i < drawn.size(); ++i) {
    const Series& series = *drawn[i];
    // "skip 1" passes over the header line of the CSV file. The backslash carries the one plot
    // command on to the next line for the next series.
    s << (i ? ", \\\n     " : "") << Gnuplot::Quote(series.dataFile) << " skip 1 using " << UsingText(chart, series)
      << " with " << StyleText(series);
    if (series.title.empty()) s << " notitle";
    else s << " title " << Gnuplot::Quote(series.title);
  }
  s << "\n";
  return s.str();
}

}  // namespace

// The extension is compared in lower case and only the last one counts: "a.svg.PNG" is a PNG.
std::optional<ChartFormat> FormatOf(const fs::path& file) {
  const std::string ext = Lower(file.extension().string());
  if (ext == ".png") return ChartFormat::Png;
  if (ext == ".svg") return ChartFormat::Svg;
  if (ext == ".pdf") return ChartFormat::Pdf;
  return std::nullopt;
}

// Inside single quotes gnuplot reads two quotes as one and leaves backslashes alone, so "it's"
// becomes 'it''s'. A line break would end the command in the middle of the text, hence the space.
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
  // Charts two to a row, and those drawn a third wide three to a row: each
  // chart has its place (origin and size) below the title.
  struct Place {
    size_t row, column, columns;
  };
  std::vector<Place> places;
  size_t row = 0, column = 0, columns = 0;
  for (size_t i = 0; i < set.charts.size(); ++i) {
    const size_t wanted = set.charts.size() == 1 ? 1 : set.charts[i].third ? 3 : 2;
    // A new row starts when the current one is full or the next chart wants another width. The
    // test comes before placing, so a full last row adds no empty one. Three half-width charts
    // land at row 0 column 0, row 0 column 1 and row 1 column 0.
    if (column > 0 && (wanted != columns || column == columns)) {
      ++row;
      column = 0;
    }
    columns = wanted;
    places.push_back({row, column++, columns});
  }
  // The upper 5% of the page stays free for the title. Here row is the index of the last row, so
  // two rows are 0.475 high.
  const double top = 0.95, height = top / static_cast<double>(places.empty() ? 1 : row + 1);
  s << "set multiplot title " << Quote(title) << "\n";
  for (size_t i = 0; i < set.charts.size(); ++i) {
    const Place& p = places[i];
    // gnuplot measures the origin from the bottom left, while rows count from the top. With two
    // rows, row 0 starts at 0.475 and row 1 at 0.
    s << "set origin " << static_cast<double>(p.column) / static_cast<double>(p.columns) << ","
      << top - height * static_cast<double>(p.row + 1) << "\nset size " << 1.0 / static_cast<double>(p.columns)
      << "," << height << "\n";
    s << ChartCommands(set.charts[i], rows);
  }
  s << "\nunset multiplot\n";
  return s.str();
}

std::string Gnuplot::ScriptPerChart(const ChartSet& set, const std::vector<ChartOutput>& outputs) {
  const auto rows = RowCounts(set);
  std::ostringstream s;
  s << "# Drawn by borer; edit and rerun with: gnuplot <this file>\n";
  s << "set datafile separator comma\n";
  // Stops at the shorter of the two lists, so a chart without an output is not drawn.
  for (size_t i = 0; i < set.charts.size() && i < outputs.size(); ++i) {
    // The bare "set output" closes the chart's file before the next terminal is chosen.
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
    // A directory can pass the X_OK test too, so the candidate must also be a regular file.
    // Without PATH the loop finds no directory and the result is nullopt.
    if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return std::nullopt;
}

bool Gnuplot::Draw(const ChartSet& set, const fs::path& folder, const std::string& scriptName,
                   const std::string& script, std::string* error) {
  // Looked up first, so a missing gnuplot leaves no files behind. The error pointer is written
  // without a test and must not be null.
  const auto program = Find();
  if (!program) {
    *error = "gnuplot is not installed: install Debian's gnuplot-nox package (apt-get install gnuplot-nox)";
    return false;
  }
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& [name, text] : set.dataFiles) {
    // A data file's name may contain a subfolder, which has to exist before the write.
    fs::create_directories((folder / name).parent_path(), ec);
    if (!platform::WriteFileAtomic((folder / name).string(), text, error)) return false;
  }
  if (!platform::WriteFileAtomic((folder / scriptName).string(), script, error)) return false;

  // gnuplot runs in the chart's folder, with its messages kept for the error.
  const fs::path messages = folder / (scriptName + ".log");
  const std::string messagesText = messages.string();
  // The script is passed by its bare name because the child runs in the folder, where the data
  // files' relative names resolve as well.
  const pid_t pid = StartChild({{*program, scriptName}, messagesText, folder.string(), false});
  if (pid < 0) {
    *error = std::string("cannot start gnuplot: ") + std::strerror(errno);
    return false;
  }
  const int status = WaitChild(pid);
  std::string log = platform::ReadFile(messagesText, nullptr).value_or("");
  // WIFEXITED comes first because the exit code means something only after a normal exit; a
  // gnuplot killed by a signal counts as failed. The log is removed on success and stays beside
  // the script on failure.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    fs::remove(messages, ec);
    return true;
  }
  while (!log.empty() && (log.back() == '\n' || log.back() == ' ')) log.pop_back();
  *error = "gnuplot failed on " + (folder / scriptName).string() + (log.empty() ? "" : ":\n" + log);
  return false;
}

}  // namespace borer::lab
