#pragma once
// The preference store: typed int32 / float32 / string entries under text keys.
//
// A value read as another type than it was written reads as the caller's
// default (a float read with GetInt gives the default, not a converted
// number). Setting a key replaces its value and its type.
//
// MemoryPreferenceStore keeps entries for one run (tests, fallback).
// SqlitePreferenceStore keeps them in an SQLite database in the data folder;
// every set is committed durably before it returns, so a crash loses nothing
// that was already written and Save() has nothing left to secure.
//
// A change that spans several keys (a purchase: money and a level) is made
// inside a PreferenceStore::Batch, so that it is saved whole or not at all.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {

class LogSink;

enum class PreferenceType { Int, Float, String };

/// The stored value; its alternative is the entry's type.
using PreferenceValue = std::variant<int32_t, float, std::string>;

struct PreferenceEntry {
  std::string key;
  PreferenceType type;
  PreferenceValue value;
};

/// Name of a type for summaries: "int", "float" or "string".
const char* PreferenceTypeName(PreferenceType type);

class PreferenceStore {
 public:
  class Batch;

  virtual ~PreferenceStore() = default;

  /// True when `key` holds a value of any type.
  bool HasKey(const std::string& key) const { return Read(key).has_value(); }
  /// The int stored under `key`, or `def` when absent or stored with another type.
  int32_t GetInt(const std::string& key, int32_t def = 0) const;
  /// The float stored under `key`, or `def` when absent or stored with another type.
  float GetFloat(const std::string& key, float def = 0.0f) const;
  /// The string stored under `key`, or `def` when absent or stored with another type.
  std::string GetString(const std::string& key, const std::string& def = "") const;
  /// Stores an int under `key`, replacing any value of any type.
  void SetInt(const std::string& key, int32_t value) { Write(key, value); }
  /// Stores a float under `key`, replacing any value of any type.
  void SetFloat(const std::string& key, float value) { Write(key, value); }
  /// Stores a string under `key`, replacing any value of any type.
  void SetString(const std::string& key, const std::string& value) { Write(key, value); }
  /// Removes `key` if present.
  virtual void DeleteKey(const std::string& key) = 0;
  /// Removes every entry.
  virtual void DeleteAll() = 0;
  /// Makes everything written so far durable.
  virtual void Save() = 0;
  /// Every entry in key order (for the JSON summary).
  virtual std::vector<PreferenceEntry> Entries() const = 0;
  /// True when entries outlive the process.
  virtual bool IsPersistent() const = 0;
  /// Writes that did not reach the disk this run (their values hold in memory).
  virtual int failedWrites() const { return 0; }

  /// Opens a batch on this store (see Batch): `auto batch = store.BeginBatch();`.
  [[nodiscard]] Batch BeginBatch();
  /// True while a batch is open.
  bool InBatch() const { return batchDepth_ > 0; }

 protected:
  virtual std::optional<PreferenceValue> Read(const std::string& key) const = 0;
  virtual void Write(const std::string& key, PreferenceValue value) = 0;
  /// The outermost batch opens: until BatchEnded, sets and deletes form one
  /// unit that reaches the file, and other readers of it, whole or not at all.
  virtual void BatchStarted() {}
  /// The outermost batch closes: the unit is made durable.
  virtual void BatchEnded() {}

 private:
  int batchDepth_ = 0;
};

/// Several sets and deletes as one unit. Nothing done while the batch lives
/// reaches the store's file, or another process reading it, before the batch
/// ends; when it ends all of it does, durably. A crash inside the batch leaves
/// the file as it was before it; so does a write that fails inside it (logged,
/// and the store then reads the values from before the batch again). Reads
/// through the same store see the batch's own changes at once. A batch opened
/// while another is open joins it, and only the outermost one commits. The
/// store must outlive the batch.
class PreferenceStore::Batch {
 public:
  explicit Batch(PreferenceStore& store) : store_(store) {
    if (store_.batchDepth_++ == 0) store_.BatchStarted();
  }
  ~Batch() {
    if (--store_.batchDepth_ == 0) store_.BatchEnded();
  }
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

