#pragma once
// `borer report DIR [--out FILE.html] [--open]`: one self-contained page of a
// sweep: its charts as inline SVG, the runs table, the sweep's parameters
// and the program's version. The charts' gnuplot script and data stay in
// DIR beside the page (report.gp, report.data/).
#include <string>

namespace CLI {
class App;
}

namespace borer::lab {

struct ReportOptions {
  std::string dir;
  std::string out;  ///< default: DIR/report.html
  bool open = false;
};

void AddReportOptions(CLI::App& report, ReportOptions& options);
/// Returns the process exit code.
int RunReport(const ReportOptions& options);

/// Text made safe inside HTML elements and attribute values.
std::string HtmlEscape(const std::string& text);

}  // namespace borer::lab
