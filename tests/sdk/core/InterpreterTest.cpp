// The module interpreter and the core's public calls.
#include "sdk/core/ModuleInterpreter.h"
#include "tests/sdk/modules/ads/TestMediationUnit.h"

namespace sdk_test {
namespace {

using TamsaSDK::IBundlePublicCallback;
using TamsaSDK::ModuleInterpreter;
using TamsaSDK::Parameters;
using TamsaSDK::Value;
using TamsaSDK::AdsMediationModule::AdFormat;
using TamsaSDK::AdsMediationModule::AdsMediationModule;
using TamsaSDK::AdsMediationModule::BannerPosition;

/// The game's ad listener; notes what analytics had delivered when each call arrived.
class GameListener : public IBundlePublicCallback {
 public:
  // Keeps a reference to the client, which therefore has to outlive the listener.
  explicit GameListener(const FakeAppEventsClient& events) : events_(events) {}
  std::vector<std::string> calls;
  std::vector<size_t> eventsSeen;  // delivered analytics events at the time of each call
  void FullscreenAdDisplayed(AdFormat type) override { Note(TamsaSDK::Concat("FullscreenAdDisplayed ", type)); }
  void BannerDisplayed() override { Note("BannerDisplayed"); }
  void FullscreenAdClosed(AdFormat type) override { Note(TamsaSDK::Concat("FullscreenAdClosed ", type)); }
  void BannerRemoved() override { Note("BannerRemoved"); }
  void BannerFailedToDisplay() override { Note("BannerFailedToDisplay"); }
  // Concat writes a bool as True or False, and the expected texts below depend on that form.
  void InterstitialStatusChanged(bool a) override { Note(TamsaSDK::Concat("InterstitialStatusChanged ", a)); }
  void RewardedVideoStatusChanged(bool a) override { Note(TamsaSDK::Concat("RewardedVideoStatusChanged ", a)); }

 private:
  // Fills both lists together, so entry i of eventsSeen belongs to entry i of calls. A first entry
  // of 1 means analytics had already delivered one event when the game was called; 0 would mean
  // the game heard first.
  void Note(std::string call) {
    calls.push_back(std::move(call));
    eventsSeen.push_back(events_.events.size());
  }
  const FakeAppEventsClient& events_;
};

class Interpreter : public ::testing::Test {
 protected:
  // The listener takes its client from the world, which works because w is declared before game
  // and members are built in declaration order.
  Interpreter() : game(*w.appEvents) {
    w.RegisterAsset("k");
    core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
    ads = w.ModuleOf<AdsMediationModule>(core);
    // Read right after BuildCore, so that it is the unit made for this core. The tests use it to
    // play the part of the ad network.
    unit = TestMediationUnit::last;
    w.world.Step(kFrame);
    // Analytics granted and ready, so events are delivered at once.
    w.ModuleOf<TamsaSDK::AnalyticsModule::AnalyticsModule>(core)->ConsentUpdate(true);
    w.appEvents->CompleteInit(true);
    ads->ConsentUpdate(true);
    // Drops the lines from the setup, so the tests can count lines from zero.
    w.log.Clear();
  }

