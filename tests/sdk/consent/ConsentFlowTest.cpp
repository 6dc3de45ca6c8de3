// The consent decision flow: forced grant, geolocation answers and failures,
// returning users, forced law, the older SDK's agreement, removed modules,
// opt-out, repeated decisions and the order of the file read.
#include <gtest/gtest.h>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "platform/Preferences.h"
#include "sdk/consent/ConsentPopups.h"

namespace consent_test {
namespace {

using headless_consent::AnswerConsentPopup;
using headless_consent::AnswerOptOutPopup;
using headless_consent::PopupAnswer;

// Updates() holds one inner list per module in registration order, with one entry per
// ConsentUpdate call. A one-element list therefore says that the module was told exactly once, and
// a second notification would fail the comparison as well.
const std::vector<bool> kTrue{true};
const std::vector<bool> kFalse{false};

TEST(ConsentFlow, FirstRunWithForcedGrantGrantsEverythingWithoutAsking) {
  ConsentWorld w;
  w.CreateSdk(/*grant=*/true);
  // Both lines are logged while the SDK is being created. The decision itself has to wait for the
  // protocol, which Begin supplies.
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] UserConsentModule initialize with full Consent"));
  EXPECT_TRUE(w.HasLine(
      "[TmLog - WARNING] Protocol not set yet. ProcessConsent will be called when SetProtocol is called"));
  w.Begin();

  EXPECT_TRUE(w.HasLine("[TmLog - WARNING] Consent file does not exist: " + w.FilePath()));
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] No Law concerned for this user"));
  EXPECT_EQ(w.feature->geolocationRequests(), 0);
  // The feature's own counter and the web client are checked separately, so a request sent past
  // the counter would also be noticed.
  EXPECT_EQ(w.world.web().requestsSent(), 0);
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kTrue, kTrue, kTrue}));
  EXPECT_EQ(w.File(), FileJson("NONE", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
  EXPECT_EQ(w.protocol.accepted, 1);
  // The opt-in went through tracking authorization, which answers at once off iOS.
  int asked = w.LineIndex("[TmLog - INFOS] [IDFA Module] IDFA Process asked, call IDFATrackerFeature");
  int answered = w.LineIndex("[TmLog - INFOS] [IDFA Module] In UserConsentFeature, in AuthorizationReceived");
  // LineIndex gives -1 for a line that is missing. Without this check a missing first line would
  // let the order comparison below pass for any answered line.
  ASSERT_GE(asked, 0);
  EXPECT_GT(answered, asked);
}

// What the endpoint does on a first run without forced grant, and where the flow ends.
enum class Endpoint { Answer, Refused, Silent };
// Two different statuses live here: status is the HTTP code the server sends, status_ the consent
// status expected in the file. Code and body are used for Endpoint::Answer alone, so the other
// cases pass 0 and an empty string.
struct GeoCase {
  const char* name;
  Endpoint endpoint;
  int status;
  std::string body;
  std::string law;     // law in the file afterwards
  std::string status_; // status in the file afterwards
  bool granted;        // every module's ConsentUpdate value
  bool failure;        // the "Can't get Geolocation from server" path
};

class GeolocationFlow : public ::testing::TestWithParam<GeoCase> {};

TEST_P(GeolocationFlow, DecidesFromTheEndpointsAnswer) {
  const GeoCase& c = GetParam();
  ConsentWorld w;
  w.UseFastWebClient();
  // Both are declared outside the branches because the request is answered in later frames. An
  // endpoint that went out of scope at the end of its branch would be closed before the flow
  // reached it.
  std::unique_ptr<GeoServer> server;
  std::unique_ptr<SilentPort> raw;
  if (c.endpoint == Endpoint::Answer) {
    server = std::make_unique<GeoServer>(c.status, c.body);
    w.SetEndpoint(server->url());
  } else {
    // The flag picks the behaviour: true for a port that stays silent, false for one that refuses
    // the connection.
    raw = std::make_unique<SilentPort>(c.endpoint == Endpoint::Silent);
    w.SetEndpoint(raw->url());
  }
  w.CreateSdk(/*grant=*/false);
  w.Begin();
  EXPECT_EQ(w.feature->geolocationRequests(), 1);
  EXPECT_EQ(w.protocol.accepted, 0);  // the answer comes in a later frame

  // An open popup also ends the wait, so a flow that wrongly asks the user fails at the next line
  // instead of running until StepUntil gives up.
  ASSERT_TRUE(w.StepUntil([&] { return w.protocol.accepted > 0 || headless_consent::IsConsentPopupOpen(w.world); }));
  EXPECT_FALSE(headless_consent::IsConsentPopupOpen(w.world));
  // Comparing with the flag checks both directions: the warning must appear on failures and must
  // be absent after a usable answer, including the one with an unknown law.
  EXPECT_EQ(w.HasLine("[TmLog - WARNING] Can't get Geolocation from server"), c.failure);
  std::vector<bool> expected{c.granted};
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{expected, expected, expected}));
  EXPECT_EQ(w.File(), FileJson(c.law, c.status_,
                               {{"Analytics", c.granted}, {"AdsMediationModule", c.granted}, {"Acquisition", c.granted}}));
  EXPECT_EQ(w.protocol.accepted, 1);
  // The hit counter exists for the real server alone. One hit means that the answer was not
  // fetched twice, not even after the error codes.
  if (server) {
    EXPECT_EQ(server->hits, 1);
  }
}

