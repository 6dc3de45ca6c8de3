// What the program's SDK leaves in the data folder across runs: unfinished
// consent saves cleared at start, one app activation per start.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "tests/app/cli/AppTestSupport.h"
#include "tests/support/GeoServer.h"

using app_test::ConsentConfig;
using app_test::LastJsonLine;
using app_test::ReadText;
using app_test::RunBorer;
using app_test::ScratchDir;
using app_test::WriteText;
using platform::Json;

namespace {

// One record per line, in file order, so an index into the result is a position in the whole file
// across runs. A newline at the very end adds no record, and an empty text gives an empty vector.
std::vector<Json> OutboxRecords(const std::string& path) {
  std::vector<Json> records;
  std::istringstream lines(ReadText(path));
  for (std::string line; std::getline(lines, line);) records.push_back(Json::parse(line));
  return records;
}

// Each comparison adds 0 or 1. The records are const, so the lookup cannot add a missing key:
// every record has to carry "operation".
int CountOperation(const std::vector<Json>& records, const std::string& operation) {
  int n = 0;
  for (const Json& r : records) n += r["operation"] == operation;
  return n;
}

}  // namespace

TEST(SdkDataFolder, StartRemovesWhatInterruptedConsentSavesLeft) {
  ScratchDir scratch("stale");
  const std::string folder = scratch / "data/.TamsaSDK";
  std::filesystem::create_directories(folder);
  // One leftover with the bare name and two with differing endings, so a cleanup that looked for a
  // single fixed name would leave files behind.
  for (const char* name : {"user_consent.save.tmp", "user_consent.save.tmp-Qx81Lm", "user_consent.save.tmp-0aZ9bY"})
    WriteText(folder + "/" + name, "half a record");
  // A neighbour the cleanup must spare: it shows that files are picked by name and the folder is
  // not simply emptied.
  WriteText(folder + "/keep.txt", "not ours");
  auto r = RunBorer({"sim", "--seconds", "0.1", "--json", "--data-dir", scratch / "data"}, scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  // directory_iterator promises no order, so the names are sorted before the exact comparison,
  // which fails on a leftover as well as on a missing file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"keep.txt", "user_consent.save"}));
  EXPECT_EQ(LastJsonLine(r.out)["consent"]["status"], "OPTIN") << "the consent file was written whole";
}

TEST(SdkDataFolder, AppActivatedOncePerStartHoweverOftenConsentIsApplied) {
  // The GDPR popup's answer, then the opt-out popup's: the decision is applied twice in the
  // first run, and once again in the second.
  test_support::GeoServer server(R"({"law":"GDPR"})");
  ScratchDir scratch("activation");
  // With false there is no forced grant, so the law comes from the server's answer and the popups
  // get the replies given on the command line.
  const std::string config = ConsentConfig(scratch, false, server.url());
  const std::string outbox = scratch / "data/outbox.jsonl";
  auto first = RunBorer({"sim", "--seconds", "3", "--json", "--data-dir", scratch / "data", "--config", config,
                         "--consent", "accept", "--opt-out", "Acquisition"},
                        scratch);
  ASSERT_EQ(first.exitCode, 0) << first.err;
  // Checked before the count: had the second answer not arrived, a single activation would prove
  // nothing.
  ASSERT_EQ(LastJsonLine(first.out)["consent"]["status"], "OPTOUT") << "both answers were applied";
  const std::string log = ReadText(scratch / "data/borer.log");
  EXPECT_NE(log.find("FacebookAnalytics was already initialized"), std::string::npos)
      << "the second decision started the network again";
  EXPECT_EQ(CountOperation(OutboxRecords(outbox), "activate_app"), 1);

  // Same data folder but no answers on the command line: this run goes by the decision the first
  // one stored. The outbox keeps the first run's lines, so the total becomes 1 + 1.
  auto second = RunBorer({"sim", "--seconds", "1", "--json", "--data-dir", scratch / "data", "--config", config},
                         scratch);
  ASSERT_EQ(second.exitCode, 0) << second.err;
  EXPECT_EQ(CountOperation(OutboxRecords(outbox), "activate_app"), 2);
}

// The summary counts the run's own outbox lines; every run's lines in the
// file under "wholeFolder", and the analytics events still kept for a later
// delivery under "pending".
TEST(SdkDataFolder, SummaryCountsThisRunsOutboxLinesPerModuleAndConsentStatus) {
  // GDPR accepted, then Acquisition opted out: the attribution client hears of the refusal.
  test_support::GeoServer server(R"({"law":"GDPR"})");
  ScratchDir scratch("outboxsummary");
  const std::string config = ConsentConfig(scratch, false, server.url());
  const std::string outbox = scratch / "data/outbox.jsonl";
  std::size_t before = 0;
  // The second round reuses the folder, so only there do the run's own lines and the whole file's
  // differ: with 5 lines after run 1 and 11 after run 2, "lines" must be 6 and "wholeFolder" 11.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    auto r = RunBorer({"sim", "--seconds", "3", "--json", "--data-dir", scratch / "data", "--config", config,
                       "--consent", "accept", "--opt-out", "Acquisition"},
                      scratch);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Json summary = LastJsonLine(r.out)["outbox"];
    const std::vector<Json> all = OutboxRecords(outbox);
    // Without new lines the loop below would check nothing.
    ASSERT_GT(all.size(), before) << "the run wrote lines";
    Json modules = Json::object(), consent = Json::object();
    for (std::size_t i = before; i < all.size(); ++i) {
      const Json& line = all[i];
      EXPECT_EQ(line["law"], "GDPR") << line.dump();
      const std::string module = line["client"] == "app_events" ? "Analytics" : "Acquisition";
      // A name seen for the first time starts from 0. Only names that occur get an entry, so the
      // equality checks below also demand that the summary leaves out modules and statuses without
      // lines.
      modules[module] = modules.value(module, 0) + 1;
      consent[line["consent"].get<std::string>()] = consent.value(line["consent"].get<std::string>(), 0) + 1;
    }
    EXPECT_EQ(summary["lines"], all.size() - before) << summary.dump();
    EXPECT_EQ(summary["modules"], modules) << summary.dump();
    EXPECT_EQ(summary["consent"], consent) << summary.dump();
    EXPECT_EQ(summary["wholeFolder"]["lines"], all.size()) << summary.dump();
    EXPECT_EQ(summary["pending"], 0) << "the analytics network delivered everything: " << summary.dump();
    if (run == 1) {
      EXPECT_EQ(summary["consent"]["OPTOUT"], 1) << "the one opt-out call";
      EXPECT_GE(summary["modules"]["Analytics"], 2) << "init and activation at least";
    }
    before = all.size();
  }
}

