#pragma once
// The Facebook network: delivers events as app events through the app-events
// client (platform/AppEvents.h) of the current world.
#include <string>

#include "sdk/modules/analytics/AnalyticsSDK.h"

namespace platform {
class AppEventsClient;
}

namespace TamsaSDK::AnalyticsModule {

class FacebookAnalyticsSDK : public AnalyticsSDK {
 public:
  std::string ID() const override { return "Facebook"; }
  /// Activates the app when the client is initialised, else initialises it.
  void Init() override;
  void LogEvent(const std::string& eventName, const std::optional<Parameters>& eventParam = std::nullopt) override;
  /// The client's is-initialised answer.
  bool CheckIfNetworkAvailable() override;
  /// Keeps the event in memory and in the data folder's pending file, so a later run delivers
  /// it when this one ends before the client is ready.
  void StoreEvent(const std::string& eventName, const std::optional<Parameters>& parameters = std::nullopt) override;
  /// Delivers the kept events, those of earlier runs first, each once even across a kill.
  void TrackStoreEvents() override;

 private:
  /// Completion of the client's initialisation: activate and replay the kept events, or warn.
  void InitCallback();
  /// The client's interface hid (false) or showed (true) the game: stop or restore game time.
  void OnHideUnity(bool isGameShown);
  /// Activates the app the first time only: one activation per start of the program.
  void ActivateAppOnce(platform::AppEventsClient& client);

  /// Puts the events earlier runs kept in front of storedEvent, once.
  void LoadEarlierRunsEvents();

  bool activated_ = false;
  bool earlierEventsLoaded_ = false;
};

}  // namespace TamsaSDK::AnalyticsModule
