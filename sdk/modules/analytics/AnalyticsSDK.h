#pragma once
// One analytics network. Each concrete type derived from AnalyticsSDK,
// registered for type discovery under AnalyticsSDK, is one network that the
// analytics module creates once consent is granted. A network that cannot
// deliver yet keeps the events it receives and replays them once it can.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sdk/core/Value.h"

namespace TamsaSDK::AnalyticsModule {

class AnalyticsSDK : public std::enable_shared_from_this<AnalyticsSDK> {
 public:
  /// An event kept until the network is ready: its name and parameters.
  using StoredEvent = std::pair<std::string, std::optional<Parameters>>;

  virtual ~AnalyticsSDK() = default;

  /// The network's name ("Facebook").
  virtual std::string ID() const = 0;
  /// Starts the network.
  virtual void Init() = 0;
  /// Keeps an event until the network is ready.
  virtual void StoreEvent(const std::string& eventName, const std::optional<Parameters>& parameters = std::nullopt);
  /// Delivers the kept events in the order they came, and forgets them.
  virtual void TrackStoreEvents();
  /// Delivers now when the network is available, else keeps the event.
  virtual void TrackEvent(const std::string& eventName, const std::optional<Parameters>& eventParam = std::nullopt);
  /// Delivers one event to the network.
  virtual void LogEvent(const std::string& eventName, const std::optional<Parameters>& eventParam = std::nullopt) = 0;
  /// Whether the network can deliver now.
  virtual bool CheckIfNetworkAvailable() = 0;

  /// The events kept so far, oldest first.
  std::vector<StoredEvent> storedEvent;
};

}  // namespace TamsaSDK::AnalyticsModule
