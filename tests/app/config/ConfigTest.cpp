// The scene configuration: the shipped file is the schema a user file must fit.
#include <gtest/gtest.h>

#include <fstream>

#include "app/config/Config.h"

using borer::Config;
using platform::Json;

namespace {

// One field of each kind the tests need: an integer, a fraction, a boolean and a string. The kind
// of the value here decides what an override may hold, and the 10 is expected again at the end of
// the command-line test.
const Json kBase = Json::parse(R"({
  "GameManager": {"layersToDug": 10, "minSizeMultiply": 1.25},
  "TamsaSDKCore": {"forceGrantConsent": true, "forcedLaw": "DEFAULT"}
})");

}  // namespace

TEST(Config, MergesKnownKeysOverTheBase) {
  // Zero differs from the base's 10, so an override that is merely falsy must still win. The whole
  // number 2 is given to a field whose base value is 1.25.
  Json over = Json::parse(R"({"GameManager": {"layersToDug": 0, "minSizeMultiply": 2}})");
  std::string error;
  auto c = Config::FromJson(kBase, &over, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->Int("GameManager", "layersToDug"), 0);
  EXPECT_FLOAT_EQ(c->Float("GameManager", "minSizeMultiply"), 2.0f) << "an integer is a number";
  EXPECT_TRUE(c->Bool("TamsaSDKCore", "forceGrantConsent")) << "untouched keys keep the base value";
}

TEST(Config, RejectsWhatTheBaseDoesNotHaveNamingTheKey) {
  struct Case {
    const char* overrides;
    // Matched as a substring of the error, so the text around it may change but the key's name and
    // the reason may not.
    const char* fragment;
  };
  // An unknown component is refused even when its object is empty. Number kinds convert one way
  // only: 2.5 does not fit an integer field, though an integer fits a fractional one, and 1 does
  // not stand for true.
  const Case cases[] = {
      {R"({"GameManager": {"layersToDig": 3}})", "unknown key \"GameManager.layersToDig\""},
      {R"({"Nobody": {}})", "unknown key \"Nobody\""},
      {R"({"GameManager": {"layersToDug": "ten"}})", "\"GameManager.layersToDug\" must be an integer, not a string"},
      {R"({"GameManager": {"layersToDug": 2.5}})", "\"GameManager.layersToDug\" must be an integer"},
      {R"({"TamsaSDKCore": {"forceGrantConsent": 1}})", "\"TamsaSDKCore.forceGrantConsent\" must be a boolean"},
      {R"({"GameManager": 3})", "\"GameManager\" must be an object"},
  };
  for (const Case& c : cases) {
    Json over = Json::parse(c.overrides);
    // Fresh for each case, so a message left by an earlier one cannot satisfy the search.
    std::string error;
    EXPECT_FALSE(Config::FromJson(kBase, &over, &error)) << c.overrides;
    EXPECT_NE(error.find(c.fragment), std::string::npos) << c.overrides << " gave: " << error;
  }
}

TEST(Config, MalformedOrMissingFilesAreClearErrors) {
  std::string dir = ::testing::TempDir();
  std::string base = dir + "/borer_base.json", bad = dir + "/borer_bad.json";
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before Load reads it.
  std::ofstream(base) << kBase.dump();
  std::ofstream(bad) << "{\"GameManager\": {\"layersToDug\": 3,}";
  std::string error;
  EXPECT_FALSE(Config::Load(base, bad, &error));
  EXPECT_NE(error.find("borer_bad.json is not valid JSON"), std::string::npos) << error;
  EXPECT_FALSE(Config::Load(base, dir + "/borer_missing.json", &error));
  EXPECT_NE(error.find("cannot read configuration"), std::string::npos) << error;
  // An empty second path means no user file: the base loads alone.
  EXPECT_TRUE(Config::Load(base, "", &error)) << error;
}

TEST(Config, CommandLineSettingsGoThroughTheSameChecks) {
  std::string error;
  auto c = Config::FromJson(kBase, nullptr, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_TRUE(c->MergeSetting("GameManager.minSizeMultiply=3", &error)) << error;
  EXPECT_TRUE(c->MergeSetting("TamsaSDKCore.forcedLaw=GDPR", &error)) << "a value that is not JSON is a string";
  EXPECT_TRUE(c->MergeSetting("TamsaSDKCore.forceGrantConsent=false", &error)) << error;
  EXPECT_FLOAT_EQ(c->Float("GameManager", "minSizeMultiply"), 3.0f);
  EXPECT_EQ(c->String("TamsaSDKCore", "forcedLaw"), "GDPR");
  // The third argument is the opposite of the expected result, so the false must come from the
  // merged setting.
  EXPECT_FALSE(c->Bool("TamsaSDKCore", "forceGrantConsent", true));

  // The text "ten" is not JSON, so it arrives as a string and fails the integer check; an object's
  // text is reported as a string too. The last three lack the dot, the field and the component in
  // turn.
  const std::pair<const char*, const char*> bad[] = {
      {"GameManager.layersToDig=3", "unknown key \"GameManager.layersToDig\""},
      {"GameManager.layersToDug=ten", "\"GameManager.layersToDug\" must be an integer, not a string"},
      {"GameManager.layersToDug={\"a\":1}", "\"GameManager.layersToDug\" must be an integer, not a string"},
      {"TamsaSDKCore.forceGrantConsent=1", "\"TamsaSDKCore.forceGrantConsent\" must be a boolean"},
      {"GameManager=3", "must be Component.field=VALUE"},
      {"GameManager.=3", "must be Component.field=VALUE"},
      {".layersToDug=3", "must be Component.field=VALUE"},
  };
  for (const auto& [setting, fragment] : bad) {
    EXPECT_FALSE(c->MergeSetting(setting, &error)) << setting;
    EXPECT_NE(error.find(fragment), std::string::npos) << setting << " gave: " << error;
  }
  // No accepted setting above touched this field, so 10 is still the base's value.
  EXPECT_EQ(c->Int("GameManager", "layersToDug"), 10) << "a rejected setting changes nothing";
}
