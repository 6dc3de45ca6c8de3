/*
 * Checks the settings of one run and converts them to JSON, back from JSON and into arguments for
 * the sim command. Check goes from the strategy and milestone names through the number ranges to
 * CheckReachable, the one step that may load the configuration. ToJson and FromJson must agree on
 * their keys, and a new setting has to be added to both and to SimArguments, or it is lost on the
 * way to the run.
 */
#include "lab/RunSetup.h"

#include <cmath>
#include <cstdint>

#include "app/config/AssetsFolder.h"
#include "app/cli/CommandLine.h"
#include "lab/Milestone.h"
#include "lab/strategies/StrategyRegistry.h"

namespace borer::lab {

using platform::Json;

namespace {

// Ties a watched upgrade level to its name in messages and to the GameManager keys for its first
// and highest level.
struct LevelNames {
  Quantity quantity;
  const char* name;
  const char* start;
  const char* maximum;
};

constexpr LevelNames kLevels[] = {
    {Quantity::Speed, "speed", "speedLevel", "maxSpeedLevel"},
    {Quantity::Refine, "refine", "refineLevel", "maxRefineLevel"},
    {Quantity::Extraction, "extraction", "extractionLevel", "maxExtractionLevel"},
};

// The configuration the run will have; nullopt when it does not load (the
// run itself then reports why).
std::optional<Config> RunConfig(const RunSetup& setup) {
  std::string ignored;
  return LoadRunConfig(setup.configFile, setup.settings, &ignored);
}

// A milestone past an upgrade's maximum level, or on an upgrade a strategy
// that buys nothing will never raise, would run for hours to say "not
// reached": said at once instead.
bool CheckReachable(const RunSetup& setup, const Strategy& strategy, std::string* error) {
  // Loaded at the first milestone that watches an upgrade level and then reused, so a setup
  // without such a milestone reads no configuration here.
  std::optional<Config> config;
  for (const std::string& text : setup.until) {
    const auto m = Milestone::Parse(text, nullptr);
    for (const LevelNames& level : kLevels) {
      // Money, layers and the player level match no row of kLevels, so their targets are not
      // limited here.
      if (!m || m->quantity != level.quantity) continue;
      if (!config) config = RunConfig(setup);
      if (!config) return true;
      const int maximum = config->Int("GameManager", level.maximum, INT32_MAX);
      const int start = config->Int("GameManager", level.start, 0);
      // With a maximum of 10, "refine=11" is refused and "refine=10" passes.
      if (m->target > maximum) {
        *error = "--until " + text + ": " + level.name + " goes up to level " + std::to_string(maximum) +
                 " (GameManager." + level.maximum + ")";
        return false;
      }
      // A target equal to the starting level is already met, so it is allowed even with a strategy
      // that buys nothing. Only a higher one needs a purchase.
      if (m->target > start && !strategy.Buys()) {
        *error = "--until " + text + " can never be reached with --strategy " + setup.strategy +
                 ": it buys nothing, and " + level.name + " starts at level " + std::to_string(start);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

// The single settings are merged after the files are loaded, in the order given. The first one
// that fails discards the whole configuration, so a caller never gets a half-merged one.
std::optional<Config> LoadRunConfig(const std::string& configFile, const std::vector<std::string>& settings,
                                    std::string* error) {
  const auto assets = FindAssetsFolder("", error);
  if (!assets) return std::nullopt;
  auto config = Config::Load(*assets + "/config.json", configFile, error);
  if (!config) return std::nullopt;
  for (const std::string& s : settings) {
    std::string why;
    if (!config->MergeSetting(s, &why)) {
      *error = "--set " + s + ": " + why;
      return std::nullopt;
    }
  }
  return config;
}

std::string CheckEvery(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, is refused too. Zero needs
  // this test because the range below starts at 0.
  if (!(seconds > 0)) return "must be a number of seconds above 0";
  return CheckNumberBetween(seconds, 0, kMaxSeconds);
}

bool RunSetup::Check(std::string* error) const {
  std::string dummy;
  // Gives the checks below a place to write, so none of them has to test for null.
  if (!error) error = &dummy;
  const auto made = MakeStrategy(strategy);
  if (!made) {
    *error = "--strategy \"" + strategy + "\" is not one of " + JoinNames(StrategyNames());
    return false;
  }
  for (const std::string& text : until) {
    std::string why;
    if (!Milestone::Parse(text, &why)) {
      *error = "--until " + why;
      return false;
    }
  }
  // The same checks as the sim's own options.
  if (const std::string p = CheckSeconds(seconds); !p.empty()) {
    *error = "--seconds: " + p;
    return false;
  }
  if (const std::string p = CheckFps(fps); !p.empty()) {
    *error = "--fps: " + p;
    return false;
  }
  if (const std::string p = CheckEvery(every); !p.empty()) {
    *error = "--every: " + p;
    return false;
  }
  if (!player.Check(error)) return false;
  // Comes last because it relies on the strategy having been made and on the milestones having
  // parsed.
  return CheckReachable(*this, *made, error);
}

namespace {

Json PlayerJson(const PlayerSettings& p) {
  return Json{{"reaction", p.reaction}, {"reaction_spread", p.reactionSpread}, {"mistakes", p.mistakes},
              {"session", p.session},   {"away", p.away},                      {"seed", p.seed}};
}

// A missing key or a wrong type throws here; FromJson catches it and gives up the whole setup.
PlayerSettings PlayerFromJson(const Json& j) {
  PlayerSettings p;
  p.reaction = j.at("reaction").get<double>();
  p.reactionSpread = j.at("reaction_spread").get<double>();
  p.mistakes = j.at("mistakes").get<double>();
  p.session = j.at("session").get<double>();
  p.away = j.at("away").get<double>();
  p.seed = j.at("seed").get<uint64_t>();
  return p;
}

}  // namespace

Json RunSetup::ToJson() const {
  return Json{{"config", configFile}, {"settings", settings}, {"strategy", strategy}, {"seconds", seconds},
              {"fps", fps},           {"until", until},       {"every", every},       {"player", PlayerJson(player)}};
}

// Reads the values as they stand: ranges and names are left to Check. Only "player" may be absent,
// and the defaults then apply.
std::optional<RunSetup> RunSetup::FromJson(const Json& j) {
  try {
    RunSetup s;
    s.configFile = j.at("config").get<std::string>();
    s.settings = j.at("settings").get<std::vector<std::string>>();
    s.strategy = j.at("strategy").get<std::string>();
    s.seconds = j.at("seconds").get<double>();
    s.fps = j.at("fps").get<double>();
    s.until = j.at("until").get<std::vector<std::string>>();
    s.every = j.at("every").get<double>();
    // Setups written before players were modelled had the perfect one.
    if (j.contains("player")) s.player = PlayerFromJson(j.at("player"));
    return s;
  } catch (const Json::exception&) {
    return std::nullopt;
  }
}

std::vector<std::string> RunSetup::SimArguments(const std::string& resultDir) const {
  // Numbers go through JSON's shortest exact form, so the run gets exactly
  // the value the setup holds.
  std::vector<std::string> args = {"sim", "--seconds", Json(seconds).dump(), "--fps", Json(fps).dump(),
                                   "--strategy", strategy, "--every", Json(every).dump()};
  // Each option and its value are separate arguments, so spaces in a path or setting need no
  // quoting.
  if (!configFile.empty()) args.insert(args.end(), {"--config", configFile});
  for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
  for (const std::string& u : until) args.insert(args.end(), {"--until", u});
  // Options equal to these defaults are left out, so the sim's own defaults have to match
  // PlayerSettings. Comparing with an object and not with 0 matters for the spread: its default is
  // 0.5, so a spread of 0 must be passed on.
  const PlayerSettings perfect;
  if (player.reaction != perfect.reaction) args.insert(args.end(), {"--reaction", Json(player.reaction).dump()});
  if (player.reactionSpread != perfect.reactionSpread)
    args.insert(args.end(), {"--reaction-spread", Json(player.reactionSpread).dump()});
  if (player.mistakes != perfect.mistakes) args.insert(args.end(), {"--mistakes", Json(player.mistakes).dump()});
  if (player.session != perfect.session) args.insert(args.end(), {"--session", Json(player.session).dump()});
  if (player.away != perfect.away) args.insert(args.end(), {"--away", Json(player.away).dump()});
  // Passed even when it is the default, and as an integer, so all 64 bits arrive unchanged.
  args.insert(args.end(), {"--seed", std::to_string(player.seed)});
  args.insert(args.end(), {"--result-dir", resultDir});
  return args;
}

}  // namespace borer::lab
