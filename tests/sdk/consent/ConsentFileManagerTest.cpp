// The consent file through the record: save, merge rule, unusable files,
// the platform-written sample, and the older SDK's agreement key.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "tests/sdk/consent/ConsentTestSupport.h"
#include "platform/Files.h"
#include "platform/Preferences.h"

namespace consent_test {
namespace {

using TamsaSDK::ConsentFileManager;

// Each call builds its own map on the heap, so two records never share one. A test that wants to
// watch the map takes the shared pointer out with ModuleStatus() and compares against that.
ConsentData MakeRecord(std::string law, Status status, std::initializer_list<std::pair<const std::string, bool>> m) {
  ConsentData d;
  d.SetApplicableLaw(std::move(law));
  d.SetConsentStatus(status);
  d.SetModuleStatus(std::make_shared<ModuleConsentMap>(m));
  return d;
}

TEST(ConsentFile, FirstSaveCreatesFolderAndFile) {
  ConsentWorld w;
  ConsentData fresh;
  // Loading comes first, while nothing exists on disk. A missing file is a normal first start: it
  // costs a warning, and the record keeps its defaults.
  ConsentFileManager::LoadConsent(fresh);
  EXPECT_TRUE(w.HasLine("[TmLog - WARNING] Consent file does not exist: " + w.FilePath()));
  EXPECT_EQ(fresh.ApplicableLaw(), "");
  // This has to be checked before the save below. If loading had already created the folder, the
  // later checks would no longer prove that SaveConsent creates it.
  EXPECT_FALSE(std::filesystem::exists(w.folder.path() + "/.TamsaSDK"));

  EXPECT_TRUE(ConsentFileManager::SaveConsent(MakeRecord("NONE", Status::OPTIN, {{"A", true}, {"B", false}})));
  EXPECT_TRUE(std::filesystem::is_regular_file(w.folder.path() + "/.TamsaSDK/user_consent.save"));
  ConsentData loaded;
  ConsentFileManager::LoadConsent(loaded);
  EXPECT_EQ(loaded.ApplicableLaw(), "NONE");
  EXPECT_EQ(loaded.ConsentStatus(), Status::OPTIN);
  EXPECT_EQ(*loaded.ModuleStatus(), ModuleConsentMap({{"A", true}, {"B", false}}));
}

TEST(ConsentFile, LoadMergesIntoTheMap) {
  ConsentWorld w;
  ConsentFileManager::SaveConsent(MakeRecord("GDPR", Status::OPTOUT, {{"A", true}, {"B", false}}));
  ConsentData record = MakeRecord("", Status::UNKNOWN, {{"A", false}, {"C", true}});
  // The pointer is kept from before the load. Comparing shared pointers compares addresses, so a
  // load that put a new map into the record would fail here even with equal contents, and other
  // holders of the old map would miss the change.
  auto map = record.ModuleStatus();
  ConsentFileManager::LoadConsent(record);
  EXPECT_EQ(record.ModuleStatus(), map);  // merged in place
  // A is in both and takes the file's true over the record's false, C is known to the record alone
  // and stays, and B comes in from the file. Merging therefore adds and overwrites but never
  // removes.
  EXPECT_EQ(*map, ModuleConsentMap({{"A", true}, {"C", true}, {"B", false}}));
  EXPECT_EQ(record.ApplicableLaw(), "GDPR");
  EXPECT_EQ(record.ConsentStatus(), Status::OPTOUT);
}

TEST(ConsentFile, EmptyMapSavesEmptyListsAndLoadsAsNoChange) {
  ConsentWorld w;
  ConsentFileManager::SaveConsent(MakeRecord("NONE", Status::OPTIN, {}));
  // With no modules the member is still written, as an empty object rather than null or a missing
  // key.
  EXPECT_EQ(w.File(), (platform::Json{{"law", "NONE"}, {"status", "OPTIN"}, {"modules", platform::Json::object()}}));
  ConsentData record = MakeRecord("", Status::UNKNOWN, {{"A", false}});
  ConsentFileManager::LoadConsent(record);
  // An empty list in the file does not mean that modules were refused or removed: A was false
  // before the load and is still there, unchanged.
  EXPECT_EQ(*record.ModuleStatus(), ModuleConsentMap({{"A", false}}));
}

TEST(ConsentFile, UnequalCountsApplyLawAndStatusOnly) {
  ConsentWorld w;
  // Three names against two consents cannot be paired with certainty. Pairing by position would
  // give A true and B false, so the true expected for B further down shows that not even the first
  // two are used.
  w.WriteFile(Record("GDPR", "OPTOUT", {"A", "B", "C"}, {true, false}));
  w.CreateSdk(true, LawBehaviour::DEFAULT, {"A", "B", "C"});
  w.Begin();
  EXPECT_TRUE(w.HasLine(
      "[TmLog - WARNING] Consent file has 3 module names for 2 consents: module consents not loaded"));
  EXPECT_EQ(w.feature->userData().ApplicableLaw(), "GDPR");
  // The map stays as InitModuleList prepared it (forced grant), and the stored answer applies.
  EXPECT_EQ(w.Updates(), (std::vector<std::vector<bool>>{{true}, {true}, {true}}));
  // The save that follows the decision writes the law and status from the file next to the
  // prepared map, so the counts agree again at the next start.
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTOUT", {{"A", true}, {"B", true}, {"C", true}}));
}

TEST(ConsentFile, UnusableFilesLeaveTheRecordUnchanged) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* warning;  // fragment of the logged reason, or null for none
  };
  std::vector<uint8_t> valid = WriteConsentFile(Record("GDPR", "OPTIN", {"A"}, {true}), kDefaultConsentLibraryName);
  // Half of a valid file begins correctly and ends too early, so the reader has to notice the
  // missing rest instead of keeping what it had read up to there.
  std::string truncated(valid.begin(), valid.begin() + static_cast<long>(valid.size() / 2));
  for (const Case& c : {Case{"empty", "", nullptr}, Case{"garbage", "not a consent file", "Consent file is not usable"},
                        Case{"truncated", truncated, "Consent file is not usable"}}) {
    SCOPED_TRACE(c.name);
    ConsentWorld w;
    // An ofstream does not create folders. Without this line the write would fail silently and the
    // case would test a missing file instead of an unusable one.
    std::filesystem::create_directories(w.folder.path() + "/.TamsaSDK");
    // The stream is a temporary that ends with the statement, so the bytes are flushed and the
    // file is closed before LoadConsent opens it.
    std::ofstream(w.FilePath(), std::ios::binary) << c.bytes;
    // The record starts with values that differ from the defaults and from the valid file, so both
    // a reset and a partial load would show.
    ConsentData record = MakeRecord("CCPA", Status::OPTOUT, {{"A", false}});
    ConsentFileManager::LoadConsent(record);
    EXPECT_EQ(record.ApplicableLaw(), "CCPA");
    EXPECT_EQ(record.ConsentStatus(), Status::OPTOUT);
    EXPECT_EQ(*record.ModuleStatus(), ModuleConsentMap({{"A", false}}));
    // The empty file has no fragment to look for, so that case is judged by the record alone.
    if (c.warning) {
      EXPECT_TRUE(w.log.Contains(platform::LogKind::Warning, c.warning));
    }
  }
}

