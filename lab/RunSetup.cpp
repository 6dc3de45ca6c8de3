/*
 * Holds one lab run and converts it to and from JSON for the record, and into arguments for borer
 * sim. Check stops at the first problem it meets. Neither FromJson nor SimArguments calls it, so a
 * caller that needs a valid setup has to do so.
 */
#include "lab/RunSetup.h"

#include <cmath>

#include "app/CommandLine.h"
#include "lab/Milestone.h"
#include "lab/strategies/StrategyRegistry.h"

namespace borer::lab {

using platform::Json;

std::string CheckEvery(double seconds) {
  // Written as a negated comparison so that NaN is refused too.
  if (!(seconds > 0)) return "must be a number of seconds above 0";
  return CheckNumberBetween(seconds, 0, kMaxSeconds);
}

bool RunSetup::Check(std::string* error) const {
  std::string dummy;
  if (!error) error = &dummy;
  if (!MakeStrategy(strategy)) {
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
  return true;
}

Json RunSetup::ToJson() const {
  // The keys must match those FromJson reads. operator== compares this JSON, so a field left out
  // here would also stop counting when two setups are compared.
  return Json{{"config", configFile}, {"settings", settings}, {"strategy", strategy}, {"seconds", seconds},
              {"fps", fps},           {"until", until},       {"every", every}};
}

std::optional<RunSetup> RunSetup::FromJson(const Json& j) {
  // at() throws on a missing key and get() on a wrong type, so a partial record gives nullopt and
  // not a setup filled up with defaults.
  try {
    RunSetup s;
    s.configFile = j.at("config").get<std::string>();
    s.settings = j.at("settings").get<std::vector<std::string>>();
    s.strategy = j.at("strategy").get<std::string>();
    s.seconds = j.at("seconds").get<double>();
    s.fps = j.at("fps").get<double>();
    s.until = j.at("until").get<std::vector<std::string>>();
    s.every = j.at("every").get<double>();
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
  if (!configFile.empty()) args.insert(args.end(), {"--config", configFile});
  // Each setting gets its own --set, in list order, so a value with blanks or commas stays one
  // argument.
  for (const std::string& s : settings) args.insert(args.end(), {"--set", s});
  for (const std::string& u : until) args.insert(args.end(), {"--until", u});
  args.insert(args.end(), {"--result-dir", resultDir});
  return args;
}

}  // namespace borer::lab