// ServerError carries a well-formed GDPR body yet expects an empty law and no popup, so the HTTP
// code outranks the body. UnknownLaw is a valid answer without a law class: the law is saved,
// nothing is granted, and it does not count as a failure.
INSTANTIATE_TEST_SUITE_P(
    FirstRun, GeolocationFlow,
    ::testing::Values(
        GeoCase{"None", Endpoint::Answer, 200, R"({"law":"NONE"})", "NONE", "OPTIN", true, false},
        GeoCase{"UnknownLaw", Endpoint::Answer, 200, R"({"law":"LGPD"})", "LGPD", "UNKNOWN", false, false},
        // An opt-out law: granted at once, no popup, so the game goes on.
        GeoCase{"Ccpa", Endpoint::Answer, 200, R"({"law":"CCPA","country":"US"})", "CCPA", "OPTIN", true, false},
        GeoCase{"NotFound", Endpoint::Answer, 404, "{}", "", "UNKNOWN", false, true},
        GeoCase{"ServerError", Endpoint::Answer, 500, R"({"law":"GDPR"})", "", "UNKNOWN", false, true},
        GeoCase{"NotJson", Endpoint::Answer, 200, "<html>GDPR</html>", "", "UNKNOWN", false, true},
        GeoCase{"NoLawMember", Endpoint::Answer, 200, R"({"country":"FR"})", "", "UNKNOWN", false, true},
        GeoCase{"LawNotAString", Endpoint::Answer, 200, R"({"law":1})", "", "UNKNOWN", false, true},
        GeoCase{"Refused", Endpoint::Refused, 0, "", "", "UNKNOWN", false, true},
        GeoCase{"SilentServer", Endpoint::Silent, 0, "", "", "UNKNOWN", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsentFlow, GdprAnswerSavesTheLawThenAsksThroughThePopup) {
  ConsentWorld w;
  GeoServer server(200, R"({"law":"GDPR"})");
  w.SetEndpoint(server.url());
  w.CreateSdk(false);
  w.Begin();
  ASSERT_TRUE(w.StepUntil([&] { return headless_consent::IsConsentPopupOpen(w.world); }));
  EXPECT_TRUE(w.HasLine("[TmLog - INFOS] Law detected with Geolocation : GDPR"));
  EXPECT_TRUE(w.HasLine("[TmLog - INFOS] Law GDPRConsentLaw is managed in Bundle"));
  EXPECT_TRUE(w.HasLine("[TmLog - INFOS] ClassName: GDPRConsentLaw"));
  EXPECT_TRUE(w.HasLine("[TmLog - INFOS] User consent set to UNKNOWN"));
  // Saved as soon as the law is known, before the user answers.
  EXPECT_EQ(w.File(), FileJson("GDPR", "UNKNOWN", {{"Analytics", false}, {"AdsMediationModule", false}, {"Acquisition", false}}));
  // Three empty lists: the modules have not been told anything yet. The false values in the file
  // are placeholders for an open question, not a refusal passed on to them.
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{{}, {}, {}}));
  EXPECT_EQ(w.protocol.accepted, 0);

  EXPECT_EQ(AnswerConsentPopup(w.world), PopupAnswer::NotReady);  // not started yet
  // The popup was created during the previous frame and starts in this one. Until then it cannot
  // be answered, which is why the same call gave NotReady just before.
  w.world.Step(kFrame);
  EXPECT_EQ(AnswerConsentPopup(w.world), PopupAnswer::Answered);
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kTrue, kTrue, kTrue}));
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
  EXPECT_EQ(w.protocol.accepted, 1);
  w.world.Step(kFrame);
  EXPECT_FALSE(headless_consent::IsConsentPopupOpen(w.world));
  // Answering the popup finishes the decision with the law already known and must not send a
  // second request.
  EXPECT_EQ(headless_consent::GeolocationRequestCount(w.world), 1);
}

