#pragma once
// `borer plot DIR|FILE.csv [--out FILE.png|.svg|.pdf] [--size WxH]`: the
// charts of one run or of a sweep, drawn by gnuplot into one file, with the
// script (chart.gp) and the data it reads (chart.data/) beside it.
#include <string>

namespace CLI {
class App;
}

namespace borer::lab {

struct PlotOptions {
  std::string input;  ///< a sweep folder, a run's result folder, a timeline or a runs.csv
  std::string out;    ///< default: chart.png in the input's folder
  std::string size = "1200x800";
};

void AddPlotOptions(CLI::App& plot, PlotOptions& options);
/// Returns the process exit code.
int RunPlot(const PlotOptions& options);

/// What a plot input is: a sweep folder or one run's timeline.
struct PlotInput {
  bool sweep = false;
  std::string path;  ///< the sweep folder, or the timeline file
  std::string folder;  ///< where the chart goes by default
};
/// Tells what `input` is; false with an error when it is neither.
bool ResolvePlotInput(const std::string& input, PlotInput* out, std::string* error);

}  // namespace borer::lab
