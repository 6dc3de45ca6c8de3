// The acquisition module and the Tenjin wrapper, on the in-memory attribution client.
#include "sdk/modules/acquisition/AcquisitionModule.h"
#include "sdk/modules/acquisition/TenjinSDK.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {
namespace {

using TamsaSDK::TextParameters;
using TamsaSDK::AcquisitionModule::AcquisitionModule;

// Drives the acquisition module through consent and events and reads the effect from the fake
// client's call list, the keys its factory received and the log. A grant makes the module start
// its wrapper, which fetches the key, has a client made for it, opts in and connects; later events
// go from the core through the module to that client. Build must run before a test touches core or
// module. Tests about creation lines or a missing wrapper build their own world, because Build
// clears the log.
class Acquisition : public ::testing::Test {
 protected:
  // The asset must be registered before the core is built. The step gets the first frame out of
  // the way, and clearing the log last lets tests compare the whole log with the lines of their
  // own calls.
  void Build(std::optional<std::string> key) {
    w.RegisterAsset(std::move(key));
    core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
    module = w.ModuleOf<AcquisitionModule>(core);
    w.world.Step(kFrame);
    w.log.Clear();
  }

  SdkWorld w;
  TamsaSDK::TamsaSDKCore* core = nullptr;
  AcquisitionModule* module = nullptr;
};

TEST_F(Acquisition, CreationChoosesTheTenjinWrapper) {
  Build("key");
  ASSERT_NE(module->acquisitionSDK, nullptr);
  EXPECT_NE(dynamic_cast<TamsaSDK::AcquisitionModule::TenjinSDK*>(module->acquisitionSDK.get()), nullptr);
  EXPECT_EQ(module->Identifier(), "Acquisition");
}

// Works without the fixture because Build would have cleared these lines.
TEST(AcquisitionCreation, LogsTheWrapperItChose) {
  SdkWorld w;
  w.RegisterAsset("key");
  w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  const int count = w.LineIndex(Debug("At least one acquisition SDK detected and number of acquisition = 1"));
  const int found = w.LineIndex(Debug("Found TamsaSDK.AcquisitionModule.TenjinSDK, instantiating it"));
  EXPECT_GE(count, 0);
  // LineIndex gives -1 for a missing line, so the two checks together prove that both lines exist
  // and in which order.
  EXPECT_GT(found, count);
}

TEST_F(Acquisition, GrantWithAKeyOptsInConnectsAndLogsInOrder) {
  Build("the-key");
  module->ConsentUpdate(true);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{
                           Infos("Acquisition Module : Consent is True before SDK Initialisation"),
                           Debug("Try Initialize Acquisition SDK : Consent Status = True"),
                           Infos("Acquisition Module is initialized"),
                       }));
  EXPECT_EQ(w.attribution->calls, (std::vector<std::string>{"opt_in", "connect"}));
  // The factory notes a key for each client it makes, so one entry means one client was made.
  EXPECT_EQ(w.attributionKeys, std::vector<std::string>{"the-key"});
  EXPECT_TRUE(module->IsInit());
  // A second grant does nothing more.
  module->ConsentUpdate(true);
  EXPECT_EQ(w.attribution->calls, (std::vector<std::string>{"opt_in", "connect"}));
}

// Parameters a=x and b=y send "purchase=x": the name a and the whole second pair are left out. An
// empty set is sent like no parameters at all, by name alone.
TEST_F(Acquisition, EventsSendTheFirstParameterValueOrTheNameAlone) {
  Build("k");
  module->ConsentUpdate(true);
  w.attribution->calls.clear();
  w.log.Clear();
  TextParameters two;
  two.insert_or_assign("a", "x");
  two.insert_or_assign("b", "y");
  core->AcquisitionTrackEvent("purchase", two);
  core->AcquisitionTrackEvent("empty", TextParameters{});
  core->AcquisitionTrackEvent("plain");
  EXPECT_EQ(w.attribution->calls, (std::vector<std::string>{"send purchase=x", "send empty", "send plain"}));
  // The wrapper's own line goes to the plain sink directly, outside the SDK log's format.
  EXPECT_TRUE(w.HasLine(LogKind::Info, "DEBUG_TENJIN -> TrackEvent -> Tenjin Event purchase should be send"));
}

// Even at threshold ERROR the wrapper's line appears, without the "[TmLog - ...]" prefix, and it
// is the one line written.
TEST_F(Acquisition, WrapperLineIsWrittenWhateverTheThreshold) {
  Build("k");
  module->ConsentUpdate(true);
  TmLog::level = TmLogLevel::ERROR;
  w.log.Clear();
  core->AcquisitionTrackEvent("e");
  EXPECT_EQ(w.Texts(), std::vector<std::string>{"DEBUG_TENJIN -> TrackEvent -> Tenjin Event e should be send"});
}

