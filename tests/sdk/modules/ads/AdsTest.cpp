// The ads mediation module, with and without a mediation unit, and the request delayer.
#include <cmath>

#include "platform/Time.h"
#include "sdk/modules/ads/AdsMediationModule.h"
#include "tests/sdk/modules/ads/TestMediationUnit.h"

namespace sdk_test {
namespace {

using TamsaSDK::Parameters;
using TamsaSDK::Value;
using TamsaSDK::AdsMediationModule::AdFormat;
using TamsaSDK::AdsMediationModule::AdsMediationModule;
using TamsaSDK::AdsMediationModule::BannerPosition;
using TamsaSDK::AdsMediationModule::DelayRequester;
using TamsaSDK::AdsMediationModule::IAdsMediationModuleCallbacks;

/// Records what the module tells its listener.
class RecordingListener : public IAdsMediationModuleCallbacks {
 public:
  // Calls in the order received; tests clear the list between cases.
  std::vector<std::string> calls;
  void FullscreenAdDisplayed(AdFormat type, const std::optional<std::string>& rvPlacement) override {
    // The separating space is added just when there is a placement: RV with "Q" gives
    // "FullscreenAdDisplayed RV Q", and INTER without one ends after the format.
    calls.push_back(TamsaSDK::Concat("FullscreenAdDisplayed ", type, rvPlacement ? " " : "", rvPlacement));
  }
  void BannerDisplayed() override { calls.push_back("BannerDisplayed"); }
  void FullscreenAdClosed(AdFormat type) override { calls.push_back(TamsaSDK::Concat("FullscreenAdClosed ", type)); }
  void BannerRemoved() override { calls.push_back("BannerRemoved"); }
  void BannerFailedToDisplay() override { calls.push_back("BannerFailedToDisplay"); }
  void InterstitialStatusChanged(bool a) override { calls.push_back(TamsaSDK::Concat("InterstitialStatusChanged ", a)); }
  void RewardedVideoStatusChanged(bool a) override { calls.push_back(TamsaSDK::Concat("RewardedVideoStatusChanged ", a)); }
};

// Builds a set with a single entry, enough to tell one show's parameters from another's.
Parameters Params(const std::string& key, Value value) {
  Parameters p;
  p.insert_or_assign(key, std::move(value));
  return p;
}

// ---- without a unit -------------------------------------------------------------------

TEST(AdsWithoutUnit, EveryRequestWarnsAndQueriesAnswerFalse) {
  SdkWorld w;
  w.RegisterAsset("k");
  auto* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  auto* ads = w.ModuleOf<AdsMediationModule>(core);
  // The test hides no types, so it relies on the program registering no mediation unit of its own.
  // The scoped registrations in the tests below remove themselves again, which keeps this true
  // whatever order the tests run in.
  EXPECT_TRUE(w.HasLine(Warning("No ads mediation SDK detected")));
  EXPECT_EQ(ads->Unit(), nullptr);
  EXPECT_EQ(ads->Identifier(), "AdsMediationModule");
  w.world.Step(kFrame);
  // Drops the lines of creation and the first frame, so the comparison below covers the six
  // requests alone, in the order they are made.
  w.log.Clear();

  ads->ShowInterstitial();
  ads->ShowRewardedVideo("P", Params("a", Value(1)));
  ads->ShowBanner(BannerPosition::TOP);
  ads->RemoveBanner();
  EXPECT_FALSE(ads->IsInterstitialReady());
  EXPECT_FALSE(ads->IsRewardedVideoReady());
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Warning("No Ads Mediation Unit found. Can't show interstitial"),
                           Warning("No Ads Mediation Unit found. Can't show rewarded video"),
                           Warning("No Ads Mediation Unit found. Can't show banner"),
                           Warning("No Ads Mediation Unit found. Can't remove banner"),
                           Warning("No Ads Mediation Unit found. Can't check if Inter is ready"),
                           Warning("No Ads Mediation Unit found. Can't check if RV is ready"),
                       }));
  // The public calls reach the module the same way; readiness through the core is false too.
  w.log.Clear();
  EXPECT_FALSE(core->IsInterstitialReady());
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Warning("No Ads Mediation Unit found. Can't check if Inter is ready")});

  // Consent is only stored.
  w.log.Clear();
  ads->ConsentUpdate(true);
  EXPECT_TRUE(ads->ConsentStatut());
  // With no unit to start, the grant is kept but the module does not count as initialised.
  EXPECT_FALSE(ads->IsInit());
  EXPECT_TRUE(w.Texts().empty());
}

