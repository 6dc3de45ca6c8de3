// The core's creation step: one instance, module discovery and sorting, the
// interpreter and the consent features.
#include "sdk/consent/UserConsentFeature.h"
#include "sdk/modules/acquisition/AcquisitionModule.h"
#include "sdk/modules/ads/AdsMediationModule.h"
#include "sdk/modules/analytics/AnalyticsModule.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {
namespace {

using TamsaSDK::TamsaSDKCore;

// Names of the core's child objects in transform order, which lets tests check the order in which
// the modules were created.
std::vector<std::string> ChildNames(TamsaSDKCore* core) {
  std::vector<std::string> out;
  for (platform::Transform* c : core->transform().children()) out.push_back(c->gameObject()->name);
  return out;
}

// Keys in the map's own iteration order. The tests expect Analytics before AdsMediationModule and
// Acquisition, which is not alphabetical, so the order shows how the modules were handed over. The
// core must have its consent feature, because the pointers are used unchecked.
std::vector<std::string> ConsentMapKeys(TamsaSDKCore* core) {
  std::vector<std::string> out;
  for (const auto& [k, v] : *core->userConsentFeature()->userData().ModuleStatus()) out.push_back(k);
  return out;
}

// A module without consent, and one with consent; both are optional modules.
class ExtraModule : public TamsaSDK::ModuleTemplate {
 public:
  // This is the key under which the module appears in optionalModules. The child object is named
  // after the registered type name instead, here "SdkTests.ExtraModule".
  std::string Identifier() const override { return "Extra"; }

 protected:
  void SetIdentifier(std::string) override {}
};
// Deriving from ModuleWithConsent is what makes the consent feature count this module, whether or
// not the core lists it as optional.
class LateConsentModule : public TamsaSDK::ModuleWithConsent {
 public:
  std::vector<bool> updates;
  std::string Identifier() const override { return "Late"; }
  void ConsentUpdate(bool status) override { updates.push_back(status); }

 protected:
  void SetIdentifier(std::string) override {}
};
// Derived from a main module: only exact types are main modules.
class SpecialAnalytics : public TamsaSDK::AnalyticsModule::AnalyticsModule {
 public:
  // A separate identifier, so that the entry in optionalModules can be told apart from the real
  // analytics module.
  std::string Identifier() const override { return "SpecialAnalytics"; }
};

TEST(Core, CreatesTheThreeModulesAsChildrenInDiscoveryOrder) {
  SdkWorld w(TmLogLevel::DEBUG);
  w.RegisterAsset("key");
  TamsaSDKCore* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});

  EXPECT_EQ(TamsaSDKCore::Instance(), core);
  EXPECT_EQ(ChildNames(core), (std::vector<std::string>{"TamsaSDK.AnalyticsModule.AnalyticsModule",
                                                        "TamsaSDK.AdsMediationModule.AdsMediationModule",
                                                        "TamsaSDK.AcquisitionModule.AcquisitionModule"}));
  EXPECT_TRUE(core->optionalModules.empty());
  // Without this mark the core's object would go away with the scene that built it.
  EXPECT_TRUE(core->gameObject()->keepOnSceneLoad);

  ASSERT_NE(core->moduleInterpreter(), nullptr);
  // Compares pointers: the interpreter must hold the very components that sit on the child
  // objects, not further instances of the same types.
  EXPECT_EQ(core->moduleInterpreter()->analytics(), w.ModuleOf<TamsaSDK::AnalyticsModule::AnalyticsModule>(core));
  EXPECT_EQ(core->moduleInterpreter()->adsMediation(),
            w.ModuleOf<TamsaSDK::AdsMediationModule::AdsMediationModule>(core));
  EXPECT_EQ(core->moduleInterpreter()->acquisition(), w.ModuleOf<TamsaSDK::AcquisitionModule::AcquisitionModule>(core));
  // The interpreter listens to the ads module.
  EXPECT_EQ(w.ModuleOf<TamsaSDK::AdsMediationModule::AdsMediationModule>(core)->callbacks.get(),
            core->moduleInterpreter());

  // The consent feature received the three consent modules in the same order.
  EXPECT_EQ(ConsentMapKeys(core), (std::vector<std::string>{"Analytics", "AdsMediationModule", "Acquisition"}));
  ASSERT_NE(core->idfaTrackingFeature(), nullptr);
  EXPECT_EQ(core->gameObject()->GetComponent<TamsaSDK::IDFATrackerFeature>(), core->idfaTrackingFeature());

  // The creation lines, in order.
  const int init = w.LineIndex(Infos("Core initialisation"));
  const int interp = w.LineIndex(Infos("ModuleInterpreter initialization"));
  const int optional = w.LineIndex(Debug("number of optional module = 0"));
  const int consent = w.LineIndex(Infos("Number of ConsentModule ? 3"));
  // This check anchors the chain below. A negative index for the first line would pass the next
  // comparison unnoticed, while a negative index for one of the later lines fails against its
  // predecessor.
  EXPECT_GE(init, 0);
  EXPECT_LT(init, interp);
  EXPECT_LT(interp, optional);
  EXPECT_LT(optional, consent);
}

