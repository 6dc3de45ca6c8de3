// borer: a tunnel-boring machine digs an endless tunnel.
//   borer [play] [--seconds S] [--screenshot FILE.png] ...   window front end (the default)
//   borer sim [--seconds S] [--fps F] [--config FILE] [--set K=V] [--data-dir DIR] [--json]
//             [--strategy NAME] [--until NAME=N] [--timeline FILE.csv --every S] [--purchases FILE.csv]
//   borer sweep --set K=V1,V2 --strategy A,B --seconds S --out DIR [--jobs N] [--resume] [--plot]
//   borer plot DIR|FILE.csv [--out FILE.png|.svg|.pdf]      borer report DIR [--open]
//   borer --version
// Each command adds its options to its own subcommand and is registered in
// the table with its runner; the table applies the exit-code conventions.
#include <CLI/CLI.hpp>
#include <cstdio>

#include "app/cli/CommandLine.h"
#include "app/cli/SimRunner.h"
#include "lab/LabCommands.h"
#include "lab/LabSim.h"

#ifdef BORER_HAS_FRONTEND
#include "app/cli/WindowModule.h"
#endif

int main(int argc, char** argv) {
  CLI::App app{"borer: a tunnel-boring machine digs an endless tunnel", "borer"};
  app.require_subcommand(0, 1);
  app.set_version_flag("--version", borer::VersionText(), "Print the version and exit");
  borer::CommandTable commands;

#ifdef BORER_HAS_FRONTEND
  borer::PlayOptions play;
  CLI::App* playCmd = app.add_subcommand("play", "Play in a window (the default)");
  borer::AddPlayOptions(*playCmd, play);
  commands.Add(playCmd, [&] { return borer::RunPlayInWindowModule(play); });
#else
  CLI::App* playCmd = app.add_subcommand("play", "Play in a window (not in this build)");
  playCmd->allow_extras();
  commands.Add(playCmd, [] {
    return borer::UsageError("play", "this build has no window front end; use 'borer sim'");
  });
#endif

  borer::SimOptions sim;
  CLI::App* simCmd = app.add_subcommand("sim", "Run the game headless at a fixed frame rate and print a summary");
  borer::AddSimOptions(*simCmd, sim);
  borer::lab::LabSimOptions labSim;
  borer::lab::AddLabSimOptions(*simCmd, labSim);
  commands.Add(simCmd, [&] { return borer::lab::RunLabSim(sim, labSim); });

  // The lab's commands (sweep, tune, plot, report): it keeps their options and runs the one given.
  borer::lab::LabCommands lab(app);
  for (CLI::App* command : lab.commands())
    commands.Add(command, [&lab] { return lab.Run().value_or(borer::kExitUsage); });

  return commands.Run(app, argc, argv, "play");
}
