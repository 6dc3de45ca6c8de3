/*
 * Checks a typed key-value preference store in two stages: a contract run against both the
 * in-memory and the SQLite implementation, then tests of what the SQLite one leaves on disk.
 * Fixtures hold a scratch folder and a capturing log sink that is handed to the store, so tests
 * can check messages as well as values. Durability is tested by forking a child that writes and
 * exits without cleanup, after which the parent reopens the same path. Atomicity is tested by
 * looking at the file through separate SQLite connections while a batch is open, after it ends and
 * after it fails. Damage and lock tests put the file or a competing lock in place before the store
 * opens.
 */
#include "platform/Preferences.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>

#include "platform/Files.h"
#include "platform/Log.h"
#include "tests/platform/ScratchFolder.h"

namespace {

using platform::CapturingLogSink;
using platform::LogKind;
using platform::MemoryPreferenceStore;
using platform::PreferenceStore;
using platform::PreferenceType;
using platform::SqlitePreferenceStore;

namespace fs = std::filesystem;

// Reads in binary mode so that damaged databases compare byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Returns bare names, sorted because directory iteration has no specified order.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- behaviour every store shares ---------------------------------------------

enum class Kind { Memory, Sqlite };

// Each test of this fixture runs once per Kind, so a body may use nothing but the PreferenceStore
// interface.
class PreferenceStoreContract : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::Memory) store_ = std::make_unique<MemoryPreferenceStore>();
    else store_ = SqlitePreferenceStore::Open(folder_ / "prefs.db", &log_);
    // Opening over SQLite can fall back to a memory store, which would pass the contract without
    // touching a database. This check stops the test before its body runs in that case.
    ASSERT_EQ(store_->IsPersistent(), GetParam() == Kind::Sqlite);
  }
  // Makes silence part of the contract: a test here also fails if the SQLite store logged
  // anything. The message is evaluated only when the check fails, so front() is reached only with
  // at least one line.
  void TearDown() override { EXPECT_TRUE(log_.lines().empty()) << log_.Texts().front(); }

  borer_test::ScratchFolder folder_;
  CapturingLogSink log_;
  // Declared last so that it is destroyed first, while the log sink it was given a pointer to and
  // the folder holding its file still exist.
  std::unique_ptr<PreferenceStore> store_;
};

TEST_P(PreferenceStoreContract, MissingKeysReadAsTheDefault) {
  EXPECT_FALSE(store_->HasKey("level"));
  // With no default argument a missing int reads as 0.
  EXPECT_EQ(store_->GetInt("level"), 0);
  EXPECT_EQ(store_->GetInt("level", 7), 7);
  EXPECT_EQ(store_->GetFloat("currentExperience", 1.5f), 1.5f);
  EXPECT_EQ(store_->GetString("AUTH_STATUS", "NOT_DETERMINED"), "NOT_DETERMINED");
}

TEST_P(PreferenceStoreContract, AValueReadAsAnotherTypeReadsAsTheDefault) {
  store_->SetFloat("f", 3.75f);
  store_->SetInt("i", 42);
  store_->SetString("s", "12");
  struct Case {
    const char* key;
    int32_t asInt;
    float asFloat;
    std::string asString;
  } cases[] = {
      {"f", -1, 3.75f, "dflt"},  // not truncated to 3
      {"i", 42, -1.0f, "dflt"},  // not widened to 42.0
      {"s", -1, -1.0f, "12"},    // not parsed
  };
  // A type mismatch is not the same as absence: HasKey is true for all three keys, while the two
  // getters of the wrong type return their defaults.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_TRUE(store_->HasKey(c.key));
    EXPECT_EQ(store_->GetInt(c.key, -1), c.asInt);
    EXPECT_EQ(store_->GetFloat(c.key, -1.0f), c.asFloat);
    EXPECT_EQ(store_->GetString(c.key, "dflt"), c.asString);
  }
}

