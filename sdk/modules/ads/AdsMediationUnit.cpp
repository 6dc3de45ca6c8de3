#include "sdk/modules/ads/AdsMediationUnit.h"

#include <algorithm>
#include <cmath>

#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK::AdsMediationModule {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

const char* EnumName(AdFormat format) {
  switch (format) {
    case AdFormat::INTER: return "INTER";
    case AdFormat::RV: return "RV";
    case AdFormat::BANNER: return "BANNER";
  }
  return "";
}

const char* EnumName(BannerPosition position) {
  switch (position) {
    case BannerPosition::TOP: return "TOP";
    case BannerPosition::TOPLEFT: return "TOPLEFT";
    case BannerPosition::TOPRIGHT: return "TOPRIGHT";
    case BannerPosition::CENTER: return "CENTER";
    case BannerPosition::BOTTOM: return "BOTTOM";
    case BannerPosition::BOTTOMLEFT: return "BOTTOMLEFT";
    case BannerPosition::BOTTOMRIGHT: return "BOTTOMRIGHT";
  }
  return "";
}

// ---- delayer ------------------------------------------------------------------

DelayRequester::DelayRequester(platform::Component* pRunner, AdFormat pFormat) : runner(pRunner), format(pFormat) {}

DelayRequester::~DelayRequester() {
  if (platform::Component* r = runner.get())
    for (const platform::RoutineHandle& h : waits_) r->StopCoroutine(h);
}

void DelayRequester::Ask(Request pRequest) {
  request = std::move(pRequest);
  platform::Component* r = runner.get();
  if (!r) return;  // a destroyed runner runs no wait
  waits_.erase(std::remove_if(waits_.begin(), waits_.end(), [](const platform::RoutineHandle& h) { return !h.running(); }),
               waits_.end());
  platform::RoutineHandle handle = r->StartCoroutine(RequestWait());
  if (handle.running()) waits_.push_back(handle);
}

void DelayRequester::Reset() {
  TmLog::Log(Concat("Ad request delayer reset for ", format), TmLogLevel::DEBUG);
  powerOfTwo = -2;
}

float DelayRequester::CalculateWaitTime() const {
  return powerOfTwo == -2 ? 0.0f : std::ldexp(1.0f, powerOfTwo);
}

platform::Routine DelayRequester::RequestWait() {
  const float wait = CalculateWaitTime();
  TmLog::Log(Concat("Waiting ", wait, " seconds before requesting ", format), TmLogLevel::DEBUG);
  co_await platform::WaitForSeconds(wait);
  powerOfTwo += 1;
  // The request may end the delayer (and this routine with it): nothing here is
  // touched after the call.
  Request current = request;
  if (current) current();
}

// ---- unit base ------------------------------------------------------------------

void AdsMediationUnit::Initialize(platform::Component*, IAdsMediationCallbacks* pCallbacks, bool) {
  callbacks = pCallbacks;
}

void AdsMediationUnit::SetIDHolder(InternalIDHolder* pId_holder) {
  if (id_holder) {
    TmLog::Log("ID Holder already set", TmLogLevel::DEBUG);
    return;
  }
  id_holder = pId_holder;
}

}  // namespace TamsaSDK::AdsMediationModule
