// The program's command line as a user meets it: the version, usage texts,
// one-line usage errors with status 2, the default command, the human
// summary and what a first run says (or keeps quiet about) on the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/cli/CommandLine.h"
#include "tests/app/cli/AppTestSupport.h"

using app_test::LastJsonLine;
using app_test::ReadText;
using app_test::RunBorer;
using app_test::ScratchDir;
using platform::Json;

namespace {

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

// 1234567 -> "1,234,567", as people read money.
std::string Grouped(long long value) {
  std::string digits = std::to_string(value);
  for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  return digits;
}

}  // namespace

TEST(CommandLine, VersionNamesTheProjectVersionAndTheCommit) {
  ScratchDir scratch("version");
  auto r = RunBorer({"--version"}, scratch);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "");
  const std::regex form("borer " + std::regex_replace(std::string(BORER_PROJECT_VERSION), std::regex("\\."), "\\.") +
                        "( \\(commit [0-9a-f]{12}(-modified)?\\))?\n");
  EXPECT_TRUE(std::regex_match(r.out, form)) << r.out;
}

TEST(CommandLine, UsageTextsSayBorerNotThePathToIt) {
  ScratchDir scratch("usage");
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"sim", "--help"}}) {
    auto r = RunBorer(args, scratch);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(r.out.find("Usage: borer"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(BORER_EXE), std::string::npos) << "no full path in: " << r.out;
  }
  EXPECT_NE(RunBorer({"sim", "--help"}, scratch).out.find("Usage: borer sim"), std::string::npos);
}

// Every usage error: status 2, one line on standard error naming what is
// wrong, nothing on standard output, and nothing of the data folder made.
TEST(CommandLine, EveryUsageErrorIsOneLineNamingTheBadOptionWithStatus2) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> mentions;
    bool window = false;  ///< play's options: only where the build has a window
  };
  const Case cases[] = {
      {{"sim", "--fps", "0"}, {"borer sim: ", "--fps", "1 to 1000", "not 0"}},
      {{"sim", "--fps", "1001"}, {"--fps", "not 1001"}},
      {{"sim", "--fps", "nan"}, {"--fps"}},
      {{"sim", "--fps", "fast"}, {"--fps", "\"fast\""}},
      {{"sim", "--seconds", "-1"}, {"--seconds", "not -1"}},
      {{"sim", "--seconds", "inf"}, {"--seconds"}},
      {{"sim", "--seconds"}, {"--seconds"}},
      {{"sim", "--bogus"}, {"--bogus"}},
      {{"sim", "--consent", "maybe"}, {"--consent", "maybe"}},
      {{"simulate", "--seconds", "5"}, {"borer: ", "\"simulate\"", "play, sim"}},
      {{"play", "--width", "0"}, {"borer play: ", "--width", "not 0"}, true},
      {{"play", "--height", "100"}, {"--height", "not 100"}, true},
      {{"play", "--fps", "-5"}, {"--fps"}, true},
      {{"play", "--max-fps", "-1"}, {"--max-fps"}, true},
      {{"play", "--max-fps", "2000"}, {"--max-fps"}, true},
      {{"play", "--seconds", "nan"}, {"--seconds"}, true},
      {{"play", "--screenshot", "x.png"}, {"--screenshot", "--seconds"}, true},
      // Options with no command are play's.
      {{"--width", "10"}, {"borer play: ", "--width"}, true},
      {{"--frobnicate"}, {"borer play: ", "--frobnicate"}, true},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
#ifndef BORER_EXE_HAS_WINDOW
    if (c.window) continue;
#endif
    ScratchDir scratch("usage-error");
    std::vector<std::string> args = c.args;
    args.push_back("--data-dir");
    args.push_back(scratch / "data");
    // An option left without its value must stay last to show that.
    if (c.args.back() == "--seconds") args = c.args;
    auto r = RunBorer(args, scratch);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    for (const std::string& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(std::filesystem::exists(scratch / "data"));
  }
}

