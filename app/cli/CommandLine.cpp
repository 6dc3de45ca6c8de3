/*
 * Turns the command line into one command's exit code and holds the option helpers and range
 * checks that commands share. CommandTable pairs each CLI11 subcommand with a function; Run puts
 * in the default command where none is named, lets CLI11 parse, and calls the function of the
 * subcommand that was parsed. The checks return an empty string for a good value and the error
 * text otherwise, which is what a CLI11 validator expects.
 */
#include "app/cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "borer_commit.h"

namespace borer {

namespace {

// Whole numbers in full ("1000000000", not "1e+09"), others as they come.
std::string Number(double value) {
  // The finite test keeps NaN and infinity away from the cast, and the 1e15 bound keeps the value
  // well within long long. So 60.0 prints as "60" and 2.5 goes through the stream.
  if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
    return std::to_string(static_cast<long long>(value));
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

std::string VersionText() {
  std::string text = std::string("borer ") + BORER_VERSION;
  if (std::string_view(BORER_COMMIT).empty()) return text;
  return text + " (commit " + BORER_COMMIT + ")";
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

int UsageError(std::string_view command, std::string_view message) {
  std::string prefix = command.empty() ? std::string("borer") : "borer " + std::string(command);
  // A string_view need not end in a null character, so its length is passed as the precision.
  std::fprintf(stderr, "%s: %.*s\n", prefix.c_str(), static_cast<int>(message.size()), message.data());
  return kExitUsage;
}

// Both ends are allowed. With limits 1 and 1000, 0.5 gives "must be a number from 1 to 1000, not
// 0.5".
std::string CheckNumberBetween(double value, double low, double high) {
  if (std::isfinite(value) && value >= low && value <= high) return {};
  return "must be a number from " + Number(low) + " to " + Number(high) + ", not " + Number(value);
}

std::string CheckIntBetween(long long value, long long low, long long high) {
  if (value >= low && value <= high) return {};
  return "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) + ", not " +
         std::to_string(value);
}

// Narrower than RunSim's own limit, which accepts rates below 1 and up to 10000.
std::string CheckFps(double fps) { return CheckNumberBetween(fps, 1, 1000); }

std::string CheckSeconds(double seconds) { return CheckNumberBetween(seconds, 0, kMaxSeconds); }

CLI::Validator NumberCheck(std::function<std::string(double)> check, std::string description) {
  return CLI::Validator(
      [check = std::move(check)](std::string& text) -> std::string {
        double value = 0;
        // The validator sees the raw text, so it has to convert it before the range check can run.
        if (!CLI::detail::lexical_cast(text, value)) return "must be a number, not \"" + text + "\"";
        return check(value);
      },
      std::move(description));
}

void AddSecondsOption(CLI::App& app, double& seconds, const std::string& help) {
  // The default shown in the help is taken from `seconds` at this call, so set it beforehand; the
  // variable must also outlive the parse.
  app.add_option("--seconds", seconds, help)->capture_default_str()->check(NumberCheck(CheckSeconds, "SECONDS"));
}

void AddConfigOption(CLI::App& app, std::string& configFile, std::string_view scope) {
  app.add_option("--config", configFile, "JSON file merged over assets/config.json" + std::string(scope));
}

void AddDataDirOption(CLI::App& app, std::string& dataDir) {
  app.add_option("--data-dir", dataDir, "Data folder (default: the persistent data folder)");
}

void CommandTable::Add(CLI::App* cli, std::function<int()> run) { entries_.push_back({cli, std::move(run)}); }

int CommandTable::Run(CLI::App& app, int argc, const char* const* argv, const std::string& defaultCommand) {
  // Skips the program name; std::min keeps the range valid when argc is 0.
  std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
  auto isCommand = [&](const std::string& name) {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.cli->get_name() == name; });
  };
  // `borer` alone, or `borer --seconds 5`, is the default command with those
  // options; the program's own --help and --version stay the program's.
  if (args.empty()) {
    args.push_back(defaultCommand);
  } else if (!isCommand(args[0])) {
    const std::string& first = args[0];
    // The empty test comes first, so an empty argument is reported as an unknown command and
    // first[0] is not read.
    if (first.empty() || first[0] != '-') {
      std::vector<std::string> names;
      for (const Entry& e : entries_) names.push_back(e.cli->get_name());
      return UsageError("", "unknown command \"" + first + "\" (the commands are " + JoinNames(names) + ")");
    }
    // With "sim" as the default, `--seconds 5` becomes `sim --seconds 5`.
    if (first != "-h" && first != "--help" && first != "--version") args.insert(args.begin(), defaultCommand);
  }

  std::reverse(args.begin(), args.end());  // CLI11 takes its arguments last first
  try {
    app.parse(args);
  } catch (const CLI::CallForHelp& e) {
    // The help and version exceptions derive from ParseError, so their handlers must stay above
    // that one, or a plain --help would end as a usage error.
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    std::string command;
    // A subcommand that was reached before the error gives the message its prefix; otherwise the
    // name stays empty and UsageError prints plain "borer".
    for (const Entry& entry : entries_)
      if (entry.cli->parsed()) command = entry.cli->get_name();
    // CLI11's own texts name the option; one line, whatever CLI11 would add.
    std::string message = e.what();
    std::replace(message.begin(), message.end(), '\n', ' ');
    return UsageError(command, message);
  }
  // Entries are tried in the order they were added, and the first one parsed runs alone.
  for (const Entry& e : entries_)
    if (e.cli->parsed()) return e.run();
  return UsageError("", "no command given");
}

}  // namespace borer