TEST(ConsentFlow, FailedGeolocationIsAskedAgainOnTheNextDecision) {
  ConsentWorld w;
  w.UseFastWebClient();
  SilentPort refused(false);
  w.SetEndpoint(refused.url());
  w.CreateSdk(false);
  w.Begin();
  // A refused connection still ends the decision, so the game is told and can go on although no
  // law is known.
  ASSERT_TRUE(w.StepUntil([&] { return w.protocol.accepted == 1; }));
  // The law stays empty after the failure. That is what lets the next decision ask again instead
  // of treating the user as settled.
  EXPECT_EQ(w.feature->userData().ApplicableLaw(), "");

  GeoServer server(200, R"({"law":"NONE"})");
  w.SetEndpoint(server.url());
  // Setting the protocol again starts a new decision, this time against a server that answers. The
  // endpoint is changed first so that the new request goes there.
  w.feature->SetProtocol(&w.protocol);
  ASSERT_TRUE(w.StepUntil([&] { return w.protocol.accepted == 2; }));
  EXPECT_EQ(w.feature->geolocationRequests(), 2);
  EXPECT_EQ(w.feature->userData().ApplicableLaw(), "NONE");
}

TEST(ConsentFlow, ReturningUsersFileWinsOverTheForcedGrant) {
  ConsentWorld w;
  std::filesystem::create_directories(w.folder.path() + "/.TamsaSDK");
  std::filesystem::copy_file(std::string(BORER_SOURCE_DIR) + "/tests/sdk/consent/data/consent_gdpr_optout.save", w.FilePath());
  // The grant is requested on purpose. Applied over the file it would give true for Analytics, so
  // the false expected below shows that the stored answer won.
  w.CreateSdk(true);
  w.Begin();

  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kFalse, kTrue, kTrue}));
  EXPECT_FALSE(headless_consent::IsConsentPopupOpen(w.world));
  // The stored status is OPTOUT, so the answer is applied without asking for tracking
  // authorization, and the line for a received authorization must be missing too.
  EXPECT_TRUE(w.HasLine("[TmLog - INFOS] [IDFA Module] IDFA Process not ask, call directly LaunchUpdateConsent"));
  EXPECT_FALSE(w.HasLine("[TmLog - INFOS] [IDFA Module] In UserConsentFeature, in AuthorizationReceived"));
  EXPECT_EQ(w.feature->geolocationRequests(), 0);
  EXPECT_EQ(w.protocol.accepted, 1);
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTOUT", {{"Analytics", false}, {"AdsMediationModule", true}, {"Acquisition", true}}));
}

TEST(ConsentFlow, FileIsReadBeforeTheFirstDecisionEvenWhenSetProtocolComesFirst) {
  // The game's hook may be started before the feature: the decision must still see the file.
  ConsentWorld w;
  // The mixed answer is needed to tell the sources apart: the forced grant alone would give three
  // times true.
  w.WriteFile(Record("GDPR", "OPTOUT", kModuleIds, {true, false, true}));
  w.CreateSdk(true);
  // No frame has run yet, so SetProtocol itself has to load the file before it decides. The
  // updates are checked right after it, without a step in between.
  w.feature->SetProtocol(&w.protocol);  // before any start step
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kTrue, kFalse, kTrue}));
  EXPECT_EQ(w.feature->userData().ApplicableLaw(), "GDPR");
  int loaded = w.LineIndex("[TmLog - DEBUG] Start UserConsent = ManagedLaw is null ? False");
  int decided = w.LineIndex("[TmLog - INFOS] Module list did not changed");
  ASSERT_GE(loaded, 0);
  EXPECT_GT(decided, loaded);
  // The start step does not read it a second time.
  w.world.Step(kFrame);
  // The search begins one line after the first hit, so -1 means that the line was logged once and
  // the file was not loaded again over the decided record.
  EXPECT_EQ(w.LineIndex("[TmLog - DEBUG] Start UserConsent = ManagedLaw is null ? False", loaded + 1), -1);
  EXPECT_EQ(w.feature->userData().ConsentStatus(), Status::OPTOUT);
}

