#include "app/scenes/Program.h"

#include "app/config/AssetsFolder.h"

#include <array>
#include <string_view>
#include <system_error>

#include "app/config/GameConfig.h"
#include "platform/Files.h"
#include "platform/Preferences.h"
#include "platform/HttpClient.h"

namespace borer {

namespace {

namespace fs = std::filesystem;

// What every first run meets (no consent answered yet, no ads network, the
// protocol still to come) is no cause for alarm: the SDK reports these as
// warnings, and the program keeps them as plain lines of the log, off the
// terminal. The SDK's own texts and levels stay as they are for everyone
// else listening (tests, the summary).
class FirstRunNotices : public platform::LogSink {
 public:
  explicit FirstRunNotices(platform::LogSink* next) : next_(next) {}
  void Write(platform::LogKind kind, std::string_view line) override {
    static constexpr std::array<std::string_view, 4> kNormal = {
        "Consent file does not exist: ",
        "No ads mediation SDK detected",
        "No acquisition SDK detected",
        "Protocol not set yet.",
    };
    static constexpr std::string_view kWarningTag = "[TmLog - WARNING] ";
    if (kind == platform::LogKind::Warning) {
      for (std::string_view normal : kNormal) {
        if (line.find(normal) == std::string_view::npos) continue;
        std::string plain(line);
        if (plain.starts_with(kWarningTag)) plain = "[TmLog - INFOS] " + plain.substr(kWarningTag.size());
        next_->Write(platform::LogKind::Info, plain);
        return;
      }
    }
    next_->Write(kind, line);
  }

 private:
  platform::LogSink* next_;
};

}  // namespace

// Holds lines back until it is known where they belong, then passes them and
// everything after on.
class HeldLog : public platform::LogSink {
 public:
  void Write(platform::LogKind kind, std::string_view line) override {
    if (target_) target_->Write(kind, line);
    else held_.Write(kind, line);
  }
  void Release(platform::LogSink* target) {
    for (const auto& line : held_.lines()) target->Write(line.kind, line.text);
    held_.Clear();
    target_ = target;
  }