TEST(SdkDataFolder, SummaryCountsTheAnalyticsEventsKeptForALaterDelivery) {
  // Consent never answered: the analytics network never starts, and the events an
  // earlier run kept stay kept.
  test_support::GeoServer server(R"({"law":"GDPR"})");
  ScratchDir scratch("pendingsummary");
  const std::string config = ConsentConfig(scratch, false, server.url());
  std::filesystem::create_directories(scratch / "data");
  std::string kept;
  for (const char* name : {"level_up", "purchase", "layer_dug"})
    kept += std::string(R"({"time":"2026-01-01T00:00:00Z","client":"app_events","operation":"log_app_event","event":")") +
            name + R"(","parameters":null,"law":"GDPR","consent":"OPTIN"})" + "\n";
  WriteText(scratch / "data/analytics_pending.jsonl", kept);
  auto r = RunBorer({"sim", "--seconds", "2", "--json", "--data-dir", scratch / "data", "--config", config},
                    scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Json summary = LastJsonLine(r.out);
  // No answer is passed, so the status stays pending; with any other status the count below would
  // not be about a network that never started.
  ASSERT_EQ(summary["consent"]["status"], "pending") << summary.dump();
  EXPECT_EQ(summary["outbox"]["pending"], 3) << summary.dump();
  // Compared byte for byte: a file rewritten with the same three events in another form would fail
  // too.
  EXPECT_EQ(ReadText(scratch / "data/analytics_pending.jsonl"), kept);
}
