// The data folder as the program keeps it: one process at a time, private
// files, no symbolic links written through, and runs that cannot save say so.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include "platform/Log.h"
#include "platform/Preferences.h"
#include "tests/app/cli/ProcessSupport.h"

using app_test::BorerProcess;
using app_test::Count;
using app_test::GameUnderWay;
using app_test::LastJsonLine;
using app_test::ReadText;
using app_test::RunBorer;
using app_test::ScratchDir;
using app_test::WaitFor;
using app_test::WriteText;
using platform::Json;
namespace fs = std::filesystem;

namespace {

unsigned ModeOf(const fs::path& path) {
  struct stat st{};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// What a later run finds in the store.
std::map<std::string, int> StoredInts(const std::string& dataFolder) {
  platform::CapturingLogSink log;
  auto store = platform::SqlitePreferenceStore::Open(dataFolder + "/prefs.db", &log);
  EXPECT_TRUE(store->IsPersistent()) << ::testing::PrintToString(log.Texts());
  std::map<std::string, int> out;
  for (const auto& e : store->Entries())
    if (const int32_t* i = std::get_if<int32_t>(&e.value)) out[e.key] = *i;
  return out;
}

std::map<std::string, int> SummaryInts(const Json& summary) {
  std::map<std::string, int> out;
  for (auto it = summary["prefs"].begin(); it != summary["prefs"].end(); ++it)
    if (it->is_number_integer()) out[it.key()] = it->get<int>();
  return out;
}

}  // namespace

TEST(DataFolder, ASecondProcessIsRefusedAndTheFirstKeepsItsProgress) {
  ScratchDir scratch("lock");
  const std::string data = scratch / "data";
  BorerProcess first({"sim", "--seconds", "100000", "--json", "--data-dir", data}, scratch, "first");
  ASSERT_TRUE(WaitFor([&] { return GameUnderWay(first, data); }, 60)) << first.err();

  auto second = RunBorer({"sim", "--seconds", "5", "--json", "--data-dir", data}, scratch);
  EXPECT_EQ(second.exitCode, 2);
  EXPECT_EQ(second.out, "");
  EXPECT_NE(second.err.find(data), std::string::npos) << second.err;
  EXPECT_NE(second.err.find("pid " + std::to_string(first.pid())), std::string::npos) << second.err;
  EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
  // A window on the same folder is refused the same way, before it opens.
#ifdef BORER_EXE_HAS_WINDOW
  auto window = RunBorer({"play", "--seconds", "5", "--data-dir", data}, scratch);
  EXPECT_EQ(window.exitCode, 2);
  EXPECT_NE(window.err.find("pid " + std::to_string(first.pid())), std::string::npos) << window.err;
#endif

  first.Signal(SIGINT);
  ASSERT_TRUE(first.Wait(60));
  EXPECT_EQ(first.exitCode(), 130) << first.err();
  const Json summary = LastJsonLine(first.out());
  ASSERT_TRUE(summary.is_object()) << first.out();
  EXPECT_EQ(StoredInts(data), SummaryInts(summary)) << "the store holds exactly what the first run had";
  EXPECT_EQ(Count(ReadText(data + "/borer.log"), "Core initialisation"), 1u) << "the refused runs wrote no log";

  // Once the first has ended, the folder is free again and the game goes on.
  auto next = RunBorer({"sim", "--seconds", "1", "--json", "--data-dir", data}, scratch);
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_GE(LastJsonLine(next.out)["money"].get<int>(), summary["prefs"]["CurMoney"].get<int>());
}

TEST(DataFolder, EveryFileIsPrivateAndALooseFolderIsTightened) {
  ScratchDir scratch("modes");
  const std::string data = scratch / "data";
  const mode_t old = ::umask(0);  // even a permissive umask leaves everything private
  auto r = RunBorer({"sim", "--seconds", "3", "--json", "--data-dir", data}, scratch);
  ::umask(old);
  ASSERT_EQ(r.exitCode, 0) << r.err;

  auto expectPrivate = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(ModeOf(data), 0700u);
    int files = 0;
    for (const auto& e : fs::recursive_directory_iterator(data)) {
      SCOPED_TRACE(e.path().string());
      EXPECT_EQ(ModeOf(e.path()), e.is_directory() ? 0700u : 0600u);
      files += e.is_regular_file();
    }
    for (const char* name : {"prefs.db", "borer.log", "outbox.jsonl", "borer.lock", ".TamsaSDK/user_consent.save"})
      EXPECT_TRUE(fs::exists(data + "/" + name)) << name;
    EXPECT_GE(files, 5);
  };
  expectPrivate("first run");