TEST(ConsentFile, UnknownStatusKeepsStatusAndMapButTakesTheLaw) {
  // The lower-case spelling shows that the status name is matched with its case, and the second is
  // a word outside the known names. Neither may be taken as consent.
  for (const char* status : {"optin", "ACCEPTED"}) {
    SCOPED_TRACE(status);
    ConsentWorld w;
    w.WriteFile(Record("GDPR", status, {"A"}, {true}));
    ConsentData record = MakeRecord("", Status::UNKNOWN, {{"A", false}});
    ConsentFileManager::LoadConsent(record);
    EXPECT_EQ(record.ApplicableLaw(), "GDPR");
    EXPECT_EQ(record.ConsentStatus(), Status::UNKNOWN);
    // The file grants A but the record keeps false: without a readable status the module answers
    // are not applied, although the law from the same file is.
    EXPECT_EQ(*record.ModuleStatus(), ModuleConsentMap({{"A", false}}));
  }
}

TEST(ConsentFile, SecondSaveReplacesTheFirst) {
  ConsentWorld w;
  ConsentFileManager::SaveConsent(MakeRecord("GDPR", Status::OPTOUT, {{"Analytics", false}, {"Acquisition", true}}));
  ConsentFileManager::SaveConsent(MakeRecord("NONE", Status::OPTIN, {{"Analytics", true}}));
  // Acquisition was in the first save and is gone now. Saving writes the record as it stands and
  // does not merge with what is on disk, unlike loading.
  EXPECT_EQ(w.File(), FileJson("NONE", "OPTIN", {{"Analytics", true}}));
  // Replaced atomically: no temporary file is left beside it.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(w.folder.path() + "/.TamsaSDK")) ++entries;
  EXPECT_EQ(entries, 1);
}

