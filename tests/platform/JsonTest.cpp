/*
 * Checks that ParseJson reports bad text through an empty optional and an error string instead of
 * an exception, and that JsonStringMember yields a value for string members alone.
 */
#include "platform/Json.h"

#include <gtest/gtest.h>

namespace {

using platform::Json;
using platform::ParseJson;

TEST(ParseJson, ParsesValidText) {
  std::string error;
  auto j = ParseJson(R"({"law":"GDPR","n":[1,2.5,null]})", &error);
  ASSERT_TRUE(j.has_value()) << error;
  EXPECT_EQ(platform::JsonStringMember(*j, "law"), "GDPR");
  EXPECT_EQ((*j)["n"][1].get<double>(), 2.5);
}

TEST(ParseJson, ReportsErrorsWithoutThrowing) {
  // Among these are empty text, unclosed and half-written values, text after a complete value, and
  // a byte that is not valid UTF-8.
  for (const char* text : {"", "{", R"({"law":})", "[1,2,]", "nul", "{\"a\":1} trailing", "\"\xff\""}) {
    SCOPED_TRACE(text);
    std::string error;
    EXPECT_EQ(ParseJson(text, &error), std::nullopt);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ParseJson(text), std::nullopt);  // without an error slot too
  }
}

TEST(ParseJson, RefusesNestingThatWouldOverflowTheStackLater) {
  // nested(2) gives "[[]]", so the two checks below sit exactly on the limit and one past it.
  auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  std::string error;
  EXPECT_TRUE(ParseJson(nested(platform::kMaxJsonDepth), &error).has_value()) << error;
  EXPECT_EQ(ParseJson(nested(platform::kMaxJsonDepth + 1), &error), std::nullopt);
  EXPECT_NE(error.find("nested deeper"), std::string::npos) << error;
  EXPECT_EQ(ParseJson(std::string(1 << 20, '['), &error), std::nullopt);  // a megabyte of brackets

  // Brackets inside strings, escaped quotes included, are text, not nesting.
  std::string inString = "[\"\\\"" + std::string(1000, '[') + "\"]";
  auto j = ParseJson(inString, &error);
  ASSERT_TRUE(j.has_value()) << error;
  // One unescaped quote plus 1000 brackets. A depth count that took the escaped quote for the end
  // of the string would see those brackets as nesting.
  EXPECT_EQ((*j)[0].get<std::string>().size(), 1001u);
}

TEST(JsonStringMember, OnlyAStringMemberOfAnObject) {
  Json j = Json::parse(R"({"law":"CCPA","num":5,"nil":null})");
  EXPECT_EQ(platform::JsonStringMember(j, "law"), "CCPA");
  EXPECT_EQ(platform::JsonStringMember(j, "num"), std::nullopt);
  EXPECT_EQ(platform::JsonStringMember(j, "nil"), std::nullopt);
  EXPECT_EQ(platform::JsonStringMember(j, "missing"), std::nullopt);
  EXPECT_EQ(platform::JsonStringMember(Json::parse(R"(["law"])"), "law"), std::nullopt);
}

}  // namespace
