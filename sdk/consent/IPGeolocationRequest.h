#pragma once
// Law detection by IP geolocation: one HTTP GET to the geolocation endpoint,
// waited for without blocking the frame, answered through exactly one of two
// callbacks. The service decides from the request's address; the request
// carries nothing about the user.
#include <functional>
#include <string>

#include "platform/Routines.h"
#include "platform/Scene.h"
#include "sdk/consent/IPLocApplicableLaw.h"

namespace TamsaSDK::IPGeolocation {

using RequestCompletion = std::function<void(IPLocApplicableLaw law)>;
using RequestFailure = std::function<void(std::string error)>;

/// Fixed path of the geolocation service.
inline constexpr const char* kGeolocationPath = "/iploc/";

class IPGeolocationRequest : public platform::Component {
 public:
  /// Starts one request and returns at once; later exactly one of the callbacks runs, once,
  /// on the main thread. Network and HTTP errors, and an answer that is not JSON or has no
  /// string "law", go to `failure`. The web client's timeouts bound the wait.
  void GeolocateUser(RequestCompletion completion, RequestFailure failure);

  /// The configured endpoint followed by "/iploc/".
  static std::string EndpointUrl();

 private:
  platform::Routine GeolocationRequest(RequestCompletion completion, RequestFailure failure);
  void RequestFailed(std::string error, RequestFailure failure);
  void RequestSucceed(std::string content, RequestCompletion completion, RequestFailure failure);
};

}  // namespace TamsaSDK::IPGeolocation