TEST(ConsentFlow, ForcedGdprWithoutGrantShowsThePopupWithoutAsking) {
  ConsentWorld w;
  w.CreateSdk(false, LawBehaviour::GDPR);
  w.Begin();
  // With a forced law there is nothing to find out, so the flow goes straight to the popup.
  EXPECT_EQ(w.feature->geolocationRequests(), 0);
  EXPECT_TRUE(headless_consent::IsConsentPopupOpen(w.world));
  EXPECT_EQ(w.protocol.accepted, 0);
  w.world.Step(kFrame);
  EXPECT_EQ(AnswerConsentPopup(w.world), PopupAnswer::Answered);
  EXPECT_EQ(w.protocol.accepted, 1);
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
}

TEST(ConsentFlow, ForcedGrantWinsOverForcedLaw) {
  ConsentWorld w;
  w.CreateSdk(true, LawBehaviour::GDPR);
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] Law behaviour is DEFAULT or user already has law set"));
  w.Begin();
  EXPECT_FALSE(headless_consent::IsConsentPopupOpen(w.world));
  // The saved law is NONE although GDPR was forced: under the grant the law setting is passed over
  // entirely, not merely answered with yes.
  EXPECT_EQ(w.File(), FileJson("NONE", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
}

TEST(ConsentFlow, ForcedCcpaGrantsAtOnce) {
  ConsentWorld w;
  w.CreateSdk(false, LawBehaviour::CCPA);
  // The count is taken after the SDK has created its own objects, so a difference after Begin
  // could come just from the decision.
  size_t objects = w.world.objectCount();
  w.Begin();
  EXPECT_EQ(w.feature->geolocationRequests(), 0);
  EXPECT_EQ(w.world.objectCount(), objects);  // no popup
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kTrue, kTrue, kTrue}));
  EXPECT_EQ(w.protocol.accepted, 1);
  EXPECT_EQ(w.File(), FileJson("CCPA", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
}

TEST(ConsentFlow, OlderSdkAgreementCountsAsForcedGrant) {
  ConsentWorld w;
  // The key is stored before the SDK is created. Its value 1 is the one that counts as agreed, and
  // with grant set to false it alone leads to the same result as a forced grant: law NONE, status
  // OPTIN and no request.
  w.world.preferences().SetInt("sdkbundle_gdpr_agreement", 1);
  w.CreateSdk(false);
  w.Begin();
  EXPECT_EQ(w.feature->geolocationRequests(), 0);
  EXPECT_EQ(w.File(), FileJson("NONE", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
}

TEST(ConsentFlow, SavedModuleThatIsNoLongerRegisteredIsDropped) {
  ConsentWorld w;
  w.WriteFile(Record("GDPR", "OPTIN", {"Analytics", "Legacy", "Acquisition"}, {true, true, false}));
  // Legacy is in the file but not registered. The grant is on as well, so the false kept for
  // Acquisition shows that dropping a module does not reset the others to granted.
  w.CreateSdk(true, LawBehaviour::DEFAULT, {"Analytics", "Acquisition"});
  w.Begin();
  int removed = w.LineIndex("[TmLog - DEBUG] Module Legacy got removed. Need to delete it from SaveFile and userData");
  int remove = w.LineIndex("[TmLog - DEBUG] Remove Legacy from user_data");
  int changed = w.LineIndex("[TmLog - INFOS] Module list changed. Need to update UserData with updated Dictionary");
  // The first index must be known to be valid before the order is compared. The order itself is
  // detection, removal, then the notice that the list changed.
  ASSERT_GE(removed, 0);
  EXPECT_GT(remove, removed);
  EXPECT_GT(changed, remove);
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] Module Analytics is still here. No need to delete it"));
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kTrue, kFalse}));
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTIN", {{"Analytics", true}, {"Acquisition", false}}));
}

TEST(ConsentFlow, NullModuleIsSkipped) {
  ConsentWorld w;
  // The SDK object is put together by hand because the module list must contain a null pointer.
  w.sdk = w.world.CreateObject("TamsaSDK");
  w.sdk->AddComponent<TamsaSDK::IDFATrackerFeature>();
  w.feature = w.sdk->AddComponent<UserConsentFeature>();
  w.feature->InitModuleList({nullptr}, true);
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] Module is null"));
  // The null entry must leave no trace in the map, since anything stored there would be written to
  // the file with the next save.
  EXPECT_TRUE(w.feature->userData().ModuleStatus()->empty());
}

