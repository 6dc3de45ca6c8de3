// The program against a geolocation endpoint that misbehaves: whatever the
// server does, the law decision ends and the game scene comes, a server that
// keeps the request open being cut off at the configured timeout; timeouts
// that would let a request run for ever, or hold the start too long, stop the
// program (as a process) before it starts. (How long the shipped timeouts
// hold the start is a measured figure in the README, not a test.)
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "tests/app/cli/AppTestSupport.h"
#include "app/scenes/Headless.h"
#include "app/scenes/Program.h"
#include "platform/HttpClient.h"
#include "tests/support/FaultyServer.h"

using app_test::ConsentConfig;
using app_test::RunBorer;
using app_test::ScratchDir;
using app_test::WriteText;
using platform::Json;
using test_support::FaultyServer;
using Fault = FaultyServer::Fault;
using namespace std::chrono_literals;

TEST(SdkNetwork, EveryServerFaultReachesTheGameSceneAndAnOpenRequestEndsAtItsTimeout) {
  // Short timeouts keep the test quick; the bound on the wait is a generous
  // factor of them, so a busy machine cannot fail it, while a request that
  // nothing cuts off (a silent or dripping server) would exceed any bound.
  constexpr auto kTotalTimeout = 500ms;
  constexpr auto kBound = 60 * kTotalTimeout;
  struct Case {
    const char* name;
    Fault fault;
    std::chrono::milliseconds drip;
    bool endsAtTimeout;  // only the total timeout ends it
  } cases[] = {
      {"refused", Fault::Refused, 0ms, false},
      {"silent", Fault::Silent, 0ms, true},
      {"headers one byte a second", Fault::DripHeaders, 1000ms, true},
      {"body one byte a second", Fault::DripBody, 1000ms, true},
      {"endless redirect", Fault::EndlessRedirect, 0ms, false},
      {"redirects 0.9 s apart", Fault::SlowRedirects, 900ms, true},
      {"huge body", Fault::HugeBody, 0ms, false},
  };
  // No forced grant, so the first scene asks the endpoint.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyServer server(c.fault, c.drip);
    ScratchDir scratch("netfault");
    // The program's own world, run the way `borer sim` runs it, timed from the first
    // scene's start (the program's start-up and exit are not the network's).
    borer::Program program;
    borer::ProgramOptions options;
    options.configOverride = ConsentConfig(scratch, false, server.url());
    options.settings = {"Web.connectTimeoutMs=250",
                        "Web.totalTimeoutMs=" + std::to_string(kTotalTimeout.count())};
    options.dataDir = scratch / "data";
    options.quietTerminal = true;
    std::string error;
    ASSERT_TRUE(program.Init(options, &error)) << error;
    platform::World& world = program.world();
    ASSERT_EQ(world.web().settings().totalTimeoutMs, kTotalTimeout.count());
    const auto started = std::chrono::steady_clock::now();
    program.Start();
    while (world.activeSceneIndex() != borer::kGameScene && std::chrono::steady_clock::now() - started < kBound) {
      if (world.web().pending() > 0) world.web().WaitForFinished(100);
      world.Step(1.0f / 60.0f);
    }
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_EQ(world.activeSceneIndex(), borer::kGameScene)
        << "the game scene is reached; waited " << std::chrono::duration<double>(took).count() << " s";
    // A lower bound holds however busy the machine is: the open request was
    // given its whole configured time, and was ended by nothing sooner.
    if (c.endsAtTimeout) {
      EXPECT_GE(took, kTotalTimeout) << std::chrono::duration<double>(took).count() << " s";
    }
    Json summary = Json::object();
    borer::AddSdkSummary(world, summary);
    EXPECT_EQ(summary["geolocationRequests"], 1);
    EXPECT_EQ(summary["consent"]["law"], "") << "no law was learnt, so the next run asks again";
    EXPECT_TRUE(program.capturedLog().Contains("[TmLog - WARNING] Can't get Geolocation from server"));
    if (c.fault != Fault::Refused) {
      EXPECT_GE(server.connections(), 1);
    }
  }
}

TEST(SdkNetwork, TimeoutsOutsideTheAllowedRangeStopTheProgramNamingTheKey) {
  struct Case {
    const char* web;  // the "Web" section of the configuration file
    const char* key;  // named in the error; empty when the values are accepted
  } cases[] = {
      {R"({"connectTimeoutMs": 0})", "Web.connectTimeoutMs"},
      {R"({"connectTimeoutMs": -1})", "Web.connectTimeoutMs"},
      {R"({"totalTimeoutMs": 0})", "Web.totalTimeoutMs"},
      {R"({"totalTimeoutMs": -3000})", "Web.totalTimeoutMs"},
      {R"({"totalTimeoutMs": 10001})", "Web.totalTimeoutMs"},
      {R"({"connectTimeoutMs": 20000})", "Web.connectTimeoutMs"},
      {R"({"totalTimeoutMs": 18446744073709551615})", "Web.totalTimeoutMs"},
      {R"({"totalTimeoutMs": 2500.5})", "Web.totalTimeoutMs"},
      {R"({"connectTimeoutMs": 1, "totalTimeoutMs": 10000})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.web);
    ScratchDir scratch("timeouts");
    const std::string config = scratch / "web.json";
    WriteText(config, std::string(R"({"Web": )") + c.web + "}");
    auto r = RunBorer({"sim", "--seconds", "0.1", "--json", "--config", config, "--data-dir", scratch / "data"},
                      scratch);
    if (*c.key == '\0') {
      EXPECT_EQ(r.exitCode, 0) << r.err;
      continue;
    }
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(c.key), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(scratch / "data/prefs.db")) << "stopped before the data folder is used";
  }
}
