#pragma once
// Drawing charts with gnuplot (Debian's gnuplot-nox, whose cairo terminals
// render PNG and PDF, and its SVG terminal, without a display). The script
// is written beside the chart with the data it reads and names them by
// relative paths, so a designer can restyle it and rerun `gnuplot chart.gp`.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "lab/Chart.h"

namespace borer::lab {

enum class ChartFormat { Png, Svg, Pdf };

/// The format an output file's extension names; nullopt for another one.
std::optional<ChartFormat> FormatOf(const std::filesystem::path& file);

struct ChartOutput {
  std::string file;  ///< relative to the script's folder
  ChartFormat format = ChartFormat::Png;
  int width = 1200;  ///< pixels (a PDF takes 100 of them per inch)
  int height = 800;
};

class Gnuplot {
 public:
  /// A string as a gnuplot literal: single quotes, no escapes, no line breaks.
  static std::string Quote(const std::string& text);

  /// All charts in one output, laid out in a grid.
  static std::string Script(const ChartSet& set, const ChartOutput& output, const std::string& title);
  /// One output per chart (the same number, in order).
  static std::string ScriptPerChart(const ChartSet& set, const std::vector<ChartOutput>& outputs);

  /// The gnuplot program on PATH; nullopt when it is not installed.
  static std::optional<std::string> Find();
  /// Writes the data files and the script into `folder` and runs gnuplot
  /// there. False with an error (gnuplot's own message, or how to install it).
  static bool Draw(const ChartSet& set, const std::filesystem::path& folder, const std::string& scriptName,
                   const std::string& script, std::string* error);
};

}  // namespace borer::lab