  // Declared first so that the unit type is registered before the constructor body builds the
  // core, and stays registered until the world is gone.
  ScopedTypeRegistration<TamsaSDK::AdsMediationModule::AdsMediationUnit, TestMediationUnit> registration{
      "SdkTests.TestMediationUnit", 100};
  SdkWorld w;
  GameListener game;
  TamsaSDK::TamsaSDKCore* core = nullptr;
  AdsMediationModule* ads = nullptr;
  TestMediationUnit* unit = nullptr;
};

TEST_F(Interpreter, InterstitialShownReachesAnalyticsBeforeTheGame) {
  core->SetBundleCallback(&game);
  // The report runs from the ads module to the interpreter, which tracks the event and then calls
  // the game's listener. The placement given here must not turn up: the event for an interstitial
  // has no parameters.
  unit->module()->AdDisplayed(AdFormat::INTER, "ignored");
  ASSERT_EQ(w.appEvents->Names(), std::vector<std::string>{"ad_interstitial_shown"});
  EXPECT_EQ(w.appEvents->events[0].parameters, std::nullopt);
  EXPECT_EQ(game.calls, std::vector<std::string>{"FullscreenAdDisplayed INTER"});
  // One event had been delivered when the game was called, which proves the order and not just
  // that both were reached.
  EXPECT_EQ(game.eventsSeen, std::vector<size_t>{1});
}

TEST_F(Interpreter, RewardedVideoShownCarriesItsPlacementToAnalyticsOnly) {
  core->SetBundleCallback(&game);
  unit->module()->AdDisplayed(AdFormat::RV, "shop_bonus");
  ASSERT_EQ(w.appEvents->Names(), std::vector<std::string>{"ad_rewarded_shown"});
  // For a rewarded video the placement is sent under the key "placement". The listener's method
  // has no argument for it, so the game hears the format alone.
  EXPECT_EQ(w.appEvents->events[0].parameters, platform::AppEventParameters({{"placement", "shop_bonus"}}));
  EXPECT_EQ(game.calls, std::vector<std::string>{"FullscreenAdDisplayed RV"});
  EXPECT_EQ(game.eventsSeen, std::vector<size_t>{1});
  EXPECT_TRUE(w.HasLine(Debug("[AnalyticsModule] Event params: (placement,shop_bonus) ")));
}

TEST_F(Interpreter, BannerShownIsTrackedOnceThenTheGameHears) {
  core->SetBundleCallback(&game);
  unit->module()->AdDisplayed(AdFormat::BANNER);
  EXPECT_EQ(w.appEvents->Names(), std::vector<std::string>{"ad_banner_shown"});
  // Banners have their own listener method, so no FullscreenAdDisplayed call may appear beside it.
  EXPECT_EQ(game.calls, std::vector<std::string>{"BannerDisplayed"});
  EXPECT_EQ(game.eventsSeen, std::vector<size_t>{1});
}

TEST_F(Interpreter, OtherNotificationsGoToTheGameWithoutEvents) {
  core->SetBundleCallback(&game);
  auto* m = unit->module();
  // The format decides which listener method is called. Closing a rewarded video becomes
  // FullscreenAdClosed, closing a banner becomes BannerRemoved, and a banner status of false
  // becomes BannerFailedToDisplay. The other two formats pass their status on as it is.
  m->AdClosed(AdFormat::RV);
  m->AdClosed(AdFormat::BANNER);
  m->AdStatusChanged(AdFormat::BANNER, false);
  m->AdStatusChanged(AdFormat::INTER, true);
  m->AdStatusChanged(AdFormat::RV, false);
  EXPECT_EQ(game.calls, (std::vector<std::string>{"FullscreenAdClosed RV", "BannerRemoved", "BannerFailedToDisplay",
                                                  "InterstitialStatusChanged True", "RewardedVideoStatusChanged False"}));
  EXPECT_TRUE(w.appEvents->events.empty());
}

TEST_F(Interpreter, BeforeSetBundleCallbackEventsAreTrackedAndTheGameCallIsAWarning) {
  const std::string warning =
      Warning("Can't call IBundlePublicCallback : use SetBundleCallbacks() to get ads callbacks");
  // With no listener the event is still tracked. The warning comes once per notification, so this
  // call and the next make two.
  unit->module()->AdDisplayed(AdFormat::INTER);
  unit->module()->AdClosed(AdFormat::INTER);
  EXPECT_EQ(w.appEvents->Names(), std::vector<std::string>{"ad_interstitial_shown"});
  EXPECT_EQ(w.CountLine(warning), 2);
  // A later registration gets the later notifications; a destroyed listener counts as absent.
  struct ComponentListener : platform::Component, GameListener {
    explicit ComponentListener(const FakeAppEventsClient& e) : GameListener(e) {}
  };
  auto* listener = w.world.CreateObject("game")->AddComponent<ComponentListener>(*w.appEvents);
  core->SetBundleCallback(listener);
  unit->module()->AdClosed(AdFormat::RV);
  EXPECT_EQ(listener->calls, std::vector<std::string>{"FullscreenAdClosed RV"});
  // Destroys the object without unregistering the listener. The next notification then raises the
  // warning count from 2 to 3, while the one delivered before added none.
  w.world.Destroy(listener->gameObject());
  unit->module()->AdClosed(AdFormat::RV);
  EXPECT_EQ(w.CountLine(warning), 3);
}

TEST_F(Interpreter, PublicCallsAreForwardedUnchanged) {
  // Forgets what the unit recorded during the setup, so the list below holds the calls made here
  // and no others.
  unit->calls.clear();
  core->ShowInterstitial("i");
  Parameters p;
  // These parameters are handed over with the show request and should come back through the reward
  // delegate for the same placement.
  p.insert_or_assign("coins", Value(7));
  core->ShowRewardedVideo("P", p, "r");
  core->CreateBanner(BannerPosition::CENTER, "b");
  unit->bannerCreated = true;
  core->RemoveBanner("b");
  // Makes the two formats differ: interstitial not ready, rewarded video ready. Had the core mixed
  // up the two queries, both checks would fail.
  unit->interReady = false;
  EXPECT_FALSE(core->IsInterstitialReady());
  EXPECT_TRUE(core->IsRewardedVideoReady());
  EXPECT_EQ(unit->calls, (std::vector<std::string>{"DisplayInterstitial i", "DisplayRewardedVideo P r",
                                                   "DisplayBanner CENTER b", "RemoveBanner b"}));
  std::optional<Parameters> rewarded;
  // The delegate may be called without parameters, so it copies them only when present. An empty
  // result then means either no call or no parameters, and the assertion below rejects both.
  core->AddRewardDelegate("P", [&rewarded](const std::optional<Parameters>& params) {
    if (params) rewarded.emplace(*params);
  });
  // Plays the unit reporting the reward for "P". The value 7 stored under "coins" comes back and
  // reads as "7".
  unit->module()->RewardedVideoReward("P");
  ASSERT_TRUE(rewarded.has_value());
  EXPECT_EQ(TamsaSDK::ToText(rewarded->find("coins")->second), "7");

  core->AnalyticsTrackEvent("game_event", std::nullopt, "Facebook");
  // The event arrives at once because the fixture has granted analytics consent and completed the
  // client's start.
  EXPECT_EQ(w.appEvents->Names(), std::vector<std::string>{"game_event"});
}

TEST(InterpreterWithoutModules, RefusesWithItsLinesAndQueriesAnswerFalse) {
  SdkWorld w;
  // Built directly, without a core, so that the interpreter's own null checks are tested. Its
  // construction still logs one line, which is checked and then cleared.
  ModuleInterpreter interpreter(nullptr, nullptr, nullptr);
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Infos("ModuleInterpreter initialization")});
  w.log.Clear();
  interpreter.ShowInterstitial();
  interpreter.ShowRewardedVideo("P");
  interpreter.ShowBanner(BannerPosition::TOP);
  interpreter.RemoveBanner();
  interpreter.AddRewardDelegate("P", [](const std::optional<Parameters>&) {});
  // The two queries and the two track calls leave no line. Of the ten calls, the five ad requests
  // log an error each and the last call logs a warning, which makes the six lines compared below.
  EXPECT_FALSE(interpreter.IsInterstitialReady());
  EXPECT_FALSE(interpreter.IsRewardedVideoReady());
  interpreter.AnalyticsTrackEvent("e");
  interpreter.AcquisitionTrackEvent("e");
  // The missing modules are passed over in silence and the notification still goes on to the
  // listener step, where the warning arises.
  interpreter.FullscreenAdDisplayed(AdFormat::RV, "P");  // no module to track with, no listener
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Error("Can't ShowIntersitital : Ads Mediation Module is null"),
                           Error("Can't ShowRewardedVideo : Ads Mediation Module is null"),
                           Error("Can't Banner : Ads Mediation Module is null"),
                           Error("Can't remove Banner : Ads Mediation Module is null"),
                           Error("Can't AddRewardedDelegate : Ads Mediation Module is null"),
                           Warning("Can't call IBundlePublicCallback : use SetBundleCallbacks() to get ads callbacks"),
                       }));
}

