/*
 * Turns the identifier JSON into one shared asset and answers lookups from it by category and key.
 * RegisterIdentifierAsset reads and parses the file, applies the environment's key and registers
 * the result. IDHolderManager::Awake later loads it by the same name and builds the discovered
 * holders from it, so registration has to come before that component is created. A lookup then
 * goes from GetIDValue to the category's holder and on to Present, which treats an absent value
 * like an unknown key.
 */
#include "sdk/core/IDHolder.h"

#include <cstdlib>

#include "platform/Files.h"
#include "platform/Json.h"
#include "sdk/core/AttributeListFinder.h"
#include "sdk/core/LogText.h"
#include "sdk/core/TmLog.h"

namespace TamsaSDK {

using TmLoggingFeature::TmLog;
using TmLoggingFeature::TmLogLevel;

// These registrations are what Awake's discovery walks; a holder type without one gets no
// category. The constructors are private, so holders are created through discovery.
BORER_REGISTER_TYPE(ModuleIDHolder, GeneralIDHolder, "TamsaSDK.GeneralIDHolder", 100);
BORER_REGISTER_TYPE(ModuleIDHolder, TenjinIDHolder, "TamsaSDK.TenjinIDHolder", 200);

namespace {

// Copies `owner[member]` into `out`: a string, or absent for null or a missing member.
// Any other type is refused; the message names the member, never its value.
bool ReadText(const platform::Json& owner, const char* group, const char* member,
              std::optional<std::string>& out, std::string* error) {
  // `out` stays untouched for a missing or null member, so it keeps the absent value it started
  // with. With {"iOS": 5} the read fails and the message names "bundleIds.iOS".
  auto it = owner.find(member);
  if (it == owner.end() || it->is_null()) return true;
  if (!it->is_string()) {
    if (error) *error = Concat("\"", group, ".", member, "\" must be a text or null");
    return false;
  }
  out = it->get<std::string>();
  return true;
}

// The object member `name` of `root`, or null when missing; false when it is not an object.
bool ReadGroup(const platform::Json& root, const char* name, const platform::Json*& out, std::string* error) {
  // `out` ends up pointing into `root`, so it is valid only while the caller keeps that document
  // alive and unchanged.
  out = nullptr;
  auto it = root.find(name);
  if (it == root.end() || it->is_null()) return true;
  if (!it->is_object()) {
    if (error) *error = Concat("\"", name, "\" must be an object");
    return false;
  }
  out = &*it;
  return true;
}

// Absent text becomes an empty Value, so its key still sits in the holder's map. An empty string
// counts as text and stays present.
Value FromText(const std::optional<std::string>& text) { return text ? Value(*text) : Value(); }

// The pointer refers to the map's own entry; a caller that keeps the value longer must copy it.
const Value* Present(const platform::OrderedMap<std::string, Value>& map, const std::string& key) {
  const Value* v = map.get(key);
  return v && !std::holds_alternative<std::monostate>(*v) ? v : nullptr;
}

}  // namespace

// One wrongly typed member rejects the whole asset, while unknown members are ignored. The text {}
// is accepted and gives an asset with every identifier absent.
std::shared_ptr<TmIDHolder> ParseIdentifierAsset(std::string_view json, std::string* error) {
  // The parser's own message may quote the text around the fault, which could be
  // part of the key, so only the fact is reported.
  std::optional<platform::Json> root = platform::ParseJson(json, nullptr);
  if (!root) {
    if (error) *error = "the identifier asset is not valid JSON";
    return nullptr;
  }
  if (!root->is_object()) {
    if (error) *error = "the identifier asset must be a JSON object";
    return nullptr;
  }
  auto asset = std::make_shared<TmIDHolder>();
  const platform::Json* bundle = nullptr;
  const platform::Json* tenjin = nullptr;
  // The short-circuit stops at the first group that fails, so `error` describes that one.
  if (!ReadGroup(*root, "bundleIds", bundle, error) || !ReadGroup(*root, "tenjinIds", tenjin, error)) return nullptr;
  if (bundle) {
    if (!ReadText(*bundle, "bundleIds", "iOS", asset->bundleIds.iOS, error) ||
        !ReadText(*bundle, "bundleIds", "Android", asset->bundleIds.Android, error) ||
        !ReadText(*bundle, "bundleIds", "AppleID", asset->bundleIds.AppleID, error))
      return nullptr;
  }
  if (tenjin && !ReadText(*tenjin, "tenjinIds", "APIKey", asset->tenjinIds.APIKey, error)) return nullptr;
  return asset;
}

std::shared_ptr<TmIDHolder> LoadIdentifierAsset(const std::string& path, std::string* error) {
  std::string why;
  std::optional<std::string> text = platform::ReadFile(path, &why, 1u << 20);
  if (!text) {
    if (error) *error = Concat("cannot read the identifier asset ", path, ": ", why);
    return nullptr;
  }
  std::string parseError;
  auto asset = ParseIdentifierAsset(*text, &parseError);
  if (!asset && error) *error = Concat(path, ": ", parseError);
  return asset;
}

// An empty variable leaves the file's key in place, so it cannot be used to clear it. The text is
// copied because the environment owns the buffer getenv returns.
void ApplyApiKeyFromEnvironment(TmIDHolder& asset) {
  const char* key = std::getenv(kAttributionApiKeyVariable);
  if (key && key[0] != '\0') asset.tenjinIds.APIKey = std::string(key);
}

bool RegisterIdentifierAsset(platform::Resources& resources, const std::string& path, std::string* error) {
  std::shared_ptr<TmIDHolder> asset = LoadIdentifierAsset(path, error);
  if (!asset) return false;
  // This must precede the holders' creation: they copy the key when built and would not see a
  // later change to the asset.
  ApplyApiKeyFromEnvironment(*asset);
  resources.RegisterAsset<TmIDHolder>(kIdentifierAssetName, asset);
  return true;
}

// ---- holders ----------------------------------------------------------------

GeneralIDHolder::GeneralIDHolder(std::shared_ptr<const TmIDHolder> pAsset) : ModuleIDHolder(std::move(pAsset)) {
  // Set before the null check, so a holder built without an asset still reports its category and
  // finds nothing. From here on the member `asset` is read, since `pAsset` has been moved from.
  moduleIdentifier = "GeneralBundleID";
  if (!asset) return;
  generalBundleIds.insert_or_assign("Android Bundle ID", FromText(asset->bundleIds.Android));
  generalBundleIds.insert_or_assign("iOS Bundle ID", FromText(asset->bundleIds.iOS));
  generalBundleIds.insert_or_assign("AppStore App ID", FromText(asset->bundleIds.AppleID));
}

const Value* GeneralIDHolder::GetIdValue(const std::string& identifier) const {
  return Present(generalBundleIds, identifier);
}

TenjinIDHolder::TenjinIDHolder(std::shared_ptr<const TmIDHolder> pAsset) : ModuleIDHolder(std::move(pAsset)) {
  moduleIdentifier = "TenjinSDK";
  if (!asset) return;
  tenjinIDs.insert_or_assign("API Key", FromText(asset->tenjinIds.APIKey));
}

const Value* TenjinIDHolder::GetIdValue(const std::string& identifier) const { return Present(tenjinIDs, identifier); }

// ---- holder component -------------------------------------------------------

void IDHolderManager::Awake() {
  std::shared_ptr<TmIDHolder> loaded = world().resources().LoadAsset<TmIDHolder>(kIdentifierAssetName);
  if (!loaded) {
    TmLog::Log("TmIDHolder asset not found. Every identifier lookup will be empty", TmLogLevel::WARNING);
    // An empty asset keeps the rest of Awake the same: each category is still built, and its
    // lookups come back absent.
    loaded = std::make_shared<TmIDHolder>();
  }
  asset = loaded;
  // The map is keyed by the name each holder reports, so two types reporting the same name would
  // share one entry, the later replacing the earlier.
  for (const auto* type : AttributeListFinder::GetAllDerivedTypes<ModuleIDHolder>()) {
    std::shared_ptr<ModuleIDHolder> holder = type->Create(asset);
    if (holder) moduleIds.insert_or_assign(holder->GetModuleIdentifier(), std::move(holder));
  }
}

// For "TenjinSDK" and "API Key", the category picks the holder and the holder's map gives the
// value, or null if the asset had no key. The result is a copy, so callers hold no pointer into
// the holder.
std::optional<Value> IDHolderManager::GetIDValue(const std::string& category, const std::string& id) const {
  const std::shared_ptr<ModuleIDHolder>* holder = moduleIds.get(category);
  if (!holder || !*holder) return std::nullopt;
  const Value* value = (*holder)->GetIdValue(id);
  return value ? std::optional<Value>(*value) : std::nullopt;
}

}  // namespace TamsaSDK