TEST_P(PreferenceStoreContract, SettingAKeyReplacesItsValueAndType) {
  store_->SetInt("multiplierPrice", 2);
  store_->SetFloat("multiplierPrice", 1.25f);
  // The float replaced the int, so the int getter falls back to -1; neither the old 2 nor a
  // truncated 1 may appear.
  EXPECT_EQ(store_->GetInt("multiplierPrice", -1), -1);
  EXPECT_EQ(store_->GetFloat("multiplierPrice"), 1.25f);
  auto entries = store_->Entries();
  // One entry shows that a key has a single slot, not one per type.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].type, PreferenceType::Float);
}

TEST_P(PreferenceStoreContract, DeleteKeyAndDeleteAll) {
  store_->SetInt("CurMoney", 10);
  store_->SetInt("CurLevel", 2);
  store_->SetString("AUTH_STATUS", "DENIED");
  store_->DeleteKey("CurMoney");
  // Deleting a key that does not exist must be harmless, and silent too, since TearDown rejects
  // any log line.
  store_->DeleteKey("never-set");
  EXPECT_FALSE(store_->HasKey("CurMoney"));
  EXPECT_TRUE(store_->HasKey("CurLevel"));
  store_->DeleteAll();
  EXPECT_TRUE(store_->Entries().empty());
  EXPECT_FALSE(store_->HasKey("CurLevel"));
  EXPECT_FALSE(store_->HasKey("AUTH_STATUS"));
  store_->SetInt("CurLevel", 3);  // still usable afterwards
  EXPECT_EQ(store_->GetInt("CurLevel"), 3);
}

TEST_P(PreferenceStoreContract, EntriesAreInKeyOrderWithTypes) {
  // Set in the order b, c, a, so that insertion order cannot pass for key order.
  store_->SetString("b", "two");
  store_->SetInt("c", 3);
  store_->SetFloat("a", 0.5f);
  auto entries = store_->Entries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].key, "a");
  EXPECT_EQ(entries[0].type, PreferenceType::Float);
  EXPECT_EQ(std::get<float>(entries[0].value), 0.5f);
  EXPECT_EQ(entries[1].key, "b");
  EXPECT_EQ(std::get<std::string>(entries[1].value), "two");
  EXPECT_EQ(entries[2].key, "c");
  EXPECT_EQ(std::get<int32_t>(entries[2].value), 3);
}

TEST_P(PreferenceStoreContract, ABatchReadsItsOwnChangesAndKeepsThemWhenItEnds) {
  store_->SetInt("CurMoney", 100);
  store_->SetInt("CurLevel", 2);
  {
    // The batch lasts as long as this object, so it must be a named variable: a discarded
    // temporary would end at the semicolon.
    auto batch = store_->BeginBatch();
    EXPECT_TRUE(store_->InBatch());
    store_->SetInt("CurMoney", 50);
    store_->DeleteKey("CurLevel");
    {
      auto inner = store_->BeginBatch();  // joins the outer batch
      store_->SetInt("MachineSpeedLevel", 3);
    }
    EXPECT_TRUE(store_->InBatch()) << "the inner batch must not end the outer one";
    EXPECT_EQ(store_->GetInt("CurMoney"), 50);
    EXPECT_FALSE(store_->HasKey("CurLevel"));
    EXPECT_EQ(store_->GetInt("MachineSpeedLevel"), 3);
  }
  EXPECT_FALSE(store_->InBatch());
  EXPECT_EQ(store_->GetInt("CurMoney"), 50);
  EXPECT_FALSE(store_->HasKey("CurLevel"));
  EXPECT_EQ(store_->GetInt("MachineSpeedLevel"), 3);
  {
    // Order counts inside a batch: the delete wipes CurMoney and MachineSpeedLevel left from
    // above, and the set after it survives, which leaves exactly one entry.
    auto batch = store_->BeginBatch();
    store_->DeleteAll();
    store_->SetString("AUTH_STATUS", "DENIED");
  }
  ASSERT_EQ(store_->Entries().size(), 1u);
  EXPECT_EQ(store_->GetString("AUTH_STATUS"), "DENIED");
}