// Every start saves the answer it applied; one that is already on disk is not
// written again (a rewrite is a new file renamed in, so the inode tells).
TEST(ConsentFile, SavingTheAnswerOnDiskAgainLeavesTheFileAsItIs) {
  ConsentWorld w;
  const std::string path = w.folder.path() + "/.TamsaSDK/user_consent.save";
  // The number is read afresh on each call. The struct is zeroed first, so a failed stat gives a
  // defined 0 besides the failed expectation.
  auto inode = [&] {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
  };
  const ConsentData answer = MakeRecord("GDPR", Status::OPTIN, {{"Analytics", true}, {"Acquisition", false}});
  ASSERT_TRUE(ConsentFileManager::SaveConsent(answer));
  const auto first = inode();
  EXPECT_TRUE(ConsentFileManager::SaveConsent(answer));
  EXPECT_EQ(inode(), first);

  // One module's answer differs: the file is replaced.
  ASSERT_TRUE(
      ConsentFileManager::SaveConsent(MakeRecord("GDPR", Status::OPTIN, {{"Analytics", true}, {"Acquisition", true}})));
  // The old file still exists while its replacement is written beside it, so the new file cannot
  // be given the same inode number and the comparison is reliable.
  EXPECT_NE(inode(), first);
  EXPECT_EQ(w.File(), FileJson("GDPR", "OPTIN", {{"Analytics", true}, {"Acquisition", true}}));
}