TEST(CommandLine, AnOptOutOfAModuleThatDoesNotExistListsTheModules) {
  ScratchDir scratch("optout-name");
  auto r = RunBorer({"sim", "--seconds", "1", "--opt-out", "Analytics,Adverts", "--data-dir", scratch / "data"},
                    scratch);
  EXPECT_EQ(r.exitCode, 2);
  for (const char* m : {"--opt-out", "\"Adverts\"", "Analytics", "AdsMediationModule", "Acquisition"})
    EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "") << "no summary: the run did not go on";
}

TEST(CommandLine, AnOptOutWhereNoLawAppliesIsNotedOnStandardError) {
  ScratchDir scratch("optout-nolaw");
  // The shipped configuration grants consent with no law to apply.
  auto r = RunBorer({"sim", "--seconds", "2", "--json", "--opt-out", "Analytics", "--data-dir", scratch / "data"},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(LastJsonLine(r.out)["consent"]["law"], "NONE");
  EXPECT_NE(r.err.find("no privacy law"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--opt-out changes nothing"), std::string::npos) << r.err;
}

// Without --json the same run reads as a few lines for people, with the
// numbers the JSON summary has.
TEST(CommandLine, WithoutJsonTheSummaryIsForPeople) {
  ScratchDir scratch("human");
  auto json = RunBorer({"sim", "--seconds", "20", "--json", "--data-dir", scratch / "a"}, scratch);
  ASSERT_EQ(json.exitCode, 0) << json.err;
  const Json s = LastJsonLine(json.out);
  ASSERT_TRUE(s.contains("money")) << json.out;
  EXPECT_EQ(s["interrupted"], false);

  auto human = RunBorer({"sim", "--seconds", "20", "--data-dir", scratch / "b"}, scratch);
  ASSERT_EQ(human.exitCode, 0) << human.err;
  EXPECT_EQ(human.out.find('{'), std::string::npos) << "no JSON: " << human.out;
  EXPECT_NE(human.out.find("Simulated 20 s of game time (1,200 frames at 60 fps"), std::string::npos) << human.out;
  EXPECT_NE(human.out.find("frames/s"), std::string::npos);
  EXPECT_NE(human.out.find("Money " + Grouped(s["money"].get<int>())), std::string::npos)
      << human.out;
  EXPECT_NE(human.out.find("Layers dug " + std::to_string(s["layerCount"].get<int>())), std::string::npos)
      << human.out;
  EXPECT_NE(human.out.find("speed " + std::to_string(s["speedLevel"].get<int>())), std::string::npos);
  EXPECT_NE(human.out.find(scratch / "b"), std::string::npos) << "names the data folder";
}

// A first run meets no consent file, no ads network and a protocol still to
// come: plain lines of the log, not warnings on the terminal.
TEST(CommandLine, AFirstRunKeepsItsNormalConditionsInTheLog) {
  ScratchDir scratch("firstrun");
  auto r = RunBorer({"sim", "--seconds", "2", "--json", "--data-dir", scratch / "data"}, scratch);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, "") << "a first run has nothing to warn about";
  const std::string log = ReadText(scratch / "data/borer.log");
  for (const char* line : {"Consent file does not exist", "No ads mediation SDK detected", "Protocol not set yet"}) {
    SCOPED_TRACE(line);
    const size_t at = log.find(line);
    ASSERT_NE(at, std::string::npos) << log;
    const size_t start = log.rfind('\n', at) == std::string::npos ? 0 : log.rfind('\n', at) + 1;
    EXPECT_EQ(log.substr(start, at - start), "[TmLog - INFOS] ") << "an info line";
  }
  EXPECT_EQ(log.find("warning:"), std::string::npos) << log;
}

// Lists in help and error texts: every name once, in order, ", " between two.
TEST(CommandLine, JoinedNamesHaveOneSeparatorBetweenTwo) {
  const struct {
    std::vector<std::string> names;
    const char* text;
  } cases[] = {
      {{}, ""},
      {{"sim"}, "sim"},
      {{"play", "sim", "sweep"}, "play, sim, sweep"},
  };
  for (const auto& c : cases) EXPECT_EQ(borer::JoinNames(c.names), c.text);
}
