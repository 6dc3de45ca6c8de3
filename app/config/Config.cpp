/*
 * Keeps all settings in one JSON tree and layers changes over it. Load reads a base file and an
 * optional second one and hands both to FromJson, while MergeSetting later adds single
 * command-line values. Both routes end in Merge, which checks each key and kind against the value
 * being replaced; Set writes without that check. Reads go through Section and Value, and the typed
 * getters return the fallback instead of reporting an error.
 */
#include "app/config/Config.h"

#include "platform/Files.h"

namespace borer {

using platform::Json;

namespace {

const char* KindName(const Json& v) {
  if (v.is_boolean()) return "a boolean";
  if (v.is_number_integer() || v.is_number_unsigned()) return "an integer";
  if (v.is_number_float()) return "a number";
  if (v.is_string()) return "a string";
  if (v.is_array()) return "a list";
  if (v.is_object()) return "an object";
  return "null";
}

// Same kind as the schema's value; an integer is accepted where a number is.
bool SameKind(const Json& schema, const Json& v) {
  // A base value of 1.5 may be replaced by 2, but a base value of 2 may not be replaced by 1.5.
  if (schema.is_number_float()) return v.is_number();
  if (schema.is_number_integer() || schema.is_number_unsigned()) return v.is_number_integer() || v.is_number_unsigned();
  // The entries of a list are not compared here; the readers in GameConfig.cpp check them one by
  // one.
  if (schema.is_array()) return v.is_array();
  return schema.type() == v.type();
}

// Objects are merged key by key, so keys that `over` leaves out keep their base value, while lists
// are replaced whole. A failure can leave earlier keys already written to `base`, so callers merge
// into a copy they can drop. `error` must not be null.
bool Merge(Json& base, const Json& over, const std::string& prefix, std::string* error) {
  for (auto it = over.begin(); it != over.end(); ++it) {
    const std::string key = prefix.empty() ? it.key() : prefix + "." + it.key();
    auto found = base.find(it.key());
    if (found == base.end()) {
      *error = "unknown key \"" + key + "\"";
      return false;
    }
    if (!SameKind(*found, *it)) {
      *error = "\"" + key + "\" must be " + std::string(KindName(*found)) + ", not " + KindName(*it);
      return false;
    }
    if (found->is_object()) {
      if (!Merge(*found, *it, key, error)) return false;
    } else {
      *found = *it;
    }
  }
  return true;
}

std::optional<Json> ReadJsonFile(const std::string& path, std::string* error) {
  std::string readError;
  auto text = platform::ReadFile(path, &readError);
  if (!text) {
    *error = "cannot read configuration " + path + ": " + readError;
    return std::nullopt;
  }
  std::string parseError;
  auto json = platform::ParseJson(*text, &parseError);
  if (!json) {
    *error = "configuration " + path + " is not valid JSON: " + parseError;
    return std::nullopt;
  }
  if (!json->is_object()) {
    *error = "configuration " + path + " must be a JSON object keyed by component name";
    return std::nullopt;
  }
  return json;
}

}  // namespace

std::optional<Config> Config::FromJson(const Json& base, const Json* overrides, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  if (!base.is_object()) {
    *error = "the base configuration must be an object";
    return std::nullopt;
  }
  Config c;
  c.root_ = base;
  if (overrides) {
    if (!overrides->is_object()) {
      *error = "a configuration file must be a JSON object keyed by component name";
      return std::nullopt;
    }
    if (!Merge(c.root_, *overrides, "", error)) return std::nullopt;
  }
  return c;
}

std::optional<Config> Config::Load(const std::string& basePath, const std::string& overridePath, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  auto base = ReadJsonFile(basePath, error);
  if (!base) return std::nullopt;
  if (overridePath.empty()) return FromJson(*base, nullptr, error);
  auto over = ReadJsonFile(overridePath, error);
  if (!over) return std::nullopt;
  // The merge error names only the key, so it is caught separately and prefixed with the path of
  // the file that holds the key.
  std::string mergeError;
  auto c = FromJson(*base, &*over, &mergeError);
  if (!c) *error = "configuration " + overridePath + ": " + mergeError;
  return c;
}

bool Config::MergeSetting(const std::string& setting, std::string* error) {
  std::string dummy;
  if (!error) error = &dummy;
  // Splitting at the first '=' lets VALUE itself contain further '=' signs.
  const size_t eq = setting.find('=');
  const std::string key = setting.substr(0, eq);
  // At least one dot is required and no part of the key may be empty, so "money=5", ".a=5" and
  // "A..b=5" are all refused.
  if (eq == std::string::npos || key.empty() || key.front() == '.' || key.back() == '.' ||
      key.find("..") != std::string::npos || key.find('.') == std::string::npos) {
    *error = "\"" + setting + "\" must be Component.field=VALUE";
    return false;
  }
  const std::string text = setting.substr(eq + 1);
  std::optional<Json> parsed = platform::ParseJson(text);
  // Text that parses as an object is kept as a plain string, so a setting replaces one field and
  // not a whole subtree.
  Json value = parsed && !parsed->is_object() ? std::move(*parsed) : Json(text);
  // The dotted key becomes the nested object a configuration file would hold.
  Json over = std::move(value);
  // Works from the last key part outwards: "A.b" with 5 first gives {"b": 5}, then {"A": {"b":
  // 5}}, and stops when no dot is left.
  for (size_t end = key.size(); end != std::string::npos && end > 0;) {
    const size_t dot = key.rfind('.', end - 1);
    const size_t start = dot == std::string::npos ? 0 : dot + 1;
    over = Json{{key.substr(start, end - start), std::move(over)}};
    end = dot;
  }
  // Merging into a copy leaves the current settings untouched when the setting is refused.
  Json merged = root_;
  if (!Merge(merged, over, "", error)) return false;
  root_ = std::move(merged);
  return true;
}

const Json& Config::Section(const std::string& component) const {
  // A static object lets the function return a reference even when the section is absent.
  static const Json empty = Json::object();
  auto it = root_.find(component);
  return it == root_.end() || !it->is_object() ? empty : *it;
}

const Json* Config::Value(const std::string& component, const std::string& field) const {
  const Json& s = Section(component);
  auto it = s.find(field);
  return it == s.end() ? nullptr : &*it;
}

float Config::Float(const std::string& component, const std::string& field, float fallback) const {
  const Json* v = Value(component, field);
  return v && v->is_number() ? v->get<float>() : fallback;
}

int Config::Int(const std::string& component, const std::string& field, int fallback) const {
  // A fractional value such as 2.5 gives the fallback; it is not truncated.
  const Json* v = Value(component, field);
  return v && v->is_number_integer() ? v->get<int>() : fallback;
}

bool Config::Bool(const std::string& component, const std::string& field, bool fallback) const {
  const Json* v = Value(component, field);
  return v && v->is_boolean() ? v->get<bool>() : fallback;
}

std::string Config::String(const std::string& component, const std::string& field, const std::string& fallback) const {
  const Json* v = Value(component, field);
  return v && v->is_string() ? v->get<std::string>() : fallback;
}

void Config::Set(const std::string& component, const std::string& field, Json value) {
  root_[component][field] = std::move(value);
}

}  // namespace borer
