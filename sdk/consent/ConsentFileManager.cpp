#include "sdk/consent/ConsentFileManager.h"

#include <cctype>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <system_error>

#include "platform/Files.h"
#include "platform/Preferences.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "sdk/consent/ConsentFileCodec.h"
#include "sdk/consent/ConsentSettings.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

using TamsaSDK::Concat;
using TamsaSDK::TmLoggingFeature::TmLog;
using TamsaSDK::TmLoggingFeature::TmLogLevel;

namespace TamsaSDK {

namespace {

// The consent file of a run that writes nothing to its data folder: the bytes
// a save would have written, kept in the world's resources for the run.
constexpr const char* kKeptInMemoryPath = "sdk/consent/file_kept_in_memory";

struct ConsentFileInMemory {
  std::string bytes;
};

}  // namespace

const std::string* ConsentFileManager::KeptInMemory(platform::World& world) {
  auto kept = world.resources().LoadAsset<ConsentFileInMemory>(kKeptInMemoryPath);
  return kept ? &kept->bytes : nullptr;
}

std::string ConsentFileManager::file_path() {
  // The folder comes from the running world rather than from a static set at start-up,
  // so each world (one per test) keeps its consent in its own data folder. Without a data
  // folder there is nowhere to keep it: an empty path would put it at the file-system root.
  platform::World* world = platform::World::TryCurrent();
  if (!world || world->dataFolder().empty()) return {};
  return world->dataFolder().string() + folder_name;
}

std::string ConsentFileManager::consent_file() {
  std::string folder = file_path();
  return folder.empty() ? folder : folder + file_name;
}

bool ConsentFileManager::SaveConsent(const ConsentData& user_data) {
  SerializableConsentData data;
  data.applicableLaw = user_data.ApplicableLaw();
  data.consentStatus = StatusName(user_data.ConsentStatus());
  // One walk of the map, so that keys[i] and values[i] belong together.
  for (const auto& [key, value] : *user_data.ModuleStatus()) {
    data.keys.push_back(key);
    data.values.push_back(value);
  }

  std::string folder = file_path();
  if (folder.empty()) {
    TmLog::Log("Can't save consent file: no persistent data folder", TmLogLevel::ERROR);
    return false;
  }
  platform::World& world = platform::World::Current();
  std::string error;
  std::vector<uint8_t> bytes;
  try {
    bytes = WriteConsentFile(data, ConsentSettings::Current().consentLibraryName);
  } catch (const std::length_error& e) {
    TmLog::Log(Concat("Can't save consent file: ", e.what()), TmLogLevel::ERROR);
    return false;
  }
  // The folder holds the user's consent: readable by its user only.
  if (world.writesDataFolder() && !platform::EnsurePrivateFolder(folder.substr(0, folder.size() - 1), &error)) {
    TmLog::Log(Concat("Can't save consent file: ", error), TmLogLevel::ERROR);
    return false;
  }
  // Replaced all at once: a crash or a full disk mid-write leaves the previous file whole
  // instead of a truncated one that would lose the user's answer.
  std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (!world.writesDataFolder()) {
    auto kept = std::make_shared<ConsentFileInMemory>();
    kept->bytes.assign(view);
    world.resources().RegisterAsset<ConsentFileInMemory>(kKeptInMemoryPath, kept);
    return true;
  }
  // Every start saves the answer it applied, mostly the one it read: a file that holds these
  // bytes already was synced when they were written, and the start need not wait on the disk.
  if (platform::FileHolds(folder + file_name, view)) return true;
  if (!platform::WriteFileAtomic(folder + file_name, view, &error)) {
    TmLog::Log(Concat("Can't save consent file: ", error), TmLogLevel::ERROR);
    return false;
  }
  return true;
}

void ConsentFileManager::LoadConsent(ConsentData& user_data) {
  std::string path = consent_file();
  platform::World* world = platform::World::TryCurrent();
  const std::string* kept = world ? KeptInMemory(*world) : nullptr;
  std::error_code ec;
  if (!kept && (path.empty() || !std::filesystem::exists(path, ec))) {
    TmLog::Log(Concat("Consent file does not exist: ", path), TmLogLevel::WARNING);
    return;
  }
  std::string error;
  std::optional<std::string> content = kept ? std::optional<std::string>(*kept)
                                            : platform::ReadFile(path, &error, max_file_bytes);
  if (!content) {
    TmLog::Log(Concat("Can't read consent file: ", error), TmLogLevel::WARNING);
    return;
  }
  if (content->empty()) return;  // nothing saved yet: the record stays as it is

  std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(content->data()), content->size());
  std::string why;
  std::optional<SerializableConsentData> file = ReadConsentFile(bytes, &why);
  if (!file) {
    TmLog::Log(Concat("Consent file is not usable, keeping the current consent: ", why), TmLogLevel::WARNING);
    return;
  }

  std::string law = user_data.ApplicableLaw();
  ConsentData::Status status = user_data.ConsentStatus();
  ConsentMergeResult result = MergeInto(*file, law, status, *user_data.ModuleStatus(), StatusFromName);
  user_data.SetApplicableLaw(law);
  user_data.SetConsentStatus(status);
  if (result == ConsentMergeResult::UnknownStatus) {
    TmLog::Log(Concat("Consent file has an unknown status ", file->consentStatus,
                      ": status and module consents not loaded"),
               TmLogLevel::WARNING);
  } else if (result == ConsentMergeResult::CountMismatch) {
    TmLog::Log(Concat("Consent file has ", file->keys.size(), " module names for ", file->values.size(),
                      " consents: module consents not loaded"),
               TmLogLevel::WARNING);
  }
}

namespace {

// "user_consent.save.tmp", or an earlier version's "user_consent.save.tmp-" followed by
// the six letters and digits that mkstemp puts there.
bool IsOurTemporaryFile(const std::string& name) {
  const std::string base = std::string(ConsentFileManager::file_name) + platform::kTemporarySuffix;
  if (name == base) return true;
  if (name.size() != base.size() + 7 || name.compare(0, base.size(), base) != 0 || name[base.size()] != '-')
    return false;
  for (std::size_t i = base.size() + 1; i < name.size(); ++i)
    if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
  return true;
}

}  // namespace

int ConsentFileManager::RemoveStaleTemporaryFiles() {
  const std::string folder = file_path();
  platform::World* world = platform::World::TryCurrent();
  if (folder.empty() || (world && !world->writesDataFolder())) return 0;
  int removed = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    // Only regular files or links of ours; a folder of that name is not something we made.
    if (!IsOurTemporaryFile(name) || entry.is_directory(ec)) continue;
    std::error_code removeError;
    if (std::filesystem::remove(entry.path(), removeError)) {
      ++removed;
      TmLog::Log(Concat("Removed a consent file save left unfinished: ", name), TmLogLevel::DEBUG);
    } else if (removeError) {
      TmLog::Log(Concat("Can't remove the unfinished consent file save ", name, ": ", removeError.message()),
                 TmLogLevel::WARNING);
    }
  }
  return removed;
}

}  // namespace TamsaSDK

bool OldVersionChecker::WasGDPRCompliant() {
  return platform::World::Current().preferences().GetInt(agreement_key, 0) == 1;
}
