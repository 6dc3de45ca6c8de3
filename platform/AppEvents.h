#pragma once
// The app-events client: our stand-in for the Facebook SDK's app events, with
// exactly the operations the analytics network uses (initialise with a
// completion callback, is-initialised, activate app, log app event).
//
// Each world has one client, made on first use by the world's factory; tests
// set a factory (or a client) of their own. The default client initialises on
// a later frame (its completion callback runs from the frame loop, on the main
// thread) and records everything it receives in the local outbox.
//
// The outbox, shared with the attribution client (Attribution.h), is the file
// "outbox.jsonl" in the world's data folder: one JSON object a line
// ({"time", "client", "operation", "event", "parameters", "law", "consent"}),
// written per call (a killed process loses none) and synced to disk in the same
// call, or, once the default client's frame driver runs, at its next frame
// (SyncOutbox), one sync for the frame's lines; the world's end syncs the rest. "law" and "consent" are the privacy law and the
// consent status under which the SDK allowed the client's calls (see
// SetOutboxConsent). Without a data folder nothing is written.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class World;

/// Event parameters as a JSON object, in the caller's order.
using AppEventParameters = nlohmann::ordered_json;

class AppEventsClient {
 public:
  virtual ~AppEventsClient() = default;
  /// True once initialisation has ended successfully.
  virtual bool IsInitialized() const = 0;
  /// Starts initialisation. `onInitComplete` runs once it has ended, successful or not, on
  /// the main thread and not before the next frame. `onVisibilityChanged(shown)` runs when
  /// the client's own interface hides (false) or shows (true) the game again.
  virtual void Init(std::function<void()> onInitComplete, std::function<void(bool)> onVisibilityChanged) = 0;
  /// Records an app activation.
  virtual void ActivateApp() = 0;
  /// Records one app event, with an optional value to sum and optional parameters.
  virtual void LogAppEvent(const std::string& eventName, std::optional<float> valueToSum,
                           const std::optional<AppEventParameters>& parameters) = 0;
};

using AppEventsClientFactory = std::function<std::shared_ptr<AppEventsClient>(World&)>;

/// The world's client, made on first use (by the world's factory, else the outbox client).
std::shared_ptr<AppEventsClient> AppEventsClientFor(World& world);
/// Replaces the world's factory and forgets its current client.
void SetAppEventsClientFactory(World& world, AppEventsClientFactory factory);
/// Makes `client` the world's client.
void SetAppEventsClient(World& world, std::shared_ptr<AppEventsClient> client);
/// The default client: initialises on the next frame and writes to the world's outbox.
std::shared_ptr<AppEventsClient> MakeOutboxAppEventsClient(World& world);

// ---- outbox ------------------------------------------------------------------

/// The "client" of the app-events client's outbox lines.
inline constexpr const char* kAppEventsOutboxClient = "app_events";
/// The "client" of the attribution client's outbox lines.
inline constexpr const char* kAttributionOutboxClient = "attribution";

/// The privacy law ("", "NONE", "GDPR", "CCPA", ...) and the consent status ("OPTIN": the
/// module may run, "OPTOUT": the user refused it, "UNKNOWN": no answer applied yet) under
/// which a client's calls are made.
struct OutboxConsent {
  std::string law;
  std::string consent = "UNKNOWN";
  bool operator==(const OutboxConsent&) const = default;
};
/// Sets what the outbox lines of `client` record from now on, in this world.
void SetOutboxConsent(World& world, const std::string& client, OutboxConsent consent);
/// What the outbox lines of `client` record now (law "" and "UNKNOWN" until it is set).
OutboxConsent OutboxConsentOf(const World& world, const std::string& client);

/// The outbox file of the world ("<data folder>/outbox.jsonl"); empty without a data folder.
std::string OutboxPath(const World& world);
/// One outbox record as its line: {"time", "client", "operation", "event", "parameters"}, then
/// "valueToSum" when one is given, then "law" and "consent" of the client's OutboxConsent;
/// "event" and "parameters" are null when not given.
std::string OutboxLine(const World& world, const std::string& client, const std::string& operation,
                       const std::optional<std::string>& eventName = std::nullopt,
                       const std::optional<nlohmann::ordered_json>& parameters = std::nullopt,
                       std::optional<float> valueToSum = std::nullopt);
/// Appends one record (OutboxLine) to the world's outbox; synced now, or by the next frame's
/// SyncOutbox while the default client's driver runs (see the top of this file). False (with a warning
/// in the log) when it could not be written; false without a data folder. A world that writes
/// no file (World::writesDataFolder) keeps the record in memory only, and that is success.
bool AppendToOutbox(const World& world, const std::string& client, const std::string& operation,
                    const std::optional<std::string>& eventName = std::nullopt,
                    const std::optional<nlohmann::ordered_json>& parameters = std::nullopt,
                    std::optional<float> valueToSum = std::nullopt);
/// The records AppendToOutbox made in this world, as their lines, in order: those that reached
/// the file and those kept in memory (not those it could not write).
const std::vector<std::string>& OutboxLinesThisRun(const World& world);
/// Syncs to disk the outbox lines appended and not synced yet.
void SyncOutbox(const World& world);

}  // namespace platform
