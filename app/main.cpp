// borer: a tunnel-boring machine digs an endless tunnel.
//   borer [play] [--seconds S] [--screenshot FILE.png] ...   window front end
//   borer sim [--seconds S] [--fps F] [--config FILE] [--set K=V] [--data-dir DIR] [--json]
//             [--strategy NAME] [--until NAME=N] [--timeline FILE.csv --every S] [--purchases FILE.csv]
//   borer sweep --set K=V1,V2 --strategy A,B --seconds S --out DIR [--jobs N] [--resume] [--plot]
//   borer plot DIR|FILE.csv [--out FILE.png|.svg|.pdf]      borer report DIR [--open]
#include <CLI/CLI.hpp>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/SimRunner.h"
#include "lab/LabCommands.h"
#include "lab/LabSim.h"

#ifdef BORER_HAS_FRONTEND
#include "app/front/Play.h"
#endif

namespace {

std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream ss(text);
  std::string item;
  while (std::getline(ss, item, ','))
    if (!item.empty()) out.push_back(item);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"borer: a tunnel-boring machine digs an endless tunnel"};
  app.require_subcommand(0, 1);

  borer::SimOptions sim;
  std::string optOut;
  CLI::App* simCmd = app.add_subcommand("sim", "Run the game headless at a fixed frame rate and print a summary");
  simCmd->add_option("--seconds", sim.seconds, "Seconds of game time to simulate")->capture_default_str();
  simCmd->add_option("--fps", sim.fps, "Frames per second (each frame lasts 1/F)")->capture_default_str();
  simCmd->add_option("--config", sim.configFile, "JSON file merged over assets/config.json");
  simCmd->add_option("--data-dir", sim.dataDir, "Data folder (default: the persistent data folder)");
  simCmd->add_flag("--json", sim.json, "End with one JSON object on the last line of standard output");
  simCmd->add_option("--consent", sim.consent, "Answer the consent popup: accept")
      ->check(CLI::IsMember({"accept"}));
  simCmd->add_option("--opt-out", optOut, "Modules to switch off through the opt-out popup (comma separated)");
  simCmd->add_option("--set", sim.settings, "Component.field=VALUE over the configuration (repeatable)");
  borer::lab::LabSimOptions labSim;
  borer::lab::AddLabSimOptions(*simCmd, labSim);

#ifdef BORER_HAS_FRONTEND
  borer::PlayOptions play;
  CLI::App* playCmd = app.add_subcommand("play", "Play in a window (the default)");
  borer::AddPlayOptions(*playCmd, play);
#endif

  borer::lab::LabCommands lab(app);

  CLI11_PARSE(app, argc, argv);
  if (auto code = lab.Run()) return *code;

  if (simCmd->parsed()) {
    sim.optOut = SplitList(optOut);
    return borer::lab::RunLabSim(sim, labSim);
  }
#ifdef BORER_HAS_FRONTEND
  return borer::RunPlay(play);
#else
  std::fprintf(stderr, "borer: this build has no window front end; use 'borer sim'\n");
  return 2;
#endif
}
