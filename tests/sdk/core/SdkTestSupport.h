#pragma once
// Shared pieces of the SDK tests: a world with a scratch data folder and a
// captured log, in-memory app-events and attribution clients, scoped type
// registrations (a program that contains one more module, network or unit),
// and the SDK's object built as the first scene builds it.
#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "platform/AppEvents.h"
#include "platform/Attribution.h"
#include "platform/Discovery.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "sdk/core/IDHolder.h"
#include "sdk/core/SdkObject.h"
#include "sdk/core/TamsaSDKCore.h"
#include "sdk/core/TmLog.h"
#include "tests/platform/ScratchFolder.h"

namespace sdk_test {

using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;
using platform::LogKind;

inline constexpr float kFrame = 1.0f / 60.0f;

/// Registers `Derived` under `Base` for the scope only: the program "contains" one more type.
template <class Base, class Derived>
class ScopedTypeRegistration {
 public:
  ScopedTypeRegistration(const char* fullName, int order) { platform::RegisterType<Base, Derived>(fullName, order); }
  ~ScopedTypeRegistration() {
    auto& entries = platform::discovery_detail::Registry<Base>();
    const std::type_index type(typeid(Derived));
    entries.erase(std::remove_if(entries.begin(), entries.end(), [&](const auto& e) { return e->type == type; }),
                  entries.end());
  }
  ScopedTypeRegistration(const ScopedTypeRegistration&) = delete;
  ScopedTypeRegistration& operator=(const ScopedTypeRegistration&) = delete;
};

/// Takes every registration under `Base` away for the scope: a program without such types.
template <class Base>
class ScopedNoTypes {
 public:
  ScopedNoTypes() { saved_.swap(platform::discovery_detail::Registry<Base>()); }
  ~ScopedNoTypes() { saved_.swap(platform::discovery_detail::Registry<Base>()); }
  ScopedNoTypes(const ScopedNoTypes&) = delete;
  ScopedNoTypes& operator=(const ScopedNoTypes&) = delete;

 private:
  std::vector<std::unique_ptr<platform::TypeInfo<Base>>> saved_;
};

/// An app-events client whose initialisation the test completes.
class FakeAppEventsClient : public platform::AppEventsClient {
 public:
  struct Event {
    std::string name;
    std::optional<platform::AppEventParameters> parameters;
  };
  bool initialized = false;
  int initCalls = 0;
  int activations = 0;
  std::vector<Event> events;
  std::vector<std::function<void()>> pendingInits;
  std::function<void(bool)> visibility;
  /// Called inside LogAppEvent (to observe what else has happened by then).
  std::function<void(const Event&)> onEvent;

  bool IsInitialized() const override { return initialized; }
  void Init(std::function<void()> onInitComplete, std::function<void(bool)> onVisibilityChanged) override {
    ++initCalls;
    pendingInits.push_back(std::move(onInitComplete));
    visibility = std::move(onVisibilityChanged);
  }
  void ActivateApp() override { ++activations; }
  void LogAppEvent(const std::string& eventName, std::optional<float>,
                   const std::optional<platform::AppEventParameters>& parameters) override {
    events.push_back({eventName, parameters});
    if (onEvent) onEvent(events.back());
  }
  /// Ends the pending initialisations, successfully or not.
  void CompleteInit(bool success) {
    initialized = success;
    auto callbacks = std::move(pendingInits);
    pendingInits.clear();
    for (auto& cb : callbacks) cb();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.name);
    return out;
  }
};

/// An attribution client that records its calls ("opt_in", "connect", "send name", "send name=value", "opt_out").
class FakeAttributionClient : public platform::AttributionClient {
 public:
  std::vector<std::string> calls;
  void OptIn() override { calls.push_back("opt_in"); }
  void OptOut() override { calls.push_back("opt_out"); }
  void Connect() override { calls.push_back("connect"); }
  void SendEvent(const std::string& eventName) override { calls.push_back("send " + eventName); }
  void SendEvent(const std::string& eventName, const std::string& value) override {
    calls.push_back("send " + eventName + "=" + value);
  }
};

