#pragma once
// Charts as data, before anything draws them: what each line reads from
// which data file, and how its axes are labelled.
#include <string>
#include <utility>
#include <vector>

namespace borer::lab {

struct Series {
  /// Band: the area between lowColumn and highColumn; Marks: large dots
  /// (milestones reached); Bars: one bar per row of a bar chart, with an
  /// error bar from lowColumn to highColumn when they are given.
  enum class Style { Lines, Steps, LinesPoints, Points, Band, Marks, Bars };
  std::string title;
  std::string dataFile;  ///< CSV with a header row, relative to the chart's folder
  int xColumn = 1;       ///< 1-based, as gnuplot counts
  int yColumn = 2;
  /// Steps: a value holds until the next row (levels); Points: values
  /// without an order between them.
  Style style = Style::Lines;
  /// gnuplot's line type whose colour the series takes (0: the next one), so
  /// a run's marks and bands share its line's colour.
  int color = 0;
  int lowColumn = 0;   ///< Band and Bars: the low end
  int highColumn = 0;  ///< Band and Bars: the high end
  /// Bars: the column naming each bar (on the x axis).
  int labelColumn = 0;
  /// Band: how opaque the area is (0 to 1).
  double opacity = 0.2;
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
  /// The key naming the lines, outside the plot area so it hides no data;
  /// charts that repeat another chart's lines in the same colours leave it out.
  bool key = true;
  /// A bar chart: the series are bars side by side per row of their data,
  /// named by their label column (x columns are not read).
  bool bars = false;
  /// Drawn a third of the width, three to a row, where charts share an
  /// image (the levels of a sweep's runs, one chart per upgrade).
  bool third = false;
};

/// The charts and the data files they read (name, CSV text).
struct ChartSet {
  std::vector<Chart> charts;
  std::vector<std::pair<std::string, std::string>> dataFiles;
};

}  // namespace borer::lab
