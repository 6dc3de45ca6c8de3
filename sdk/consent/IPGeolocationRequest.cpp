#include "sdk/consent/IPGeolocationRequest.h"

#include <memory>

#include "platform/HttpClient.h"
#include "sdk/consent/ConsentSettings.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::Concat;
using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

namespace TamsaSDK::IPGeolocation {

std::string IPGeolocationRequest::EndpointUrl() {
  std::string base = ConsentSettings::Current().geolocationEndpoint;
  while (!base.empty() && base.back() == '/') base.pop_back();  // the path brings its own slash
  return base + kGeolocationPath;
}

void IPGeolocationRequest::GeolocateUser(RequestCompletion completion, RequestFailure failure) {
  TmLog::Log("IP Geolocation request start...", TmLogLevel::INFOS);
  // Copies stay here in case the routine cannot start: the caller still gets its one answer.
  RequestFailure onRefused = failure;
  platform::RoutineHandle routine = StartCoroutine(GeolocationRequest(std::move(completion), std::move(failure)));
  if (!routine) RequestFailed("the geolocation request could not start: its scene object is not active", onRefused);
}

platform::Routine IPGeolocationRequest::GeolocationRequest(RequestCompletion completion, RequestFailure failure) {
  // A plain GET without a body, so there is no chunked upload to switch off. The web client's
  // connect and total timeouts end a silent or unreachable server as a network error.
  std::shared_ptr<platform::HttpRequest> request = world().web().Get(EndpointUrl());
  co_await platform::WaitFor(request);
  if (request->networkError || request->httpError) {
    RequestFailed(request->error, failure);
  } else {
    RequestSucceed(request->body, completion, failure);
  }
}

void IPGeolocationRequest::RequestFailed(std::string error, RequestFailure failure) {
  TmLog::Log(Concat("IP Geolocation request failed: ", error), TmLogLevel::INFOS);
  if (failure) failure(std::move(error));
}

void IPGeolocationRequest::RequestSucceed(std::string content, RequestCompletion completion,
                                          RequestFailure failure) {
  // An answer we cannot read tells us no law: it takes the failure path, so the caller goes
  // on without a law and asks again next time, instead of storing a made-up one.
  std::string why;
  std::optional<IPLocApplicableLaw> parsed = ParseGeolocationAnswer(content, &why);
  if (!parsed) {
    RequestFailed(std::move(why), std::move(failure));
    return;
  }
  IPLocApplicableLaw answer = std::move(*parsed);
  TmLog::Log(Concat("IP Geolocation request succeed with law: ", answer.law), TmLogLevel::INFOS);
  if (completion) completion(std::move(answer));
}

}  // namespace TamsaSDK::IPGeolocation
