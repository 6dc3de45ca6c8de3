// The consent record of every call, over the whole flow with the real core,
// modules, popups and outbox clients: nothing is recorded before the user's
// answer, nothing of a module after the user opted it out, and each recorded
// call carries the law and a consent status that allows it.
#include <gtest/gtest.h>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "sdk/consent/TamsaUserConsentPopup.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace consent_test {
namespace {

using TamsaSDK::TamsaSDKCore;

struct RecordedFirstScene : sdk_test::SdkWorld {
  explicit RecordedFirstScene(TamsaSDK::SdkSettings settings) : SdkWorld(sdk_test::TmLogLevel::INFOS, false) {
    RegisterAsset("test-key");
    LoadConsentFirstScene(world, settings);
  }
  // The game's calls of both modules, named after the moment they are made.
  void CallBoth(const std::string& when) {
    TamsaSDKCore::Instance()->AnalyticsTrackEvent(when);
    TamsaSDKCore::Instance()->AcquisitionTrackEvent(when);
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step(kFrame);
  }
};

const char* ModuleOf(const platform::Json& record) {
  return record["client"] == platform::kAppEventsOutboxClient ? "Analytics" : "Acquisition";
}

TEST(ConsentRecord, EveryRecordedCallWasAllowedUnderTheLawAndConsentItCarries) {
  struct Case {
    const char* law;
    TamsaSDK::LawBehaviour forced;
    bool popup;           // GDPR asks; CCPA grants until the user opts out
    const char* optedOut;  // the module the user switches off afterwards
  } cases[] = {
      {"GDPR", TamsaSDK::LawBehaviour::GDPR, true, "Analytics"},
      {"GDPR", TamsaSDK::LawBehaviour::GDPR, true, "Acquisition"},
      {"CCPA", TamsaSDK::LawBehaviour::CCPA, false, "Analytics"},
      {"CCPA", TamsaSDK::LawBehaviour::CCPA, false, "Acquisition"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.law) + " opting out " + c.optedOut);
    TamsaSDK::SdkSettings settings;
    settings.forceGrantConsent = false;
    settings.forcedLaw = c.forced;
    RecordedFirstScene s(settings);

    s.CallBoth("before_answer");
    s.Frames(2);  // the decision; under GDPR the popup opens and waits
    if (c.popup) {
      ASSERT_EQ(s.world.activeSceneIndex(), 0);
      s.CallBoth("before_answer");
      s.Frames(3);
      EXPECT_TRUE(s.OutboxRecords().empty()) << "nothing is recorded before the user's answer: " << s.OutboxText();
      ASSERT_EQ(headless_consent::AnswerConsentPopup(s.world), headless_consent::PopupAnswer::Answered);
    }
    s.Frames(3);  // the game scene; the app-events client finishes starting
    ASSERT_EQ(s.world.activeSceneIndex(), 1);
    s.CallBoth("granted");

    TamsaSDKCore::Instance()->TriggerOptOut();
    s.Frames(2);
    ASSERT_EQ(headless_consent::AnswerOptOutPopup(s.world, {c.optedOut}), headless_consent::PopupAnswer::Answered);
    s.Frames(2);
    const std::size_t atOptOut = s.OutboxRecords().size();
    s.CallBoth("after_opt_out");
    s.Frames(3);

    const std::vector<platform::Json> records = s.OutboxRecords();
    ASSERT_FALSE(records.empty());
    std::map<std::string, std::vector<std::string>> eventsOf;  // module -> events it recorded
    for (std::size_t i = 0; i < records.size(); ++i) {
      const platform::Json& r = records[i];
      SCOPED_TRACE(r.dump());
      EXPECT_EQ(r["law"], c.law);
      // Allowed: an opt-out call under a refusal, every other call under a grant.
      EXPECT_EQ(r["consent"], r["operation"] == "opt_out" ? "OPTOUT" : "OPTIN");
      EXPECT_NE(r["event"], "before_answer");
      if (i >= atOptOut) {
        EXPECT_NE(ModuleOf(r), std::string(c.optedOut)) << "nothing after the module was opted out";
      }
      if (r["event"].is_string()) eventsOf[ModuleOf(r)].push_back(r["event"].get<std::string>());
    }
    const std::string kept = std::string(c.optedOut) == "Analytics" ? "Acquisition" : "Analytics";
    EXPECT_EQ(eventsOf[c.optedOut], std::vector<std::string>{"granted"});
    EXPECT_EQ(eventsOf[kept], (std::vector<std::string>{"granted", "after_opt_out"}));
    // The attribution client hears of its refusal, once, and under the refusal.
    int optOuts = 0;
    for (const auto& r : records) optOuts += r["operation"] == "opt_out";
    EXPECT_EQ(optOuts, std::string(c.optedOut) == "Acquisition" ? 1 : 0);
  }
}

}  // namespace
}  // namespace consent_test