// Names in the consent folder that are not the consent file itself.
std::vector<std::string> OtherEntries(const std::string& folder) {
  std::vector<std::string> names;
  // With the error code a folder that does not exist gives an empty list instead of an exception.
  // A child killed before its first save got that far leaves exactly this situation.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec))
    if (e.path().filename() != ConsentFileManager::file_name) names.push_back(e.path().filename().string());
  // Directory iteration has no defined order, so the names are sorted to make comparisons stable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ConsentFileKills, KillsDuringSavesLeaveNoTemporaryFileAfterTheNextStart) {
  // A process that does nothing but save, killed at random moments: each kill most likely
  // lands inside a save. The data folder is shared by every process and the last world.
  ConsentWorld w;
  const std::string folder = w.folder.path() + ConsentFileManager::folder_name;
  // The two records differ, so alternating between them makes each save a real replacement. Saving
  // one record over and over would leave the file untouched after the first time, and the kills
  // would hit nothing.
  const ConsentData records[] = {MakeRecord("GDPR", Status::OPTOUT, {{"Analytics", false}, {"Acquisition", true}}),
                                 MakeRecord("NONE", Status::OPTIN, {{"Analytics", true}, {"Acquisition", true}})};
  const platform::Json expected[] = {FileJson("GDPR", "OPTOUT", {{"Analytics", false}, {"Acquisition", true}}),
                                     FileJson("NONE", "OPTIN", {{"Analytics", true}, {"Acquisition", true}})};
  // The fixed seed repeats the same delays on each run. Where a kill lands inside a save still
  // depends on the scheduler.
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> delayUs(200, 20000);
  int kills = 0;
  for (int round = 0; round < 40; ++round) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      platform::World world;  // this process's own world over the same data folder
      world.SetDataFolder(w.folder.path());
      RegisterConsentResources(world.resources());
      // The time limit is far above the longest delay of 20 ms, so it matters just when the kill
      // does not come. The child then leaves through _exit, which runs neither the destructors of
      // objects copied from the parent nor its exit handlers.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      for (int i = 0; std::chrono::steady_clock::now() < until; ++i) ConsentFileManager::SaveConsent(records[i % 2]);
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    ::kill(child, SIGKILL);
    // Waiting reaps the child before the folder is inspected, so no writer is still running while
    // the checks below read it.
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ended by itself, for instance at its time limit, is not counted. The final
    // check for 40 therefore proves that each round really interrupted a running process.
    if (WIFSIGNALED(status)) ++kills;
    // Never torn: once there is a file, it is one of the two records, whole.
    if (std::filesystem::exists(w.FilePath())) {
      std::optional<platform::Json> file = w.File();
      ASSERT_TRUE(file) << "round " << round;
      EXPECT_TRUE(*file == expected[0] || *file == expected[1]) << file->dump();
    }
    // Nothing piles up: at most the one fixed temporary name, which the next save replaces.
    const auto others = OtherEntries(folder);
    ASSERT_LE(others.size(), 1u) << "round " << round;
    if (!others.empty()) {
      EXPECT_EQ(others[0], std::string(ConsentFileManager::file_name) + platform::kTemporarySuffix);
    }
  }
  EXPECT_EQ(kills, 40);
  ASSERT_TRUE(std::filesystem::exists(w.FilePath())) << "some save completed";

  w.CreateSdk(false);
  w.Begin();  // the next start: the feature's start step
  // Whatever the last kill left behind must be gone after one start, with no further help from the
  // test.
  EXPECT_EQ(OtherEntries(folder), std::vector<std::string>{});
}

TEST(ConsentFile, StartRemovesOnlyTheTemporaryFilesOfInterruptedSaves) {
  ConsentWorld w;
  // No separator is added here or before the entry names below, so folder_name has to bring its
  // slashes at both ends.
  const std::string folder = w.folder.path() + ConsentFileManager::folder_name;
  std::filesystem::create_directories(folder);
  w.WriteFile(Record("GDPR", "OPTOUT", {"Analytics"}, {false}));
  // The flag says whether the start must delete the entry. The near misses fix the rule from all
  // sides: five and seven characters for the length, an underscore for the alphabet, and other
  // endings or another base name for the prefix.
  struct Entry {
    std::string name;
    bool ours;
  } entries[] = {
      {"user_consent.save.tmp", true},            // the fixed temporary name
      {"user_consent.save.tmp-a1B2c3", true},     // an earlier version's mkstemp name
      {"user_consent.save.tmp-Zz9Zz9", true},
      {"user_consent.save.tmp-a1B2c", false},     // not six letters or digits
      {"user_consent.save.tmp-a1B2c3d", false},
      {"user_consent.save.tmp-a1_2c3", false},
      {"user_consent.save.bak", false},
      {"other.save.tmp", false},
      {"notes.txt", false},
  };
  for (const Entry& e : entries) std::ofstream(folder + e.name) << "x";
  // Dir123 is six letters and digits, so the name alone would qualify. It is the check for a
  // regular file that keeps the folder.
  std::filesystem::create_directory(folder + "user_consent.save.tmp-Dir123");  // not a file of ours
  w.CreateSdk(false);
  w.Begin();
  for (const Entry& e : entries) EXPECT_EQ(std::filesystem::exists(folder + e.name), !e.ours) << e.name;
  EXPECT_TRUE(std::filesystem::is_directory(folder + "user_consent.save.tmp-Dir123"));
  EXPECT_TRUE(w.HasLine("[TmLog - DEBUG] Removed a consent file save left unfinished: user_consent.save.tmp"));
  // The consent file itself is read as usual.
  EXPECT_EQ(w.feature->userData().ApplicableLaw(), "GDPR");
}

