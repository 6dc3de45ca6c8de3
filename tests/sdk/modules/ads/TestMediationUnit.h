/*
 * Stands in for a real mediation unit. Requests from the module are appended as text to one list
 * in the order they arrive, while readiness questions are answered from plain flags the test sets.
 * Initialize and SetIDHolder also run the base class, which keeps the callbacks and the ID holder
 * that the accessors at the end hand back. A test finds the unit through a static pointer set on
 * construction, then calls the module's callbacks through it.
 */
#pragma once
// A mediation unit for the tests: records every call the module makes and lets
// the test play the network's notifications.
#include <string>
#include <vector>

#include "sdk/core/LogText.h"
#include "sdk/modules/ads/AdsMediationUnit.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {

class TestMediationUnit : public TamsaSDK::AdsMediationModule::AdsMediationUnit {
 public:
  using AdFormat = TamsaSDK::AdsMediationModule::AdFormat;
  using BannerPosition = TamsaSDK::AdsMediationModule::BannerPosition;

  /// The unit the module created last (one module per test).
  static inline TestMediationUnit* last = nullptr;
  TestMediationUnit() { last = this; }
  ~TestMediationUnit() override {
    // Cleared only while it still points here: if a second unit was built before this one died,
    // the pointer already names the newer unit and must stay.
    if (last == this) last = nullptr;
  }

  std::vector<std::string> calls;
  bool bannerCreated = false;
  bool interReady = true;
  bool rvReady = true;
  platform::Component* runner = nullptr;

  void Initialize(platform::Component* pRunner, TamsaSDK::AdsMediationModule::IAdsMediationCallbacks* pCallbacks,
                  bool consentStatus) override {
    // module() reads the inherited callbacks, which nothing in this class sets, so the base call
    // has to stay.
    AdsMediationUnit::Initialize(pRunner, pCallbacks, consentStatus);
    runner = pRunner;
    calls.push_back(TamsaSDK::Concat("Initialize ", consentStatus));
  }
  void SetIDHolder(TamsaSDK::InternalIDHolder* holder) override {
    calls.push_back("SetIDHolder");
    AdsMediationUnit::SetIDHolder(holder);
  }
  // Recorded only; unlike Initialize and SetIDHolder, the base version is not run.
  void UpdateUserConsent(bool consentStatus) override {
    calls.push_back(TamsaSDK::Concat("UpdateUserConsent ", consentStatus));
  }
  void DisplayInterstitial(const std::optional<std::string>& adUnit) override {
    calls.push_back(TamsaSDK::Concat("DisplayInterstitial ", adUnit));
  }
  void DisplayRewardedVideo(const std::optional<std::string>& rvPlacement,
                            const std::optional<std::string>& adUnit) override {
    calls.push_back(TamsaSDK::Concat("DisplayRewardedVideo ", rvPlacement, " ", adUnit));
  }
  // Showing a banner does not flip bannerCreated; a test that needs the banner to exist sets the
  // flag itself.
  void DisplayBanner(BannerPosition position, const std::optional<std::string>& adUnit) override {
    calls.push_back(TamsaSDK::Concat("DisplayBanner ", position, " ", adUnit));
  }
  void RemoveBanner(const std::optional<std::string>& adUnit) override {
    calls.push_back(TamsaSDK::Concat("RemoveBanner ", adUnit));
  }
  // The ad unit is ignored, so one flag answers for all of them, and these three queries leave no
  // entry in calls.
  bool IsInterstitialReady(const std::optional<std::string>&) override { return interReady; }
  bool IsRewardedVideoReady(const std::optional<std::string>&) override { return rvReady; }
  bool IsBannerCreated(const std::optional<std::string>&) override { return bannerCreated; }

  /// The module, as the unit sees it.
  TamsaSDK::AdsMediationModule::IAdsMediationCallbacks* module() const { return callbacks; }
  TamsaSDK::InternalIDHolder* holder() const { return id_holder.get(); }
};

}  // namespace sdk_test
