// Identifier holders and the identifier asset.
#include <fstream>

#include "platform/Resources.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {
namespace {

using TamsaSDK::IDHolderManager;

// The stream is a temporary that is destroyed at the end of its statement, so the text is flushed
// and the file closed before the path is handed back.
std::string WriteFile(const borer_test::ScratchFolder& folder, const std::string& name, const std::string& text) {
  std::string path = folder / name;
  std::ofstream(path) << text;
  return path;
}

TEST(IDHolder, AnswersEveryCategoryAndKeyFromTheAsset) {
  SdkWorld w;
  // The asset has to be registered before the component is added, since the holders take their
  // values at that point.
  w.RegisterAsset("tenjin-key");
  auto* holder = w.world.CreateObject("holder")->AddComponent<IDHolderManager>();

  struct Case {
    const char* category;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"TenjinSDK", "API Key", "tenjin-key"},
      {"GeneralBundleID", "Android Bundle ID", "android.bundle"},
      {"GeneralBundleID", "iOS Bundle ID", "ios.bundle"},
      {"GeneralBundleID", "AppStore App ID", "123456"},
      {"GeneralBundleID", "API Key", std::nullopt},  // a key of another category
      {"Unknown", "API Key", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.category) + "/" + c.key);
    // Compares optionals, so an unknown category and a key from the wrong category must both give
    // no value, without an exception.
    EXPECT_EQ(holder->GetID<std::string>(c.category, c.key), c.value);
  }
  // A value of another type reads as absent.
  EXPECT_EQ(holder->GetID<int32_t>("TenjinSDK", "API Key"), std::nullopt);

  std::vector<std::string> categories;
  for (const auto& [name, h] : holder->moduleIds) categories.push_back(name);
  // Unknown categories that were asked for above must not have been added by the lookups.
  EXPECT_EQ(categories, (std::vector<std::string>{"GeneralBundleID", "TenjinSDK"}));
}

TEST(IDHolder, EmptyTextStaysTextAndNullIsAbsent) {
  SdkWorld w;
  // Built by hand rather than through RegisterAsset so that single fields can be set. The test
  // keeps its own shared pointer and can change the asset after the holder exists.
  auto asset = std::make_shared<TamsaSDK::TmIDHolder>();
  asset->tenjinIds.APIKey = "";
  asset->bundleIds.iOS = std::nullopt;
  w.world.resources().RegisterAsset<TamsaSDK::TmIDHolder>("TmIDHolder", asset);
  auto* holder = w.world.CreateObject("holder")->AddComponent<IDHolderManager>();
  EXPECT_EQ(holder->GetID<std::string>("TenjinSDK", "API Key"), std::string());
  EXPECT_EQ(holder->GetID<std::string>("GeneralBundleID", "iOS Bundle ID"), std::nullopt);
  // Values are copied when the holders are built.
  asset->tenjinIds.APIKey = "changed";
  EXPECT_EQ(holder->GetID<std::string>("TenjinSDK", "API Key"), std::string());
}

TEST(IDHolder, MissingAssetWarnsAndAnswersNothing) {
  SdkWorld w;
  auto* holder = w.world.CreateObject("holder")->AddComponent<IDHolderManager>();
  // The warning comes when the component is added, before a lookup is made.
  EXPECT_TRUE(w.HasLine(Warning("TmIDHolder asset not found. Every identifier lookup will be empty")));
  EXPECT_EQ(holder->GetID<std::string>("TenjinSDK", "API Key"), std::nullopt);
  // Both category holders exist even without an asset; they just have no values to give.
  EXPECT_EQ(holder->moduleIds.size(), 2u);
}

TEST(IdentifierAsset, ParsesTheFileFormat) {
  std::string error;
  auto asset = TamsaSDK::ParseIdentifierAsset(
      R"({"bundleIds": {"iOS": "a", "Android": "b", "AppleID": "c"}, "tenjinIds": {"APIKey": "k"}})", &error);
  ASSERT_NE(asset, nullptr) << error;
  EXPECT_EQ(asset->bundleIds.iOS, "a");
  EXPECT_EQ(asset->bundleIds.Android, "b");
  EXPECT_EQ(asset->bundleIds.AppleID, "c");
  EXPECT_EQ(asset->tenjinIds.APIKey, "k");

  // Two ways for a value to be absent: the key is an explicit null, and the whole bundleIds
  // section is left out. Neither is an error.
  asset = TamsaSDK::ParseIdentifierAsset(R"({"tenjinIds": {"APIKey": null}})", &error);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->tenjinIds.APIKey, std::nullopt);
  EXPECT_EQ(asset->bundleIds.iOS, std::nullopt);
}