 private:
  platform::CapturingLogSink held_;
  platform::LogSink* target_ = nullptr;
};

namespace {

// Everything the program and the SDK keep in the data folder.
constexpr const char* kDataFiles[] = {
    platform::FolderLock::kFileName, "borer.log", "prefs.db", "prefs.db-wal", "prefs.db-shm", "outbox.jsonl",
    ".TamsaSDK", ".TamsaSDK/user_consent.save",
};

}  // namespace

Program::Program() = default;

Program::~Program() {
  // The world's components may log while they are torn down.
  world_.reset();
}

bool Program::CheckConfiguration(const ProgramOptions& options, std::string* error) {
  Program scratch;
  return scratch.LoadConfiguration(options, error);
}

bool Program::LoadConfiguration(const ProgramOptions& options, std::string* error) {
  std::optional<std::string> found = FindAssetsFolder(options.assetsDir, error);
  if (!found) return false;
  const std::string assets = *found;
  auto config = Config::Load(assets + "/config.json", options.configOverride, error);
  if (!config) return false;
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

  if (!TakeDataFolder(options, error)) return false;
  w.SetLogSink(&tee_);
  w.SetDataFolder(dataFolder_);
  w.SetWritesDataFolder(!options.noSave);
  if (!OpenPreferences(options, error)) return false;
  w.SetWebClient(std::make_unique<platform::HttpClient>(web_));
  w.openUrl = [](const std::string& url) {
    std::string openError;
    bool ok = platform::OpenUrl(url, &openError);
    if (!ok) platform::Debug::LogWarning("Cannot open " + url + ": " + openError);
    return ok;
  };

  const Config* cfg = &config_;
  w.RegisterScene(kFirstScene, "SDK", [cfg](platform::World& world) { BuildFirstScene(world, *cfg); });
  w.RegisterScene(kGameScene, "Game", [cfg](platform::World& world) { BuildGameScene(world, *cfg); });
  return true;
}

// The folder, private; its lock, before anything in it is opened, so a
// refused second process touches nothing of the first one's; then the log.
bool Program::TakeDataFolder(const ProgramOptions& options, std::string* error) {
  dataFolder_ = options.dataDir.empty() ? platform::DefaultDataFolder() : options.dataDir;
  std::error_code ec;
  // A data folder that is itself a link (to another disk, say), or that sits
  // under linked folders (a home folder on a shared machine), is the user's
  // choice: the way to it is resolved once, here, and every file of ours is
  // then opened by the resolved path, refusing a link only where one of our
  // own files or folders belongs.
  if (fs::is_symlink(dataFolder_, ec) && !fs::exists(dataFolder_, ec)) {
    *error = "cannot use the data folder " + dataFolder_.string() + ": it is a symbolic link to nothing";
    return false;
  }
  if (fs::path resolved = fs::weakly_canonical(dataFolder_, ec); !ec) dataFolder_ = resolved;
  // A run that saves nothing writes nothing anywhere: no folder made, no
  // lock, no log file; what it would keep there stays in memory.
  std::string folderError, folderWarning;
  if (!options.noSave && !platform::EnsurePrivateFolder(dataFolder_.string(), &folderError, &folderWarning)) {
    *error = "cannot use the data folder " + dataFolder_.string() + ": " + folderError;
    return false;
  }

  // A symbolic link where one of our files belongs would have us write
  // outside the folder: refused before anything is opened. (Each write opens
  // without following links too, for a link planted during the run.)
  for (const char* name : kDataFiles) {
    const fs::path file = dataFolder_ / name;
    if (fs::is_symlink(file, ec)) {
      *error = "cannot use the data folder " + dataFolder_.string() + ": " + file.string() +
               " is a symbolic link; refusing to write through it";
      return false;
    }
  }

  if (!options.noSave && !LockDataFolder(options, error)) return false;

  const std::string logPath = options.noSave ? std::string() : (dataFolder_ / "borer.log").string();
  std::string logError;
  terminal_ = std::make_unique<platform::TerminalFileLogSink>(logPath, options.quietTerminal, &logError);
  notices_ = std::make_unique<FirstRunNotices>(terminal_.get());
  tee_.Add(notices_.get());
  tee_.Add(&captured_);
  if (!logError.empty()) tee_.Write(platform::LogKind::Warning, logError);
  if (!folderWarning.empty()) tee_.Write(platform::LogKind::Warning, folderWarning);
  return true;
}

bool Program::LockDataFolder(const ProgramOptions& options, std::string* error) {
  std::string lockError;
  long otherPid = 0;
  switch (platform::FolderLock::Acquire(dataFolder_.string(), &lock_, &otherPid, &lockError)) {
    case platform::FolderLock::Result::Locked:
      break;
    case platform::FolderLock::Result::Busy:
      *error = lockError;
      return false;
    case platform::FolderLock::Result::Unavailable:
      saveProblem_ = lockError;
      if (options.requireSaving) {
        *error = "nothing could be saved this run: " + lockError + " (give --no-save to run anyway)";
        return false;
      }
      break;
  }
  return true;
}

bool Program::OpenPreferences(const ProgramOptions& options, std::string* error) {
  platform::World& w = *world_;
  if (options.noSave) {
    tee_.Write(platform::LogKind::Info, "Preferences: kept in memory (--no-save); nothing will be saved this run");
    w.SetPreferences(std::make_unique<platform::MemoryPreferenceStore>());
    return true;
  }
  // What the store says while it opens is held back until it is known
  // whether the run can go on without saving.
  prefsLog_ = std::make_unique<HeldLog>();
  std::string problem;
  auto store =
      platform::SqlitePreferenceStore::Open((dataFolder_ / "prefs.db").string(), prefsLog_.get(), {}, &problem);
  if (!store->IsPersistent()) {
    if (problem.empty()) problem = "the preference store cannot be used";
    if (saveProblem_.empty()) saveProblem_ = problem;
    if (options.requireSaving) {
      *error = "nothing could be saved this run: " + problem + " (give --no-save to run anyway)";
      return false;
    }
  }
  prefsLog_->Release(&tee_);
  w.SetPreferences(std::move(store));
  return true;
}

void Program::Start() { world_->LoadSceneNow(kFirstScene); }

}  // namespace borer
