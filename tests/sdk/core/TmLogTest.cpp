// The SDK log: threshold, sinks and line format.
#include "sdk/core/LogText.h"
#include "tests/sdk/core/SdkTestSupport.h"

namespace sdk_test {
namespace {

using TamsaSDK::TmLoggingFeature::TmLogFormatting::TmLogFormat;

// Checks the SDK log from the call to the captured line: a message passes if its level reaches the
// static threshold, gets the level's prefix, and lands in the sink kind that matches. DEBUG and
// INFOS share the Info sink. SdkWorld sets the threshold and captures the lines, so a world must
// exist before a test logs. The last tests call the formatter, the name lookup and the text
// concatenation directly.
TEST(TmLog, ThresholdDecidesWhichLinesPassAndTheLevelPicksTheSink) {
  struct Case {
    TmLogLevel threshold;
    TmLogLevel line;
    bool written;
    LogKind sink;
  };
  // Levels rank DEBUG, INFOS, WARNING, ERROR, and a line at the threshold itself passes: WARNING
  // drops INFOS but keeps WARNING. For dropped lines the sink column is not checked.
  const Case cases[] = {
      {TmLogLevel::INFOS, TmLogLevel::DEBUG, false, LogKind::Info},
      {TmLogLevel::INFOS, TmLogLevel::INFOS, true, LogKind::Info},
      {TmLogLevel::INFOS, TmLogLevel::WARNING, true, LogKind::Warning},
      {TmLogLevel::INFOS, TmLogLevel::ERROR, true, LogKind::Error},
      {TmLogLevel::ERROR, TmLogLevel::DEBUG, false, LogKind::Info},
      {TmLogLevel::ERROR, TmLogLevel::INFOS, false, LogKind::Info},
      {TmLogLevel::ERROR, TmLogLevel::WARNING, false, LogKind::Warning},
      {TmLogLevel::ERROR, TmLogLevel::ERROR, true, LogKind::Error},
      {TmLogLevel::WARNING, TmLogLevel::INFOS, false, LogKind::Info},
      {TmLogLevel::WARNING, TmLogLevel::WARNING, true, LogKind::Warning},
      {TmLogLevel::DEBUG, TmLogLevel::DEBUG, true, LogKind::Info},
      {TmLogLevel::DEBUG, TmLogLevel::WARNING, true, LogKind::Warning},
      {TmLogLevel::DEBUG, TmLogLevel::ERROR, true, LogKind::Error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(EnumName(c.threshold)) + " / " + EnumName(c.line));
    // A new world per case starts with an empty log and sets the threshold; its destructor puts
    // INFOS back.
    SdkWorld w(c.threshold);
    TmLog::Log("Core initialisation", c.line);
    if (!c.written) {
      EXPECT_TRUE(w.log.lines().empty());
      continue;
    }
    ASSERT_EQ(w.log.lines().size(), 1u);
    EXPECT_EQ(w.log.lines()[0].kind, c.sink);
    EXPECT_EQ(w.log.lines()[0].text, std::string("[TmLog - ") + EnumName(c.line) + "] Core initialisation");
  }
}

TEST(TmLog, LineWithoutLevelIsWrittenAtInfos) {
  SdkWorld w(TmLogLevel::INFOS);
  TmLog::Log("plain");
  TmLog::Log("detail", TmLogLevel::DEBUG);
  // The whole log is compared, so this also shows that the DEBUG line was dropped.
  EXPECT_EQ(w.Texts(), std::vector<std::string>{"[TmLog - INFOS] plain"});
}

// A null pointer, an empty string and an absent optional all leave the prefix with its trailing
// space.
TEST(TmLog, EmptyOrAbsentMessageIsThePrefixAlone) {
  SdkWorld w(TmLogLevel::DEBUG);
  TmLog::Log(static_cast<const char*>(nullptr), TmLogLevel::ERROR);
  TmLog::Log("", TmLogLevel::WARNING);
  TmLog::Log(std::optional<std::string>(), TmLogLevel::DEBUG);
  EXPECT_EQ(w.Texts(), (std::vector<std::string>{"[TmLog - ERROR] ", "[TmLog - WARNING] ", "[TmLog - DEBUG] "}));
}

TEST(TmLog, FormatAndLevelNames) {
  EXPECT_EQ(TmLogFormat::FormatTextForLogLevel("x", TmLogLevel::INFOS), "[TmLog - INFOS] x");
  EXPECT_EQ(TamsaSDK::TmLoggingFeature::TmLogLevelFromName("DEBUG"), TmLogLevel::DEBUG);
  // The names are the enum's own, so "INFO" without the final S matches none and gives no value.
  EXPECT_EQ(TamsaSDK::TmLoggingFeature::TmLogLevelFromName("INFO"), std::nullopt);
}

TEST(LogText, ConcatenationRules) {
  using TamsaSDK::Concat;
  // An absent optional adds no text, not even a placeholder.
  EXPECT_EQ(Concat("a", std::optional<std::string>(), "b"), "ab");
  EXPECT_EQ(Concat(true, "/", false), "True/False");
  EXPECT_EQ(Concat(TmLogLevel::WARNING), "WARNING");
  EXPECT_EQ(Concat(size_t{3}, " ", -2), "3 -2");
  // A wait in seconds reads as its shortest decimal.
  const float waits[] = {0.0f, 0.5f, 1.0f, 2.0f, 4.0f, 0.25f};
  const char* texts[] = {"0", "0.5", "1", "2", "4", "0.25"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Concat(waits[i]), texts[i]);
}

}  // namespace
}  // namespace sdk_test
