#pragma once
// Binary codec of the consent file.
//
// The file is one object graph in the platform serializer's binary format
// ([MS-NRBF]): a stream header, the library record of the game's code, the
// `SerializableConsentData` class record with its four members, the two generic
// lists (`_items` / `_size` / `_version`), their item arrays and an end record.
//
// The writer produces the records in the order and with the object ids that the
// platform's serializer uses, so a file we write is byte-identical to one the
// platform would write for the same data. The reader is for untrusted input: it
// accepts any record order and reference placement the format allows and fails
// with a message, never a crash, on anything it cannot use.
//
// Standard library only: this file and its .cpp are also built into the fuzzer.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sdk/consent/SerializableConsentData.h"

/// Library name the platform records for the game's own code.
inline constexpr const char* kDefaultConsentLibraryName =
    "GameCode, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";

/// Serializes `data` as the consent file, the class recorded under `libraryName`.
/// Throws std::length_error for a list or string that the format cannot count (2^31 or more).
std::vector<uint8_t> WriteConsentFile(const SerializableConsentData& data,
                                      const std::string& libraryName);
/// The same into `out`, replacing what it held and keeping its storage: no heap work
/// once `out` has held a file as long. After a throw `out` holds a partial file.
void WriteConsentFile(const SerializableConsentData& data, const std::string& libraryName,
                      std::vector<uint8_t>& out);

/// Parses a consent file; on failure returns nullopt and, when `why` is given, stores the reason.
std::optional<SerializableConsentData> ReadConsentFile(std::span<const uint8_t> bytes,
                                                       std::string* why = nullptr);

/// Reads consent files one after another with the same storage: once it has read a
/// file as large, reading a well-formed file into a record that held one as large
/// does no heap work.
class ConsentFileReader {
 public:
  ConsentFileReader();
  ~ConsentFileReader();
  ConsentFileReader(ConsentFileReader&&) noexcept;
  ConsentFileReader& operator=(ConsentFileReader&&) noexcept;

  /// Parses `bytes` into `out`. On failure returns false, stores the reason when `why`
  /// is given, and leaves `out` partly overwritten: keep it only on success.
  bool Read(std::span<const uint8_t> bytes, SerializableConsentData& out, std::string* why = nullptr);

 private:
  struct Tables;
  std::unique_ptr<Tables> tables_;
};

/// How far `MergeInto` got.
enum class ConsentMergeResult {
  Applied,        ///< law, status and module values applied
  UnknownStatus,  ///< law applied; status name unknown (or null), status and modules untouched
  CountMismatch,  ///< law and status applied; keys/values counts differ, modules untouched
};

/// Merges a loaded file into a consent record's parts, in the load's order: the law, then
/// the status, then each (key, value) pair overwriting or inserting into `modules`.
/// Entries the file does not mention are kept. A null law reads as "" (no law known yet).
/// `statusFromName` maps an enumerator name to `std::optional<Status>` (exact match).
/// `ModuleMap` needs `operator[](const std::string&)` returning a bool-assignable reference.
template <class Status, class ModuleMap, class StatusFromName>
ConsentMergeResult MergeInto(const SerializableConsentData& file, std::string& law,
                             Status& status, ModuleMap& modules, StatusFromName&& statusFromName) {
  law = file.applicableLaw.value_or(std::string());
  if (!file.consentStatus) return ConsentMergeResult::UnknownStatus;
  std::optional<Status> parsed = statusFromName(*file.consentStatus);
  if (!parsed) return ConsentMergeResult::UnknownStatus;
  status = *parsed;
  if (file.keys.size() != file.values.size()) return ConsentMergeResult::CountMismatch;
  for (std::size_t i = 0; i < file.keys.size(); ++i) modules[file.keys[i]] = file.values[i];
  return ConsentMergeResult::Applied;
}