TEST(ConsentFile, WrittenUnderTheConfiguredLibraryName) {
  ConsentSettings settings;
  settings.consentLibraryName = "Borer.Game, Version=1.2.0.0, Culture=neutral, PublicKeyToken=null";
  ConsentWorld w(settings);
  ConsentFileManager::SaveConsent(MakeRecord("NONE", Status::OPTIN, {}));
  // The bytes are searched directly because the JSON view of the file carries just law, status and
  // modules, not the library name.
  std::ifstream in(w.FilePath(), std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(bytes.find(settings.consentLibraryName), std::string::npos);
  EXPECT_EQ(bytes.find(kDefaultConsentLibraryName), std::string::npos);
}

TEST(ConsentFile, PlatformWrittenSampleLoadsThroughTheFeature) {
  ConsentWorld w;
  std::filesystem::create_directories(w.folder.path() + "/.TamsaSDK");
  // The sample is a stored file rather than output of the test's own writer, so a mistake shared
  // by writer and reader cannot hide here.
  std::filesystem::copy_file(std::string(BORER_SOURCE_DIR) + "/tests/sdk/consent/data/consent_gdpr_optout.save", w.FilePath());
  w.CreateSdk(false);
  // A single frame is stepped and no protocol is set, so no decision can change the record between
  // the load and the checks.
  w.world.Step(kFrame);  // the start step merges the file
  const ConsentData& data = w.feature->userData();
  EXPECT_EQ(data.ApplicableLaw(), "GDPR");
  EXPECT_EQ(data.ConsentStatus(), Status::OPTOUT);
  EXPECT_EQ(*data.ModuleStatus(), ModuleConsentMap({{"Analytics", false}, {"AdsMediationModule", true}, {"Acquisition", true}}));
  EXPECT_FALSE(data.GetModuleConsent("Analytics"));
  EXPECT_TRUE(data.GetModuleConsent("Acquisition"));
}

TEST(ConsentFile, NoDataFolderMeansNoFile) {
  ConsentWorld w;
  w.world.SetDataFolder({});
  // Without a folder the save reports failure through its return value and the log, and does not
  // throw.
  EXPECT_FALSE(ConsentFileManager::SaveConsent(MakeRecord("NONE", Status::OPTIN, {})));
  EXPECT_TRUE(w.HasLine("[TmLog - ERROR] Can't save consent file: no persistent data folder"));
}

TEST(ConsentData, UnknownModuleReadsFalseWithoutExtendingTheMap) {
  ConsentWorld w;
  ConsentData d = MakeRecord("GDPR", Status::OPTIN, {{"A", true}});
  EXPECT_TRUE(d.GetModuleConsent("A"));
  EXPECT_FALSE(d.GetModuleConsent("Z"));
  // The lookup of Z must not insert it. A size of 2 would mean that asking about a module also
  // stored an answer for it, which a later save would write to disk.
  EXPECT_EQ(d.ModuleStatus()->size(), 1u);
  EXPECT_TRUE(w.log.Contains(platform::LogKind::Error, "Module Z has no stored consent"));
}

TEST(OldVersionChecker, OnlyOneMeansAgreed) {
  struct Case {
    std::optional<int> stored;
    bool agreed;
  };
  for (Case c : {Case{std::nullopt, false}, Case{0, false}, Case{2, false}, Case{1, true}}) {
    ConsentWorld w;
    // For the first case the key is left unset, which is not the same as storing 0; both must read
    // as not agreed.
    if (c.stored) w.world.preferences().SetInt("sdkbundle_gdpr_agreement", *c.stored);
    EXPECT_EQ(OldVersionChecker::WasGDPRCompliant(), c.agreed) << c.stored.value_or(-1);
  }
}

}  // namespace
}  // namespace consent_test