// ---- with a unit -----------------------------------------------------------------------

class AdsWithUnit : public ::testing::Test {
 protected:
  // The order matters: the build creates the unit, the step runs the first frame, the listener is
  // attached, and clearing the log last removes all the lines of the setup.
  AdsWithUnit() {
    w.RegisterAsset("k");
    core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
    ads = w.ModuleOf<AdsMediationModule>(core);
    // Taken right after the build. The creation test below confirms that it is the same unit the
    // module holds.
    unit = TestMediationUnit::last;
    w.world.Step(kFrame);  // first-frame step: dictionaries and the identifier holder
    ads->SetAdsMediationModuleCallback(&listener);
    w.log.Clear();
  }

  // Declared above the world so that the type is registered before the constructor body builds the
  // core, and stays registered until the world has been destroyed.
  ScopedTypeRegistration<TamsaSDK::AdsMediationModule::AdsMediationUnit, TestMediationUnit> registration{
      "SdkTests.TestMediationUnit", 100};
  SdkWorld w;
  TamsaSDK::TamsaSDKCore* core = nullptr;
  AdsMediationModule* ads = nullptr;
  TestMediationUnit* unit = nullptr;
  RecordingListener listener;
};

TEST_F(AdsWithUnit, CreationFindsTheUnitAndTheFirstFrameGivesItTheHolder) {
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(ads->Unit(), unit);
  // The first frame hands over the holder and nothing else; initialising waits for the first
  // consent answer.
  EXPECT_EQ(unit->calls, std::vector<std::string>{"SetIDHolder"});
  EXPECT_EQ(unit->holder(), core->iDHolder.get());
}

// Builds its own world because the fixture clears the creation lines. A missing line gives index
// -1, so the two comparisons prove presence as well as order.
TEST(AdsCreation, LogsTheUnitItChose) {
  ScopedTypeRegistration<TamsaSDK::AdsMediationModule::AdsMediationUnit, TestMediationUnit> registration(
      "SdkTests.TestMediationUnit", 100);
  SdkWorld w;
  w.RegisterAsset("k");
  w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  const int count = w.LineIndex(Debug("At least one ads mediation SDK detected, number of mediation = 1"));
  const int found = w.LineIndex(Debug("Found SdkTests.TestMediationUnit, instantiating it"));
  EXPECT_GE(count, 0);
  EXPECT_GT(found, count);
  EXPECT_FALSE(w.HasLine(Warning("No ads mediation SDK detected")));
}

TEST_F(AdsWithUnit, FirstConsentInitialisesTheUnitLaterOnesOnlyUpdateIt) {
  unit->calls.clear();
  ads->ConsentUpdate(false);  // the first answer initialises, true or false
  // The unit learns the answer before it is initialised, and Initialize receives the same value.
  // SetIDHolder is called again although the first frame already did it, which explains the
  // "already set" line.
  EXPECT_EQ(unit->calls, (std::vector<std::string>{"UpdateUserConsent False", "SetIDHolder", "Initialize False"}));
  EXPECT_TRUE(w.HasLine(Debug("ID Holder already set")));
  // The unit gets the module both as its runner and as its owner.
  EXPECT_EQ(unit->runner, ads);
  EXPECT_EQ(unit->module(), ads);
  EXPECT_TRUE(ads->IsInit());
  unit->calls.clear();
  ads->ConsentUpdate(true);
  // One entry proves that a changed answer does not initialise the unit a second time.
  EXPECT_EQ(unit->calls, std::vector<std::string>{"UpdateUserConsent True"});
  EXPECT_TRUE(ads->ConsentStatut());
}

