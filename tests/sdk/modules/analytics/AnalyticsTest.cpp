// The analytics module and the Facebook network, on the in-memory app-events client
// and on the default client with its outbox.
#include "platform/Json.h"
#include "platform/Time.h"
#include "sdk/modules/analytics/AnalyticsModule.h"
#include "sdk/modules/analytics/FacebookAnalyticsSDK.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {
namespace {

using TamsaSDK::Parameters;
using TamsaSDK::AnalyticsModule::AnalyticsModule;

Parameters Placement(const std::string& p) {
  Parameters params;
  params.insert_or_assign("placement", TamsaSDK::Value(p));
  return params;
}

class Analytics : public ::testing::Test {
 protected:
  // The ID asset is registered before the core is built. The log is cleared last, so the exact
  // comparisons of Texts() in the tests see only lines caused by the test itself, not those of
  // start-up.
  explicit Analytics(TmLogLevel level = TmLogLevel::DEBUG) : w(level) {
    w.RegisterAsset("key");
    core = w.BuildCore({.logLevel = level});
    module = w.ModuleOf<AnalyticsModule>(core);
    w.world.Step(kFrame);
    w.log.Clear();
  }
  SdkWorld w;
  TamsaSDK::TamsaSDKCore* core = nullptr;
  AnalyticsModule* module = nullptr;
};

// No grant has been given, so the module's network list is still empty and the event has nowhere
// to go or to be kept.
TEST_F(Analytics, BeforeConsentEventsAreDroppedWithTheWarning) {
  core->AnalyticsTrackEvent("level_up");
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Infos("[AnalyticsModule] Tracking event level_up"),
                           Infos("[AnalyticsModule] Event without parameters"),
                           Warning("[AnalyticsModule] Trying to track an event with no network in the network list."),
                       }));
  EXPECT_TRUE(w.appEvents->events.empty());
  // Tracking alone must not start the client; only a grant does.
  EXPECT_EQ(w.appEvents->initCalls, 0);
  // Dropped, not stored: a later grant does not bring it back.
  module->ConsentUpdate(true);
  // Finishing the start is the moment stored events would be replayed, so an event kept by mistake
  // would show up here.
  w.appEvents->CompleteInit(true);
  EXPECT_TRUE(w.appEvents->events.empty());
}

TEST_F(Analytics, ConsentRefusalNeitherCreatesNorStopsNetworks) {
  module->ConsentUpdate(false);
  // A refusal as the first answer logs this one line and creates no network.
  EXPECT_EQ(w.Texts(), std::vector<std::string>{
                           Debug("[AnalyticsModule] Consent is False before module Initialization.")});
  EXPECT_TRUE(module->networks.empty());
  module->ConsentUpdate(true);
  module->ConsentUpdate(false);
  // A refusal after a grant leaves the network in the list and changes only the consent state, so
  // a later grant can reuse it.
  EXPECT_EQ(module->networks.size(), 1u);
  EXPECT_FALSE(module->ConsentStatut());
}

// The client is ready throughout the second half of this test, so it is the consent state alone
// that holds the event back.
TEST_F(Analytics, WithdrawnConsentDropsEventsOfStartedNetworksUntilGrantedAgain) {
  module->ConsentUpdate(true);
  w.appEvents->CompleteInit(true);
  module->ConsentUpdate(false);
  w.log.Clear();
  core->AnalyticsTrackEvent("after_opt_out");
  EXPECT_TRUE(w.HasLine(Warning("[AnalyticsModule] Consent withdrawn, dropping event after_opt_out")));
  EXPECT_TRUE(w.appEvents->events.empty());
  module->ConsentUpdate(true);
  core->AnalyticsTrackEvent("granted_again");
  EXPECT_EQ(w.appEvents->Names(), std::vector<std::string>{"granted_again"});
}

TEST_F(Analytics, EventsKeptWhileStartingAreDroppedWhenConsentIsWithdrawn) {
  module->ConsentUpdate(true);
  core->AnalyticsTrackEvent("kept_before_opt_out", Placement("P"));
  module->ConsentUpdate(false);  // withdrawn before the client finished starting
  // The store is emptied at the withdrawal itself, not when the client later reports ready.
  EXPECT_TRUE(module->networks[0]->storedEvent.empty());
  EXPECT_TRUE(w.HasLine(Warning("[AnalyticsModule] Consent withdrawn, dropping 1 stored events for network Facebook")));
  // The client still finishes the start it had begun; its completion finds nothing to replay.
  w.appEvents->CompleteInit(true);
  EXPECT_TRUE(w.appEvents->events.empty());
  // Granted again: new events flow, the dropped one does not come back.
  module->ConsentUpdate(true);
  // The client is ready by now, so this event goes straight through without being stored.
  core->AnalyticsTrackEvent("after_grant");
  EXPECT_EQ(w.appEvents->Names(), std::vector<std::string>{"after_grant"});
}