// Refusals are not merged: two in a row give two opt_out calls. An event sent after that stops at
// the module with a warning and never reaches the client.
TEST_F(Acquisition, WithdrawnConsentOptsOutEachTimeAndRefusesEvents) {
  Build("k");
  module->ConsentUpdate(true);
  module->ConsentUpdate(false);
  module->ConsentUpdate(false);
  EXPECT_EQ(w.attribution->calls, (std::vector<std::string>{"opt_in", "connect", "opt_out", "opt_out"}));
  w.log.Clear();
  core->AcquisitionTrackEvent("refused");
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Warning("Event not tracked because module does not have consent.")});
  // Granted again: events pass, but nothing opts the client back in.
  module->ConsentUpdate(true);
  core->AcquisitionTrackEvent("again");
  EXPECT_EQ(w.attribution->calls,
            (std::vector<std::string>{"opt_in", "connect", "opt_out", "opt_out", "send again"}));
}

// A refusal before the start makes no client call, not even opt_out, and leaves the module
// unstarted. That is why the later grant still runs the full opt_in and connect.
TEST_F(Acquisition, RefusalFirstStaysUnstartedUntilAGrant) {
  Build("k");
  core->AcquisitionTrackEvent("before");
  EXPECT_TRUE(w.HasLine(Warning("Event not tracked because module does not have consent.")));
  module->ConsentUpdate(false);
  EXPECT_TRUE(w.HasLine(Debug("Try Initialize Acquisition SDK : Consent Status = False")));
  EXPECT_TRUE(w.HasLine(Warning("Acquisition SDK not initialize because module does not have consent")));
  EXPECT_TRUE(w.attribution->calls.empty());
  EXPECT_FALSE(module->IsInit());
  module->ConsentUpdate(true);
  EXPECT_EQ(w.attribution->calls, (std::vector<std::string>{"opt_in", "connect"}));
}

TEST_F(Acquisition, WithoutAKeyEveryCallLogsItsError) {
  Build(std::nullopt);
  module->ConsentUpdate(true);
  EXPECT_TRUE(w.HasLine(LogKind::Error, Error("Tenjin API Key: (null), unable to initialize SDK")));
  EXPECT_TRUE(module->IsInit());  // started all the same: no second attempt
  // Sent while consent is granted, so it gets past the module's consent check and reaches the
  // wrapper's key check. After the withdrawal below it would give the consent warning instead.
  core->AcquisitionTrackEvent("e");
  EXPECT_TRUE(w.HasLine(LogKind::Error, Error("Tenjin API Key: (null), Can't send event")));
  module->ConsentUpdate(false);
  EXPECT_TRUE(w.HasLine(LogKind::Error, Error("Tenjin API Key: (null), unable to update SDK Consent")));
  EXPECT_TRUE(w.attribution->calls.empty());
  // No key was noted, so without a key no client was even asked for.
  EXPECT_TRUE(w.attributionKeys.empty());
}

// An empty string is a present value, unlike the absent key above: the factory is called with ""
// and the client connects as usual.
TEST_F(Acquisition, EmptyKeyCountsAsAKey) {
  Build(std::string());
  module->ConsentUpdate(true);
  EXPECT_EQ(w.attribution->calls, (std::vector<std::string>{"opt_in", "connect"}));
  EXPECT_EQ(w.attributionKeys, std::vector<std::string>{""});
}

TEST_F(Acquisition, WithoutAHolderTheKeyIsAbsent) {
  Build("k");
  // Taken away after the core is built but before the grant. The error that follows shows the key
  // is read from the holder when consent arrives, not stored earlier.
  core->iDHolder = nullptr;
  module->ConsentUpdate(true);
  EXPECT_TRUE(w.HasLine(Error("Tenjin API Key: (null), unable to initialize SDK")));
  EXPECT_TRUE(w.attribution->calls.empty());
}

TEST(AcquisitionWithoutWrapper, EveryCallWarnsThatTheWrapperIsMissing) {
  // Must come before the core is built, since the module picks its wrapper from the registered
  // types at that point. Being declared first, it puts the types back after the world is gone.
  ScopedNoTypes<TamsaSDK::AcquisitionModule::AcquisitionSDK> none;
  SdkWorld w;
  w.RegisterAsset("k");
  auto* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  auto* module = w.ModuleOf<AcquisitionModule>(core);
  EXPECT_TRUE(w.HasLine(Warning("No acquisition SDK detected")));
  EXPECT_EQ(module->acquisitionSDK, nullptr);
  module->ConsentUpdate(true);
  EXPECT_TRUE(w.HasLine(Warning("Acquisition Module initialization failed : AcquisitionSDK is null")));
  EXPECT_FALSE(w.HasLine(Infos("Acquisition Module is initialized")));
  // Consent was granted above, so a missing grant cannot be what stops this event.
  core->AcquisitionTrackEvent("e");
  EXPECT_TRUE(w.HasLine(Warning("Acquisition Module Tracking failed : AcquisitionSDK is null")));
  EXPECT_TRUE(w.attribution->calls.empty());
}

// Uses the wrapper alone, with no module or core. The world is there to capture the log, and an
// absent identifier is logged as empty text.
TEST(AcquisitionWrapper, BundleIdentifiersAreStoredAndLogged) {
  SdkWorld w(TmLogLevel::DEBUG);
  TamsaSDK::AcquisitionModule::TenjinSDK tenjin;
  tenjin.InitBundleID("ios.id", std::nullopt);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{Debug("Acquisition Bundle ID iOS = ios.id"),
                                                 Debug("Acquisition Bundle ID Android = ")}));
}

}  // namespace
}  // namespace sdk_test
