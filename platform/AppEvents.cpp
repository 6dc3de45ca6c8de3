#include "platform/AppEvents.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Scene.h"

namespace platform {

namespace {

// The world's client lives in its resources, so it ends with the world.
constexpr const char* kSlotPath = "platform/services/app_events";

struct AppEventsSlot {
  AppEventsClientFactory factory;
  std::shared_ptr<AppEventsClient> client;
};

constexpr const char* kConsentSlotPath = "platform/services/outbox_consent";

// This run's outbox records, whether or not they reached the file.
constexpr const char* kRunOutboxSlotPath = "platform/services/outbox_this_run";

struct RunOutboxSlot {
  std::vector<std::string> lines;
};

// The world's slot of type T at `path` in its resources, made on first use.
template <class T>
T& SlotIn(const World& world, const char* path) {
  Resources& resources = const_cast<World&>(world).resources();
  auto slot = resources.LoadAsset<T>(path);
  if (!slot) {
    slot = std::make_shared<T>();
    resources.RegisterAsset<T>(path, slot);
  }
  return *slot;
}

RunOutboxSlot& RunOutboxOf(const World& world) { return SlotIn<RunOutboxSlot>(world, kRunOutboxSlotPath); }

// The outbox's lines reach the file as they are appended, so a kill loses
// none. The syncs that make them survive a power cut as well are gathered, one
// a frame, by the app-events client's driver while it runs: a start appends
// several lines in its first two frames and would otherwise wait on the disk
// for each. Without a driver each line is synced as it is appended.
constexpr const char* kSyncSlotPath = "platform/services/outbox_sync";

struct OutboxSyncSlot {
  std::string unsynced;    // the outbox file with lines not synced yet; empty: none
  Ref<Component> driver;   // syncs once a frame while it lives
  ~OutboxSyncSlot() { Sync(); }  // the world's end syncs what is left
  void Sync() {
    if (unsynced.empty()) return;
    std::string error;
    if (!SyncFile(unsynced, &error)) Debug::LogWarning("Outbox: " + error);
    unsynced.clear();
  }
};

OutboxSyncSlot& SyncSlotOf(const World& world) { return SlotIn<OutboxSyncSlot>(world, kSyncSlotPath); }

struct OutboxConsentSlot {
  std::map<std::string, OutboxConsent> byClient;
};

AppEventsSlot& SlotOf(World& world) { return SlotIn<AppEventsSlot>(world, kSlotPath); }

std::string UtcNow() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis));
  return text;
}

class OutboxAppEventsClient;

// Drives the client's pending initialisations from the frame loop.
class AppEventsDriver : public Component {
 public:
  std::weak_ptr<OutboxAppEventsClient> client;
  void Update() override;
};

class OutboxAppEventsClient : public AppEventsClient, public std::enable_shared_from_this<OutboxAppEventsClient> {
 public:
  explicit OutboxAppEventsClient(World& world) : world_(&world) {}

  bool IsInitialized() const override { return initialized_; }

  void Init(std::function<void()> onInitComplete, std::function<void(bool)> onVisibilityChanged) override {
    EnsureDriver();  // first, so that this line's sync is gathered with the frame's others
    AppendToOutbox(*world_, kAppEventsOutboxClient, "init");
    visibility_ = std::move(onVisibilityChanged);
    pending_.push_back({std::move(onInitComplete), world_->clock().frameCount});
  }

  void ActivateApp() override { AppendToOutbox(*world_, kAppEventsOutboxClient, "activate_app"); }

  void LogAppEvent(const std::string& eventName, std::optional<float> valueToSum,
                   const std::optional<AppEventParameters>& parameters) override {
    AppendToOutbox(*world_, kAppEventsOutboxClient, "log_app_event", eventName, parameters, valueToSum);
  }

  // Completes the initialisations started on an earlier frame.
  void Tick() {
    const int64_t frame = world_->clock().frameCount;
    std::vector<Pending> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->frame < frame) {
        due.push_back(std::move(*it));
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
    for (Pending& p : due) {
      initialized_ = true;
      if (p.done) p.done();
    }
  }

 private:
  struct Pending {
    std::function<void()> done;
    int64_t frame;
  };

  void EnsureDriver() {
    if (driver_) return;
    GameObject* object = world_->CreateObject("AppEventsClient");
    world_->DontDestroyOnLoad(object);
    AppEventsDriver* d = object->AddComponent<AppEventsDriver>();
    d->client = weak_from_this();
    driver_ = d;
    SyncSlotOf(*world_).driver = d;
  }

