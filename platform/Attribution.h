#pragma once
// The attribution client: our stand-in for Tenjin's attribution SDK, with
// exactly the operations the attribution wrapper uses (client per API key, opt
// in, opt out, connect, send event with or without a value).
//
// Each world keeps one client per API key, made on first use by the world's
// factory; tests set a factory of their own. The default client records every
// call in the world's outbox (see AppEvents.h) under "client": "attribution".
// The API key is a secret: it selects the client and is never written anywhere.
#include <functional>
#include <memory>
#include <string>

namespace platform {

class World;

class AttributionClient {
 public:
  virtual ~AttributionClient() = default;
  /// The user allows attribution.
  virtual void OptIn() = 0;
  /// The user refuses attribution.
  virtual void OptOut() = 0;
  /// Begins attribution reporting for this app.
  virtual void Connect() = 0;
  /// Sends a named event.
  virtual void SendEvent(const std::string& eventName) = 0;
  /// Sends a named event with one text value.
  virtual void SendEvent(const std::string& eventName, const std::string& value) = 0;
};

using AttributionClientFactory = std::function<std::shared_ptr<AttributionClient>(World&, const std::string& apiKey)>;

/// The world's client for `apiKey`; the same client for the same key, made on first use.
std::shared_ptr<AttributionClient> AttributionClientFor(World& world, const std::string& apiKey);
/// Replaces the world's factory and forgets the clients made so far.
void SetAttributionClientFactory(World& world, AttributionClientFactory factory);
/// The default client: records its calls in the world's outbox, without the key.
std::shared_ptr<AttributionClient> MakeOutboxAttributionClient(World& world);

}  // namespace platform