TEST(Core, CopiesItsLogLevelIntoTheThreshold) {
  // The world starts at DEBUG and the core is set to WARNING, so a threshold of WARNING afterwards
  // must come from the core.
  SdkWorld w(TmLogLevel::DEBUG);
  w.RegisterAsset("key");
  w.BuildCore({.logLevel = TmLogLevel::WARNING});
  EXPECT_EQ(TmLog::level, TmLogLevel::WARNING);
  // The DEBUG count line was dropped under the new threshold; the INFOS one too.
  EXPECT_FALSE(w.HasLine(Debug("number of optional module = 0")));
  EXPECT_FALSE(w.HasLine(Infos("Number of ConsentModule ? 3")));
}

TEST(Core, SecondCoreDestroysItsOwnObjectAndLeavesTheFirst) {
  SdkWorld w;
  w.RegisterAsset("key");
  TamsaSDKCore* first = w.BuildCore();
  // Counted with the first core and its modules in place. The second core must bring the number
  // back to exactly this, so it may leave neither its object nor modules behind.
  const size_t objects = w.world.Objects().size();
  // From here on the log belongs to the second core alone, which gives the check for its missing
  // initialisation line a meaning.
  w.log.Clear();

  platform::GameObject* secondObject = TamsaSDK::BuildSdkObject(w.world, {.objectName = "TamsaSDK (2)"});
  TamsaSDKCore* second = secondObject->GetComponent<TamsaSDKCore>();
  EXPECT_EQ(second, nullptr);  // destroyed in its creation step
  // The object already counts as dead before a frame has run. The world's object list is compared
  // only after one Step.
  EXPECT_FALSE(secondObject->alive());
  EXPECT_EQ(TamsaSDKCore::Instance(), first);
  EXPECT_FALSE(w.HasLine(Infos("Core initialisation")));
  w.world.Step(kFrame);
  EXPECT_EQ(w.world.Objects().size(), objects);
  EXPECT_EQ(ChildNames(first).size(), 3u);
}

TEST(Core, SecondCoreSurvivesASceneLoadAsTheFirstOne) {
  SdkWorld w;
  w.RegisterAsset("key");
  // The scene builds an SDK object on each load, so returning to scene 0 creates a second core
  // while the first is still there.
  w.world.RegisterScene(0, "First", [](platform::World& world) { TamsaSDK::BuildSdkObject(world, {}); });
  w.world.RegisterScene(1, "Game", [](platform::World& world) { world.CreateObject("GM"); });
  w.world.LoadSceneNow(0);
  TamsaSDKCore* first = TamsaSDKCore::Instance();
  ASSERT_NE(first, nullptr);
  // This scene has no SDK object of its own, so an instance found afterwards must be the one
  // carried over.
  w.world.LoadSceneNow(1);
  EXPECT_EQ(TamsaSDKCore::Instance(), first);
  w.world.LoadSceneNow(0);  // the first scene again: its core goes, the first stays
  w.world.Step(kFrame);
  EXPECT_EQ(TamsaSDKCore::Instance(), first);
  int cores = 0;
  // Adds 1 for each component that is a TamsaSDKCore. A total of 1 shows that the newcomer is
  // gone, which the Instance check alone could not prove.
  for (platform::Component* c : w.world.Components()) cores += dynamic_cast<TamsaSDKCore*>(c) != nullptr;
  EXPECT_EQ(cores, 1);
}

