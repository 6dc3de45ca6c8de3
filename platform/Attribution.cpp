/*
 * Hands out attribution clients from a slot kept in the world's resources, so callers in one world
 * share the same clients and factory. A lookup makes a missing client through the factory, or
 * falls back to one that turns each call into an outbox record.
 */
#include "platform/Attribution.h"

#include <map>

#include "platform/AppEvents.h"
#include "platform/Resources.h"
#include "platform/Scene.h"

namespace platform {

namespace {

constexpr const char* kSlotPath = "platform/services/attribution";

struct AttributionSlot {
  AttributionClientFactory factory;
  std::map<std::string, std::shared_ptr<AttributionClient>> clients;  // by API key, memory only
};

AttributionSlot& SlotOf(World& world) {
  auto slot = world.resources().LoadAsset<AttributionSlot>(kSlotPath);
  if (!slot) {
    slot = std::make_shared<AttributionSlot>();
    world.resources().RegisterAsset<AttributionSlot>(kSlotPath, slot);
  }
  return *slot;
}

class OutboxAttributionClient : public AttributionClient {
 public:
  explicit OutboxAttributionClient(World& world) : world_(&world) {}
  void OptIn() override { AppendToOutbox(*world_, kAttributionOutboxClient, "opt_in"); }
  void OptOut() override { AppendToOutbox(*world_, kAttributionOutboxClient, "opt_out"); }
  void Connect() override { AppendToOutbox(*world_, kAttributionOutboxClient, "connect"); }
  void SendEvent(const std::string& eventName) override {
    AppendToOutbox(*world_, kAttributionOutboxClient, "send_event", eventName);
  }
  void SendEvent(const std::string& eventName, const std::string& value) override {
    // The text becomes a one-member object, so "5" is recorded as {"value":"5"}, still a string.
    AppendToOutbox(*world_, kAttributionOutboxClient, "send_event", eventName, nlohmann::ordered_json{{"value", value}});
  }

 private:
  // Not owned: the world must outlive any use of a client, even one that a caller still holds.
  World* world_;
};

}  // namespace

std::shared_ptr<AttributionClient> AttributionClientFor(World& world, const std::string& apiKey) {
  AttributionSlot& slot = SlotOf(world);
  // A reference into the map, so the assignment below stores the new client. A factory that
  // returns null leaves the entry empty and is asked again next time.
  std::shared_ptr<AttributionClient>& client = slot.clients[apiKey];
  if (!client) client = slot.factory ? slot.factory(world, apiKey) : MakeOutboxAttributionClient(world);
  return client;
}

void SetAttributionClientFactory(World& world, AttributionClientFactory factory) {
  AttributionSlot& slot = SlotOf(world);
  slot.factory = std::move(factory);
  // Makes the next lookup use the new factory; clients that callers already hold live on.
  slot.clients.clear();
}

std::shared_ptr<AttributionClient> MakeOutboxAttributionClient(World& world) {
  return std::make_shared<OutboxAttributionClient>(world);
}

}  // namespace platform
