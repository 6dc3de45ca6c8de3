// The program against a geolocation endpoint that misbehaves: whatever the
// server does, the law decision ends and the game scene comes within 4 s of
// real time with the shipped timeouts; timeouts that would let a request run
// for ever, or hold the start too long, stop the program before it starts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "AppTestSupport.h"
#include "tests/support/FaultyServer.h"

using app_test::ConsentConfig;
using app_test::LastJsonLine;
using app_test::ReadText;
using app_test::RunBorer;
using app_test::ScratchDir;
using app_test::WriteText;
using platform::Json;
using test_support::FaultyServer;
using Fault = FaultyServer::Fault;
using namespace std::chrono_literals;

TEST(SdkNetwork, EveryServerFaultReachesTheGameSceneWithinFourSeconds) {
  struct Case {
    const char* name;
    Fault fault;
    std::chrono::milliseconds drip;
  } cases[] = {
      {"refused", Fault::Refused, 0ms},
      {"silent", Fault::Silent, 0ms},
      {"headers one byte a second", Fault::DripHeaders, 1000ms},
      {"body one byte a second", Fault::DripBody, 1000ms},
      {"endless redirect", Fault::EndlessRedirect, 0ms},
      {"redirects 0.9 s apart", Fault::SlowRedirects, 900ms},
      {"huge body", Fault::HugeBody, 0ms},
  };
  // No forced grant, so the first scene asks the endpoint; the shipped Web timeouts.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyServer server(c.fault, c.drip);
    ScratchDir scratch("netfault");
    const auto launched = std::chrono::steady_clock::now();
    auto r = RunBorer({"sim", "--seconds", "0.2", "--json", "--data-dir", scratch / "data", "--config",
                       ConsentConfig(scratch, false, server.url())},
                      scratch);
    const auto ended = std::chrono::steady_clock::now();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // From the moment the request reached the server (for a refused one, from the launch)
    // to the end of the run, which the game scene's frames come before.
    const auto asked = server.firstAccepted().value_or(launched);
    EXPECT_LT(ended - asked, 4s) << std::chrono::duration<double>(ended - asked).count() << " s";
    Json s = LastJsonLine(r.out);
    EXPECT_EQ(s["scene"], 1) << "the game scene is reached";
    EXPECT_EQ(s["geolocationRequests"], 1);
    EXPECT_EQ(s["consent"]["law"], "") << "no law was learnt, so the next run asks again";
    const std::string log = ReadText(scratch / "data/borer.log");
    EXPECT_NE(log.find("[TmLog - WARNING] Can't get Geolocation from server"), std::string::npos) << log;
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