TEST(Core, OptionalModuleBeforeTheThirdMainOneIsListedAndOneAfterIsNot) {
  // Order keys: analytics 100, ads 200, acquisition 300.
  ScopedTypeRegistration<TamsaSDK::ModuleTemplate, ExtraModule> extra("SdkTests.ExtraModule", 150);
  // Key 400 comes after the third main module. The type still gets its child object, but it is
  // left out of optionalModules.
  ScopedTypeRegistration<TamsaSDK::ModuleTemplate, LateConsentModule> late("SdkTests.LateConsentModule", 400);
  SdkWorld w(TmLogLevel::DEBUG);
  w.RegisterAsset("key");
  TamsaSDKCore* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});

  EXPECT_EQ(ChildNames(core), (std::vector<std::string>{
                                  "TamsaSDK.AnalyticsModule.AnalyticsModule", "SdkTests.ExtraModule",
                                  "TamsaSDK.AdsMediationModule.AdsMediationModule",
                                  "TamsaSDK.AcquisitionModule.AcquisitionModule", "SdkTests.LateConsentModule"}));
  // Five modules are created, yet one is listed: three are main modules and the late one comes
  // after the list was closed.
  ASSERT_EQ(core->optionalModules.size(), 1u);
  EXPECT_TRUE(core->optionalModules.contains("Extra"));
  EXPECT_TRUE(w.HasLine(Debug("Optional module = Extra")));
  EXPECT_TRUE(w.HasLine(Debug("Module class = SdkTests.ExtraModule (SdkTests.ExtraModule)")));
  EXPECT_TRUE(w.HasLine(Debug("number of optional module = 1")));
  // The late module still needs consent: the consent feature has it, after the main three.
  EXPECT_TRUE(w.HasLine(Infos("Number of ConsentModule ? 4")));
  EXPECT_EQ(ConsentMapKeys(core), (std::vector<std::string>{"Analytics", "AdsMediationModule", "Acquisition", "Late"}));
}

TEST(Core, TypeDerivedFromAMainModuleIsOptional) {
  // Key 50 puts the derived type ahead of the real analytics module at 100. If sorting accepted
  // derived types, this one would be met first and take the analytics place.
  ScopedTypeRegistration<TamsaSDK::ModuleTemplate, SpecialAnalytics> special("SdkTests.SpecialAnalytics", 50);
  SdkWorld w(TmLogLevel::DEBUG);
  w.RegisterAsset("key");
  TamsaSDKCore* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  ASSERT_TRUE(core->optionalModules.contains("SpecialAnalytics"));
  auto* analytics = core->moduleInterpreter()->analytics();
  ASSERT_NE(analytics, nullptr);
  // The child's name tells which of the two the interpreter got, as both could be held through an
  // AnalyticsModule pointer.
  EXPECT_EQ(analytics->gameObject()->name, "TamsaSDK.AnalyticsModule.AnalyticsModule");
}

