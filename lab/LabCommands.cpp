/*
 * Registers the lab's subcommands with CLI11 and starts the one that was parsed. The options are
 * bound to members of this object, so it must outlive parsing and stay where it is; Run has a
 * meaning only after parsing.
 */
#include "lab/LabCommands.h"

#include <CLI/CLI.hpp>

namespace borer::lab {

LabCommands::LabCommands(CLI::App& app) {
  sweep_ = app.add_subcommand("sweep", "Run a grid of settings x strategies, each run its own process, on every core");
  AddSweepOptions(*sweep_, sweepOptions_);
  tune_ = app.add_subcommand("tune", "Find the value of a setting that puts a milestone at a target time");
  AddTuneOptions(*tune_, tuneOptions_);
  plot_ = app.add_subcommand("plot", "Draw the charts of a run or a sweep with gnuplot");
  AddPlotOptions(*plot_, plotOptions_);
  report_ = app.add_subcommand("report", "Write one self-contained report.html of a sweep");
  AddReportOptions(*report_, reportOptions_);
}

// Gives nullopt when none was parsed, so the caller can go on with other commands.
std::optional<int> LabCommands::Run() const {
  if (sweep_->parsed()) return RunSweep(sweepOptions_);
  if (tune_->parsed()) return RunTune(tuneOptions_);
  if (plot_->parsed()) return RunPlot(plotOptions_);
  if (report_->parsed()) return RunReport(reportOptions_);
  return std::nullopt;
}

}  // namespace borer::lab