TEST(InterpreterWithoutModules, DestroyedModuleCountsAsAbsent) {
  SdkWorld w;
  w.RegisterAsset("k");
  auto* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  // Destroys the object that carries the module while the interpreter still refers to it. The
  // reference must read as null, so the result is the same as for an interpreter built without an
  // ads module.
  w.world.Destroy(w.ModuleOf<AdsMediationModule>(core)->gameObject());
  w.log.Clear();
  core->ShowInterstitial();
  EXPECT_FALSE(core->IsInterstitialReady());
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Error("Can't ShowIntersitital : Ads Mediation Module is null")});
}

TEST(CoreWithoutInterpreter, EveryPublicCallLogsItsError) {
  SdkWorld w;
  w.RegisterAsset("k");
  w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  // A second core destroys itself in its creation step and never builds an interpreter or features.
  platform::GameObject* object = w.world.CreateObject("second");
  // AddComponent hands back the component although it destroyed itself, so the calls below can
  // still be made on it.
  auto* second = object->AddComponent<TamsaSDK::TamsaSDKCore>();
  ASSERT_FALSE(second->alive());
  ASSERT_EQ(second->moduleInterpreter(), nullptr);
  w.log.Clear();
  second->AcquisitionTrackEvent("e");
  second->ShowInterstitial();
  second->ShowRewardedVideo("P");
  second->CreateBanner(BannerPosition::TOP);
  second->RemoveBanner();
  // The two queries answer false and log nothing, so twelve calls give ten lines.
  EXPECT_FALSE(second->IsInterstitialReady());
  EXPECT_FALSE(second->IsRewardedVideoReady());
  // The null arguments here and below play no part: the error names the absent interpreter or
  // feature, not the argument.
  second->AddRewardDelegate("P", nullptr);
  second->AnalyticsTrackEvent("e");
  // This call and the next depend on the consent feature and not on the interpreter, hence the
  // different ending of their errors.
  second->SetProtocol(nullptr);
  second->TriggerOptOut();
  second->SetBundleCallback(nullptr);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Error("Can't TrackEvent with acquisition : ModuleInterpretor is null"),
                           Error("Can't ShowInterstitial : ModuleInterpretor is null"),
                           Error("Can't ShowRewardedVideo : ModuleInterpretor is null"),
                           Error("Can't ShowBanner : ModuleInterpretor is null"),
                           Error("Can't RemoveBanner : ModuleInterpretor is null"),
                           Error("Can't AddRewardDelegate : ModuleInterpretor is null"),
                           Error("Can't TrackEvent : ModuleInterpretor is null"),
                           Error("Can't SetProtocol : UserConsentFeature is null"),
                           Error("Can't OptOut : UserConsentFeature is null"),
                           Error("Can't SetBundleCallback : Module Interpreter is null"),
                       }));
}

TEST(InterpreterToAcquisition, AdEventsGoToAttributionWithoutPlacement) {
  SdkWorld w;
  w.RegisterAsset("k");
  auto* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  // The acquisition module needs consent before it sends events. What the attribution client
  // recorded up to then is cleared, so the list compared below starts with the first ad event.
  w.ModuleOf<TamsaSDK::AcquisitionModule::AcquisitionModule>(core)->ConsentUpdate(true);
  w.attribution->calls.clear();
  // Calls the interpreter's tracking methods directly instead of reporting an ad through the
  // mediation unit, so this covers the sending step alone.
  core->moduleInterpreter()->TrackInterstitialEventWithAcquisition();
  // The placement "P" is accepted but does not appear in what is sent: the record reads "send
  // ad_rewarded_shown", the same event name that analytics uses.
  core->moduleInterpreter()->TrackRewardedVideoEventWithAcquisition("P");
  core->moduleInterpreter()->TrackBannerEventWithAcquisition();
  EXPECT_EQ(w.attribution->calls, (std::vector<std::string>{"send ad_interstitial_shown", "send ad_rewarded_shown",
                                                            "send ad_banner_shown"}));
}

}  // namespace
}  // namespace sdk_test
