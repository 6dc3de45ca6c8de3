// The geolocation request on its own: one callback per request, the answer's
// "law", the log lines, and the failure paths.
#include <gtest/gtest.h>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "sdk/consent/IPGeolocationRequest.h"
#include "tests/support/FaultyServer.h"

namespace consent_test {
namespace {

using TamsaSDK::IPGeolocation::IPGeolocationRequest;
using TamsaSDK::IPGeolocation::IPLocApplicableLaw;

// Collects both callbacks of a request. Because calls() adds the two lists, a wait ends on success
// or failure alike, and a second callback of either kind remains visible as an extra entry.
struct Outcome {
  std::vector<std::string> laws;
  std::vector<std::string> errors;
  int calls() const { return static_cast<int>(laws.size() + errors.size()); }
};

// Set the endpoint before calling this, as the request starts here. The callbacks keep a reference
// to out, so it must live as long as frames are stepped. The object's name matters too: a test
// below finds it as Geo to destroy it.
void Geolocate(ConsentWorld& w, Outcome& out) {
  auto* request = w.world.CreateObject("Geo")->AddComponent<IPGeolocationRequest>();
  request->GeolocateUser([&out](IPLocApplicableLaw law) { out.laws.push_back(law.law); },
                         [&out](std::string error) { out.errors.push_back(std::move(error)); });
}

TEST(GeolocationRequest, PassesTheLawOnWithTheLogLine) {
  // PIPL is in the list to show that the law is handed on as the text received, whichever law it
  // names.
  for (const char* law : {"GDPR", "NONE", "CCPA", "PIPL"}) {
    SCOPED_TRACE(law);
    ConsentWorld w;
    GeoServer server(200, std::string(R"({"ip":"203.0.113.9","law":")") + law + R"(","country":"FR"})");
    w.SetEndpoint(server.url() + "/");  // a trailing slash does not double the path's
    Outcome out;
    Geolocate(w, out);
    // Checked before any frame is stepped: the start line is logged within GeolocateUser itself.
    EXPECT_TRUE(w.HasLine("[TmLog - INFOS] IP Geolocation request start..."));
    ASSERT_TRUE(w.StepUntil([&] { return out.calls() > 0; }));
    w.RunFramesForLateCallbacks();
    EXPECT_EQ(out.laws, std::vector<std::string>{law});
    EXPECT_TRUE(out.errors.empty());
    EXPECT_TRUE(w.HasLine(std::string("[TmLog - INFOS] IP Geolocation request succeed with law: ") + law));
    // One hit on the server means the request was not repeated.
    EXPECT_EQ(server.hits, 1);
  }
}

TEST(GeolocationRequest, HttpErrorsAndUnreadableAnswersFail) {
  struct Case {
    int status;
    std::string body;
  };
  // The 404 carries a well-formed law, so the status alone must make it fail. The three 200
  // answers fail on their body instead: no JSON, an array where an object is needed, and a law
  // that is null.
  for (const Case& c : {Case{404, R"({"law":"GDPR"})"}, Case{500, ""}, Case{200, "not json"},
                        Case{200, R"(["GDPR"])"}, Case{200, R"({"law":null})"}}) {
    SCOPED_TRACE(c.status);
    SCOPED_TRACE(c.body);
    ConsentWorld w;
    GeoServer server(c.status, c.body);
    w.SetEndpoint(server.url());
    Outcome out;
    Geolocate(w, out);
    ASSERT_TRUE(w.StepUntil([&] { return out.calls() > 0; }));
    w.RunFramesForLateCallbacks();
    EXPECT_TRUE(out.laws.empty());
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_FALSE(out.errors[0].empty());
    // The log line must repeat the very text given to the callback, which ties the two together
    // without fixing the wording of the error.
    EXPECT_TRUE(w.HasLine("[TmLog - INFOS] IP Geolocation request failed: " + out.errors[0]));
  }
}

TEST(GeolocationRequest, UnreachableAndSilentServersFailWithinTheTimeouts) {
  for (bool listening : {false, true}) {
    SCOPED_TRACE(listening ? "silent" : "refused");
    ConsentWorld w;
    // Replaces the web client before the request is made. Its total timeout of 1200 ms lies well
    // inside the five seconds allowed below, so the silent case ends by timeout and not by the
    // test's own limit.
    w.UseFastWebClient();
    SilentPort port(listening);
    w.SetEndpoint(port.url());
    Outcome out;
    Geolocate(w, out);
    ASSERT_TRUE(w.StepUntil([&] { return out.calls() > 0; }, std::chrono::seconds(5)));
    w.RunFramesForLateCallbacks();
    EXPECT_TRUE(out.laws.empty());
    EXPECT_EQ(out.errors.size(), 1u);
  }
}

TEST(GeolocationRequest, CarriesOnlyTheHeadersTheHttpLibrarySendsByItself) {
  // The service decides from the address alone: nothing of ours (no User-Agent, no cookie,
  // no identifier) goes with the request.
  ConsentWorld w;
  test_support::FaultyServer server(test_support::FaultyServer::Fault::Law);
  w.SetEndpoint(server.url());
  Outcome out;
  Geolocate(w, out);
  ASSERT_TRUE(w.StepUntil([&] { return out.calls() > 0; }));
  EXPECT_EQ(out.laws, std::vector<std::string>{"GDPR"});
  const std::string head = server.firstRequestHead();
  EXPECT_EQ(head.substr(0, head.find("\r\n")), "GET /iploc/ HTTP/1.1");
  // Cutting the scheme off the server's address leaves host and port, which is what the Host
  // header must hold.
  const std::string host = server.url().substr(std::string("http://").size());
  // The whole list is compared, so one additional header is enough to fail the test.
  EXPECT_EQ(server.firstRequestHeaders(), (std::vector<std::string>{"Host: " + host, "Accept: */*"})) << head;
}

TEST(GeolocationRequest, InactiveObjectStillGetsItsOneAnswer) {
  ConsentWorld w;
  platform::GameObject* o = w.world.CreateObject("Geo");
  auto* request = o->AddComponent<IPGeolocationRequest>();
  o->SetActive(false);
  Outcome out;
  request->GeolocateUser([&out](IPLocApplicableLaw law) { out.laws.push_back(law.law); },
                         [&out](std::string error) { out.errors.push_back(std::move(error)); });
  // No frame has been stepped, so the error arrives during the GeolocateUser call, and the web
  // client has sent nothing.
  EXPECT_EQ(out.errors.size(), 1u);
  EXPECT_EQ(w.world.web().requestsSent(), 0);
}

TEST(GeolocationRequest, DestroyedRequestCallsNothing) {
  ConsentWorld w;
  w.UseFastWebClient();
  SilentPort silent(true);
  w.SetEndpoint(silent.url());
  Outcome out;
  Geolocate(w, out);
  // The silent server keeps the request open while its object is destroyed. The steps below let
  // the transfer run out, plus one more frame in which a late callback would show up in out.
  w.world.Destroy(w.world.Find("Geo"));
  w.StepUntil([&] { return w.world.web().pending() == 0; }, std::chrono::seconds(5));
  w.world.Step(kFrame);
  EXPECT_EQ(out.calls(), 0);
}

TEST(GeolocationRequest, UrlIsTheEndpointAndTheFixedPath) {
  ConsentWorld w;
  w.SetEndpoint("https://geo.publisher.example");
  // An endpoint without a trailing slash gets one before the path; the first test covers an
  // endpoint that already ends in a slash.
  EXPECT_EQ(IPGeolocationRequest::EndpointUrl(), "https://geo.publisher.example/iploc/");
}

}  // namespace
}  // namespace consent_test