// The ad unit name passes through unchanged, and an absent one becomes empty text, hence the
// trailing space in "DisplayBanner BOTTOMLEFT ". The readiness queries leave a debug line but no
// entry in the unit's call list.
TEST_F(AdsWithUnit, RequestsReachTheUnitWithTheirDebugLines) {
  unit->calls.clear();
  ads->ShowInterstitial("inter_unit");
  ads->ShowRewardedVideo("P", std::nullopt, "rv_unit");
  ads->ShowBanner(BannerPosition::BOTTOMLEFT);
  EXPECT_TRUE(ads->IsInterstitialReady("inter_unit"));
  // Changed so that the false below can be traced to the unit's own state.
  unit->rvReady = false;
  EXPECT_FALSE(ads->IsRewardedVideoReady());
  EXPECT_EQ(unit->calls, (std::vector<std::string>{"DisplayInterstitial inter_unit", "DisplayRewardedVideo P rv_unit",
                                                   "DisplayBanner BOTTOMLEFT "}));
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Debug("Final Ad Unit for Inter = inter_unit"),
                           Debug("Final Ad Unit for RV = rv_unit"),
                           Debug("Final Ad Unit for Banner = "),
                           Debug("Checking if Interstitial is ready for ad unit inter_unit"),
                           Debug("Checking if RewardedVideo is ready for ad unit "),
                       }));
}

// The module asks the unit whether a banner exists before passing the call on. Without one the
// request ends in an info line and the unit sees nothing; with one, the name "b" reaches it.
TEST_F(AdsWithUnit, RemoveBannerOnlyWhenOneIsCreated) {
  unit->calls.clear();
  ads->RemoveBanner("b");
  EXPECT_TRUE(unit->calls.empty());
  EXPECT_TRUE(w.HasLine(Infos("No banner created. RemoveBanner not called")));
  unit->bannerCreated = true;
  ads->RemoveBanner("b");
  EXPECT_EQ(unit->calls, std::vector<std::string>{"RemoveBanner b"});
  EXPECT_TRUE(w.HasLine(Debug("There is a banner created. RemoveBanner called")));
}

// Parameters are kept per placement from the show until the reward. Q is shown with 1 and then 2,
// so its reward carries 2; P still gets its own 10 although Q was shown later and rewarded first.
TEST_F(AdsWithUnit, RewardGivesEachPlacementItsParametersOnce) {
  std::vector<std::string> got;
  // Makes a delegate that writes its own name before the value. The name is captured by copy
  // because the argument is gone by the time a reward arrives, while the shared list is captured
  // by reference.
  auto record = [&got](const std::string& who) {
    return [&got, who](const std::optional<Parameters>& p) {
      // Parameters that are present must contain "coins", since the lookup result is used
      // directly.
      got.push_back(who + ":" + (p ? TamsaSDK::ToText(p->find("coins")->second) : std::string("absent")));
    };
  };
  ads->AddRewardDelegate("P", record("P"));
  ads->AddRewardDelegate("Q", record("Q"));
  ads->ShowRewardedVideo("P", Params("coins", Value(10)));
  ads->ShowRewardedVideo("Q", Params("coins", Value(1)));
  ads->ShowRewardedVideo("Q", Params("coins", Value(2)));  // replaces Q's parameters

  ads->RewardedVideoReward("Q");
  ads->RewardedVideoReward("P");
  ads->RewardedVideoReward("P");  // used up: absent parameters
  // The third entry shows that a used-up placement still has its delegate called, just without
  // parameters.
  EXPECT_EQ(got, (std::vector<std::string>{"Q:2", "P:10", "P:absent"}));
  EXPECT_TRUE(w.HasLine(Debug("Add P in RewardDelegate list")));
}

TEST_F(AdsWithUnit, RewardWithoutDelegateOrPlacementWarnsAndCallsNothing) {
  int calls = 0;
  ads->AddRewardDelegate("P", [&calls](const std::optional<Parameters>&) { ++calls; });
  // Stores parameters for a placement nobody registered, so it is the missing delegate that stops
  // the reward.
  ads->ShowRewardedVideo("unregistered", Params("coins", Value(5)));
  ads->RewardedVideoReward("unregistered");
  EXPECT_TRUE(w.HasLine(Warning("No RewardDelegate registered for unregistered. Reward not given")));
  ads->RewardedVideoReward(std::nullopt);
  EXPECT_TRUE(w.HasLine(Warning("Reward received without placement. No RewardDelegate called")));
  // A null delegate can be added but counts as not registered when the reward comes.
  ads->AddRewardDelegate("empty", nullptr);
  ads->RewardedVideoReward("empty");
  EXPECT_TRUE(w.HasLine(Warning("No RewardDelegate registered for empty. Reward not given")));
  // The working delegate for P must not stand in for a placement that is unknown, absent or empty.
  EXPECT_EQ(calls, 0);
  // A show without placement keeps nothing but still shows the video.
  unit->calls.clear();
  ads->ShowRewardedVideo(std::nullopt, Params("coins", Value(5)));
  EXPECT_TRUE(w.HasLine(Warning("Rewarded video without placement. Rewarded parameters not kept")));
  // Two spaces at the end: both the placement and the ad unit are empty.
  EXPECT_EQ(unit->calls, std::vector<std::string>{"DisplayRewardedVideo  "});
}