TEST(Core, WithoutModuleTypesEverythingIsEmptyAndCallsFailWithTheirLines) {
  // Has to come before BuildCore, so that discovery finds no module type at all.
  ScopedNoTypes<TamsaSDK::ModuleTemplate> none;
  SdkWorld w(TmLogLevel::DEBUG);
  w.RegisterAsset("key");
  TamsaSDKCore* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG});
  EXPECT_TRUE(ChildNames(core).empty());
  EXPECT_TRUE(w.HasLine(Debug("number of optional module = 0")));
  EXPECT_TRUE(w.HasLine(Infos("Number of ConsentModule ? 0")));
  // The interpreter is created even without modules. The calls below therefore get through the
  // core, and the error comes from the interpreter's own check for the ads module.
  ASSERT_NE(core->moduleInterpreter(), nullptr);
  w.log.Clear();
  core->ShowInterstitial();
  EXPECT_FALSE(core->IsRewardedVideoReady());
  // Two calls, one line: the show request logs its error, while the readiness query answers false
  // in silence.
  EXPECT_EQ(w.Texts(), std::vector<std::string>{Error("Can't ShowIntersitital : Ads Mediation Module is null")});
}

TEST(Core, SummaryListsTheModulesAndTheThreshold) {
  ScopedTypeRegistration<TamsaSDK::ModuleTemplate, ExtraModule> extra("SdkTests.ExtraModule", 150);
  // The world and the core get different levels, so the summary's WARNING shows that it reports
  // the threshold in force after creation.
  SdkWorld w(TmLogLevel::INFOS);
  w.RegisterAsset("secret-key-in-summary");
  w.BuildCore({.logLevel = TmLogLevel::WARNING});
  nlohmann::json summary = TamsaSDK::SdkSummary(w.world);
  // All modules appear here in child order, main and optional alike, with Extra second because of
  // its key 150. The next field holds the optional ones by identifier instead of by type name.
  EXPECT_EQ(summary["modules"],
            nlohmann::json({"TamsaSDK.AnalyticsModule.AnalyticsModule", "SdkTests.ExtraModule",
                            "TamsaSDK.AdsMediationModule.AdsMediationModule",
                            "TamsaSDK.AcquisitionModule.AcquisitionModule"}));
  EXPECT_EQ(summary["optionalModules"], nlohmann::json({"Extra"}));
  EXPECT_EQ(summary["logLevel"], "WARNING");
  // Searches the whole serialized text, so the key would be caught under whatever field it turned
  // up in.
  EXPECT_EQ(summary.dump().find("secret-key-in-summary"), std::string::npos);
}

TEST(Core, SummaryWithoutCore) {
  // With no core the summary keeps its shape: both lists are present but empty, and the level is
  // the one the world was given.
  SdkWorld w(TmLogLevel::INFOS);
  EXPECT_EQ(TamsaSDK::SdkSummary(w.world),
            nlohmann::json({{"modules", nlohmann::json::array()},
                            {"optionalModules", nlohmann::json::array()},
                            {"logLevel", "INFOS"}}));
}

TEST(Core, BuildSdkObjectWiresTheSettingsBeforeTheCreationStep) {
  SdkWorld w(TmLogLevel::INFOS);
  w.RegisterAsset("key");
  // These values differ from one another in kind and are checked one by one below, both on the
  // core's fields and in what the creation step made of them. Setting them after that step would
  // be too late for the threshold and the law.
  TamsaSDKCore* core = w.BuildCore({.logLevel = TmLogLevel::DEBUG,
                                    .forceGrantConsent = false,
                                    .forcedLaw = TamsaSDK::LawBehaviour::GDPR,
                                    .objectName = "SDK"});
  EXPECT_EQ(core->gameObject()->name, "SDK");
  // The identifier holder is a component on the core's own object, not on a child.
  EXPECT_EQ(core->iDHolder.get(), core->gameObject()->GetComponent<TamsaSDK::IDHolderManager>());
  EXPECT_FALSE(core->forceGrantConsent);
  EXPECT_EQ(core->forcedLaw, TamsaSDK::LawBehaviour::GDPR);
  // The settings reached the creation step: the threshold and the forced law.
  EXPECT_EQ(TmLog::level, TmLogLevel::DEBUG);
  // The consent data answers with the law's name as text, so the enum value GDPR shows up as
  // "GDPR".
  EXPECT_EQ(core->userConsentFeature()->userData().ApplicableLaw(), "GDPR");
}

}  // namespace
}  // namespace sdk_test
