#pragma once
// Charts as data, before anything draws them: what each line reads from
// which data file, and how its axes are labelled.
#include <string>
#include <utility>
#include <vector>

namespace borer::lab {

struct Series {
  enum class Style { Lines, Steps, LinesPoints, Points };
  std::string title;
  std::string dataFile;  ///< CSV with a header row, relative to the chart's folder
  int xColumn = 1;       ///< 1-based, as gnuplot counts
  int yColumn = 2;
  /// Steps: a value holds until the next row (levels); Points: values
  /// without an order between them.
  Style style = Style::Lines;
};

struct Chart {
  std::string title;
  std::string xLabel;
  std::string yLabel;
  /// The x values are divided by this before drawing (seconds into minutes).
  double xDivisor = 1;
  /// Named positions on the x axis when x is not a number (value, position).
  std::vector<std::pair<std::string, double>> xTics;
  std::vector<Series> series;
  /// The y axis starts at 0 (amounts and levels), else it fits the data.
  bool yFromZero = false;
  /// Room around the points, so none sits on the border (a few points).
  bool padded = false;
  /// The key naming the lines; charts that repeat another chart's lines in
  /// the same colours leave it out.
  bool key = true;
};

/// The charts and the data files they read (name, CSV text).
struct ChartSet {
  std::vector<Chart> charts;
  std::vector<std::pair<std::string, std::string>> dataFiles;
};

}  // namespace borer::lab