TEST_F(Analytics, GrantStartsTheFacebookNetwork) {
  module->ConsentUpdate(true);
  ASSERT_EQ(module->networks.size(), 1u);
  EXPECT_EQ(module->networks[0]->ID(), "Facebook");
  EXPECT_EQ(w.appEvents->initCalls, 1);
  // The whole log is compared, which fixes the order: the consent line, then the module starting
  // the network, then the network's own start.
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Debug("[AnalyticsModule] Consent is True before module Initialization."),
                           Debug("[AnalyticsModule] Init network Facebook"),
                           Infos("[AnalyticsModule] FacebookAnalytics-> Init"),
                       }));
  w.log.Clear();
  w.appEvents->CompleteInit(true);
  // Activation hangs on the client's completion, not on the grant: this line appears only after
  // CompleteInit(true).
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Infos("[AnalyticsModule] FB is Initialized, Activating FB")});
  EXPECT_EQ(w.appEvents->activations, 1);
  EXPECT_TRUE(module->ConsentStatut());
}

TEST_F(Analytics, EventsBeforeInitialisationAreStoredThenReplayedOnceInOrder) {
  module->ConsentUpdate(true);
  w.log.Clear();
  core->AnalyticsTrackEvent("first", Placement("P1"));
  // Sent without parameters so that the replay can be checked for keeping "no parameters" as
  // nullopt rather than an empty map.
  core->AnalyticsTrackEvent("second");
  EXPECT_TRUE(w.HasLine(Debug("[AnalyticsModule] StoreEvent first for network Facebook")));
  EXPECT_TRUE(w.HasLine(Debug("[AnalyticsModule] StoreEvent second for network Facebook")));
  EXPECT_TRUE(w.appEvents->events.empty());
  EXPECT_EQ(module->networks[0]->storedEvent.size(), 2u);

  w.appEvents->CompleteInit(true);
  ASSERT_EQ(w.appEvents->Names(), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(w.appEvents->events[0].parameters, platform::AppEventParameters({{"placement", "P1"}}));
  EXPECT_EQ(w.appEvents->events[1].parameters, std::nullopt);
  // The store must be empty after the replay, or the repeated grant below could deliver the same
  // events again.
  EXPECT_TRUE(module->networks[0]->storedEvent.empty());
  EXPECT_EQ(w.CountLine(Debug("[AnalyticsModule] Tracking Stored Events for network Facebook")), 1);

  // After initialisation events go straight through; the replayed ones are not sent again.
  core->AnalyticsTrackEvent("third");
  // A grant on a running network goes through its start again, which is where a second replay
  // could slip in.
  module->ConsentUpdate(true);  // a repeated grant
  EXPECT_EQ(w.appEvents->Names(), (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(w.HasLine(Debug("[AnalyticsModule] Facebook-> LogEvent third without params.")));
  EXPECT_TRUE(w.HasLine(Debug("[AnalyticsModule] Facebook-> LogEvent first with params.")));
}

TEST_F(Analytics, ClientReadyBeforeItsSignalStillDeliversStoredEventsFirst) {
  module->ConsentUpdate(true);
  core->AnalyticsTrackEvent("stored");
  // Opens the gap in which the client reports ready while the replay has not run. An event sent
  // straight through here could overtake the stored one.
  w.appEvents->initialized = true;  // ready, completion callback not run yet
  core->AnalyticsTrackEvent("live");
  w.appEvents->CompleteInit(true);
  // Only the final order is fixed; whether "stored" goes out on the "live" call or on the
  // completion is left open.
  EXPECT_EQ(w.appEvents->Names(), (std::vector<std::string>{"stored", "live"}));
}

TEST_F(Analytics, FailedInitialisationWarnsAndKeepsStoring) {
  module->ConsentUpdate(true);
  core->AnalyticsTrackEvent("kept");
  w.log.Clear();
  w.appEvents->CompleteInit(false);
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Warning("[AnalyticsModule] Failed to initialize the Facebook SDK")});
  core->AnalyticsTrackEvent("kept too");
  EXPECT_TRUE(w.appEvents->events.empty());
  // "kept" from before the failure and "kept too" from after it: a failed start neither discards
  // the store nor stops it growing.
  EXPECT_EQ(module->networks[0]->storedEvent.size(), 2u);
  EXPECT_EQ(w.appEvents->activations, 0);
}

TEST_F(Analytics, RepeatedGrantAddsNoSecondNetwork) {
  module->ConsentUpdate(true);
  w.appEvents->CompleteInit(true);
  module->ConsentUpdate(true);
  module->ConsentUpdate(true);
  ASSERT_EQ(module->networks.size(), 1u);
  // Each grant starts the listed network again, but the app was activated once in this run already.
  EXPECT_EQ(w.CountLine(Infos("[AnalyticsModule] FacebookAnalytics was already initialized, Activating App.")), 2);
  // Three grants, but the first one starts the client and activates through its completion. Only
  // the second and third find it initialised, hence 2 here and a single activation below.
  EXPECT_EQ(w.CountLine(Debug("[AnalyticsModule] App already activated in this run")), 2);
  EXPECT_EQ(w.appEvents->activations, 1);
  core->AnalyticsTrackEvent("once");
  EXPECT_EQ(w.appEvents->Names(), std::vector<std::string>{"once"});
}

TEST_F(Analytics, SpecificNetworkDeliversOnlyToThatNetwork) {
  module->ConsentUpdate(true);
  w.appEvents->CompleteInit(true);
  w.log.Clear();
  // The third argument is matched against the network's ID(), not against the type name that the
  // log lines print.
  core->AnalyticsTrackEvent("to_facebook", std::nullopt, "Facebook");
  EXPECT_TRUE(w.HasLine(Infos("[AnalyticsModule] Event have specific network: Facebook")));
  EXPECT_TRUE(w.HasLine(
      Infos("[AnalyticsModule] Tracking event on specific network TamsaSDK.AnalyticsModule.FacebookAnalyticsSDK")));
  // The ordinary path logs "on network" without "specific"; its absence shows the event was not
  // sent to the whole list as well.
  EXPECT_FALSE(w.HasLine(Infos("[AnalyticsModule] Tracking event on network TamsaSDK.AnalyticsModule.FacebookAnalyticsSDK")));
  core->AnalyticsTrackEvent("nowhere", std::nullopt, "facebook");  // names are case-sensitive
  // An unknown name drops the event with a warning; it does not fall back to all networks, so only
  // "to_facebook" arrives below.
  EXPECT_TRUE(w.HasLine(Warning("[AnalyticsModule] Didn't find specific network facebook in the network list.")));
  EXPECT_EQ(w.appEvents->Names(), std::vector<std::string>{"to_facebook"});
}

TEST_F(Analytics, EveryNetworkIsNamedByItsFullTypeName) {
  module->ConsentUpdate(true);
  w.appEvents->CompleteInit(true);
  w.log.Clear();
  core->AnalyticsTrackEvent("e");
  EXPECT_TRUE(w.HasLine(Infos("[AnalyticsModule] Tracking event on network TamsaSDK.AnalyticsModule.FacebookAnalyticsSDK")));
  EXPECT_TRUE(w.HasLine(Debug("[AnalyticsModule] Facebook checking if network available: True")));
}

TEST_F(Analytics, VisibilityCallbackStopsAndRestoresGameTime) {
  module->ConsentUpdate(true);
  // The callback is handed over when the grant starts the client. Calling an empty std::function
  // would throw, so the test stops here if it is missing.
  ASSERT_TRUE(w.appEvents->visibility);
  w.appEvents->visibility(false);
  EXPECT_EQ(platform::Time::timeScale(), 0.0f);
  EXPECT_TRUE(w.HasLine(Debug("Facebook OnHideHalvo override, setting timeScale to 0")));
  // timeScale is static and not tied to this test's world, so ending on the visible state also
  // leaves game time running for whatever follows.
  w.appEvents->visibility(true);
  EXPECT_EQ(platform::Time::timeScale(), 1.0f);
  EXPECT_TRUE(w.HasLine(Debug("Facebook OnHideHalvo override, setting timeScale to 1")));
}

TEST_F(Analytics, ParameterDumpAtDebug) {
  module->ConsentUpdate(true);
  w.appEvents->CompleteInit(true);
  w.log.Clear();
  Parameters params = Placement("P");
  params.insert_or_assign("count", TamsaSDK::Value(int32_t{3}));
  params.insert_or_assign("ratio", TamsaSDK::Value(0.5f));
  params.insert_or_assign("ok", TamsaSDK::Value(true));
  // An empty value is still listed, with nothing after the comma: "(none,)".
  params.insert_or_assign("none", TamsaSDK::Value());
  core->AnalyticsTrackEvent("e", params);
  // Entries appear in the order they were inserted, not sorted by name: placement, count, ratio,
  // ok, none.
  EXPECT_TRUE(w.HasLine(Debug("[AnalyticsModule] Event params: (placement,P)  (count,3)  (ratio,0.5)  (ok,True)  (none,) ")));
  w.log.Clear();
  core->AnalyticsTrackEvent("e", Placement("P"));
  ASSERT_GE(w.Texts().size(), 2u);
  EXPECT_EQ(w.Texts()[1], Debug("[AnalyticsModule] Event params: (placement,P) "));
  ASSERT_FALSE(w.appEvents->events.empty());
  EXPECT_EQ(w.appEvents->events.back().parameters, platform::AppEventParameters({{"placement", "P"}}));
}

class AnalyticsAtInfos : public Analytics {
 protected:
  // The same set-up with both the log and the core at INFOS, so lines meant for DEBUG should
  // vanish.
  AnalyticsAtInfos() : Analytics(TmLogLevel::INFOS) {}
};

TEST_F(AnalyticsAtInfos, NoParameterLinesBelowDebug) {
  module->ConsentUpdate(true);
  w.appEvents->CompleteInit(true);
  w.log.Clear();
  core->AnalyticsTrackEvent("with", Placement("P"));
  core->AnalyticsTrackEvent("without");
  // "Event without parameters" is missing too, although it is written as an Infos line when the
  // level is DEBUG: the whole parameter report depends on the level, not only the dump.
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Infos("[AnalyticsModule] Tracking event with"),
                           Infos("[AnalyticsModule] Tracking event on network TamsaSDK.AnalyticsModule.FacebookAnalyticsSDK"),
                           Infos("[AnalyticsModule] Tracking event without"),
                           Infos("[AnalyticsModule] Tracking event on network TamsaSDK.AnalyticsModule.FacebookAnalyticsSDK"),
                       }));
}

