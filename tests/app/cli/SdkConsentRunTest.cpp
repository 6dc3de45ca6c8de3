// The program end to end on the SDK side: starting in the first scene, the
// consent answers given the way a player would, what reaches the outbox, and
// the attribution key staying out of every file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

#include "tests/app/cli/AppTestSupport.h"
#include "tests/support/GeoServer.h"

using app_test::ConsentConfig;
using app_test::LastJsonLine;
using app_test::ReadText;
using app_test::RunBorer;
using app_test::ScratchDir;
using app_test::WriteText;
using platform::Json;

namespace {

using LawServer = test_support::GeoServer;

}  // namespace

TEST(SdkRun, GrantedRunStartsInTheFirstSceneAndReachesTheOutbox) {
  ScratchDir scratch("sdkrun");
  // No --config is given here, so the checks below hold for the settings the program falls back on
  // by itself.
  auto r = RunBorer({"sim", "--seconds", "2", "--json", "--data-dir", scratch / "data"}, scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Kept non-const so that operator[] can be used freely: a key missing from the summary reads as
  // null and fails its comparison.
  Json s = LastJsonLine(r.out);
  EXPECT_EQ(s["scene"], 1);
  // Arrays compare element by element, so the order of the modules is checked along with their
  // names.
  EXPECT_EQ(s["sdk"]["modules"],
            Json::parse(R"(["TamsaSDK.AnalyticsModule.AnalyticsModule", "TamsaSDK.AdsMediationModule.AdsMediationModule",
                            "TamsaSDK.AcquisitionModule.AcquisitionModule"])"))
      << s["sdk"].dump();
  EXPECT_EQ(s["sdk"]["logLevel"], "INFOS");
  EXPECT_EQ(s["geolocationRequests"], 0) << "the forced grant asks nobody";
  EXPECT_EQ(s["consent"]["law"], "NONE");
  EXPECT_EQ(s["consent"]["status"], "OPTIN");

  const std::string outbox = ReadText(scratch / "data/outbox.jsonl");
  EXPECT_NE(outbox.find(R"("operation":"activate_app")"), std::string::npos) << outbox;
  // The search runs over raw text, so it relies on compact JSON with "operation" directly after
  // "client" on the same line.
  EXPECT_NE(outbox.find(R"("client":"attribution","operation":"connect")"), std::string::npos) << outbox;
}

TEST(SdkRun, AttributionKeyFromTheEnvironmentNeverReachesAFile) {
  ScratchDir scratch("sdkkey");
  const std::string secret = "k3y-from-env-5e1c7e7";
  // The key goes into the test's own environment for the run to pick up; the final 1 replaces a
  // value already set in the shell.
  ASSERT_EQ(setenv("BORER_ATTRIBUTION_API_KEY", secret.c_str(), 1), 0);
  std::string config = scratch / "debug.json";
  WriteText(config, R"({"TamsaSDKCore": {"logLevel": "DEBUG"}})");
  auto r = RunBorer({"sim", "--seconds", "2", "--json", "--config", config, "--data-dir", scratch / "data"}, scratch);
  // Unset before the first assertion on the run: a failed ASSERT returns from the test at once and
  // would leave the key set for later tests in this process.
  unsetenv("BORER_ATTRIBUTION_API_KEY");
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(LastJsonLine(r.out)["sdk"]["logLevel"], "DEBUG");
  const std::string log = ReadText(scratch / "data/borer.log");
  const std::string outbox = ReadText(scratch / "data/outbox.jsonl");
  // This check and the next give the search for the key its meaning, since an empty log or an
  // unused key would pass it too.
  EXPECT_NE(log.find("[TmLog - DEBUG]"), std::string::npos) << "the log does run at DEBUG";
  EXPECT_NE(outbox.find(R"("operation":"connect")"), std::string::npos) << "the key was used";
  for (const std::string& text : {log, outbox, r.out, r.err}) EXPECT_EQ(text.find(secret), std::string::npos);
}

TEST(SdkRun, ConsentAnsweredThroughThePopups) {
  struct Case {
    std::vector<std::string> extra;
    const char* status;
    // In the cases below, a braced list made only of string-first pairs becomes a JSON object, so
    // {{"Analytics", true}, ...} reads as {"Analytics": true, ...}.
    Json modules;
  };
  // One refused module is enough to turn the overall status: the second case expects OPTOUT though
  // two of its three modules stay true.
  const Case cases[] = {
      {{"--consent", "accept"}, "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}},
      {{"--consent", "accept", "--opt-out", "Analytics"},
       "OPTOUT",
       {{"Analytics", false}, {"AdsMediationModule", true}, {"Acquisition", true}}},
  };
  for (const Case& c : cases) {
    // A new server and folder for each case start the hit count at zero and keep the first case's
    // answers out of the second.
    LawServer server(R"({"law":"GDPR"})");
    ScratchDir scratch("consent");
    std::vector<std::string> args{"sim",      "--seconds", "6", "--json", "--data-dir", scratch / "data",
                                  "--config", ConsentConfig(scratch, false, server.url())};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    auto r = RunBorer(args, scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    Json s = LastJsonLine(r.out);
    EXPECT_EQ(s["scene"], 1) << "the game scene is reached";
    // The program's own count and the server's must both be 1, so a repeated request would show up
    // on either side.
    EXPECT_EQ(s["geolocationRequests"], 1);
    EXPECT_EQ(server.hits.load(), 1);
    EXPECT_EQ(s["consent"]["law"], "GDPR") << s["consent"].dump();
    EXPECT_EQ(s["consent"]["status"], c.status);
    // The whole object is compared, so a missing or additional module fails as well as a wrong
    // flag.
    EXPECT_EQ(s["consent"]["modules"], c.modules);
  }
}

TEST(SdkRun, UnansweredPopupStaysOpenAndTheGameWaits) {
  LawServer server(R"({"law":"GDPR"})");
  ScratchDir scratch("noanswer");
  auto r = RunBorer({"sim", "--seconds", "3", "--json", "--data-dir", scratch / "data", "--config",
                     ConsentConfig(scratch, false, server.url())},
                    scratch);
  // An open popup is no error: the run still lasts its 3 seconds and exits with 0.
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Json s = LastJsonLine(r.out);
  EXPECT_EQ(s["scene"], 0);
  // The law request has been made, so what holds the run in scene 0 is the answer.
  EXPECT_EQ(s["geolocationRequests"], 1);
  EXPECT_EQ(s["consent"]["status"], "pending") << s["consent"].dump();
  // Said on standard error, with the way to answer it.
  EXPECT_NE(r.err.find("consent popup is still waiting for an answer"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("--consent accept"), std::string::npos) << r.err;
}

TEST(SdkRun, ForcedGrantSendsNoRequestAndReachesTheGameAtOnce) {
  ScratchDir scratch("forced");
  // An endpoint nobody listens on: a request would only fail.
  auto r = RunBorer({"sim", "--seconds", "0.1", "--json", "--data-dir", scratch / "data", "--config",
                     ConsentConfig(scratch, true, "http://127.0.0.1:9")},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Json s = LastJsonLine(r.out);
  // Six frames in 0.1 s means 60 frames a second, which leaves no room for waiting on a reply.
  EXPECT_EQ(s["scene"], 1) << "six frames are enough";
  EXPECT_EQ(s["geolocationRequests"], 0);
}

TEST(SdkRun, BadSdkSettingsStopBeforeAnythingRuns) {
  ScratchDir scratch("badsdk");
  std::string config = scratch / "bad.json";
  // Well-formed JSON, so it is the setting's value that must stop the run, and the error has to
  // name its full path.
  WriteText(config, R"({"TamsaSDKCore": {"forcedLaw": "LGPD"}})");
  auto r = RunBorer({"sim", "--seconds", "1", "--json", "--config", config, "--data-dir", scratch / "data"}, scratch);
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("TamsaSDKCore.forcedLaw"), std::string::npos) << r.err;
  // Only the preferences database is looked for; the check says nothing about the data folder
  // itself.
  EXPECT_FALSE(std::filesystem::exists(scratch / "data/prefs.db"));
}