/// One world per test: scratch data folder, captured log, in-memory clients, the threshold restored after.
class SdkWorld {
 public:
  explicit SdkWorld(TmLogLevel level = TmLogLevel::DEBUG, bool fakeClients = true) {
    world.SetDataFolder(folder.path());
    world.SetLogSink(&log);
    TmLog::level = level;
    if (fakeClients) {
      platform::SetAppEventsClient(world, appEvents);
      platform::SetAttributionClientFactory(world, [this](platform::World&, const std::string& key) {
        attributionKeys.push_back(key);
        return attribution;
      });
    }
  }
  ~SdkWorld() { TmLog::level = TmLogLevel::INFOS; }
  SdkWorld(const SdkWorld&) = delete;
  SdkWorld& operator=(const SdkWorld&) = delete;

  /// Registers an identifier asset with this API key (absent: null key).
  void RegisterAsset(std::optional<std::string> apiKey) {
    auto asset = std::make_shared<TamsaSDK::TmIDHolder>();
    asset->bundleIds = {"ios.bundle", "android.bundle", "123456"};
    asset->tenjinIds.APIKey = std::move(apiKey);
    world.resources().RegisterAsset<TamsaSDK::TmIDHolder>(TamsaSDK::kIdentifierAssetName, asset);
  }

  /// The SDK's object as the first scene builds it; returns its core.
  TamsaSDK::TamsaSDKCore* BuildCore(TamsaSDK::SdkSettings settings = {}) {
    sdkObject = TamsaSDK::BuildSdkObject(world, settings);
    return sdkObject->GetComponent<TamsaSDK::TamsaSDKCore>();
  }

  template <class M>
  M* ModuleOf(TamsaSDK::TamsaSDKCore* core) const {
    for (platform::Transform* child : core->transform().children())
      if (M* m = child->gameObject()->GetComponent<M>()) return m;
    return nullptr;
  }

  std::vector<std::string> Texts() const { return log.Texts(); }
  /// Index of the first line equal to `line` at or after `from`, or -1.
  int LineIndex(const std::string& line, int from = 0) const {
    const auto& lines = log.lines();
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[i].text == line) return i;
    return -1;
  }
  bool HasLine(const std::string& line) const { return LineIndex(line) >= 0; }
  bool HasLine(LogKind kind, const std::string& line) const {
    for (const auto& l : log.lines())
      if (l.kind == kind && l.text == line) return true;
    return false;
  }
  int CountLine(const std::string& line) const {
    int n = 0;
    for (const auto& l : log.lines()) n += l.text == line;
    return n;
  }
  /// Every line of the outbox file ("" when there is none).
  std::string OutboxText() const {
    std::ifstream in(platform::OutboxPath(world));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  /// The outbox's lines, each parsed as JSON.
  std::vector<platform::Json> OutboxRecords() const {
    std::vector<platform::Json> records;
    std::istringstream lines(OutboxText());
    for (std::string line; std::getline(lines, line);) records.push_back(platform::Json::parse(line));
    return records;
  }

  borer_test::ScratchFolder folder;
  platform::CapturingLogSink log;
  platform::World world;
  std::shared_ptr<FakeAppEventsClient> appEvents = std::make_shared<FakeAppEventsClient>();
  std::shared_ptr<FakeAttributionClient> attribution = std::make_shared<FakeAttributionClient>();
  std::vector<std::string> attributionKeys;
  platform::GameObject* sdkObject = nullptr;
};

/// The full line TmLog writes for `message` at `level`.
inline std::string Line(TmLogLevel level, const std::string& message) {
  return std::string("[TmLog - ") + TamsaSDK::TmLoggingFeature::EnumName(level) + "] " + message;
}
inline std::string Debug(const std::string& m) { return Line(TmLogLevel::DEBUG, m); }
inline std::string Infos(const std::string& m) { return Line(TmLogLevel::INFOS, m); }
inline std::string Warning(const std::string& m) { return Line(TmLogLevel::WARNING, m); }
inline std::string Error(const std::string& m) { return Line(TmLogLevel::ERROR, m); }

}  // namespace sdk_test