TEST_F(AdsWithUnit, NotificationsReachTheListenerPerFormat) {
  // One notification with the listener calls and the single log line it must cause.
  struct Case {
    std::function<void()> notify;
    std::vector<std::string> calls;
    std::string line;
  };
  // The format decides which listener method is used. INTER drops the placement "Q" and RV keeps
  // it. A banner becoming available tells the listener nothing, while one becoming unavailable is
  // reported as BannerFailedToDisplay; the log line is written in both cases.
  const std::vector<Case> cases = {
      {[&] { ads->AdDisplayed(AdFormat::INTER, "Q"); }, {"FullscreenAdDisplayed INTER"}, Infos("AdFormat INTER displayed")},
      {[&] { ads->AdDisplayed(AdFormat::RV, "Q"); }, {"FullscreenAdDisplayed RV Q"}, Infos("AdFormat RV displayed")},
      {[&] { ads->AdDisplayed(AdFormat::BANNER); }, {"BannerDisplayed"}, Infos("AdFormat BANNER displayed")},
      {[&] { ads->AdClosed(AdFormat::INTER); }, {"FullscreenAdClosed INTER"}, Infos("AdFormat INTER closed")},
      {[&] { ads->AdClosed(AdFormat::RV); }, {"FullscreenAdClosed RV"}, Infos("AdFormat RV closed")},
      {[&] { ads->AdClosed(AdFormat::BANNER); }, {"BannerRemoved"}, Infos("AdFormat BANNER closed")},
      {[&] { ads->AdStatusChanged(AdFormat::INTER, true); }, {"InterstitialStatusChanged True"},
       Infos("Ad availability for INTER (changed to True")},
      {[&] { ads->AdStatusChanged(AdFormat::RV, false); }, {"RewardedVideoStatusChanged False"},
       Infos("Ad availability for RV (changed to False")},
      {[&] { ads->AdStatusChanged(AdFormat::BANNER, true); }, {}, Infos("Ad availability for BANNER (changed to True")},
      {[&] { ads->AdStatusChanged(AdFormat::BANNER, false); }, {"BannerFailedToDisplay"},
       Infos("Ad availability for BANNER (changed to False")},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].line);
    // Both records are emptied before each case, so the exact comparisons cover this notification
    // alone.
    listener.calls.clear();
    w.log.Clear();
    cases[i].notify();
    EXPECT_EQ(listener.calls, cases[i].calls);
    EXPECT_EQ(w.Texts(), std::vector<std::string>{cases[i].line});
  }
}

// Passing null detaches the listener. Each kind of notification then gives one warning in place of
// its info line, and the listener attached earlier hears nothing.
TEST_F(AdsWithUnit, NotificationsWithoutListenerWarn) {
  ads->SetAdsMediationModuleCallback(nullptr);
  ads->AdDisplayed(AdFormat::RV, "P");
  ads->AdClosed(AdFormat::RV);
  ads->AdStatusChanged(AdFormat::RV, true);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Warning("IAdsMediationCallback not set. Can't notify the ad display"),
                           Warning("IAdsMediationCallback not set. Can't notify the ad closure"),
                           Warning("IAdsMediationCallback not set. Can't notify the ad availability status changes"),
                       }));
  EXPECT_TRUE(listener.calls.empty());
}

