// The SDK in the first scene, end to end: the identifier asset with the API key
// from the environment, the consent hook, the default app-events and attribution
// clients writing the outbox, and the scene change to the game.
#include <fstream>

#include "platform/Json.h"
#include "sdk/consent/TamsaUserConsentPopup.h"
#include "sdk/modules/acquisition/AcquisitionModule.h"
#include "sdk/modules/analytics/AnalyticsModule.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {
namespace {

// Runs the real first scene on the platform's default clients rather than in-memory ones, so what
// the SDK sent is read back from the outbox file, one JSON record per line. The fixture puts the
// key in the environment, writes an identifier asset with a null key and registers two scenes;
// each test then loads scene 0 and steps three frames. One test checks the resulting modules,
// scene and per-client operations. The other drives consent and events through the same path and
// searches the log, outbox and summary for the key.
constexpr const char* kSecret = "tk_live_7f3a9c2e5b1d4e8f";

// An outbox that does not exist reads as empty text and gives an empty vector.
std::vector<platform::Json> OutboxRecords(const SdkWorld& w) {
  std::vector<platform::Json> out;
  std::istringstream lines(w.OutboxText());
  for (std::string line; std::getline(lines, line);) out.push_back(platform::Json::parse(line));
  return out;
}

// Keeps file order within one client, so order between clients is not checked. A null event adds
// nothing: init stays "init", while log_app_event with event level_up becomes "log_app_event
// level_up".
std::vector<std::string> Operations(const std::vector<platform::Json>& records, const std::string& client) {
  std::vector<std::string> out;
  for (const auto& r : records)
    if (r["client"] == client)
      out.push_back(r["operation"].get<std::string>() + (r["event"].is_null() ? "" : " " + r["event"].get<std::string>()));
  return out;
}

class FirstScene : public ::testing::Test {
 protected:
  FirstScene() {
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is registered below. With a null key here, the key seen later must come from the
    // environment.
    std::ofstream(assetPath) << R"({"bundleIds": {"iOS": "i", "Android": "a", "AppleID": "1"}, "tenjinIds": {"APIKey": null}})";
    std::string error;
    EXPECT_TRUE(TamsaSDK::RegisterIdentifierAsset(w.world.resources(), assetPath, &error)) << error;
    w.world.RegisterScene(0, "First", [](platform::World& world) {
      TamsaSDK::BuildSdkObject(world, {.logLevel = TmLogLevel::DEBUG});
      CreateConsentHook(world);
    });
    w.world.RegisterScene(1, "Game", [](platform::World& world) { world.CreateObject("GM"); });
  }

  // Members are built in declaration order: the variable is set before the world exists and before
  // the asset is registered.
  borer_test::ScopedEnv env{TamsaSDK::kAttributionApiKeyVariable, kSecret};
  SdkWorld w{TmLogLevel::INFOS, /*fakeClients=*/false};
  // Uses the world's scratch folder, so it must stay below w.
  std::string assetPath = w.folder / "TmIDHolder.json";
};

TEST_F(FirstScene, ForcedGrantStartsEveryModuleAndLoadsTheGame) {
  w.world.LoadSceneNow(0);
  auto* core = TamsaSDK::TamsaSDKCore::Instance();
  ASSERT_NE(core, nullptr);
  w.world.RunFrames(3, kFrame);

  EXPECT_EQ(w.world.activeSceneIndex(), 1);
  EXPECT_NE(w.world.Find("GM"), nullptr);
  EXPECT_EQ(TamsaSDK::TamsaSDKCore::Instance(), core);  // survived the scene change, with its modules
  // ModuleOf searches these child objects, so modules lost with the first scene would lower the
  // count.
  EXPECT_EQ(core->transform().childCount(), 3);
  auto* analytics = w.ModuleOf<TamsaSDK::AnalyticsModule::AnalyticsModule>(core);
  auto* acquisition = w.ModuleOf<TamsaSDK::AcquisitionModule::AcquisitionModule>(core);
  ASSERT_EQ(analytics->networks.size(), 1u);
  EXPECT_TRUE(acquisition->IsInit());
  EXPECT_TRUE(w.HasLine(Infos("[AnalyticsModule] FB is Initialized, Activating FB")));

  core->AnalyticsTrackEvent("level_up");
  TamsaSDK::TextParameters value;
  value.insert_or_assign("revenue", "0.99");
  core->AcquisitionTrackEvent("purchase", value);

  const auto records = OutboxRecords(w);
  EXPECT_EQ(Operations(records, "app_events"),
            (std::vector<std::string>{"init", "activate_app", "log_app_event level_up"}));
  EXPECT_EQ(Operations(records, "attribution"),
            (std::vector<std::string>{"opt_in", "connect", "send_event purchase"}));
  // The purchase was sent last, so it is the last record. Its parameter name "revenue" is dropped
  // and 0.99 travels as "value".
  EXPECT_EQ(records.back()["parameters"], platform::Json({{"value", "0.99"}}));
}

TEST_F(FirstScene, ApiKeyFromTheEnvironmentNeverReachesTheLogOrTheOutbox) {
  w.world.LoadSceneNow(0);  // the core sets the threshold to DEBUG
  w.world.RunFrames(3, kFrame);
  auto* core = TamsaSDK::TamsaSDKCore::Instance();
  ASSERT_NE(core, nullptr);
  // At a higher threshold the debug lines would be missing from the search below.
  ASSERT_EQ(TmLog::level, TmLogLevel::DEBUG);
  // The key is in use: the wrapper reads it and the client for it was made.
  EXPECT_EQ(core->iDHolder->GetID<std::string>("TenjinSDK", "API Key"), std::string(kSecret));
  auto* acquisition = w.ModuleOf<TamsaSDK::AcquisitionModule::AcquisitionModule>(core);
  EXPECT_TRUE(acquisition->IsInit());
  core->AcquisitionTrackEvent("e1");
  // Withdrawing and granting again adds the opt-out path to what is searched.
  acquisition->ConsentUpdate(false);
  acquisition->ConsentUpdate(true);
  core->AnalyticsTrackEvent("e2");

  // An empty log would let the loop below pass without checking anything.
  ASSERT_FALSE(w.log.lines().empty());
  for (const auto& line : w.log.lines()) EXPECT_EQ(line.text.find(kSecret), std::string::npos) << line.text;
  const std::string outbox = w.OutboxText();
  // Finding opt_out shows the outbox has content, so not finding the key means something.
  EXPECT_NE(outbox.find("opt_out"), std::string::npos);
  EXPECT_EQ(outbox.find(kSecret), std::string::npos);
  EXPECT_EQ(TamsaSDK::SdkSummary(w.world).dump().find(kSecret), std::string::npos);
}

}  // namespace
}  // namespace sdk_test