TEST(ConsentFlow, OptOutPopupWithGdprAppliesTheSliders) {
  ConsentWorld w;
  w.CreateSdk(false, LawBehaviour::GDPR);
  w.Begin();
  w.world.Step(kFrame);
  ASSERT_EQ(AnswerConsentPopup(w.world), PopupAnswer::Answered);
  w.world.Step(kFrame);

  w.feature->TriggerOptOutPopup();
  ASSERT_TRUE(headless_consent::IsOptOutPopupOpen(w.world));
  // The names passed are the modules to switch off. The first attempt comes before the popup has
  // started and must change nothing; the same call succeeds one frame later.
  EXPECT_EQ(AnswerOptOutPopup(w.world, {"Analytics"}), PopupAnswer::NotReady);
  w.world.Step(kFrame);
  // The position in the log is remembered here because the earlier opt-in has already logged the
  // line that must not appear after the opt-out. Searching from the start would find that old one.
  int before = static_cast<int>(w.log.lines().size());
  EXPECT_EQ(AnswerOptOutPopup(w.world, {"Analytics"}), PopupAnswer::Answered);
  // Analytics goes from true to false. The other two are told true a second time, so a decision
  // notifies every module and not just the changed ones.
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{{true, false}, {true, true}, {true, true}}));
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTOUT", {{"Analytics", false}, {"AdsMediationModule", true}, {"Acquisition", true}}));
  EXPECT_EQ(w.protocol.accepted, 2);
  // An opt-out is applied directly: tracking authorization is only asked after an opt-in.
  EXPECT_GE(w.LineIndex("[TmLog - INFOS] [IDFA Module] IDFA Process not ask, call directly LaunchUpdateConsent", before), 0);
  EXPECT_EQ(w.LineIndex("[TmLog - INFOS] [IDFA Module] IDFA Process asked, call IDFATrackerFeature", before), -1);
}

TEST(ConsentFlow, OptOutPopupIsOfferedUnderCcpa) {
  ConsentWorld w;
  w.CreateSdk(false, LawBehaviour::CCPA);
  w.Begin();
  w.feature->TriggerOptOutPopup();
  w.world.Step(kFrame);
  // CCPA asks nothing at the start, but the opt-out popup works under it. The modules not named
  // keep their consent, here Analytics.
  EXPECT_EQ(AnswerOptOutPopup(w.world, {"AdsMediationModule", "Acquisition"}), PopupAnswer::Answered);
  EXPECT_EQ(w.File(), FileJson("CCPA", "OPTOUT", {{"Analytics", true}, {"AdsMediationModule", false}, {"Acquisition", false}}));
  // The first call comes from the grant at the start, the second from the opt-out.
  EXPECT_EQ(w.protocol.accepted, 2);
}

TEST(ConsentFlow, NoOptOutPopupWithoutALawClass) {
  for (const char* law : {"NONE", "", "LGPD"}) {
    SCOPED_TRACE(law);
    ConsentWorld w;
    // The stored OPTIN means that the user has already answered. A popup seen later could
    // therefore come just from TriggerOptOutPopup.
    w.WriteFile(Record(law, "OPTIN", kModuleIds, {true, true, true}));
    w.CreateSdk(false);
    w.Begin();
    size_t objects = w.world.objectCount();
    w.feature->TriggerOptOutPopup();
    // The step gives a popup that was created late the chance to appear before the checks.
    w.world.Step(kFrame);
    EXPECT_FALSE(headless_consent::IsOptOutPopupOpen(w.world));
    EXPECT_EQ(w.world.objectCount(), objects);
    EXPECT_EQ(w.feature->applicableLaw(), nullptr);
  }
}

TEST(ConsentFlow, OptOutBeforeSetProtocolSavesAndWarns) {
  ConsentWorld w;
  w.WriteFile(Record("GDPR", "OPTIN", kModuleIds, {true, true, true}));
  w.CreateSdk(false);
  // One frame loads the file, but no protocol is set, unlike with Begin.
  w.world.Step(kFrame);
  w.feature->TriggerOptOutPopup();
  w.world.Step(kFrame);
  // No module is switched off, yet the status becomes OPTOUT: it records that the user went
  // through the opt-out popup, while the map holds the actual answers.
  ASSERT_EQ(AnswerOptOutPopup(w.world, {}), PopupAnswer::Answered);
  EXPECT_TRUE(w.HasLine("[TmLog - WARNING] You need to use SetProtocol(ConsentLawProtocol protocol) to process consent"));
  // The missing protocol costs a warning, but the modules are still told and the answer is still
  // saved.
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kTrue, kTrue, kTrue}));
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTOUT", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
}

