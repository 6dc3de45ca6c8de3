/*
 * Sets up a run in two stages: the configuration is loaded, merged and checked against a new
 * world, then the data folder, log, preferences, web client and scenes are attached to that world.
 * The first stage also runs alone, as a check that leaves the data folder untouched. Start needs a
 * successful Init, since the world does not exist before it.
 */
#include "app/Program.h"

#include "app/GameConfig.h"
#include "platform/files.h"
#include "platform/preferences.h"
#include "platform/web.h"

namespace borer {

// Resetting here, before the members are destroyed, keeps the log sinks alive whatever order the
// members are declared in.
Program::~Program() {
  // The world's components may log while they are torn down.
  world_.reset();
}

// The scratch program stops short of Init's own steps, so no log file or preference store is
// opened, and its world goes when it returns.
bool Program::CheckConfiguration(const ProgramOptions& options, std::string* error) {
  Program scratch;
  return scratch.LoadConfiguration(options, error);
}

bool Program::LoadConfiguration(const ProgramOptions& options, std::string* error) {
  std::string assets = options.assetsDir.empty() ? std::string(BORER_ASSETS_DIR) : options.assetsDir;
  auto config = Config::Load(assets + "/config.json", options.configOverride, error);
  if (!config) return false;
  // Merged after the override file, in the order given, and the first bad setting stops the load.
  for (const std::string& setting : options.settings) {
    std::string why;
    if (!config->MergeSetting(setting, &why)) {
      *error = "--set " + setting + ": " + why;
      return false;
    }
  }
  config_ = std::move(*config);

  // Content first: it checks the rest of the configuration, so a bad value
  // stops the program before the data folder is touched.
  world_ = std::make_unique<platform::World>();
  platform::World& w = *world_;
  RegisterGameContent(w, config_);
  if (!RegisterSdkContent(w, config_, assets, error)) return false;
  if (!ReadWebSettings(config_, &web_, error)) return false;
  return ValidateGameConfig(config_, error);
}

bool Program::Init(const ProgramOptions& options, std::string* error) {
  if (!LoadConfiguration(options, error)) return false;
  platform::World& w = *world_;

  dataFolder_ = options.dataDir.empty() ? platform::DefaultDataFolder() : options.dataDir;
  std::string folderError;
  // Must come before the log file and prefs.db, which are both opened inside this folder.
  if (!platform::EnsurePrivateFolder(dataFolder_.string(), &folderError)) {
    *error = "cannot use the data folder " + dataFolder_.string() + ": " + folderError;
    return false;
  }

  terminal_ = std::make_unique<platform::TerminalFileLogSink>((dataFolder_ / "borer.log").string(),
                                                              options.quietTerminal);
  tee_.Add(terminal_.get());
  tee_.Add(&captured_);

  w.SetLogSink(&tee_);
  w.SetDataFolder(dataFolder_);
  w.SetPreferences(platform::SqlitePreferenceStore::Open((dataFolder_ / "prefs.db").string(), &tee_));
  w.SetWebClient(std::make_unique<platform::WebClient>(web_));
  w.openUrl = [](const std::string& url) {
    std::string openError;
    bool ok = platform::OpenUrl(url, &openError);
    if (!ok) platform::Debug::LogWarning("Cannot open " + url + ": " + openError);
    return ok;
  };

  // The scene callbacks hold a pointer to config_, not a copy, so this Program must stay in place
  // for as long as its world can load scenes.
  const Config* cfg = &config_;
  w.RegisterScene(kFirstScene, "SDK", [cfg](platform::World& world) { BuildFirstScene(world, *cfg); });
  w.RegisterScene(kGameScene, "Game", [cfg](platform::World& world) { BuildGameScene(world, *cfg); });
  return true;
}

void Program::Start() { world_->LoadSceneNow(kFirstScene); }

}  // namespace borer