  // Opened up by hand (or by an older version): the next run closes it again.
  fs::permissions(data, fs::perms::all);
  for (const char* name : {"prefs.db", "borer.log"}) fs::permissions(data + "/" + name, static_cast<fs::perms>(0644));
  r = RunBorer({"sim", "--seconds", "1", "--json", "--data-dir", data}, scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  expectPrivate("after a run on a loosened folder");
}

// A symbolic link where one of the program's files belongs: the run stops
// naming it, and what it points to is left alone.
TEST(DataFolder, ASymbolicLinkWhereAFileBelongsIsRefusedAndItsTargetUntouched) {
  const char* names[] = {"prefs.db", "prefs.db-wal", "borer.log", "outbox.jsonl", "borer.lock", ".TamsaSDK",
                         ".TamsaSDK/user_consent.save"};
  // The folder given directly, and reached through a linked folder: either
  // way the planted link is refused, and named by its resolved path.
  for (const bool throughLink : {false, true})
  for (const char* name : names) {
    SCOPED_TRACE(std::string(name) + (throughLink ? " through a linked folder" : ""));
    ScratchDir scratch("symlink");
    const std::string data = scratch / "real/data";
    const std::string given = throughLink ? scratch / "link/data" : data;
    fs::create_directories(data + "/.TamsaSDK");
    fs::create_directory_symlink(scratch / "real", scratch / "link");
    fs::permissions(data, fs::perms::owner_all);
    const bool folder = std::string(name) == ".TamsaSDK";
    if (folder) fs::remove(data + "/.TamsaSDK");
    // The target: a file of the user's elsewhere, or a folder with one in it.
    const std::string target = scratch / "elsewhere";
    const std::string precious = folder ? target + "/keep.txt" : target;
    if (folder) fs::create_directories(target);
    WriteText(precious, "the user's own file\n");
    fs::create_symlink(target, data + "/" + name);

    for (const std::vector<std::string>& extra : {std::vector<std::string>{}, {"--no-save"}}) {
      std::vector<std::string> args{"sim", "--seconds", "2", "--json", "--data-dir", given};
      args.insert(args.end(), extra.begin(), extra.end());
      auto r = RunBorer(args, scratch);
      EXPECT_EQ(r.exitCode, 2) << r.err;
      EXPECT_NE(r.err.find(fs::canonical(data).string() + "/" + name + " is a symbolic link"), std::string::npos)
          << r.err;
      EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(ReadText(precious), "the user's own file\n");
    if (folder) {
      EXPECT_EQ(std::distance(fs::directory_iterator(target), fs::directory_iterator()), 1) << "nothing added";
    }
    EXPECT_TRUE(fs::is_symlink(data + "/" + name)) << "the link itself stays as it was";
  }
}

// A data folder under linked folders (a home folder on a shared machine), or
// itself a link: the game saves there and the next run goes on from it; a
// sweep's folder behind a link works the same way.
TEST(DataFolder, AFolderReachedThroughALinkSavesAndKeepsProgress) {
  ScratchDir scratch("linked");
  fs::create_directories(scratch / "real/home");
  fs::create_directory_symlink(scratch / "real", scratch / "link");
  fs::create_directory_symlink(scratch / "real/home", scratch / "home-link");
  const std::string real = scratch / "real/home/data";
  for (const std::string& given : {scratch / "link/home/data", scratch / "home-link/data"}) {
    SCOPED_TRACE(given);
    fs::remove_all(real);
    auto first = RunBorer({"sim", "--seconds", "20", "--json", "--data-dir", given}, scratch);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    EXPECT_EQ(first.err, "");
    const auto stored = StoredInts(real);
    ASSERT_GT(stored.at("CurMoney"), 0) << "the run saved in the real folder";
    EXPECT_EQ(stored, SummaryInts(LastJsonLine(first.out)));

    auto next = RunBorer({"sim", "--seconds", "1", "--json", "--data-dir", given}, scratch);
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_GE(LastJsonLine(next.out)["money"].get<int>(), stored.at("CurMoney")) << "the next run goes on from it";
  }

  auto sweep = RunBorer({"sweep", "--set", "GameManager.money=1000,2000", "--seconds", "10", "--out",
                         scratch / "link/sweep", "--jobs", "1"},
                        scratch);
  ASSERT_EQ(sweep.exitCode, 0) << sweep.err;
  const std::string table = ReadText(scratch / "real/sweep/runs.csv");
  EXPECT_EQ(Count(table, "\n"), 3u) << "a header and both runs: " << table;
}

// A store that cannot be used: sim stops (status 2) naming it, unless told
// to run without saving; then it runs and leaves the store as it found it.
TEST(DataFolder, ARunThatCannotSaveStopsUnlessToldNotToSave) {
  struct Case {
    const char* name;
    std::function<void(const std::string& data)> spoil;
    const char* mentions;
  };
  const Case cases[] = {
      {"prefs.db is a folder", [](const std::string& data) { fs::create_directories(data + "/prefs.db/inside"); },
       "prefs.db"},
      {"a table of another layout",
       [](const std::string& data) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open((data + "/prefs.db").c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE preferences (name TEXT, amount REAL)", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       },
       "prefs.db"},
      {"a read-only folder", [](const std::string& data) { fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec); },
       "data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "a read-only folder" && ::geteuid() == 0) continue;  // root writes anyway
    ScratchDir scratch("nosave");
    const std::string data = scratch / "data";
    fs::create_directories(data);
    fs::permissions(data, fs::perms::owner_all);
    c.spoil(data);
    const std::string before = fs::is_regular_file(data + "/prefs.db") ? ReadText(data + "/prefs.db") : "";

    auto refused = RunBorer({"sim", "--seconds", "2", "--json", "--data-dir", data}, scratch);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "") << "nothing ran";
    EXPECT_NE(refused.err.find("nothing could be saved"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(c.mentions), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--no-save"), std::string::npos) << "says how to run anyway: " << refused.err;

    auto anyway = RunBorer({"sim", "--seconds", "2", "--json", "--no-save", "--data-dir", data}, scratch);
    EXPECT_EQ(anyway.exitCode, 0) << anyway.err;
    EXPECT_TRUE(LastJsonLine(anyway.out)["prefs"].is_object()) << anyway.out;
    if (!before.empty()) {
      EXPECT_EQ(ReadText(data + "/prefs.db"), before) << "--no-save writes nothing there";
    }
    fs::permissions(data, fs::perms::owner_all);
  }
}

// --no-save on a healthy folder: the run starts fresh and leaves the stored
// game as it was.
TEST(DataFolder, NoSaveLeavesTheStoredGameAsItWas) {
  ScratchDir scratch("nosave-healthy");
  const std::string data = scratch / "data";
  ASSERT_EQ(RunBorer({"sim", "--seconds", "20", "--json", "--data-dir", data}, scratch).exitCode, 0);
  const auto stored = StoredInts(data);
  ASSERT_GT(stored.at("CurMoney"), 1000) << "the first run earned something";

  auto r = RunBorer({"sim", "--seconds", "20", "--json", "--no-save", "--data-dir", data}, scratch);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(StoredInts(data), stored);
}

namespace {

// Every entry under `root` with its bytes (files), mode and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  auto add = [&](const fs::path& p) {
    struct stat st{};
    ::lstat(p.c_str(), &st);
    std::string entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec) + "." +
                        std::to_string(st.st_mtim.tv_nsec);
    if (S_ISREG(st.st_mode)) entry += " " + ReadText(p.string());
    out[p.string()] = entry;
  };
  if (!fs::exists(root, ec)) return out;
  add(root);
  for (const auto& e : fs::recursive_directory_iterator(root, ec)) add(e.path());
  return out;
}

}  // namespace

// --no-save writes nothing anywhere: a used folder keeps every file as it
// was, to the modification time, and no folder is made where there was none,
// the default one included; the run still counts its outbox lines.
TEST(DataFolder, NoSaveWritesNothingAnywhere) {
  ScratchDir scratch("nosave-nothing");
  const std::string data = scratch / "data";
  ASSERT_EQ(RunBorer({"sim", "--seconds", "5", "--json", "--data-dir", data}, scratch).exitCode, 0);
  const auto before = Snapshot(data);
  ASSERT_GE(before.size(), 6u) << "the saving run left its files";

  auto used = RunBorer({"sim", "--seconds", "5", "--json", "--no-save", "--data-dir", data}, scratch);
  ASSERT_EQ(used.exitCode, 0) << used.err;
  EXPECT_EQ(Snapshot(data), before);
  EXPECT_GT(LastJsonLine(used.out)["outbox"]["lines"].get<int>(), 0) << "its outbox lines were kept in memory";
  EXPECT_EQ(LastJsonLine(used.out)["consent"]["status"], "OPTIN") << "it read the folder's consent";

  auto missing = RunBorer({"sim", "--seconds", "2", "--json", "--no-save", "--data-dir", scratch / "new/data"},
                          scratch);
  ASSERT_EQ(missing.exitCode, 0) << missing.err;
  EXPECT_FALSE(fs::exists(scratch / "new")) << "no folder made for --data-dir";

  // The default folder, under an empty home.
  fs::create_directories(scratch / "home");
  const auto home = Snapshot(scratch / "home");
  BorerProcess fresh({"sim", "--seconds", "2", "--json", "--no-save"}, scratch, "fresh",
                     {"HOME=" + (scratch / "home"), "-XDG_DATA_HOME"});
  ASSERT_TRUE(fresh.Wait(120));
  EXPECT_EQ(fresh.exitCode(), 0) << fresh.err();
  EXPECT_EQ(Snapshot(scratch / "home"), home) << "no default data folder made";
}

// A disk that fills mid-run: one error when it starts, one count at the
// end, and a run that says it did not save everything.
TEST(DataFolder, AFullDiskIsReportedOnceWithACountAtTheEnd) {
  ScratchDir scratch("fulldisk");
  const std::string data = scratch / "data";
  ASSERT_EQ(RunBorer({"sim", "--seconds", "20", "--json", "--data-dir", data}, scratch).exitCode, 0);
  // No file may grow past 48 KiB (SQLite's shared-memory file takes 32), with
  // SIGXFSZ ignored, so a write past it fails as on a full disk (EFBIG).
  const std::string command = "trap '' XFSZ; ulimit -f 96; exec " + app_test::Quote(BORER_EXE) +
                              " sim --seconds 300 --json --data-dir " + app_test::Quote(data) + " >" +
                              app_test::Quote(scratch / "out.txt") + " 2>" + app_test::Quote(scratch / "err.txt");
  const int status = std::system(("sh -c " + app_test::Quote(command)).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  const std::string err = ReadText(scratch / "err.txt");
  EXPECT_EQ(WEXITSTATUS(status), 1) << err;
  EXPECT_EQ(Count(err, "error: Preferences: cannot "), 1u) << "one error when the writes start failing: " << err;
  EXPECT_EQ(Count(err, "failed this run"), 1u) << "and one count at the end: " << err;
  EXPECT_EQ(Count(err, "\n"), 2u) << err;
  const std::regex count("Preferences: ([0-9]+) writes to .* failed this run");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(err, m, count)) << err;
  EXPECT_GT(std::stoi(m[1]), 1) << "a run of 300 s has many payments";
  EXPECT_TRUE(LastJsonLine(ReadText(scratch / "out.txt")).contains("money")) << "the run still ends with its summary";
}
