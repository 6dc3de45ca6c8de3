#pragma once
// The lab's subcommands on the program's command line: sweep, tune, plot, report.
#include <optional>
#include <vector>

#include "lab/PlotCommand.h"
#include "lab/ReportCommand.h"
#include "lab/SweepCommand.h"
#include "lab/TuneCommand.h"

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
  /// The subcommands, in the order of the program's help.
  std::vector<CLI::App*> commands() const { return {sweep_, tune_, plot_, report_}; }

 private:
  CLI::App* sweep_;
  CLI::App* plot_;
  CLI::App* report_;
  CLI::App* tune_;
  SweepOptions sweepOptions_;
  TuneOptions tuneOptions_;
  PlotOptions plotOptions_;
  ReportOptions reportOptions_;
};

}  // namespace borer::lab