TEST(IdentifierAsset, RefusesBadInputWithoutQuotingIt) {
  struct Case {
    const char* text;
    const char* error;
  };
  // The rows work inwards: text that breaks off, a wrong root, a wrong section, then wrong fields.
  // The messages give the path, such as "bundleIds.iOS", and the expected type, but not the value
  // found.
  const Case cases[] = {
      {R"({"tenjinIds": {"APIKey": "sk_live_SECRET)", "the identifier asset is not valid JSON"},
      {R"(["sk_live_SECRET"])", "the identifier asset must be a JSON object"},
      {R"({"tenjinIds": "sk_live_SECRET"})", "\"tenjinIds\" must be an object"},
      {R"({"tenjinIds": {"APIKey": ["sk_live_SECRET"]}})", "\"tenjinIds.APIKey\" must be a text or null"},
      {R"({"bundleIds": {"iOS": 5}})", "\"bundleIds.iOS\" must be a text or null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(TamsaSDK::ParseIdentifierAsset(c.text, &error), nullptr);
    // The full message is compared, so an input value appended to it would fail the test.
    EXPECT_EQ(error, c.error);
  }
}

TEST(IdentifierAsset, RegisterLoadsTheFileAndTheEnvironmentKeyWins) {
  borer_test::ScratchFolder folder;
  const std::string path = WriteFile(folder, "TmIDHolder.json", R"({"tenjinIds": {"APIKey": "from-file"}})");
  struct Case {
    const char* env;
    std::optional<std::string> key;
  };
  // A null env leaves the variable unset and the key from the file stands; "from-env" replaces it.
  const Case cases[] = {{nullptr, "from-file"}, {"", "from-file"}, {"from-env", "from-env"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env ? c.env : "(unset)");
    // Must be in place before the asset is registered, because the variable is consulted while
    // loading. Its scope is one pass of the loop, so no case leaks into the next.
    borer_test::ScopedEnv env(TamsaSDK::kAttributionApiKeyVariable, c.env);
    // New for each case, so an asset registered by an earlier row can't answer for this one.
    platform::Resources resources;
    std::string error;
    ASSERT_TRUE(TamsaSDK::RegisterIdentifierAsset(resources, path, &error)) << error;
    auto asset = resources.LoadAsset<TamsaSDK::TmIDHolder>("TmIDHolder");
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->tenjinIds.APIKey, c.key);
  }
}

TEST(IdentifierAsset, RegisterReportsAMissingOrBrokenFileAndRegistersNothing) {
  borer_test::ScratchFolder folder;
  platform::Resources resources;
  std::string error;
  EXPECT_FALSE(TamsaSDK::RegisterIdentifierAsset(resources, folder / "missing.json", &error));
  // The file name is allowed in the message, unlike the content checked below.
  EXPECT_NE(error.find("missing.json"), std::string::npos);
  // The text stops inside the key's string, so parsing fails after the key has been partly read.
  const std::string broken = WriteFile(folder, "broken.json", R"({"tenjinIds": {"APIKey": "abc-secret)");
  EXPECT_FALSE(TamsaSDK::RegisterIdentifierAsset(resources, broken, &error));
  EXPECT_EQ(error.find("abc-secret"), std::string::npos);
  // Checked after both failures on the same Resources, so neither attempt may have left an asset.
  EXPECT_EQ(resources.LoadAsset<TamsaSDK::TmIDHolder>("TmIDHolder"), nullptr);
}

TEST(IdentifierAsset, ShippedFileHoldsOnlyThePlaceholderKey) {
  // A key set on the machine running the test would override the one in the file and hide what the
  // file really holds.
  borer_test::ScopedEnv env(TamsaSDK::kAttributionApiKeyVariable, nullptr);
  std::string error;
  auto asset = TamsaSDK::LoadIdentifierAsset(std::string(BORER_SOURCE_DIR) + "/assets/TmIDHolder.json", &error);
  ASSERT_NE(asset, nullptr) << error;
  // A real key never lives in the repository; the placeholder only reaches the local stand-in.
  EXPECT_EQ(asset->tenjinIds.APIKey, std::optional<std::string>("attribution-key-placeholder"));
  // Only the presence is fixed here, so the bundle identifier may change without touching this
  // test.
  EXPECT_TRUE(asset->bundleIds.Android.has_value());
}

}  // namespace
}  // namespace sdk_test
