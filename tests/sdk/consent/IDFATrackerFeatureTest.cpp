// Tracking authorization off iOS and the one-time prompt bookkeeping.
#include <gtest/gtest.h>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "platform/Preferences.h"

namespace TamsaSDK {
// Gives the tests a direct way into HandleIOS14_5. EnableIDFATracking can't serve for that here:
// off iOS it answers at once with NOT_ENABLED and leaves the prompt bookkeeping untested.
struct IDFATrackerFeatureProbe {
  static void HandleIOS14_5(IDFATrackerFeature& f) { f.HandleIOS14_5(); }
};
}  // namespace TamsaSDK

namespace consent_test {
namespace {

using TamsaSDK::AuthorizationStatus;
using TamsaSDK::IDFATrackerFeature;
using TamsaSDK::IDFATrackerFramework;

struct Recorder : TamsaSDK::IIDFAInternal {
  // Answers in order of arrival. Tests check the size as well as the content, so a second answer
  // to one request would show.
  std::vector<std::pair<AuthorizationStatus, std::string>> answers;
  void AuthorizationReceived(AuthorizationStatus status, const std::string& idfa) override {
    answers.emplace_back(status, idfa);
  }
};

// A world whose tracker reports to the recorder instead of to the consent feature. The recorder is
// a member, so it already exists when the constructor body passes on its address.
struct TrackerWorld : ConsentWorld {
  TrackerWorld() {
    tracker = world.CreateObject("TamsaSDK")->AddComponent<IDFATrackerFeature>();
    tracker->SetIDFAInternal(&recorder);
  }
  Recorder recorder;
};

TEST(IDFATrackerFeature, AnswersAtOnceOffIos) {
  // Both arguments must give the same single answer: off iOS the flag makes no difference.
  for (bool enable : {false, true}) {
    TrackerWorld w;
    w.tracker->EnableIDFATracking(enable);
    ASSERT_EQ(w.recorder.answers.size(), 1u);
    EXPECT_EQ(w.recorder.answers[0], std::make_pair(AuthorizationStatus::NOT_ENABLED, std::string("no-idfa")));
    EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] Not iOS, going into callback"));
  }
}

TEST(IDFATrackerFeature, NoIdentifierOffIos) {
  TrackerWorld w;
  EXPECT_EQ(w.tracker->GetIDFA(), "no-idfa");
  EXPECT_EQ(IDFATrackerFramework::GetIDFA(), "no-idfa");
  EXPECT_FALSE(w.tracker->IsIDFAAvailable());
  EXPECT_FALSE(w.tracker->IsATTRequired());
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] [IDFA] not an iOS Device"));
}

TEST(IDFATrackerFeature, SetIDFAInternalSetsBothHandlers) {
  TrackerWorld w;
  EXPECT_EQ(w.tracker->internal_handler.get(), &w.recorder);
  EXPECT_EQ(IDFATrackerFramework::handler.get(), &w.recorder);
  Recorder other;
  // SetDelegate replaces the framework's static handler and leaves the tracker's own one alone,
  // whereas SetIDFAInternal, called in the TrackerWorld constructor, sets both.
  IDFATrackerFramework::SetDelegate(&other);
  EXPECT_EQ(IDFATrackerFramework::handler.get(), &other);
  EXPECT_EQ(w.tracker->internal_handler.get(), &w.recorder);
  // The static handler outlives this test while the local recorder does not, so it is cleared
  // before the recorder goes out of scope.
  IDFATrackerFramework::SetDelegate(nullptr);
}

TEST(IDFATrackerFeature, DestroyedHandlerReadsAbsent) {
  ConsentWorld w;
  w.CreateSdk(true);
  w.Begin();
  // Here the handler is the consent feature itself, put in place by Begin.
  ASSERT_EQ(w.tracker->internal_handler.get(), w.feature);
  w.world.Destroy(w.feature);
  // Nobody resets the two handlers; they read as null because the component they point to was
  // destroyed.
  EXPECT_EQ(w.tracker->internal_handler.get(), nullptr);
  EXPECT_EQ(IDFATrackerFramework::handler.get(), nullptr);
  w.tracker->EnableIDFATracking();
  EXPECT_TRUE(w.HasLine("[TmLog - ERROR] [IDFA] No authorization handler: call SetIDFAInternal before EnableIDFATracking"));
}

