#include "platform/Preferences.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/Log.h"

namespace platform {

// ---- shared typed access ------------------------------------------------------

const char* PreferenceTypeName(PreferenceType type) {
  switch (type) {
    case PreferenceType::Int: return "int";
    case PreferenceType::Float: return "float";
    case PreferenceType::String: return "string";
  }
  return "?";
}

namespace {

PreferenceType TypeOf(const PreferenceValue& v) { return static_cast<PreferenceType>(v.index()); }

std::vector<PreferenceEntry> ToEntries(const std::map<std::string, PreferenceValue>& values) {
  std::vector<PreferenceEntry> out;
  out.reserve(values.size());
  for (const auto& [key, value] : values) out.push_back({key, TypeOf(value), value});
  return out;
}

}  // namespace

int32_t PreferenceStore::GetInt(const std::string& key, int32_t def) const {
  auto v = Read(key);
  if (const int32_t* i = v ? std::get_if<int32_t>(&*v) : nullptr) return *i;
  return def;
}

float PreferenceStore::GetFloat(const std::string& key, float def) const {
  auto v = Read(key);
  if (const float* f = v ? std::get_if<float>(&*v) : nullptr) return *f;
  return def;
}

std::string PreferenceStore::GetString(const std::string& key, const std::string& def) const {
  auto v = Read(key);
  if (const std::string* s = v ? std::get_if<std::string>(&*v) : nullptr) return *s;
  return def;
}

// ---- in memory ----------------------------------------------------------------

std::optional<PreferenceValue> MemoryPreferenceStore::Read(const std::string& key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MemoryPreferenceStore::Write(const std::string& key, PreferenceValue value) {
  entries_.insert_or_assign(key, std::move(value));
}

std::vector<PreferenceEntry> MemoryPreferenceStore::Entries() const { return ToEntries(entries_); }

// ---- SQLite -------------------------------------------------------------------
//
// One table, one row per key: the type tag says which alternative the value
// column holds (INTEGER for int, REAL for float, TEXT for string). All SQL
// below is constant text; keys and values only ever travel as bound
// parameters.

namespace {

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS preferences ("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)";
constexpr const char* kSelectAll = "SELECT key, type, value FROM preferences";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO preferences (key, type, value) VALUES (?1, ?2, ?3)";
constexpr const char* kDelete = "DELETE FROM preferences WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM preferences";

bool IsCorruption(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

struct Statement {
  sqlite3_stmt* stmt = nullptr;
  ~Statement() { sqlite3_finalize(stmt); }
};

// Runs one constant statement to completion; `firstText` receives column 0
// of the first row. Returns the SQLite result code (SQLITE_DONE on success).
int RunConstant(sqlite3* db, const char* sql, std::string* firstText = nullptr) {
  Statement s;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s.stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  bool first = true;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    if (first && firstText) {
      const unsigned char* t = sqlite3_column_text(s.stmt, 0);
      *firstText = t ? reinterpret_cast<const char*>(t) : "";
    }
    first = false;
  }
  return rc;
}

std::string Describe(sqlite3* db, int rc) {
  std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  if ((rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED) text += " (locked by another process)";
  return text;
}

bool Exists(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string UtcTimestamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
  return buf;
}

// Renames a damaged database (and the journal files that belong to it) out of
// the way, keeping it for inspection. Returns the new name, or empty.
std::string MoveAside(const std::string& path, std::string* error) {
  std::string base = path + ".corrupt-" + UtcTimestamp();
  std::string aside = base;
  for (int n = 1; Exists(aside) || Exists(aside + "-wal"); ++n) aside = base + "-" + std::to_string(n);
  if (std::rename(path.c_str(), aside.c_str()) != 0) {
    *error = std::strerror(errno);
    return {};
  }
  // A WAL left beside a new database must not be replayed into it.
  for (const char* suffix : {"-wal", "-shm"}) {
    std::string from = path + suffix;
    if (Exists(from) && std::rename(from.c_str(), (aside + suffix).c_str()) != 0) std::remove(from.c_str());
  }
  return aside;
}

// SQLite's no-follow flag refuses a link anywhere on the way to the file,
// while only a link where the database or its journals belong is ours to
// refuse: the folder holding them is resolved once, so a store in a folder
// reached through linked folders opens, and a link planted on the resolved
// way afterwards is still refused. A folder that cannot be resolved is left
// as given; opening it fails with SQLite's own words.
std::string ResolveFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char* real = ::realpath(folder.c_str(), nullptr);
  if (!real) return path;
  std::string resolved = real;
  std::free(real);
  if (resolved.empty() || resolved.back() != '/') resolved += '/';
  return resolved + name;
}

// The database and its journals are the player's alone: a new database is
// created 0600 (SQLite gives its journals the database's mode), an existing
// one loses access by others, and a symbolic link in the place of any of the
// three files is refused rather than written through. `empty` tells whether
// the database holds nothing yet: no file, or an empty one with no WAL that
// holds anything beside it.
bool PrepareFiles(const std::string& path, std::string* reason, bool* empty) {
  bool walHoldsSome = false;
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::string file = path + suffix;
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      *reason = file + " is a symbolic link";
      return false;
    }
    if (std::string_view(suffix) == "-wal" && st.st_size > 0) walHoldsSome = true;
  }
  struct stat st{};
  *empty = false;
  if (::lstat(path.c_str(), &st) != 0) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);  // failures show up, with SQLite's words, when it opens the path
    *empty = fd >= 0 && !walHoldsSome;
  } else {
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) ::chmod(path.c_str(), st.st_mode & 0700);
    *empty = S_ISREG(st.st_mode) && st.st_size == 0 && !walHoldsSome;
  }
  return true;
}

}  // namespace