 private:
  PreferenceStore& store_;
};

inline PreferenceStore::Batch PreferenceStore::BeginBatch() { return Batch(*this); }

/// Entries for the current run only.
class MemoryPreferenceStore : public PreferenceStore {
 public:
  void DeleteKey(const std::string& key) override { entries_.erase(key); }
  void DeleteAll() override { entries_.clear(); }
  void Save() override {}
  std::vector<PreferenceEntry> Entries() const override;
  bool IsPersistent() const override { return false; }

 protected:
  std::optional<PreferenceValue> Read(const std::string& key) const override;
  void Write(const std::string& key, PreferenceValue value) override;

 private:
  std::map<std::string, PreferenceValue> entries_;
};

struct SqlitePreferenceOptions {
  /// How long an open or a write waits for another process's lock before giving up.
  int busyTimeoutMs = 2000;
};

/// Entries in an SQLite database (WAL journal, synchronous=NORMAL: a kill loses nothing).
///
/// Open never fails: a database that cannot be opened, read or locked for
/// writing yields an in-memory store (logged as an error: nothing will be
/// saved this run); a corrupted database file is renamed to
/// "<path>.corrupt-<UTC timestamp>" (with its -wal and -shm files) and a fresh
/// one is started, also logged as an error. A write that fails later keeps
/// the value for this run; the first such failure is logged as an error and
/// the count of them when the store closes (a full disk fails them all). A batch is one SQLite
/// transaction; a write that fails inside it rolls the whole batch back, in
/// the file and in what the store reads, so that the caller's next save finds
/// every key of it changed and writes them again.
class SqlitePreferenceStore : public PreferenceStore {
 public:
  /// Opens or creates the store at `path`; `log` may be null. When the file
  /// cannot be used, the store returned keeps values in memory only, and
  /// `notSaved` (when given) receives why.
  static std::unique_ptr<PreferenceStore> Open(const std::string& path, LogSink* log,
                                               SqlitePreferenceOptions options = {}, std::string* notSaved = nullptr);
  ~SqlitePreferenceStore() override;
  SqlitePreferenceStore(const SqlitePreferenceStore&) = delete;
  SqlitePreferenceStore& operator=(const SqlitePreferenceStore&) = delete;

  void DeleteKey(const std::string& key) override;
  void DeleteAll() override;
  void Save() override;
  std::vector<PreferenceEntry> Entries() const override;
  bool IsPersistent() const override { return true; }
  int failedWrites() const override { return failedWrites_; }
  /// The database file.
  const std::string& path() const { return path_; }

 protected:
  std::optional<PreferenceValue> Read(const std::string& key) const override;
  void Write(const std::string& key, PreferenceValue value) override;
  void BatchStarted() override;
  void BatchEnded() override;

 private:
  SqlitePreferenceStore(std::string path, LogSink* log) : path_(std::move(path)), log_(log) {}
  enum class OpenResult { Ok, Corrupt, Unusable };
  OpenResult TryOpen(int busyTimeoutMs, std::string* reason);
  int LoadEntries();
  bool Exec(sqlite3_stmt* stmt, const char* what);
  void Close();
  void LogError(const std::string& line) const;
  void WriteFailed(const std::string& line);
  void RememberForUndo(const std::string& key);
  bool BeginBatchTransaction();

  std::string path_;
  LogSink* log_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* deleteAll_ = nullptr;
  // Every entry, loaded at open and written through, so reads need no query.
  std::map<std::string, PreferenceValue> cache_;
  // The open batch's transaction: begun, and whether a statement in it failed
  // (after which nothing more is sent, and the batch is rolled back).
  bool batchBegun_ = false;
  bool batchFailed_ = false;
  // What the open batch changed in `cache_`: each key's value from before the
  // batch (none when it was absent), restored if the batch is rolled back.
  std::vector<std::pair<std::string, std::optional<PreferenceValue>>> undo_;
  int failedWrites_ = 0;
};

}  // namespace platform