TEST(IDFATrackerFeature, HandleIos145MarksTheFirstDisplayOnly) {
  TrackerWorld w;
  auto& prefs = w.world.preferences();
  // First call with empty preferences: it notes the display as 1 and gives no answer, since the
  // user has not responded yet.
  TamsaSDK::IDFATrackerFeatureProbe::HandleIOS14_5(*w.tracker);
  EXPECT_EQ(prefs.GetInt("FIRST_IDFA_POPUP_DISPLAY"), 1);
  EXPECT_FALSE(prefs.HasKey("IDFA_POPUP_CLOSED"));
  EXPECT_TRUE(w.recorder.answers.empty());
  // Displayed, not closed yet: nothing.
  TamsaSDK::IDFATrackerFeatureProbe::HandleIOS14_5(*w.tracker);
  EXPECT_TRUE(w.recorder.answers.empty());
  EXPECT_EQ(prefs.GetInt("FIRST_IDFA_POPUP_DISPLAY"), 1);
}

TEST(IDFATrackerFeature, HandleIos145HandsBackTheStoredStatus) {
  struct Case {
    std::optional<std::string> stored;
    AuthorizationStatus expected;
    bool warned;
  };
  // Each row goes from the text in AUTH_STATUS to the answer. "denied" matches whatever its case,
  // a missing key reads as NOT_DETERMINED silently, and "granted", which is no status name, reads
  // the same but with a warning.
  for (const Case& c : {Case{std::nullopt, AuthorizationStatus::NOT_DETERMINED, false},
                        Case{"denied", AuthorizationStatus::DENIED, false},
                        Case{"Authorized", AuthorizationStatus::AUTHORIZED, false},
                        Case{"NOT_ENABLED", AuthorizationStatus::NOT_ENABLED, false},
                        Case{"granted", AuthorizationStatus::NOT_DETERMINED, true},
                        Case{"", AuthorizationStatus::NOT_DETERMINED, true}}) {
    SCOPED_TRACE(c.stored.value_or("(missing)"));
    TrackerWorld w;
    auto& prefs = w.world.preferences();
    // Both marks are needed to reach the stored status. With the display mark alone the call stays
    // silent, as the test above shows.
    prefs.SetInt("FIRST_IDFA_POPUP_DISPLAY", 1);
    prefs.SetInt("IDFA_POPUP_CLOSED", 1);
    if (c.stored) prefs.SetString("AUTH_STATUS", *c.stored);
    TamsaSDK::IDFATrackerFeatureProbe::HandleIOS14_5(*w.tracker);
    ASSERT_EQ(w.recorder.answers.size(), 1u);
    EXPECT_EQ(w.recorder.answers[0], std::make_pair(c.expected, std::string("no-idfa")));
    // Comparing with the flag also proves that no warning is logged for the rows that expect none.
    EXPECT_EQ(w.log.Contains(platform::LogKind::Warning, "is not an authorization status, reading NOT_DETERMINED"),
              c.warned);
  }
}

TEST(IDFATrackerFeature, StatusNamesIgnoreCase) {
  EXPECT_EQ(TamsaSDK::AuthorizationStatusFromName("restricted"), AuthorizationStatus::RESTRICTED);
  EXPECT_EQ(TamsaSDK::AuthorizationStatusFromName("not_determined"), AuthorizationStatus::NOT_DETERMINED);
  // Case is ignored but the whole name must match: without its final D the name gives no status.
  EXPECT_EQ(TamsaSDK::AuthorizationStatusFromName("NOT_DETERMINE"), std::nullopt);
}

}  // namespace
}  // namespace consent_test