void SqlitePreferenceStore::LogError(const std::string& line) const {
  if (log_) log_->Write(LogKind::Error, line);
  else std::fprintf(stderr, "%s\n", line.c_str());
}

void SqlitePreferenceStore::Close() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(delete_);
  sqlite3_finalize(deleteAll_);
  upsert_ = delete_ = deleteAll_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// A full disk fails every write from then on: the first failure is logged,
// the rest are counted and reported once when the store closes.
void SqlitePreferenceStore::WriteFailed(const std::string& line) {
  if (failedWrites_++ == 0) LogError(line);
}

SqlitePreferenceStore::~SqlitePreferenceStore() {
  if (failedWrites_ > 0)
    LogError("Preferences: " + std::to_string(failedWrites_) + " write" + (failedWrites_ == 1 ? "" : "s") + " to " +
             path_ + " failed this run; those changes were not saved");
  Close();
}

// Reads every row into the cache; returns SQLITE_DONE or the failing code.
// A row whose type tag does not match its value is skipped with a warning.
int SqlitePreferenceStore::LoadEntries() {
  int rc;
  Statement s;
  if ((rc = sqlite3_prepare_v2(db_, kSelectAll, -1, &s.stmt, nullptr)) != SQLITE_OK) return rc;
  while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 0));
    std::string key(k ? k : "", static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 0)));
    int64_t type = sqlite3_column_int64(s.stmt, 1);
    int col = sqlite3_column_type(s.stmt, 2);
    if (type == static_cast<int>(PreferenceType::Int) && col == SQLITE_INTEGER) {
      int64_t v = sqlite3_column_int64(s.stmt, 2);
      if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
        cache_[key] = static_cast<int32_t>(v);
        continue;
      }
    } else if (type == static_cast<int>(PreferenceType::Float) && (col == SQLITE_FLOAT || col == SQLITE_INTEGER)) {
      cache_[key] = static_cast<float>(sqlite3_column_double(s.stmt, 2));
      continue;
    } else if (type == static_cast<int>(PreferenceType::Float) && col == SQLITE_NULL) {
      cache_[key] = std::numeric_limits<float>::quiet_NaN();  // SQLite stores NaN as NULL
      continue;
    } else if (type == static_cast<int>(PreferenceType::String) && col == SQLITE_TEXT) {
      const char* t = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, 2));
      cache_[key] = std::string(t ? t : "", static_cast<std::size_t>(sqlite3_column_bytes(s.stmt, 2)));
      continue;
    }
    if (log_) log_->Write(LogKind::Warning, "Preferences: ignoring malformed entry \"" + key + "\" in " + path_);
  }
  return rc;
}

