#pragma once
// Shared pieces of the consent tests: a world with its own data folder and
// captured log, the SDK's scene object with probe modules, and loopback HTTP
// endpoints for the geolocation request.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/HttpClient.h"
#include "sdk/consent/ConsentFileCodec.h"
#include "sdk/consent/ConsentFileManager.h"
#include "sdk/consent/ConsentResources.h"
#include "sdk/consent/HeadlessConsent.h"
#include "sdk/consent/IDFATrackerFeature.h"
#include "sdk/consent/TamsaUserConsentPopup.h"
#include "sdk/consent/UserConsentFeature.h"
#include "sdk/core/ModuleTemplate.h"
#include "sdk/core/SdkObject.h"
#include "sdk/core/TmLog.h"
#include "tests/platform/ScratchFolder.h"
#include "tests/support/GeoServer.h"
#include "tests/support/SilentPort.h"

namespace consent_test {

using TamsaSDK::LawBehaviour;
using TamsaSDK::UserConsentFeature::UserConsentFeature;
using Status = ConsentData::Status;

inline constexpr float kFrame = 1.0f / 60.0f;
inline const std::vector<std::string> kModuleIds = {"Analytics", "AdsMediationModule", "Acquisition"};

/// A consent module that records every decision it is told.
class ProbeModule : public TamsaSDK::ModuleWithConsent {
 public:
  std::string id;
  std::vector<bool> updates;
  std::string Identifier() const override { return id; }
  void ConsentUpdate(bool status) override { updates.push_back(status); }

 protected:
  void SetIdentifier(std::string) override {}
};

/// The game's side: counts ConsentLawAccepted.
class ProbeProtocol : public ConsentLawProtocol {
 public:
  int accepted = 0;
  std::function<void()> onAccepted;
  void ConsentLawAccepted() override {
    ++accepted;
    if (onAccepted) onAccepted();
  }
};

/// One world per test: a scratch data folder, captured log at DEBUG, the consent resources.
class ConsentWorld {
 public:
  explicit ConsentWorld(ConsentSettings settings = {}) {
    world.SetDataFolder(folder.path());
    world.SetLogSink(&log);
    TamsaSDK::TmLoggingFeature::TmLog::level = TamsaSDK::TmLoggingFeature::TmLogLevel::DEBUG;
    RegisterConsentResources(world.resources(), settings);
  }
  ~ConsentWorld() { TamsaSDK::TmLoggingFeature::TmLog::level = TamsaSDK::TmLoggingFeature::TmLogLevel::INFOS; }

  /// Replaces the settings asset (the geolocation endpoint of a server started later).
  void SetSettings(const ConsentSettings& settings) {
    world.resources().RegisterAsset(kConsentSettingsPath, std::make_shared<ConsentSettings>(settings));
  }
  void SetEndpoint(const std::string& url) {
    ConsentSettings s;
    s.geolocationEndpoint = url;
    SetSettings(s);
  }
  /// Short timeouts, so a silent server ends within the test.
  void UseFastWebClient() {
    platform::HttpSettings s;
    s.connectTimeoutMs = 500;
    s.totalTimeoutMs = 1200;
    world.SetWebClient(std::make_unique<platform::HttpClient>(s));
  }

  /// The SDK's object as the core builds it: tracking feature, consent feature, modules.
  void CreateSdk(bool grantFullConsent, LawBehaviour law = LawBehaviour::DEFAULT,
                 const std::vector<std::string>& ids = kModuleIds) {
    sdk = world.CreateObject("TamsaSDK");
    std::vector<TamsaSDK::ModuleWithConsent*> list;
    for (const auto& id : ids) {
      auto* m = world.CreateObject(id, &sdk->transform())->AddComponent<ProbeModule>();
      m->id = id;
      modules.push_back(m);
      list.push_back(m);
    }
    tracker = sdk->AddComponent<TamsaSDK::IDFATrackerFeature>();
    feature = sdk->AddComponent<UserConsentFeature>();
    feature->InitModuleList(list, grantFullConsent, law);
  }
  /// Runs the start steps (the file is merged), then hands the protocol over.
  void Begin() {
    world.Step(kFrame);
    feature->SetProtocol(&protocol);
  }

  ProbeModule* Module(const std::string& id) const {
    for (auto* m : modules)
      if (m->id == id) return m;
    return nullptr;
  }
  std::vector<std::vector<bool>> Updates() const {
    std::vector<std::vector<bool>> out;
    for (auto* m : modules) out.push_back(m->updates);
    return out;
  }
  std::optional<platform::Json> File() const { return headless_consent::ReadConsentFileSummary(folder.path()); }
  std::string FilePath() const {
    return folder.path() + TamsaSDK::ConsentFileManager::folder_name + TamsaSDK::ConsentFileManager::file_name;
  }
  void WriteFile(const SerializableConsentData& data) const {
    std::filesystem::create_directories(folder.path() + TamsaSDK::ConsentFileManager::folder_name);
    auto bytes = WriteConsentFile(data, kDefaultConsentLibraryName);
    std::ofstream(FilePath(), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<std::streamsize>(bytes.size()));
  }
  /// True when a captured line reads exactly `line`.
  bool HasLine(const std::string& line) const {
    for (const auto& l : log.lines())
      if (l.text == line) return true;
    return false;
  }
  /// Index of the first line equal to `line` at or after `from`, or -1.
  int LineIndex(const std::string& line, int from = 0) const {
    const auto& lines = log.lines();
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
      if (lines[i].text == line) return i;
    return -1;
  }
  /// Steps frames until `done` holds or a few seconds of real time have passed (network waits only).
  bool StepUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      world.Step(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  }

  /// A few more frames, so a second (wrong) callback would show.
  void RunFramesForLateCallbacks(int frames = 5) {
    for (int i = 0; i < frames; ++i) world.Step(kFrame);
  }

  borer_test::ScratchFolder folder;
  platform::CapturingLogSink log;
  platform::World world;
  platform::GameObject* sdk = nullptr;
  UserConsentFeature* feature = nullptr;
  TamsaSDK::IDFATrackerFeature* tracker = nullptr;
  std::vector<ProbeModule*> modules;
  ProbeProtocol protocol;
};

/// The program's two scenes on `world`: the first builds the SDK object with
/// `settings` and the consent hook, the second is the game's; the first is loaded.
/// Register the identifier asset before.
inline void LoadConsentFirstScene(platform::World& world, const TamsaSDK::SdkSettings& settings) {
  RegisterConsentResources(world.resources());
  world.RegisterScene(0, "First", [settings](platform::World& w) {
    TamsaSDK::BuildSdkObject(w, settings);
    CreateConsentHook(w);
  });
  world.RegisterScene(1, "Game", [](platform::World& w) { w.CreateObject("GM"); });
  world.LoadSceneNow(0);
}

inline platform::Json FileJson(const std::string& law, const std::string& status,
                               const std::vector<std::pair<std::string, bool>>& modules) {
  platform::Json m = platform::Json::object();
  for (const auto& [k, v] : modules) m[k] = v;
  return platform::Json{{"law", law}, {"status", status}, {"modules", m}};
}

/// A file's record as stored; the law and the status may be null, and the counts of keys and values may differ.
inline SerializableConsentData Record(std::optional<std::string> law, std::optional<std::string> status,
                                      std::vector<std::string> keys, std::vector<bool> values) {
  SerializableConsentData d;
  d.applicableLaw = std::move(law);
  d.consentStatus = std::move(status);
  d.keys = std::move(keys);
  d.values = std::move(values);
  return d;
}

using test_support::GeoServer;

using test_support::SilentPort;

}  // namespace consent_test