// The lambda supplies the last part of the test name, as in
// Stores/PreferenceStoreContract.DeleteKeyAndDeleteAll/Memory.
INSTANTIATE_TEST_SUITE_P(Stores, PreferenceStoreContract, ::testing::Values(Kind::Memory, Kind::Sqlite),
                         [](const auto& info) { return info.param == Kind::Memory ? "Memory" : "Sqlite"; });

// ---- SQLite persistence -------------------------------------------------------

class SqlitePreferences : public ::testing::Test {
 protected:
  // Opens the same path on every call, so calling it again after a store is closed is a restart.
  // Tests that expect to meet a lock pass a short timeout to avoid waiting two seconds.
  std::unique_ptr<PreferenceStore> Open(int busyTimeoutMs = 2000) {
    return SqlitePreferenceStore::Open(path_, &log_, {busyTimeoutMs});
  }
  borer_test::ScratchFolder folder_;
  // Must stay below folder_, because members are initialised in declaration order and this one
  // uses it.
  std::string path_ = folder_ / "prefs.db";
  CapturingLogSink log_;
};

TEST_F(SqlitePreferences, ValuesSurviveClosingAndReopening) {
  // Keys and values that would break string-built SQL travel as parameters.
  const std::string hostileKey = "x'); DROP TABLE preferences; --";
  // The explicit length of 6 keeps the bytes after the embedded zero; without it the string would
  // end after "a". The last byte is not valid UTF-8.
  const std::string binaryValue = std::string("a\0b\"'\xff", 6);
  {
    auto store = Open();
    store->SetInt("CurMoney", std::numeric_limits<int32_t>::min());
    store->SetInt("CurLevel", std::numeric_limits<int32_t>::max());
    store->SetFloat("currentExperience", 0.1f);
    store->SetFloat("tiny", std::numeric_limits<float>::denorm_min());
    // SQLite turns a NaN bound as a double into NULL, so this value checks that the store still
    // gives NaN back after a reopen.
    store->SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    store->SetString(hostileKey, binaryValue);
    store->SetString("", "empty key");
    store->Save();
  }
  auto store = Open();
  ASSERT_TRUE(store->IsPersistent());
  EXPECT_EQ(store->GetInt("CurMoney"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(store->GetInt("CurLevel"), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(store->GetFloat("currentExperience"), 0.1f);  // exactly the float written
  EXPECT_EQ(store->GetFloat("tiny"), std::numeric_limits<float>::denorm_min());
  EXPECT_TRUE(std::isnan(store->GetFloat("nan")));
  EXPECT_EQ(store->GetString(hostileKey), binaryValue);
  EXPECT_EQ(store->GetString(""), "empty key");
  // Five named numeric keys, the hostile key and the empty key make seven. The count also shows
  // that the quote in the hostile key did not split or drop a row.
  EXPECT_EQ(store->Entries().size(), 7u);
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(SqlitePreferences, DeleteAllIsDurable) {
  {
    auto store = Open();
    store->SetInt("CurMoney", 5);
    store->SetFloat("currentExperience", 2.0f);
    store->DeleteAll();
  }
  // The temporary store stays open until the end of the full expression, so its entries are read
  // before it closes.
  EXPECT_TRUE(Open()->Entries().empty());
}

TEST_F(SqlitePreferences, EachSetIsDurableWhenItReturns) {
  // The child writes and dies without closing anything, as a crash would.
  pid_t child = ::fork();
  // Both processes run this line: the child sees 0, the parent a positive id, and a negative value
  // means that no child was made.
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto store = Open();
    store->SetInt("CurMoney", 777);
    store->SetString("AUTH_STATUS", "AUTHORIZED");
    (void)store.release();  // no destructor, no close, no checkpoint
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // A child that crashed or exited early would make the value checks below meaningless, so its
  // exit is checked first.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto store = Open();
  EXPECT_EQ(store->GetInt("CurMoney"), 777);
  EXPECT_EQ(store->GetString("AUTH_STATUS"), "AUTHORIZED");
}

// A new database is made without waiting on the disk; what is set once it is
// open is as safe from a kill as in any other, whether the file was missing or
// left empty by a start killed before SQLite wrote to it.
TEST_F(SqlitePreferences, ANewDatabaseKeepsItsFirstSetsThroughAKill) {
  // Both starting states go through the same steps. The side files are removed too, since a -wal
  // left from the first pass could bring its rows into the second.
  for (bool leftEmpty : {false, true}) {
    SCOPED_TRACE(leftEmpty ? "an empty file" : "no file");
    fs::remove(path_);
    fs::remove(path_ + "-wal");
    fs::remove(path_ + "-shm");
    // Opening for output creates a zero-length file, which is closed when the temporary dies at
    // the end of the statement.
    if (leftEmpty) std::ofstream(path_).flush();
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto store = Open();
      // A test assertion in the child would not reach the parent's results, so failure travels as
      // an exit code. Without this check a fallback to memory would look like lost writes.
      if (!store->IsPersistent()) ::_exit(3);
      store->SetInt("CurMoney", 1000);
      store->SetInt("CurLevel", 2);
      (void)store.release();  // killed: no close, no fold
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    auto store = Open();
    ASSERT_TRUE(store->IsPersistent());
    EXPECT_EQ(store->GetInt("CurMoney"), 1000);
    EXPECT_EQ(store->GetInt("CurLevel"), 2);
    EXPECT_TRUE(log_.lines().empty());
  }
}

// A damaged database is moved aside and a fresh one started, with an error.
struct CorruptCase {
  const char* name;
  // Receives the path the store will open, where no file exists yet; it has to leave a damaged one
  // there.
  std::function<void(const std::string& path)> damage;
};

// SqlitePreferences already derives from ::testing::Test, so only the parameter interface is
// added; TestWithParam would bring in a second Test base.
class SqliteCorruption : public SqlitePreferences, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(SqliteCorruption, IsMovedAsideAndAFreshStoreStarts) {
  GetParam().damage(path_);
  // Read before opening, because Open moves this file away and puts a new one at the same path.
  const std::string damaged = Slurp(path_);

  auto store = Open();
  ASSERT_TRUE(store->IsPersistent());
  EXPECT_TRUE(store->Entries().empty());
  EXPECT_TRUE(log_.Contains(LogKind::Error, "is corrupted")) << ::testing::PrintToString(log_.Texts());
  EXPECT_TRUE(log_.Contains(LogKind::Error, "moved it to " + path_ + ".corrupt-"));

  // The damaged bytes are kept beside the fresh database.
  std::string aside;
  // Finds the moved database by its prefix, as the rest of the name is not fixed. Moved -wal and
  // -shm companions share that prefix and are skipped, since the comparison needs the main file.
  for (const auto& name : FilesIn(folder_.path()))
    if (name.rfind("prefs.db.corrupt-", 0) == 0 && name.find("-wal") == std::string::npos &&
        name.find("-shm") == std::string::npos)
      aside = folder_ / name;
  ASSERT_FALSE(aside.empty()) << ::testing::PrintToString(FilesIn(folder_.path()));
  EXPECT_EQ(Slurp(aside), damaged);

  store->SetInt("CurMoney", 12);
  // Close first and then clear the log, so the check at the end covers the reopen alone: the fresh
  // database must not be reported as corrupted again.
  store.reset();
  log_.Clear();
  auto reopened = Open();
  EXPECT_EQ(reopened->GetInt("CurMoney"), 12);
  EXPECT_TRUE(log_.lines().empty());
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A real database with enough rows to span many pages, then damaged pages.
void DamagePages(const std::string& path) {
  {
    auto store = SqlitePreferenceStore::Open(path, nullptr);
    for (int i = 0; i < 300; ++i) store->SetString("key" + std::to_string(i), std::string(200, 'v'));
  }  // closing checkpoints everything into the main file
  // Opening for both input and output keeps the existing content; output alone would truncate the
  // file.
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  // Skips the first 12288 bytes and overwrites the next 16384, up to offset 28672. The 300 values
  // alone take 60000 bytes, so the damage lies inside the file, and the header at its start stays
  // valid.
  f.seekp(4096 * 3);
  f << std::string(4096 * 4, '\xA5');
}

INSTANTIATE_TEST_SUITE_P(
    Damage, SqliteCorruption,
    ::testing::Values(CorruptCase{"NotADatabase", [](const std::string& p) { WriteText(p, std::string(5000, 'x')); }},
                      CorruptCase{"GarbageHeader",
                                  [](const std::string& p) {
                                    // Starts from a real database, so the file keeps its size and
                                    // most of its structure and differs from the plain-text case.
                                    DamagePages(p);
                                    std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
                                    f << "garbage garbage!";  // overwrites the 16-byte magic
                                  }},
                      CorruptCase{"DamagedPages", DamagePages}),
    [](const auto& info) { return std::string(info.param.name); });

// A database that cannot be used gives an in-memory store and says so.
TEST_F(SqlitePreferences, UnusableLocationsFallBackToMemory) {
  WriteText(folder_ / "plain-file", "x");
  fs::create_directory(folder_ / "a-folder");
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      // Under a regular file nothing can be created, even by root.
      {"folder is a file", folder_ / "plain-file/prefs.db"},
      {"missing folder", folder_ / "missing/prefs.db"},
      {"database is a folder", folder_ / "a-folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case, so that an error from an earlier path cannot satisfy the checks for this
    // one.
    log_.Clear();
    auto store = SqlitePreferenceStore::Open(c.path, &log_);
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->IsPersistent());
    EXPECT_TRUE(log_.Contains(LogKind::Error, "using in-memory preferences")) << ::testing::PrintToString(log_.Texts());
    EXPECT_TRUE(log_.Contains(LogKind::Error, c.path));
    store->SetInt("CurMoney", 3);  // works for this run
    EXPECT_EQ(store->GetInt("CurMoney"), 3);
  }
  // The store must not create missing parent folders on its way to the fallback.
  EXPECT_FALSE(fs::exists(folder_ / "missing"));
}

TEST_F(SqlitePreferences, ALockedDatabaseFallsBackToMemoryAfterTheBusyTimeout) {
  // Another process holds an exclusive lock on a database in rollback mode.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // In rollback mode an exclusive lock shuts out readers as well as writers, so the store can
  // neither set the file up nor read anything from it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; CREATE TABLE t(x);", nullptr, nullptr, nullptr), SQLITE_OK);

  auto store = Open(50);
  EXPECT_FALSE(store->IsPersistent());
  EXPECT_TRUE(log_.Contains(LogKind::Error, "locked")) << ::testing::PrintToString(log_.Texts());
  EXPECT_TRUE(log_.Contains(LogKind::Error, "using in-memory preferences"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
}

TEST_F(SqlitePreferences, AWriteLockedDatabaseHandsItsValuesToTheFallback) {
  { Open()->SetInt("CurMoney", 99); }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  // Takes the write lock but lets others read. That is why the store can still pick up 99 here,
  // unlike under the exclusive lock of the test above.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  auto store = Open(50);
  EXPECT_FALSE(store->IsPersistent());
  EXPECT_EQ(store->GetInt("CurMoney"), 99);  // the player's values are not lost for this run
  EXPECT_TRUE(log_.Contains(LogKind::Error, "using in-memory preferences"));
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);

  // The other connection has let go of its lock by now, yet the store stays in memory: the 1 is
  // dropped with it and the reopened file still holds 99.
  store->SetInt("CurMoney", 1);  // kept in memory only
  store.reset();
  EXPECT_EQ(Open()->GetInt("CurMoney"), 99);
}

// ---- batches: whole or not at all ------------------------------------------------

// What another process reading the file sees: the committed value of `key`.
std::optional<int64_t> CommittedInt(const std::string& path, const std::string& key) {
  sqlite3* db = nullptr;
  std::optional<int64_t> value;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    }
    // Must precede the close, which SQLite refuses while a statement is still open. A null
    // statement from a failed prepare is accepted.
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

// Runs SQL on the file through a connection of its own (another process's view).
void ExecOther(const std::string& path, const char* sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  // SQLite allocated the message, so SQLite has to free it; on success the pointer is null and
  // this does nothing.
  sqlite3_free(error);
  sqlite3_close(db);
}

TEST_F(SqlitePreferences, ABatchReachesTheFileOnlyWhenItEnds) {
  auto store = Open();
  store->SetInt("CurMoney", 1000);
  store->SetInt("MachineRefineLevel", 1);
  {
    auto batch = store->BeginBatch();
    store->SetInt("CurMoney", 0);
    store->SetInt("MachineRefineLevel", 2);
    {
      auto inner = store->BeginBatch();
      store->SetInt("CurXP", 5);
    }
    // Neither the inner batch's end nor the writes so far are visible outside.
    EXPECT_EQ(CommittedInt(path_, "CurMoney"), 1000);
    EXPECT_EQ(CommittedInt(path_, "MachineRefineLevel"), 1);
    EXPECT_EQ(CommittedInt(path_, "CurXP"), std::nullopt);
  }
  // Leaving the outer scope publishes all three writes together, including the one made in the
  // inner batch.
  EXPECT_EQ(CommittedInt(path_, "CurMoney"), 0);
  EXPECT_EQ(CommittedInt(path_, "MachineRefineLevel"), 2);
  EXPECT_EQ(CommittedInt(path_, "CurXP"), 5);
  EXPECT_TRUE(log_.lines().empty()) << log_.Texts().front();
}

// A process that dies part-way through a batch (no destructor, no close, as a
// kill does) leaves the state before the batch; one that dies right after the
// batch ends leaves the state after it.
TEST_F(SqlitePreferences, AProcessDyingInsideABatchLeavesTheStateBeforeIt) {
  struct Case {
    const char* name;
    int writesBeforeDeath;  // inside the batch
    bool endBatch;
    int32_t money, level;  // what the file holds afterwards
  };
  // While the batch is open the file keeps 1000 and 1, even after both 600 and 2 were written;
  // only the last case ends the batch and expects the new pair. A mix such as 600 and 1 is never
  // acceptable.
  const Case cases[] = {
      {"before the first write", 0, false, 1000, 1},
      {"between the two writes", 1, false, 1000, 1},
      {"after both writes", 2, false, 1000, 1},
      {"after the batch ended", 2, true, 600, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + "-wal");
    std::filesystem::remove(path_ + "-shm");
    {
      // Seeds the file and closes the store before the fork, because an SQLite connection must not
      // be carried into a child process.
      auto store = Open();
      store->SetInt("CurMoney", 1000);
      store->SetInt("MachineSpeedLevel", 1);
    }
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      auto store = Open();
      // Allocated by hand so that the child decides whether it ends: deleting it commits, and
      // leaving it undeleted matches a death inside the batch.
      auto* batch = new PreferenceStore::Batch(*store);
      if (c.writesBeforeDeath > 0) store->SetInt("CurMoney", 600);
      if (c.writesBeforeDeath > 1) store->SetInt("MachineSpeedLevel", 2);
      if (c.endBatch) delete batch;
      (void)store.release();
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    auto store = Open();
    EXPECT_EQ(store->GetInt("CurMoney"), c.money);
    EXPECT_EQ(store->GetInt("MachineSpeedLevel"), c.level);
  }
}

// A statement that fails inside a batch (here a trigger refuses one key, as
// a full disk or an I/O error would refuse it) rolls the whole batch back: in
// the file and in what the store reads, so that saving again rewrites every
// key of it rather than only the one that failed.
TEST_F(SqlitePreferences, AWriteFailingInsideABatchRollsTheWholeBatchBack) {
  auto store = Open();
  store->SetInt("CurMoney", 1000);
  store->SetInt("MachineSpeedLevel", 1);
  ExecOther(path_,
            "CREATE TRIGGER refuse BEFORE INSERT ON preferences WHEN NEW.key = 'MachineSpeedLevel' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  {
    auto batch = store->BeginBatch();
    store->SetInt("CurMoney", 900);
    store->SetInt("MachineSpeedLevel", 2);  // refused
    store->SetInt("CurXP", 7);              // not even sent
    store->DeleteKey("CurMoney");
  }
  EXPECT_TRUE(log_.Contains(LogKind::Error, "\"MachineSpeedLevel\"")) << ::testing::PrintToString(log_.Texts());
  EXPECT_TRUE(log_.Contains(LogKind::Error, "none of the changes saved together with it was saved"));
  // One message for the whole batch: the writes after the refused one must not add errors of their
  // own.
  EXPECT_EQ(log_.lines().size(), 1u) << ::testing::PrintToString(log_.Texts());
  // Neither the 900 set before the failure nor the delete after it may show, so the store reads
  // 1000 again, in agreement with the file.
  EXPECT_EQ(store->GetInt("CurMoney"), 1000);
  EXPECT_EQ(store->GetInt("MachineSpeedLevel"), 1);
  EXPECT_FALSE(store->HasKey("CurXP"));
  EXPECT_EQ(CommittedInt(path_, "CurMoney"), 1000);
  EXPECT_EQ(CommittedInt(path_, "MachineSpeedLevel"), 1);
  EXPECT_EQ(CommittedInt(path_, "CurXP"), std::nullopt);

  // Once the write can succeed, the next batch saves all of it.
  ExecOther(path_, "DROP TRIGGER refuse");
  {
    // Repeats the same two values. CurMoney has to be written again too, which would not happen if
    // the store still believed that 900 was saved.
    auto batch = store->BeginBatch();
    store->SetInt("CurMoney", 900);
    store->SetInt("MachineSpeedLevel", 2);
  }
  EXPECT_EQ(CommittedInt(path_, "CurMoney"), 900);
  EXPECT_EQ(CommittedInt(path_, "MachineSpeedLevel"), 2);
  store.reset();
  EXPECT_EQ(Open()->GetInt("MachineSpeedLevel"), 2);
}

TEST_F(SqlitePreferences, ABatchThatCannotTakeTheWriteLockSavesNothing) {
  // The short timeout limits how long the store waits for the lock taken below.
  auto store = Open(50);
  store->SetInt("CurMoney", 1000);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
  {
    auto batch = store->BeginBatch();
    store->SetInt("CurMoney", 900);
    store->SetInt("MachineSpeedLevel", 2);
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_TRUE(log_.Contains(LogKind::Error, "locked by another process")) << ::testing::PrintToString(log_.Texts());
  EXPECT_EQ(log_.lines().size(), 1u) << ::testing::PrintToString(log_.Texts());
  // Reads go back to the state before the batch, so the store does not report values that the file
  // never received.
  EXPECT_EQ(store->GetInt("CurMoney"), 1000);
  EXPECT_FALSE(store->HasKey("MachineSpeedLevel"));
  EXPECT_EQ(CommittedInt(path_, "MachineSpeedLevel"), std::nullopt);
  // A later single write does not find a transaction left open.
  store->SetInt("CurXP", 3);
  EXPECT_EQ(CommittedInt(path_, "CurXP"), 3);
}

TEST_F(SqlitePreferences, UsesTheWriteAheadLog) {
  auto store = Open();
  store->SetInt("CurMoney", 1);
  // Checked while the store is open, because SQLite normally deletes the -wal file when the last
  // connection closes.
  EXPECT_TRUE(fs::exists(path_ + "-wal"));
}

}  // namespace
