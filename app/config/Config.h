#pragma once
// The scene configuration: assets/config.json keyed by component and field
// name, optionally with a user file merged over it. The shipped file is also
// the schema: a merged file may only set keys the shipped file has, with
// values of the same kind.
#include <optional>
#include <string>

#include "platform/Json.h"

namespace borer {

class Config {
 public:
  /// Reads `basePath` and merges `overridePath` (when not empty) over it.
  /// On failure returns nullopt with an error that names the file and key.
  static std::optional<Config> Load(const std::string& basePath, const std::string& overridePath,
                                    std::string* error);
  /// Builds a configuration from JSON values (tests); the base is the schema.
  static std::optional<Config> FromJson(const platform::Json& base, const platform::Json* overrides,
                                        std::string* error);

  const platform::Json& root() const { return root_; }
  /// The section of one component ({} when absent).
  const platform::Json& Section(const std::string& component) const;

  /// Typed reads of `component.field`; `fallback` when the key is absent.
  float Float(const std::string& component, const std::string& field, float fallback = 0) const;
  int Int(const std::string& component, const std::string& field, int fallback = 0) const;
  bool Bool(const std::string& component, const std::string& field, bool fallback = false) const;
  std::string String(const std::string& component, const std::string& field, const std::string& fallback = "") const;
  const platform::Json* Value(const std::string& component, const std::string& field) const;

  /// Merges one command-line setting "Component.field=VALUE" over this
  /// configuration with the same checks as a merged file. VALUE is read as
  /// JSON (150, 1.5, true, [1, 2]) and otherwise taken as a string. On failure
  /// returns false with an error that names the key.
  bool MergeSetting(const std::string& setting, std::string* error);

  /// Sets one value in code (tests and command-line switches); no schema check.
  void Set(const std::string& component, const std::string& field, platform::Json value);

 private:
  platform::Json root_ = platform::Json::object();
};

}  // namespace borer