// Cannot use the fixture, which has already stepped the first frame. Here the module is used
// between creation and that frame, when neither the parameters nor the delegates have a
// dictionary.
TEST(AdsDictionaries, BeforeTheFirstFrameTheMissingDictionariesAreReported) {
  ScopedTypeRegistration<TamsaSDK::AdsMediationModule::AdsMediationUnit, TestMediationUnit> registration(
      "SdkTests.TestMediationUnit", 100);
  SdkWorld w;
  w.RegisterAsset("k");
  auto* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  auto* ads = w.ModuleOf<AdsMediationModule>(core);
  w.log.Clear();
  ads->RewardedVideoReward("P");  // neither dictionary yet
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{Warning("Reward Parameters Dictionary not set."),
                                                 Warning("RewardDelegates list not set. Can't check RewardDelegate P")}));
  w.log.Clear();
  int calls = 0;
  // Adding a delegate creates the delegate list on demand, but not the parameter dictionary, so
  // the next reward still stops at its first check.
  ads->AddRewardDelegate("P", [&calls](const std::optional<Parameters>&) { ++calls; });
  EXPECT_TRUE(w.HasLine(Warning("RewardDelegates list not set. creating it")));
  w.log.Clear();
  ads->RewardedVideoReward("P");  // delegates now, parameters not yet: no reward
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Warning("Reward Parameters Dictionary not set.")});
  EXPECT_EQ(calls, 0);
  // The first frame creates the parameter dictionary and leaves the existing delegate list alone.
  // The reward then reaches P although no show stored parameters for it.
  w.world.Step(kFrame);
  ads->RewardedVideoReward("P");  // the first-frame step kept the earlier delegates
  EXPECT_EQ(calls, 1);
}

// ---- request delayer ----------------------------------------------------------------

class Delayer : public ::testing::Test {
 protected:
  // A bare component on a plain object is enough to run the waits. The world must be declared
  // above runner, because this initialiser uses it.
  Delayer() : runner(w.world.CreateObject("runner")->AddComponent<platform::Component>()) {}

  /// Asks and steps frames until the request runs; the game time the wait took, or -1.
  double AskAndWait(DelayRequester& d, int maxFrames = 2000) {
    bool done = false;
    const double start = platform::Time::time();
    double end = -1;
    d.Ask([&] {
      done = true;
      // Read inside the request, so the result is the game time of the frame it ran in.
      end = platform::Time::time();
    });
    // The default 2000 frames cover about 33 seconds at 1/60 s each, plenty for waits of up to 4
    // seconds.
    for (int i = 0; i < maxFrames && !done; ++i) w.world.Step(kFrame);
    return done ? end - start : -1;
  }

  SdkWorld w{TmLogLevel::DEBUG};
  platform::Component* runner;
};

// The first wait is 0, the second 0.5, and from there each is twice the one before. Reset returns
// to 0 rather than to 0.5.
TEST_F(Delayer, WaitsDoubleFromZeroAndResetStartsAgain) {
  DelayRequester d(runner, AdFormat::RV);
  const float expected[] = {0, 0.5f, 1, 2, 4};
  const char* texts[] = {"0", "0.5", "1", "2", "4"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(texts[i]);
    const double waited = AskAndWait(d);
    // The request runs in the first frame in which the wait has passed (a 0 wait: the next frame).
    EXPECT_GE(waited, expected[i] - 1e-6);
    // A wait can end up to one frame late, so 0.5 s may take about 0.517 s. The small extra term
    // absorbs rounding.
    EXPECT_LE(waited, expected[i] + kFrame + 1e-6);
    EXPECT_TRUE(w.HasLine(Debug(std::string("Waiting ") + texts[i] + " seconds before requesting RV")));
  }
  d.Reset();
  EXPECT_TRUE(w.HasLine(Debug("Ad request delayer reset for RV")));
  // The first round already logged "Waiting 0 seconds", and that old line would satisfy the check
  // below.
  w.log.Clear();
  EXPECT_LE(AskAndWait(d), kFrame + 1e-6);
  EXPECT_TRUE(w.HasLine(Debug("Waiting 0 seconds before requesting RV")));
}

TEST_F(Delayer, WaitStopsGrowingAtSixtyFourSecondsUntilAReset) {
  // A network that keeps failing: each failure asks again once the previous wait is over.
  DelayRequester d(runner, AdFormat::INTER);
  const struct {
    float seconds;
    const char* text;
  } waits[] = {{0, "0"}, {0.5f, "0.5"}, {1, "1"}, {2, "2"}, {4, "4"}, {8, "8"},
               {16, "16"}, {32, "32"}, {64, "64"}, {64, "64"}, {64, "64"}};
  for (const auto& wait : waits) {
    SCOPED_TRACE(wait.text);
    // The 64 second text occurs three times, so without clearing, an earlier round's line could
    // pass for this one's.
    w.log.Clear();
    // 64 seconds take 3840 frames, more than the default limit of 2000.
    const double waited = AskAndWait(d, 10000);
    // The tolerance is wider than in the test above because thousands of frame steps add up to a
    // larger rounding error.
    EXPECT_GE(waited, wait.seconds - 1e-3);
    EXPECT_LE(waited, wait.seconds + kFrame + 1e-3);
    EXPECT_TRUE(w.HasLine(Debug(std::string("Waiting ") + wait.text + " seconds before requesting INTER")));
  }
  // A successful load still starts again from no wait.
  d.Reset();
  w.log.Clear();
  EXPECT_LE(AskAndWait(d), kFrame + 1e-6);
  EXPECT_TRUE(w.HasLine(Debug("Waiting 0 seconds before requesting INTER")));
  // After the reset the growth starts over as well: the wait following 0 is 0.5, not 64.
  EXPECT_NEAR(AskAndWait(d), 0.5, kFrame + 1e-3);
}

