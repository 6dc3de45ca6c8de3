/*
 * Recognises the input as a sweep or a single run, has the matching chart set built and lets
 * gnuplot draw it into one file. RunPlot checks the size, the input and the output format before
 * it reads the data to plot, so a wrong option is reported early. Bad input ends through
 * UsageError, while a failed drawing returns 1.
 */
#include "lab/PlotCommand.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <filesystem>

#include "app/cli/CommandLine.h"
#include "lab/ChartBuilder.h"
#include "lab/Csv.h"
#include "lab/Gnuplot.h"
#include "lab/LabSim.h"
#include "lab/SweepFolder.h"

namespace borer::lab {

namespace fs = std::filesystem;

namespace {

int UsageError(const std::string& text) { return borer::UsageError("plot", text); }

bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto number = [](const std::string& s, int* out) {
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    // Requiring the whole text to be consumed refuses "800px", and also "1200x800x2", whose second
    // half is "800x2". The limits come last, so *out is compared only after a successful parse.
    return !s.empty() && ec == std::errc() && end == s.data() + s.size() && *out >= 100 && *out <= 10000;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

}  // namespace

bool ResolvePlotInput(const std::string& input, PlotInput* out, std::string* error) {
  std::error_code ec;
  const fs::path p = fs::absolute(input, ec);
  if (fs::is_directory(p, ec)) {
    // Tested before the timeline, so a folder holding both files counts as a sweep.
    if (fs::exists(SweepFolder(p).runsCsv(), ec)) {
      *out = {true, p.string(), p.string()};
      return true;
    }
    if (fs::exists(p / kTimelineFile, ec)) {
      *out = {false, (p / kTimelineFile).string(), p.string()};
      return true;
    }
    *error = input + " holds neither runs.csv (a sweep) nor timeline.csv (a run)";
    return false;
  }
  if (!fs::is_regular_file(p, ec)) {
    *error = input + " does not exist";
    return false;
  }
  auto table = ReadCsv(p.string(), error);
  if (!table) return false;
  // A single file is recognised by its columns and not by its name, so a renamed timeline still
  // works.
  if (table->Column("time") >= 0 && table->Column("money") >= 0) {
    *out = {false, p.string(), p.parent_path().string()};
    return true;
  }
  // The table only serves to identify the sweep; what is passed on is the folder around it.
  if (table->Column("id") >= 0 && table->Column("strategy") >= 0) {
    *out = {true, p.parent_path().string(), p.parent_path().string()};
    return true;
  }
  *error = input + " is neither a timeline nor a sweep's runs.csv";
  return false;
}

void AddPlotOptions(CLI::App& plot, PlotOptions& o) {
  plot.add_option("input", o.input, "A sweep folder, a run's result folder, a timeline.csv or a runs.csv")
      ->required();
  plot.add_option("--out", o.out, "Chart file: .png, .svg or .pdf (default: chart.png beside the input)");
  plot.add_option("--size", o.size, "Width x height in pixels (a PDF takes 100 per inch)")->capture_default_str();
}

int RunPlot(const PlotOptions& o) {
  int width = 0, height = 0;
  if (!ParseSize(o.size, &width, &height))
    return UsageError("--size must be WIDTHxHEIGHT in pixels, each from 100 to 10000, not \"" + o.size + "\"");
  PlotInput input;
  std::string error;
  if (!ResolvePlotInput(o.input, &input, &error)) return UsageError(error);
  std::error_code ec;
  // Making the path absolute gives even a bare "a.png" a parent folder, which the drawing and the
  // printed script path need.
  const fs::path out = fs::absolute(o.out.empty() ? fs::path(input.folder) / "chart.png" : fs::path(o.out), ec);
  const auto format = FormatOf(out);
  if (!format) return UsageError("--out must end in .png, .svg or .pdf, not \"" + out.filename().string() + "\"");

  // The script and data take the chart's stem: "speed.svg" brings speed.gp and speed.data, so
  // charts with different stems can share a folder.
  const std::string stem = out.stem().string();
  const ChartBuilder builder(stem + ".data");
  auto set = input.sweep ? builder.ForSweep(input.path, &error) : builder.ForTimeline(input.path, &error);
  if (!set) return UsageError(error);
  const std::string title = input.sweep ? "Sweep " + fs::path(input.path).filename().string()
                                        : "Run " + fs::path(input.folder).filename().string();
  // The script gets the bare file name; the folder goes to Draw separately.
  const std::string script = Gnuplot::Script(*set, {out.filename().string(), *format, width, height}, title);
  if (!Gnuplot::Draw(*set, out.parent_path(), stem + ".gp", script, &error)) {
    std::fprintf(stderr, "borer plot: %s\n", error.c_str());
    return 1;
  }
  std::printf("%s (script %s)\n", out.c_str(), (out.parent_path() / (stem + ".gp")).c_str());
  return 0;
}

}  // namespace borer::lab