SqlitePreferenceStore::OpenResult SqlitePreferenceStore::TryOpen(int busyTimeoutMs, std::string* reason) {
  auto fail = [&](int rc) {
    *reason = Describe(db_, rc);
    OpenResult r = IsCorruption(rc) ? OpenResult::Corrupt : OpenResult::Unusable;
    Close();
    return r;
  };
  bool empty = false;
  if (!PrepareFiles(path_, reason, &empty)) return OpenResult::Unusable;
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                           nullptr);
  if (rc != SQLITE_OK) return fail(rc);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, busyTimeoutMs);
  // See below; set first, so that even the switch of a new file to the WAL
  // journal waits on the disk as little as it can. A database that holds
  // nothing yet is made (its header, the switch to the WAL, the table)
  // without waiting on the disk at all: a power cut before the first fold
  // (Save) may take it, but then it held nothing the sets since would not
  // lose under NORMAL anyway, and a torn file is moved aside as damaged. A
  // kill loses nothing. The fresh start skips five syncs this way.
  if ((rc = RunConstant(db_, empty ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=NORMAL")) != SQLITE_DONE)
    return fail(rc);

  // A file that is not a database fails here with SQLITE_NOTADB; damaged
  // pages show up as quick_check rows other than "ok".
  std::string check;
  rc = RunConstant(db_, "PRAGMA quick_check", &check);
  if (rc != SQLITE_DONE) return fail(rc);
  if (check != "ok") {
    *reason = "integrity check failed: " + check;
    Close();
    return OpenResult::Corrupt;
  }
  // Entries are read before the write lock is asked for, so a database that
  // is readable but locked or read-only still hands its values to the
  // in-memory fallback.
  std::string tables;
  rc = RunConstant(db_, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'preferences'", &tables);
  if (rc != SQLITE_DONE) return fail(rc);
  if (tables != "0" && (rc = LoadEntries()) != SQLITE_DONE) return fail(rc);
  std::string mode;
  if ((rc = RunConstant(db_, "PRAGMA journal_mode=WAL", &mode)) != SQLITE_DONE) return fail(rc);
  if (mode != "wal") {
    *reason = "cannot switch to the WAL journal (journal mode is " + mode + ")";
    Close();
    return OpenResult::Unusable;
  }
  // With the WAL, NORMAL writes each commit to the log without waiting for
  // the disk: a set is in the file system when it returns, so a killed or
  // crashed program loses nothing, and the log is synced when it is folded
  // back (Save). Only a power cut may take the last sets since the last
  // save; FULL would wait on the disk for every set, and the first frame
  // with it.
  // Taking the write lock here proves the database is writable now, so a
  // read-only or locked file falls back at open instead of failing each set.
  if ((rc = RunConstant(db_, "BEGIN IMMEDIATE")) != SQLITE_DONE) return fail(rc);
  if ((rc = RunConstant(db_, kCreateTable)) != SQLITE_DONE) {
    std::string text = Describe(db_, rc);
    RunConstant(db_, "ROLLBACK");
    *reason = text;
    OpenResult r = IsCorruption(rc) ? OpenResult::Corrupt : OpenResult::Unusable;
    Close();
    return r;
  }
  if ((rc = RunConstant(db_, "COMMIT")) != SQLITE_DONE) return fail(rc);
  if (empty && (rc = RunConstant(db_, "PRAGMA synchronous=NORMAL")) != SQLITE_DONE) return fail(rc);

  if ((rc = sqlite3_prepare_v3(db_, kUpsert, -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr)) != SQLITE_OK ||
      (rc = sqlite3_prepare_v3(db_, kDelete, -1, SQLITE_PREPARE_PERSISTENT, &delete_, nullptr)) != SQLITE_OK ||
      (rc = sqlite3_prepare_v3(db_, kDeleteAll, -1, SQLITE_PREPARE_PERSISTENT, &deleteAll_, nullptr)) != SQLITE_OK)
    return fail(rc);
  return OpenResult::Ok;
}

std::unique_ptr<PreferenceStore> SqlitePreferenceStore::Open(const std::string& path, LogSink* log,
                                                             SqlitePreferenceOptions options, std::string* notSaved) {
  static constexpr std::string_view kInMemory = "; using in-memory preferences, nothing will be saved this run";

  std::unique_ptr<SqlitePreferenceStore> store(new SqlitePreferenceStore(ResolveFolderOf(path), log));
  std::string reason;
  OpenResult result = store->TryOpen(options.busyTimeoutMs, &reason);
  if (result == OpenResult::Corrupt) {
    std::string moveError;
    std::string aside = MoveAside(store->path(), &moveError);
    if (aside.empty()) {
      const std::string problem =
          "Preferences: " + path + " is corrupted (" + reason + ") and cannot be moved aside (" + moveError + ")";
      store->LogError(problem + std::string(kInMemory));
      if (notSaved) *notSaved = problem;
      return std::make_unique<MemoryPreferenceStore>();
    }
    store->LogError("Preferences: " + path + " is corrupted (" + reason + "); moved it to " + aside +
                    " and started a fresh database");
    store->cache_.clear();
    result = store->TryOpen(options.busyTimeoutMs, &reason);
  }
  if (result != OpenResult::Ok) {
    const std::string problem = "Preferences: cannot use " + path + " (" + reason + ")";
    store->LogError(problem + std::string(kInMemory));
    if (notSaved) *notSaved = problem;
    // What could still be read (a locked or read-only database) carries over.
    auto memory = std::make_unique<MemoryPreferenceStore>();
    for (auto& [key, value] : store->cache_) {
      if (const int32_t* i = std::get_if<int32_t>(&value)) memory->SetInt(key, *i);
      else if (const float* f = std::get_if<float>(&value)) memory->SetFloat(key, *f);
      else memory->SetString(key, std::get<std::string>(value));
    }
    return memory;
  }
  return store;
}

bool SqlitePreferenceStore::Exec(sqlite3_stmt* stmt, const char* what) {
  if (InBatch() && !BeginBatchTransaction()) {
    // The batch is rolled back when it ends: send nothing more, so that no
    // later statement of it commits on its own after a failure that already
    // ended the transaction.
    sqlite3_clear_bindings(stmt);
    return false;
  }
  int rc = sqlite3_step(stmt);
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  if (rc == SQLITE_DONE) return true;
  if (InBatch()) {
    batchFailed_ = true;
    WriteFailed(std::string("Preferences: cannot ") + what + " in " + path_ + ": " + Describe(db_, rc) +
                "; none of the changes saved together with it was saved");
    return false;
  }
  WriteFailed(std::string("Preferences: cannot ") + what + " in " + path_ + ": " + Describe(db_, rc) +
              "; the change holds for this run only");
  return false;
}

std::optional<PreferenceValue> SqlitePreferenceStore::Read(const std::string& key) const {
  auto it = cache_.find(key);
  if (it == cache_.end()) return std::nullopt;
  return it->second;
}

void SqlitePreferenceStore::Write(const std::string& key, PreferenceValue value) {
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(upsert_, 2, static_cast<int>(value.index()));
  if (const int32_t* i = std::get_if<int32_t>(&value)) {
    sqlite3_bind_int64(upsert_, 3, *i);
  } else if (const float* f = std::get_if<float>(&value)) {
    sqlite3_bind_double(upsert_, 3, static_cast<double>(*f));  // exact: every float is a double
  } else {
    const std::string& s = std::get<std::string>(value);
    sqlite3_bind_text(upsert_, 3, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
  }
  Exec(upsert_, ("save preference \"" + key + "\"").c_str());
  RememberForUndo(key);
  cache_.insert_or_assign(key, std::move(value));
}

void SqlitePreferenceStore::DeleteKey(const std::string& key) {
  if (!cache_.count(key)) return;
  RememberForUndo(key);
  cache_.erase(key);
  sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
  Exec(delete_, ("delete preference \"" + key + "\"").c_str());
}

void SqlitePreferenceStore::DeleteAll() {
  for (const auto& entry : cache_) RememberForUndo(entry.first);
  cache_.clear();
  Exec(deleteAll_, "delete all preferences");
}

void SqlitePreferenceStore::Save() {
  // Every set is already committed to the WAL; folding the WAL back into the
  // database (which syncs both) keeps it small. It is skipped while others
  // read, and inside a batch, whose changes are not committed yet.
  if (InBatch()) return;
  RunConstant(db_, "PRAGMA wal_checkpoint(PASSIVE)");
}

// ---- batches --------------------------------------------------------------------
//
// A batch is one transaction that takes the write lock before its first
// statement, so no other writer can slip between its statements. Each
// statement goes to the WAL uncommitted; COMMIT writes it whole (see the
// sync setting at open), so the batch is durable when it ends and, until then,
// invisible to readers and lost whole by a crash. A batch that writes nothing
// (a save that finds every key unchanged) costs no statement at all.

void SqlitePreferenceStore::BatchStarted() { batchBegun_ = batchFailed_ = false; }

bool SqlitePreferenceStore::BeginBatchTransaction() {
  if (batchFailed_) return false;
  if (batchBegun_) return true;
  const int rc = RunConstant(db_, "BEGIN IMMEDIATE");
  batchBegun_ = rc == SQLITE_DONE;
  if (batchBegun_) return true;
  // Without the transaction the statements would commit one by one, which is
  // what a batch must never do: send none of them.
  batchFailed_ = true;
  WriteFailed("Preferences: cannot start saving several changes together in " + path_ + ": " + Describe(db_, rc) +
              "; none of them will be saved");
  return false;
}

void SqlitePreferenceStore::RememberForUndo(const std::string& key) {
  if (!InBatch()) return;
  for (const auto& [k, v] : undo_)
    if (k == key) return;  // the value from before the batch is kept already
  auto it = cache_.find(key);
  undo_.emplace_back(key, it == cache_.end() ? std::nullopt : std::optional<PreferenceValue>(it->second));
}

void SqlitePreferenceStore::BatchEnded() {
  const bool begun = batchBegun_;
  const bool failed = batchFailed_;
  batchBegun_ = batchFailed_ = false;
  if (!failed) {
    if (!begun) return;  // nothing was written
    const int rc = RunConstant(db_, "COMMIT");
    if (rc == SQLITE_DONE) {
      undo_.clear();
      return;
    }
    WriteFailed("Preferences: cannot commit changes saved together in " + path_ + ": " + Describe(db_, rc) +
                "; none of them was saved");
  }
  // Some failures end the transaction themselves; roll back only an open one.
  if (!sqlite3_get_autocommit(db_)) RunConstant(db_, "ROLLBACK");
  // Reads go back to what the file holds. The game's own fields keep the new
  // values, so its next save finds them changed and writes them all again,
  // together; a cache that kept them would make that save skip some keys and
  // leave the file half updated after all.
  for (auto& [key, value] : undo_) {
    if (value) cache_.insert_or_assign(key, std::move(*value));
    else cache_.erase(key);
  }
  undo_.clear();
}

std::vector<PreferenceEntry> SqlitePreferenceStore::Entries() const { return ToEntries(cache_); }

}  // namespace platform