TEST(ConsentFlow, SecondSetProtocolDecidesAgain) {
  ConsentWorld w;
  w.CreateSdk(true);
  w.Begin();
  // The file is removed so that the last check can tell whether the second decision wrote it
  // again. The record in memory still holds law and answers and is not loaded anew.
  std::filesystem::remove(w.FilePath());
  w.feature->SetProtocol(&w.protocol);
  EXPECT_EQ(w.protocol.accepted, 2);
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{{true, true}, {true, true}, {true, true}}));
  EXPECT_EQ(w.File(), FileJson("NONE", "OPTIN", {{"Analytics", true}, {"AdsMediationModule", true}, {"Acquisition", true}}));
}

TEST(ConsentFlow, AuthorizationAnswerMarksTheOneTimePromptClosed) {
  struct Case {
    int first, closed;
    int closedAfter;
    bool logged;
  };
  for (const Case& c : {Case{1, 0, 1, true}, Case{0, 0, 0, false}, Case{1, 1, 1, false}}) {
    // The trace number puts both inputs side by side: 10 for first 1 and closed 0, then 0 and 11.
    SCOPED_TRACE(c.first * 10 + c.closed);
    ConsentWorld w;
    auto& prefs = w.world.preferences();
    prefs.SetInt("FIRST_IDFA_POPUP_DISPLAY", c.first);
    prefs.SetInt("IDFA_POPUP_CLOSED", c.closed);
    w.CreateSdk(true);
    w.Begin();
    EXPECT_EQ(prefs.GetInt("FIRST_IDFA_POPUP_DISPLAY"), c.first);
    // Just the combination first 1, closed 0 changes the key. With first 0 there was no prompt to
    // close, and with closed 1 it is already marked, so nothing is written or logged.
    EXPECT_EQ(prefs.GetInt("IDFA_POPUP_CLOSED"), c.closedAfter);
    EXPECT_EQ(w.HasLine("[TmLog - DEBUG] Set IDFA_POPUP_CLOSED to 1"), c.logged);
    EXPECT_EQ(w.protocol.accepted, 1);  // the parked answer is applied either way
  }
}

TEST(ConsentFlow, FailedSaveIsLoggedAndTheFlowGoesOn) {
  ConsentWorld w;
  // A plain file where the consent folder should be: the folder cannot be created.
  std::ofstream(w.folder.path() + "/.TamsaSDK") << "in the way";
  w.CreateSdk(true);
  w.Begin();
  bool logged = false;
  // The test matches the beginning of the line, since the text after the colon is the reason and
  // may vary. Searching backwards from position 0 is a plain starts-with check.
  for (const auto& l : w.log.lines())
    logged |= l.kind == platform::LogKind::Error && l.text.rfind("[TmLog - ERROR] Can't save consent file: ", 0) == 0;
  EXPECT_TRUE(logged);
  // The failed save must not hold up the flow: modules and protocol are told as if it had
  // succeeded.
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{kTrue, kTrue, kTrue}));
  EXPECT_EQ(w.protocol.accepted, 1);
}

TEST(ConsentFlow, ConsentFolderIsPrivate) {
  ConsentWorld w;
  w.CreateSdk(true);
  w.Begin();
  // The mask drops the owner's bits and leaves those of group and others. A folder with mode 0700
  // gives none, while 0750 would leave 0050 and fail.
  auto perms = std::filesystem::status(w.folder.path() + "/.TamsaSDK").permissions();
  EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
            std::filesystem::perms::none);
}

TEST(ConsentFlow, FeatureSurvivesSceneLoads) {
  ConsentWorld w;
  w.world.RegisterScene(1, "Game", [](platform::World& world) { world.CreateObject("GM"); });
  w.CreateSdk(true);
  w.Begin();
  w.world.LoadSceneNow(1);
  // The feature is looked up again in the world instead of through w.feature, because that plain
  // pointer would dangle if the scene load had destroyed it.
  EXPECT_NE(w.world.FindObjectOfType<UserConsentFeature>(), nullptr);
}

}  // namespace
}  // namespace consent_test
