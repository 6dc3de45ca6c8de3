#pragma once
// The consent file: the data folder + "/.TamsaSDK/" + "user_consent.save",
// one `SerializableConsentData` record in the platform serializer's format
// (see ConsentFileCodec.h). Written whole after every consent decision, read
// once per run and merged into the live record.
#include <string>

#include "sdk/consent/ConsentData.h"

namespace platform {
class World;
}

namespace TamsaSDK {

class ConsentFileManager {
 public:
  static constexpr const char* folder_name = "/.TamsaSDK/";
  static constexpr const char* file_name = "user_consent.save";
  /// Largest file the load accepts; a real consent file is a few hundred bytes.
  static constexpr std::size_t max_file_bytes = 1u << 20;

  /// The current world's data folder followed by "/.TamsaSDK/"; empty when the
  /// world has no data folder (nothing is then read or written).
  static std::string file_path();
  /// file_path() + file_name, or empty.
  static std::string consent_file();

  /// Writes `user_data` to the consent file, replacing it atomically. A failure
  /// is logged as an error and the caller carries on; returns whether it was written.
  static bool SaveConsent(const ConsentData& user_data);
  /// Merges the consent file into `user_data`: law, then status, then each module
  /// value (entries the file does not mention are kept). A missing or unusable
  /// file leaves the record unchanged, with a warning.
  static void LoadConsent(ConsentData& user_data);
  /// Removes the temporary files that a save interrupted by a kill left beside the consent
  /// file: the fixed "user_consent.save.tmp", and the "user_consent.save.tmp-XXXXXX" files
  /// of earlier versions. Nothing else in the folder is touched. Returns how many it removed.
  static int RemoveStaleTemporaryFiles();
  /// In a world that writes nothing to its data folder (World::writesDataFolder), saves keep the
  /// file's bytes here instead, and loads read them first: the last saved bytes, or null.
  static const std::string* KeptInMemory(platform::World& world);
};

}  // namespace TamsaSDK

/// Recognises a GDPR agreement given under an older version of the SDK.
class OldVersionChecker {
 public:
  static constexpr const char* agreement_key = "sdkbundle_gdpr_agreement";
  /// True exactly when the preference integer "sdkbundle_gdpr_agreement" is 1 (missing reads 0).
  static bool WasGDPRCompliant();
};