  World* world_;
  bool initialized_ = false;
  std::vector<Pending> pending_;
  std::function<void(bool)> visibility_;
  Ref<AppEventsDriver> driver_;
};

void AppEventsDriver::Update() {
  SyncOutbox(world());
  if (auto c = client.lock()) c->Tick();
}

}  // namespace

std::shared_ptr<AppEventsClient> AppEventsClientFor(World& world) {
  AppEventsSlot& slot = SlotOf(world);
  if (!slot.client) slot.client = slot.factory ? slot.factory(world) : MakeOutboxAppEventsClient(world);
  return slot.client;
}

void SetAppEventsClientFactory(World& world, AppEventsClientFactory factory) {
  AppEventsSlot& slot = SlotOf(world);
  slot.factory = std::move(factory);
  slot.client.reset();
}

void SetAppEventsClient(World& world, std::shared_ptr<AppEventsClient> client) {
  SlotOf(world).client = std::move(client);
}

std::shared_ptr<AppEventsClient> MakeOutboxAppEventsClient(World& world) {
  return std::make_shared<OutboxAppEventsClient>(world);
}

std::string OutboxPath(const World& world) {
  if (world.dataFolder().empty()) return {};
  return (world.dataFolder() / "outbox.jsonl").string();
}

void SetOutboxConsent(World& world, const std::string& client, OutboxConsent consent) {
  auto slot = world.resources().LoadAsset<OutboxConsentSlot>(kConsentSlotPath);
  if (!slot) {
    slot = std::make_shared<OutboxConsentSlot>();
    world.resources().RegisterAsset<OutboxConsentSlot>(kConsentSlotPath, slot);
  }
  slot->byClient[client] = std::move(consent);
}

OutboxConsent OutboxConsentOf(const World& world, const std::string& client) {
  auto slot = const_cast<World&>(world).resources().LoadAsset<OutboxConsentSlot>(kConsentSlotPath);
  if (!slot) return {};
  auto it = slot->byClient.find(client);
  return it == slot->byClient.end() ? OutboxConsent{} : it->second;
}

std::string OutboxLine(const World& world, const std::string& client, const std::string& operation,
                       const std::optional<std::string>& eventName,
                       const std::optional<nlohmann::ordered_json>& parameters, std::optional<float> valueToSum) {
  nlohmann::ordered_json record;
  record["time"] = UtcNow();
  record["client"] = client;
  record["operation"] = operation;
  record["event"] = eventName ? nlohmann::ordered_json(*eventName) : nlohmann::ordered_json(nullptr);
  record["parameters"] = parameters ? *parameters : nlohmann::ordered_json(nullptr);
  if (valueToSum) record["valueToSum"] = *valueToSum;
  const OutboxConsent consent = OutboxConsentOf(world, client);
  record["law"] = consent.law;
  record["consent"] = consent.consent;
  // Event names and parameters come from the game; dump() escapes any newline in them,
  // so a record always stays on one line.
  return record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

bool AppendToOutbox(const World& world, const std::string& client, const std::string& operation,
                    const std::optional<std::string>& eventName,
                    const std::optional<nlohmann::ordered_json>& parameters, std::optional<float> valueToSum) {
  const std::string path = OutboxPath(world);
  if (path.empty()) return false;
  const std::string line = OutboxLine(world, client, operation, eventName, parameters, valueToSum);
  std::string error;
  OutboxSyncSlot& sync = SyncSlotOf(world);
  const Component* driver = sync.driver.get();
  const bool later = driver && driver->isActiveAndEnabled();
  if (sync.unsynced != path) sync.Sync();  // another data folder's lines are not left behind
  if (world.writesDataFolder() &&
      (!EnsurePrivateFolder(world.dataFolder().string(), &error) ||
       !AppendLine(path, line, &error, later ? AppendSync::Later : AppendSync::Now))) {
    Debug::LogWarning("Outbox: cannot append to " + path + ": " + error);
    return false;
  }
  if (world.writesDataFolder()) {
    if (later) sync.unsynced = path;
    else sync.unsynced.clear();  // synced with this line
  }
  // Written, or kept in memory only, as a run that writes no file asked.
  RunOutboxOf(world).lines.push_back(line);
  return true;
}

const std::vector<std::string>& OutboxLinesThisRun(const World& world) { return RunOutboxOf(world).lines; }

void SyncOutbox(const World& world) { SyncSlotOf(world).Sync(); }

}  // namespace platform
