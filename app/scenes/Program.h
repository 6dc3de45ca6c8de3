#pragma once
// The program's world: data folder, preference store, log, web client,
// resources and the two scenes, shared by the headless runner and the window
// front end.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/config/Config.h"
#include "platform/FolderLock.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/HttpClient.h"

namespace platform {
struct HttpSettings;
}

namespace borer {

class HeldLog;

/// Build index of the first scene (the SDK and the consent popups).
inline constexpr int kFirstScene = 0;
/// Build index of the game scene.
inline constexpr int kGameScene = 1;

struct ProgramOptions {
  std::string assetsDir;  ///< folder holding config.json and the other assets
  std::string configOverride;
  /// "Component.field=VALUE" settings merged over the configuration, in order.
  std::vector<std::string> settings;
  std::string dataDir;    ///< empty: the persistent data folder
  bool quietTerminal = false;  ///< plain log lines go to the log file only
  /// Nothing is written anywhere: no data folder made, no lock or log file,
  /// preferences, consent and outbox in memory only.
  bool noSave = false;
  /// A run that could not save is refused by Init instead of running on.
  bool requireSaving = false;
};

class Program {
 public:
  Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program();

  /// Reads the configuration, takes the data folder (one process per folder)
  /// and prepares the world; false with `error` when something stops the
  /// program before anything runs.
  bool Init(const ProgramOptions& options, std::string* error);
  /// The checks Init makes before it touches the data folder, on a scratch
  /// program: true when Init would accept the configuration.
  static bool CheckConfiguration(const ProgramOptions& options, std::string* error);
  /// Loads the scene the program starts in.
  void Start();

  platform::World& world() { return *world_; }
  const Config& config() const { return config_; }
  Config& config() { return config_; }
  const std::filesystem::path& dataFolder() const { return dataFolder_; }
  /// Why this run saves nothing (empty when it saves, and with noSave).
  const std::string& saveProblem() const { return saveProblem_; }
  /// Every log line of the run, for summaries and tests.
  const platform::CapturingLogSink& capturedLog() const { return captured_; }

 private:
  /// Configuration, world and content: everything before the data folder.
  bool LoadConfiguration(const ProgramOptions& options, std::string* error);
  bool TakeDataFolder(const ProgramOptions& options, std::string* error);
  bool LockDataFolder(const ProgramOptions& options, std::string* error);
  bool OpenPreferences(const ProgramOptions& options, std::string* error);

  Config config_;
  platform::HttpSettings web_;
  std::filesystem::path dataFolder_;
  std::string saveProblem_;
  std::unique_ptr<platform::FolderLock> lock_;
  std::unique_ptr<platform::TerminalFileLogSink> terminal_;
  std::unique_ptr<platform::LogSink> notices_;
  std::unique_ptr<HeldLog> prefsLog_;
  platform::CapturingLogSink captured_;
  platform::TeeLogSink tee_;
  std::unique_ptr<platform::World> world_;
};

/// Registers the templates, sprites and assets of the game (app/scenes/GameScene.cpp).
void RegisterGameContent(platform::World& world, const Config& config);
/// Builds the game scene (build index 1).
void BuildGameScene(platform::World& world, const Config& config);
/// Registers the SDK's resources (app/scenes/FirstScene.cpp).
bool RegisterSdkContent(platform::World& world, const Config& config, const std::string& assetsDir,
                        std::string* error);
/// The web client's timeouts from the configuration ("Web" section); false with `error` naming
/// the key when one is not above 0 or over the longest allowed (app/scenes/FirstScene.cpp).
bool ReadWebSettings(const Config& config, platform::HttpSettings* out, std::string* error);
/// Builds the first scene (build index 0): the SDK object and the consent hook.
void BuildFirstScene(platform::World& world, const Config& config);

}  // namespace borer
