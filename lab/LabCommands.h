#pragma once
// The lab's subcommands on the program's command line: sweep, plot, report.
#include <optional>

#include "lab/PlotCommand.h"
#include "lab/ReportCommand.h"
#include "lab/SweepCommand.h"

namespace CLI {
class App;
}

namespace borer::lab {

class LabCommands {
 public:
  /// Adds the subcommands to `app`; the options live in this object.
  explicit LabCommands(CLI::App& app);
  /// After parsing: the exit code of the subcommand that was given, if one was.
  std::optional<int> Run() const;

 private:
  CLI::App* sweep_;
  CLI::App* plot_;
  CLI::App* report_;
  SweepOptions sweepOptions_;
  PlotOptions plotOptions_;
  ReportOptions reportOptions_;
};

}  // namespace borer::lab
