// Stopping a run with a signal: sim ends at a frame boundary with its
// summary and the store intact, exiting 128 + the signal; a second signal
// ends it at once. A timed window run cut short writes no screenshot.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Log.h"
#include "platform/Preferences.h"
#include "tests/app/cli/ProcessSupport.h"

using app_test::BorerProcess;
using app_test::GameUnderWay;
using app_test::LastJsonLine;
using app_test::ReadText;
using app_test::ScratchDir;
using app_test::WaitFor;
using platform::Json;

namespace {

// Called once the process has ended, and builds the same key-to-value object as the summary's
// "prefs", so the two can be compared whole. The checks are EXPECT, since a fatal ASSERT cannot be
// used in a function that returns a value.
Json StoredPrefs(const std::string& data) {
  platform::CapturingLogSink log;
  auto store = platform::SqlitePreferenceStore::Open(data + "/prefs.db", &log);
  EXPECT_TRUE(store->IsPersistent()) << ::testing::PrintToString(log.Texts());
  EXPECT_FALSE(log.Contains("corrupt")) << ::testing::PrintToString(log.Texts());
  Json prefs = Json::object();
  // Each value is a variant; the generic lambda stores it under its own type, so a number stays a
  // number in the JSON.
  for (const auto& e : store->Entries()) std::visit([&](const auto& v) { prefs[e.key] = v; }, e.value);
  return prefs;
}

}  // namespace

TEST(StopSignals, SimEndsWithItsSummaryAndTheStoreIntact) {
  // SIGINT is 2 and SIGTERM 15, hence 128 + 2 = 130 and 128 + 15 = 143.
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& [signal, code] : cases) {
    SCOPED_TRACE(signal);
    for (bool json : {true, false}) {
      ScratchDir scratch("signal");
      const std::string data = scratch / "data";
      std::vector<std::string> args{"sim", "--seconds", "100000", "--data-dir", data};
      if (json) args.push_back("--json");
      BorerProcess sim(args, scratch, "sim");
      // Signalling only once the game is under way is what lets the frame count below be held
      // above 0.
      ASSERT_TRUE(WaitFor([&] { return GameUnderWay(sim, data); }, 60)) << sim.err();
      sim.Signal(signal);
      ASSERT_TRUE(sim.Wait(30)) << "a stop request ends the run";
      EXPECT_EQ(sim.exitCode(), code) << sim.err();
      if (json) {
        const Json s = LastJsonLine(sim.out());
        ASSERT_TRUE(s.is_object()) << sim.out();
        EXPECT_EQ(s["interrupted"], true);
        EXPECT_GT(s["frames"].get<long long>(), 0);
        // 100,000 s at 60 frames a second would be 6,000,000 frames.
        EXPECT_LT(s["frames"].get<long long>(), 6000000) << "stopped long before its end";
        EXPECT_EQ(StoredPrefs(data), s["prefs"]) << "everything the run had is in the store";
      } else {
        EXPECT_NE(sim.out().find("Interrupted after "), std::string::npos) << sim.out();
      }
    }
  }
}

TEST(StopSignals, ASecondSignalEndsTheRunAtOnce) {
  ScratchDir scratch("signal2");
  const std::string data = scratch / "data";
  BorerProcess sim({"sim", "--seconds", "100000", "--json", "--data-dir", data}, scratch, "sim");
  ASSERT_TRUE(WaitFor([&] { return GameUnderWay(sim, data); }, 60)) << sim.err();
  // Both arrive together: the first asks for a stop, the second does not wait for it.
  sim.Signal(SIGSTOP);
  // The stopped process holds both signals pending until SIGCONT, so it cannot end on the first
  // before the second is there. They are of two kinds because a second pending SIGINT would be
  // merged with the first.
  sim.Signal(SIGINT);
  sim.Signal(SIGTERM);
  sim.Signal(SIGCONT);
  ASSERT_TRUE(sim.Wait(30));
  // Death by a signal, not a regular exit with 130 or 143, tells this ending from the orderly one.
  EXPECT_NE(sim.killedBy(), 0) << "ended by the signal itself, exit code " << sim.exitCode();
  EXPECT_EQ(sim.out(), "") << "no summary";
}

#ifdef BORER_EXE_HAS_WINDOW
TEST(StopSignals, ATimedWindowRunCutShortWritesNoScreenshot) {
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}};
  for (const auto& [signal, code] : cases) {
    SCOPED_TRACE(signal);
    ScratchDir scratch("signal-play");
    const std::string data = scratch / "data", shot = scratch / "shot.png";
    // The offscreen video driver lets the window run without a display.
    BorerProcess play({"play", "--seconds", "100000", "--fps", "60", "--width", "180", "--height", "320",
                       "--screenshot", shot, "--data-dir", data},
                      scratch, "play", {"SDL_VIDEODRIVER=offscreen"});
    ASSERT_TRUE(WaitFor([&] { return GameUnderWay(play, data); }, 60)) << play.err();
    play.Signal(signal);
    ASSERT_TRUE(play.Wait(30));
    EXPECT_EQ(play.exitCode(), code) << play.err();
    // The scratch folder is new for each signal, so a file here could only come from this run.
    EXPECT_FALSE(std::filesystem::exists(shot)) << "the last frame of a cut-short run is no screenshot";
  }
}
#endif