TEST(AnalyticsWithoutNetworkTypes, GrantWarnsOfTheEmptyListAndEventsAreDropped) {
  // Declared before the world, so it is destroyed after it and the network types stay hidden for
  // the whole life of the module.
  ScopedNoTypes<TamsaSDK::AnalyticsModule::AnalyticsSDK> none;
  SdkWorld w;
  w.RegisterAsset("key");
  auto* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  auto* module = w.ModuleOf<AnalyticsModule>(core);
  w.log.Clear();
  module->ConsentUpdate(true);
  // The grant itself is accepted; with no types to create, the list stays empty and later events
  // meet the same warning as before any consent.
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Debug("[AnalyticsModule] Consent is True before module Initialization."),
                           Warning("[AnalyticsModule] Trying to init networks with an empty network list."),
                       }));
  core->AnalyticsTrackEvent("e");
  EXPECT_TRUE(w.HasLine(Warning("[AnalyticsModule] Trying to track an event with no network in the network list.")));
  EXPECT_EQ(w.appEvents->initCalls, 0);
}

TEST(AnalyticsOutbox, DefaultClientInitialisesOnALaterFrameAndWritesTheOutbox) {
  SdkWorld w(TmLogLevel::INFOS, /*fakeClients=*/false);
  w.RegisterAsset("key");
  auto* core = w.BuildCore();
  auto* module = w.ModuleOf<AnalyticsModule>(core);
  w.world.Step(kFrame);
  module->ConsentUpdate(true);
  core->AnalyticsTrackEvent("early", Placement("P"));
  // The grant has only begun the start: without a frame step the client is not ready, so "early"
  // has to wait in the store.
  EXPECT_FALSE(platform::AppEventsClientFor(w.world)->IsInitialized());
  EXPECT_EQ(module->networks[0]->storedEvent.size(), 1u);

  w.world.Step(kFrame);  // the client's completion arrives from the frame loop
  EXPECT_TRUE(platform::AppEventsClientFor(w.world)->IsInitialized());
  EXPECT_TRUE(w.HasLine(Infos("[AnalyticsModule] FB is Initialized, Activating FB")));
  core->AnalyticsTrackEvent("late");

  std::vector<platform::Json> records = w.OutboxRecords();
  // Stops here on a wrong count, since the records are indexed up to 3 below.
  ASSERT_EQ(records.size(), 4u);
  std::vector<std::string> ops;
  for (const auto& r : records) {
    EXPECT_EQ(r["client"], "app_events");
    EXPECT_TRUE(r["time"].is_string());
    // The init and activate_app records carry no event name, so "-" stands in for it and each
    // record still becomes one comparable string.
    ops.push_back(r["operation"].get<std::string>() + " " + (r["event"].is_null() ? "-" : r["event"].get<std::string>()));
  }
  // Activation is written before the replayed "early", so the stored events follow it in the
  // outbox.
  EXPECT_EQ(ops, (std::vector<std::string>{"init -", "activate_app -", "log_app_event early", "log_app_event late"}));
  EXPECT_EQ(records[2]["parameters"], platform::Json({{"placement", "P"}}));
  EXPECT_TRUE(records[3]["parameters"].is_null());
}

// The world is never given a data folder: the outbox path is then empty and appending reports
// false.
TEST(AnalyticsOutbox, NoDataFolderWritesNothing) {
  platform::World world;
  platform::CapturingLogSink log;
  world.SetLogSink(&log);
  EXPECT_EQ(platform::OutboxPath(world), "");
  EXPECT_FALSE(platform::AppendToOutbox(world, "app_events", "init"));
}

}  // namespace
}  // namespace sdk_test
