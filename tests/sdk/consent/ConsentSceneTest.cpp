// The consent hook in the first scene with the real SDK core and modules:
// consent settles and the game scene loads; opt-out and the analytics
// module's handling of a withdrawn consent.
#include <gtest/gtest.h>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "sdk/consent/TamsaUserConsentPopup.h"
#include "sdk/modules/analytics/AnalyticsModule.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace consent_test {
namespace {

using TamsaSDK::TamsaSDKCore;

// The program's two scenes: the SDK object and the consent hook, then the game.
struct FirstScene : sdk_test::SdkWorld {
  // LoadConsentFirstScene ends by loading scene 0 at once, so the SDK object and the hook exist
  // when the constructor returns, but no frame has run yet. A test can therefore still prepare the
  // data folder before its first Step.
  explicit FirstScene(TamsaSDK::SdkSettings settings = {}) {
    // Overrides whatever level the caller's settings carry, because some tests look for DEBUG
    // lines in the log.
    settings.logLevel = sdk_test::TmLogLevel::DEBUG;
    RegisterAsset("test-key");
    LoadConsentFirstScene(world, settings);
  }
  TamsaUserConsentPopup* Hook() const { return world.FindObjectOfType<TamsaUserConsentPopup>(); }
  UserConsentFeature* Feature() const { return TamsaSDKCore::Instance()->userConsentFeature(); }
  // Reads the file again on each call. Comparing the returned optional with a Json is false when
  // it is empty, so an absent summary fails the EXPECT_EQ instead of crashing it.
  std::optional<platform::Json> File() const { return headless_consent::ReadConsentFileSummary(folder.path()); }
};

TEST(ConsentScene, ForcedGrantLoadsTheGameSceneAfterTheFirstFrame) {
  FirstScene s;
  TamsaUserConsentPopup* hook = s.Hook();
  ASSERT_NE(hook, nullptr);
  // With the default settings a single frame is enough to take the decision, write the file, call
  // the hook and switch from scene 0 to scene 1, with no popup to answer.
  s.world.Step(kFrame);
  EXPECT_EQ(hook->acceptedCount(), 1);
  EXPECT_EQ(s.world.activeSceneIndex(), 1);
  EXPECT_NE(s.world.Find("GM"), nullptr);
  EXPECT_EQ(s.File(), FileJson("NONE", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
  for (const char* id : {"Analytics", "AdsMediationModule", "Acquisition"})
    EXPECT_TRUE(s.HasLine("[TmLog - DEBUG] Module " + std::string(id) + " is still here. No need to delete it"));
}

TEST(ConsentScene, ReturningUserIsDecidedFromTheFileThoughTheHookStartsFirst) {
  // The features are attached during the core's creation, after the hook was built, so the
  // hook's start step (SetProtocol) runs before the feature's: the file must still come first.
  FirstScene s;
  // The stored file has to be in place before the first Step, since that is when the start steps
  // run and the file is merged.
  std::filesystem::create_directories(s.folder.path() + "/.TamsaSDK");
  std::filesystem::copy_file(std::string(BORER_SOURCE_DIR) + "/tests/sdk/consent/data/consent_gdpr_optout.save",
                             s.folder.path() + "/.TamsaSDK/user_consent.save");
  s.world.Step(kFrame);
  auto* analytics = s.ModuleOf<TamsaSDK::AnalyticsModule::AnalyticsModule>(TamsaSDKCore::Instance());
  ASSERT_NE(analytics, nullptr);
  EXPECT_FALSE(analytics->ConsentStatut());
  EXPECT_TRUE(analytics->networks.empty());
  EXPECT_TRUE(s.HasLine("[TmLog - DEBUG] [AnalyticsModule] Consent is False before module Initialization."));
  // The stored refusal wins over the default settings, which would otherwise give NONE and OPTIN
  // as in the test above. The two modules that the file left on stay true although the overall
  // status is OPTOUT.
  EXPECT_EQ(s.File(), FileJson("GDPR", "OPTOUT", {{"Analytics", false}, {"AdsMediationModule", true}, {"Acquisition", true}}));
  EXPECT_EQ(s.world.activeSceneIndex(), 1);
}

TEST(ConsentScene, GdprPopupThenOptOutReloadsTheGameScene) {
  TamsaSDK::SdkSettings settings;
  settings.forceGrantConsent = false;
  settings.forcedLaw = TamsaSDK::LawBehaviour::GDPR;
  FirstScene s(settings);
  s.world.Step(kFrame);  // decision: the popup is shown
  s.world.Step(kFrame);  // the popup starts
  // Still in the first scene after two frames: the game scene waits for the answer.
  EXPECT_EQ(s.world.activeSceneIndex(), 0);
  ASSERT_EQ(headless_consent::AnswerConsentPopup(s.world), headless_consent::PopupAnswer::Answered);
  s.world.Step(kFrame);
  EXPECT_EQ(s.world.activeSceneIndex(), 1);
  EXPECT_EQ(s.Feature()->userData().ConsentStatus(), Status::OPTIN);

  // The SDK, its features and the hook survived the load; the opt-out reaches the hook again.
  TamsaUserConsentPopup* hook = s.Hook();
  ASSERT_NE(hook, nullptr);
  EXPECT_EQ(hook->acceptedCount(), 1);
  TamsaSDKCore::Instance()->TriggerOptOut();
  s.world.Step(kFrame);
  ASSERT_EQ(headless_consent::AnswerOptOutPopup(s.world, {"Acquisition"}), headless_consent::PopupAnswer::Answered);
  // Refusing one module out of three is enough to turn the overall status from OPTIN to OPTOUT,
  // while the other two keep their own grant.
  EXPECT_EQ(s.File(), FileJson("GDPR", "OPTOUT", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", false}}));
  EXPECT_EQ(hook->acceptedCount(), 2);
  // Scene 1 is already active, so the active index could not show a reload. The pending index
  // does: the load is queued here and carried out by the next Step.
  EXPECT_EQ(s.world.pendingSceneIndex(), 1);
  s.world.Step(kFrame);
  EXPECT_NE(s.world.Find("GM"), nullptr);
  EXPECT_FALSE(s.log.Contains("You need to use SetProtocol"));
}

TEST(ConsentScene, ConsentLawAcceptedLoadsTheGameSceneEveryTime) {
  FirstScene s;
  s.world.Step(kFrame);
  ASSERT_EQ(s.world.activeSceneIndex(), 1);
  TamsaUserConsentPopup* hook = s.Hook();
  ASSERT_NE(hook, nullptr);
  // Both loads create an object called GM, so its presence alone would not prove a reload.
  // Renaming the first one tells them apart: afterwards the renamed object must be gone and a new
  // GM must exist.
  s.world.Find("GM")->name = "GM (first load)";
  hook->ConsentLawAccepted();
  EXPECT_EQ(s.world.pendingSceneIndex(), 1);
  s.world.Step(kFrame);
  EXPECT_EQ(s.world.Find("GM (first load)"), nullptr);
  EXPECT_NE(s.world.Find("GM"), nullptr);
}

TEST(ConsentScene, HookWithoutCoreLogsAndWaits) {
  // This world holds no SDK object unless CreateSdk is called, so the hook starts without a core
  // to hand itself to.
  ConsentWorld w;
  CreateConsentHook(w.world);
  w.world.Step(kFrame);
  EXPECT_TRUE(w.HasLine("[TmLog - ERROR] Can't SetProtocol : TamsaSDKCore is null"));
  // A pending index of -1 means that no scene load is queued.
  EXPECT_EQ(w.world.pendingSceneIndex(), -1);
}

TEST(AnalyticsConsent, WithdrawnConsentDropsEventsUntilGrantedAgain) {
  sdk_test::SdkWorld s;
  // The module stands alone here, without the core, so the test drives its consent directly
  // through ConsentUpdate.
  auto* analytics = s.world.CreateObject("Analytics")->AddComponent<TamsaSDK::AnalyticsModule::AnalyticsModule>();
  analytics->ConsentUpdate(true);
  EXPECT_TRUE(analytics->ConsentStatut());
  // The client's start is completed by hand, after the grant and before the first event, so that
  // level_up can be expected in its list at once.
  s.appEvents->CompleteInit(true);
  analytics->TrackEvent("level_up");
  EXPECT_EQ(s.appEvents->Names(), std::vector<std::string>{"level_up"});

  analytics->ConsentUpdate(false);
  EXPECT_FALSE(analytics->ConsentStatut());
  analytics->TrackEvent("ad_interstitial_shown");
  EXPECT_EQ(s.appEvents->Names(), std::vector<std::string>{"level_up"});
  EXPECT_TRUE(s.HasLine(platform::LogKind::Warning,
                        "[TmLog - WARNING] [AnalyticsModule] Consent withdrawn, dropping event ad_interstitial_shown"));

  analytics->ConsentUpdate(true);
  analytics->TrackEvent("level_up");
  // The event sent during the withdrawal is missing even after the new grant: it was dropped, not
  // held back for later.
  EXPECT_EQ(s.appEvents->Names(), (std::vector<std::string>{"level_up", "level_up"}));
  // Two grants leave one network in the list, so granting again does not register a duplicate.
  EXPECT_EQ(analytics->networks.size(), 1u);
}

TEST(AnalyticsConsent, BeforeAnyConsentTheNoNetworkWarningStays) {
  sdk_test::SdkWorld s;
  auto* analytics = s.world.CreateObject("Analytics")->AddComponent<TamsaSDK::AnalyticsModule::AnalyticsModule>();
  // No ConsentUpdate has been made, so the network list is empty and the module must report that,
  // not a withdrawal. The two situations have different warnings.
  analytics->TrackEvent("level_up");
  EXPECT_TRUE(s.HasLine("[TmLog - WARNING] [AnalyticsModule] Trying to track an event with no network in the network list."));
  EXPECT_FALSE(s.log.Contains("Consent withdrawn"));
}

}  // namespace
}  // namespace consent_test
