#include "sdk/modules/ads/AdsMediationUnit.h"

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

DelayRequester::DelayRequester(platform::Component* pRunner, AdFormat pFormat)
    : runner(pRunner), state_(std::make_shared<State>()) {
  state_->format = pFormat;
}

void DelayRequester::Ask(Request pRequest) {
  state_->request = std::move(pRequest);
  platform::Component* r = runner.get();
  if (!r) return;  // a destroyed runner runs no wait
  const float wait = CalculateWaitTime(*state_);
  TmLog::Log(Concat("Waiting ", wait, " seconds before requesting ", state_->format), TmLogLevel::DEBUG);
  r->StartCoroutine(RequestWait(state_, wait));
}

void DelayRequester::Reset() {
  TmLog::Log(Concat("Ad request delayer reset for ", state_->format), TmLogLevel::DEBUG);
  state_->powerOfTwo = -2;
}

float DelayRequester::CalculateWaitTime(const State& state) {
  return state.powerOfTwo == -2 ? 0.0f : std::ldexp(1.0f, state.powerOfTwo);
}

platform::Routine DelayRequester::RequestWait(std::weak_ptr<State> weakState, float wait) {
  co_await platform::WaitForSeconds(wait);
  std::shared_ptr<State> state = weakState.lock();
  if (!state) co_return;
  // The exponent stops growing at 6: past a minute, a longer wait only keeps ads away from a
  // player whose network has come back (mediation networks retry at about a minute at most).
  if (state->powerOfTwo < kMaxPowerOfTwo) state->powerOfTwo += 1;
  // A copy: the request may replace itself or end the delayer.
  Request current = state->request;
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