TEST_F(Delayer, GameTimeStandsStillAtTimeScaleZero) {
  DelayRequester d(runner, AdFormat::INTER);
  AskAndWait(d);  // the next wait is 0.5 s
  platform::Time::SetTimeScale(0);
  bool done = false;
  d.Ask([&done] { done = true; });
  w.world.RunFrames(600, kFrame);  // ten seconds of real time
  EXPECT_FALSE(done);
  platform::Time::SetTimeScale(1);
  // None of the paused time counted. 29 frames are about 0.483 s, still short of 0.5, and two more
  // make about 0.517 s. Stepping from 29 to 31 avoids depending on rounding at exactly 30 frames.
  w.world.RunFrames(29, kFrame);
  EXPECT_FALSE(done);
  w.world.RunFrames(2, kFrame);
  EXPECT_TRUE(done);
}

TEST_F(Delayer, TheRequestStoredWhenTheWaitEndsRuns) {
  DelayRequester d(runner, AdFormat::BANNER);
  std::vector<int> ran;
  d.Ask([&ran] { ran.push_back(1); });
  d.Ask([&ran] { ran.push_back(2); });  // replaces the first before either wait ends
  w.world.RunFrames(3, kFrame);
  // Each Ask starts its own wait, but there is one stored request, so both waits run the second.
  // Both finish within three frames, 0.05 s, which shows that an Ask made before the first wait
  // ends does not yet get the 0.5 s wait.
  EXPECT_EQ(ran, (std::vector<int>{2, 2}));
}

TEST_F(Delayer, DestroyedDelayerRunsNoRequest) {
  bool done = false;
  {
    // The inner block destroys the delayer while its first wait is pending and the runner still
    // lives. Three frames would have been enough for that 0 second wait to end.
    DelayRequester d(runner, AdFormat::RV);
    d.Ask([&done] { done = true; });
  }
  w.world.RunFrames(3, kFrame);
  EXPECT_FALSE(done);
}

TEST(DelayerLifetime, WorldEndingWithWaitsPendingRunsNothing) {
  // The delayer lives on a component, so it goes while the world is being taken down.
  struct Owner : platform::Component {
    // The component owns the delayer that waits on that same component, so the delayer is
    // destroyed as part of its own runner's destruction.
    std::unique_ptr<DelayRequester> delayer;
  };
  bool done = false;
  {
    // The world sits in an inner block so that its teardown is over before the flag is checked;
    // the flag is declared outside because the pending request refers to it.
    SdkWorld w;
    auto* owner = w.world.CreateObject("owner")->AddComponent<Owner>();
    owner->delayer = std::make_unique<DelayRequester>(owner, AdFormat::RV);
    owner->delayer->Ask([&done] { done = true; });
  }
  EXPECT_FALSE(done);
}

TEST_F(Delayer, PartsResetTheirDelayer) {
  struct Part : TamsaSDK::AdsMediationModule::RewardedVideoUnit {
    // Fills in the delayer that the inherited ResetDelayer works on. The two overrides below are
    // empty because the test makes no request.
    explicit Part(platform::Component* r) { delayerRequester = std::make_unique<DelayRequester>(r, AdFormat::RV); }
    void RequestRewardedVideo(const std::optional<std::string>&) override {}
    void ShowRewardedVideo(const std::optional<std::string>&) override {}
  };
  Part part(runner);
  // Resetting is allowed before any request was asked for, and still writes its line.
  part.ResetDelayer();
  EXPECT_TRUE(w.HasLine(Debug("Ad request delayer reset for RV")));
}

}  // namespace
}  // namespace sdk_test
