#pragma once
// A run's result folder, published all at once: the files are written into a
// temporary sibling folder and the folder is renamed into place only when
// every file is on disk, so a reader (or a resumed sweep) sees either a whole
// result or none.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace borer::lab {

class ResultDir {
 public:
  /// Starts a result for `path`; fails when `path` already exists or the
  /// temporary folder cannot be made.
  static std::optional<ResultDir> Begin(const std::filesystem::path& path, std::string* error);
  ResultDir(ResultDir&& other) noexcept;
  ResultDir& operator=(ResultDir&& other) noexcept;
  ResultDir(const ResultDir&) = delete;
  /// Removes the temporary folder unless the result was published.
  ~ResultDir();

  /// The folder files are written into until Publish.
  const std::filesystem::path& staging() const { return staging_; }
  bool Write(const std::string& name, std::string_view bytes, std::string* error);
  /// Renames the staging folder to the result's path.
  bool Publish(std::string* error);

  /// True for the temporary folders Begin makes (left behind by a killed run).
  static bool IsStaging(const std::filesystem::path& path);

 private:
  ResultDir(std::filesystem::path path, std::filesystem::path staging)
      : path_(std::move(path)), staging_(std::move(staging)) {}
  std::filesystem::path path_;
  std::filesystem::path staging_;
  bool published_ = false;
};

}  // namespace borer::lab
