#pragma once
// Identifier holders: the per-build identifiers (bundle identifiers on each
// store, the attribution API key) loaded from the configuration asset
// "TmIDHolder" and answered by category and key.
//
// Each category is a concrete type derived from ModuleIDHolder, found by type
// discovery and built from the asset; IDHolderManager, the holder component on
// the SDK's own scene object, builds them when it is created.
//
// The attribution API key is a secret of the build. It lives in the asset (or
// comes from the environment, see RegisterIdentifierAsset), in the holders and
// in the attribution wrapper's memory; nothing writes it to a log, a file or a
// summary.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/Discovery.h"
#include "platform/OrderedMap.h"
#include "platform/Resources.h"
#include "platform/Scene.h"
#include "sdk/core/Value.h"

namespace TamsaSDK {

/// Resource name of the identifier asset.
inline constexpr const char* kIdentifierAssetName = "TmIDHolder";
/// Environment variable whose value, when set and not empty, replaces the asset's attribution API key.
inline constexpr const char* kAttributionApiKeyVariable = "BORER_ATTRIBUTION_API_KEY";

/// The app's bundle identifiers; an absent value is one the asset leaves null or out.
struct BundleIDs {
  std::optional<std::string> iOS;      ///< bundle identifier on iOS
  std::optional<std::string> Android;  ///< bundle (package) identifier on Android
  std::optional<std::string> AppleID;  ///< App Store identifier
};

/// The attribution service's identifiers.
struct TenjinIds {
  std::optional<std::string> APIKey;  ///< secret; never logged
};

/// The configuration asset "TmIDHolder".
struct TmIDHolder {
  BundleIDs bundleIds;
  TenjinIds tenjinIds;
};

/// Reads an identifier asset from JSON text:
///   {"bundleIds": {"iOS": "...", "Android": "...", "AppleID": "..."}, "tenjinIds": {"APIKey": "..." or null}}
/// Missing members and nulls are absent values. Null with a reason in `error` when the text
/// is not such an object; the reason never quotes the text, so a key cannot leak through it.
std::shared_ptr<TmIDHolder> ParseIdentifierAsset(std::string_view json, std::string* error);
/// Reads the identifier asset file at `path`; null with a reason in `error` when it cannot.
std::shared_ptr<TmIDHolder> LoadIdentifierAsset(const std::string& path, std::string* error);
/// When the environment variable BORER_ATTRIBUTION_API_KEY is set and not empty, its value becomes the API key.
void ApplyApiKeyFromEnvironment(TmIDHolder& asset);
/// Loads the asset file at `path`, lets the environment's API key win over the file's, and
/// registers the result under "TmIDHolder". False (nothing registered) with `error` when the
/// file cannot be read or is not a valid asset.
bool RegisterIdentifierAsset(platform::Resources& resources, const std::string& path, std::string* error = nullptr);

/// A component that answers identifier lookups by category and key.
class InternalIDHolder : public platform::Component {
 public:
  /// The value registered under `id` in the holder of `category` as a T; absent when the
  /// category or the key is unknown, the value is absent, or it is not a T.
  template <class T>
  std::optional<T> GetID(const std::string& category, const std::string& id) const {
    std::optional<Value> value = GetIDValue(category, id);
    if (!value) return std::nullopt;
    if (const T* typed = std::get_if<T>(&*value)) return *typed;
    return std::nullopt;
  }

 protected:
  /// The untyped value behind GetID; absent when there is none.
  virtual std::optional<Value> GetIDValue(const std::string& category, const std::string& id) const = 0;
};

/// One category of identifiers, built from the asset.
class ModuleIDHolder {
 public:
  virtual ~ModuleIDHolder() = default;
  ModuleIDHolder(const ModuleIDHolder&) = delete;
  ModuleIDHolder& operator=(const ModuleIDHolder&) = delete;

  /// The value registered under `identifier` as a T, or absent.
  template <class T>
  std::optional<T> GetId(const std::string& identifier) const {
    const Value* value = GetIdValue(identifier);
    if (!value) return std::nullopt;
    if (const T* typed = std::get_if<T>(value)) return *typed;
    return std::nullopt;
  }
  /// The category name.
  virtual std::string GetModuleIdentifier() const = 0;
  /// The stored value of `identifier`, untyped; null when it is unknown or absent.
  virtual const Value* GetIdValue(const std::string& identifier) const = 0;

 protected:
  explicit ModuleIDHolder(std::shared_ptr<const TmIDHolder> pAsset) : asset(std::move(pAsset)) {}

  std::string moduleIdentifier;
  std::shared_ptr<const TmIDHolder> asset;
};

}  // namespace TamsaSDK

BORER_DISCOVERY_ARG(TamsaSDK::ModuleIDHolder, std::shared_ptr<const TamsaSDK::TmIDHolder>);

namespace TamsaSDK {

/// Category "GeneralBundleID": "Android Bundle ID", "iOS Bundle ID", "AppStore App ID".
class GeneralIDHolder : public ModuleIDHolder {
 public:
  std::string GetModuleIdentifier() const override { return moduleIdentifier; }
  const Value* GetIdValue(const std::string& identifier) const override;

 private:
  friend class platform::DiscoveryAccess;
  explicit GeneralIDHolder(std::shared_ptr<const TmIDHolder> pAsset);
  platform::OrderedMap<std::string, Value> generalBundleIds;
};

/// Category "TenjinSDK": "API Key".
class TenjinIDHolder : public ModuleIDHolder {
 public:
  std::string GetModuleIdentifier() const override { return moduleIdentifier; }
  const Value* GetIdValue(const std::string& identifier) const override;

 private:
  friend class platform::DiscoveryAccess;
  explicit TenjinIDHolder(std::shared_ptr<const TmIDHolder> pAsset);
  platform::OrderedMap<std::string, Value> tenjinIDs;
};

/// The holder component: loads "TmIDHolder" and builds one holder per category when created.
class IDHolderManager : public InternalIDHolder {
 public:
  void Awake() override;

  /// The loaded asset (an empty one when "TmIDHolder" is not registered).
  std::shared_ptr<const TmIDHolder> asset;
  /// The holders by category, in discovery order.
  platform::OrderedMap<std::string, std::shared_ptr<ModuleIDHolder>> moduleIds;

 protected:
  std::optional<Value> GetIDValue(const std::string& category, const std::string& id) const override;
};

}  // namespace TamsaSDK
