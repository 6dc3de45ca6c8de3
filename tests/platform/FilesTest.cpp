/*
 * Exercises the file helpers, the folder lock, the log sink and the preference store against real
 * files, inside a ScratchFolder wherever a test touches the disk. Most tests walk a table of cases
 * and compare both the returned result and what is left on disk: content, permission bits and
 * stray files. Failures must also come with a useful error text. The later tests drive all the
 * writers through symbolic links, first where a link takes the place of the file, then where it is
 * merely a folder on the way.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "platform/FolderLock.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "tests/platform/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using borer_test::ScopedEnv;
using borer_test::ScratchFolder;

// Sorted because a directory iterator gives no fixed order. Comparing the whole list is how the
// tests notice a temporary file left behind.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The mask drops the file type and keeps the permission bits along with setuid, setgid and sticky,
// so an unexpected special bit fails a comparison too. If stat fails, the test is marked failed
// and the zeroed struct yields 0.
unsigned ModeOf(const std::string& path) {
  struct stat st{};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

TEST(DataFolder, FollowsXdgDataHomeElseTheHomeFolder) {
  struct Case {
    const char* xdg;
    const char* home;
    std::string expected;
  } cases[] = {
      {"/data/xdg", "/home/p", "/data/xdg/borer"},
      {nullptr, "/home/p", "/home/p/.local/share/borer"},
      {"", "/home/p", "/home/p/.local/share/borer"},
      {"relative/dir", "/home/p", "/home/p/.local/share/borer"},  // only absolute values count
  };
  for (const auto& c : cases) {
    // A null entry means the variable is not set, which is a different case from set but empty;
    // both must fall back to the home folder.
    SCOPED_TRACE(c.xdg ? c.xdg : "(unset)");
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::DefaultDataFolder(), c.expected);
  }
}

TEST(EnsurePrivateFolder, CreatesParentsAndAPrivateLastFolder) {
  ScratchFolder tmp;
  const std::string target = tmp / "xdg/borer";
  // The umask belongs to the whole process, so it is put back before the first assertion that
  // could leave the test early.
  mode_t old = ::umask(0);  // even a permissive umask leaves the data folder private
  std::string error;
  // The trailing slash must not matter: the last folder is still "borer", and it is the one whose
  // mode is checked below.
  bool ok = platform::EnsurePrivateFolder(target + "/", &error);
  ::umask(old);
  ASSERT_TRUE(ok) << error;
  EXPECT_TRUE(fs::is_directory(target));
  EXPECT_EQ(ModeOf(target), 0700u);
  EXPECT_TRUE(platform::EnsurePrivateFolder(target, &error)) << "an existing folder is fine: " << error;
}

TEST(EnsurePrivateFolder, FailsCleanlyWhereNoFolderCanBe) {
  ScratchFolder tmp;
  std::ofstream(tmp / "file") << "x";
  // In turn: the path is a regular file, a parent on the way is a regular file, and the path is
  // empty.
  for (const std::string& path : {tmp / "file", tmp / "file/sub/borer", std::string()}) {
    SCOPED_TRACE(path);
    std::string error;
    EXPECT_FALSE(platform::EnsurePrivateFolder(path, &error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_FALSE(platform::EnsurePrivateFolder(tmp / "file/x", nullptr));  // error text is optional
}

TEST(WriteFileAtomic, ReplacesTheContentAndLeavesNoTemporaryFile) {
  ScratchFolder tmp;
  const std::string path = tmp / "user_consent.save";
  std::string error;
  // This content has 26 bytes and the next has 10, so overwriting in place without truncating
  // would leave an old tail that the read below would show.
  ASSERT_TRUE(platform::WriteFileAtomic(path, "old content that is longer", &error)) << error;
  // The explicit length is needed: built from the literal alone, the string would end at the zero
  // byte after "new". The ten bytes are 3 letters, the zero, 5 letters and 0xff.
  const std::string bytes("new\0bytes\xff", 10);
  ASSERT_TRUE(platform::WriteFileAtomic(path, bytes, &error)) << error;

  EXPECT_EQ(platform::ReadFile(path, &error), bytes);
  EXPECT_EQ(FilesIn(tmp.path()), std::vector<std::string>{"user_consent.save"});
  EXPECT_EQ(ModeOf(path), 0600u);
  // Empty content is a valid write, and reading it back gives an empty string rather than no
  // value.
  ASSERT_TRUE(platform::WriteFileAtomic(path, "", &error)) << error;
  EXPECT_EQ(platform::ReadFile(path, &error), "");
}

TEST(WriteFileAtomic, ReplacesATemporaryFileLeftByAKillWithoutFollowingLinks) {
  ScratchFolder tmp;
  const std::string path = tmp / "user_consent.save";
  // The writer's temporary name is the target's path plus this suffix, so whatever is planted here
  // stands exactly where the next write wants to put its own file.
  const std::string leftover = path + platform::kTemporarySuffix;
  std::ofstream(tmp / "elsewhere") << "must stay";
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"a half-written file", [&] { std::ofstream(leftover) << "half"; }},
      {"a link to another file", [&] { fs::create_symlink(tmp / "elsewhere", leftover); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.plant();
    std::string error;
    ASSERT_TRUE(platform::WriteFileAtomic(path, c.name, &error)) << error;
    EXPECT_EQ(platform::ReadFile(path, &error), std::string(c.name));
    // symlink_status looks at the link itself. A plain exists would follow it and answer for the
    // file it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(leftover))) << "the leftover is gone, not renamed beside the file";
    // Had the writer opened the planted link and written through it, this file would now hold the
    // new bytes.
    EXPECT_EQ(platform::ReadFile(tmp / "elsewhere", &error), "must stay");
    EXPECT_EQ(ModeOf(path), 0600u);
  }
}

TEST(WriteFileAtomic, FailsCleanlyAndRemovesItsTemporaryFile) {
  ScratchFolder tmp;
  std::ofstream(tmp / "file") << "x";
  // Stays empty, so the last check can tell whether a temporary file was left inside it; one left
  // beside it would show in the listing of the scratch folder.
  fs::create_directory(tmp / "folder");
  struct Case {
    const char* name;
    std::string path;
  } cases[] = {
      {"folder is a file", tmp / "file/out.save"},  // no temporary file can be made
      {"missing folder", tmp / "missing/out.save"},
      {"target is a folder", tmp / "folder"},  // the temporary is written, the rename fails
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(platform::WriteFileAtomic(c.path, "data", &error));
    // The message has to name the path the caller asked for, not just the temporary one.
    EXPECT_NE(error.find(c.path), std::string::npos) << error;
  }
  EXPECT_EQ(FilesIn(tmp.path()), (std::vector<std::string>{"file", "folder"}));
  EXPECT_TRUE(fs::is_empty(tmp / "folder"));
}

TEST(ReadFile, ReportsMissingOversizedAndNonRegularFiles) {
  ScratchFolder tmp;
  std::ofstream(tmp / "ten") << "0123456789";
  struct Case {
    std::string path;
    std::size_t cap;
    const char* errorPart;
  } cases[] = {
      {tmp / "missing", 100, "No such file"},
      {tmp / "ten", 9, "limit of 9 bytes"},
      {tmp.path(), 100, "not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    // Failure is an empty optional, which keeps it apart from an empty file, read as an empty
    // string.
    EXPECT_EQ(platform::ReadFile(c.path, &error, c.cap), std::nullopt);
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
  }
  std::string error;
  EXPECT_EQ(platform::ReadFile(tmp / "ten", &error, 10), "0123456789");  // the limit itself is allowed
}

// A save skipped because the file "holds" its bytes must be skipped only when
// the very file, byte for byte, is there.
TEST(FileHolds, OnlyTheSameBytesInARegularFileOfItsOwn) {
  ScratchFolder tmp;
  std::ofstream(tmp / "ten") << "0123456789";
  // Creating the stream is enough to make a file of zero bytes. It separates "empty and holds
  // nothing" from the missing file below, which must not count as holding an empty string.
  std::ofstream(tmp / "empty");
  fs::create_symlink(tmp / "ten", tmp / "link");
  struct Case {
    std::string path;
    std::string bytes;
    bool holds;
  } cases[] = {
      {tmp / "ten", "0123456789", true},
      {tmp / "ten", "0123456788", false},  // same length, one byte differs
      {tmp / "ten", "012345678", false},   // the file has more
      {tmp / "ten", "01234567890", false}, // the file has less
      {tmp / "empty", "", true},
      {tmp / "empty", "x", false},
      {tmp / "missing", "", false},
      {tmp / "link", "0123456789", false},  // a link is never taken for the file
      {tmp.path(), "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + " <- \"" + c.bytes + "\"");
    EXPECT_EQ(platform::FileHolds(c.path, c.bytes), c.holds);
  }
}

TEST(AppendLine, AppendsWholeLinesAndRejectsEmbeddedNewlines) {
  ScratchFolder tmp;
  const std::string path = tmp / "outbox.jsonl";
  std::string error;
  ASSERT_TRUE(platform::AppendLine(path, R"({"event":"a"})", &error)) << error;
  ASSERT_TRUE(platform::AppendLine(path, R"({"event":"b"})", &error)) << error;
  // One call has to stay one line, or a reader splitting the file at newlines would see two
  // records. The read below also shows that the refused text left nothing in the file, not even
  // its first half.
  EXPECT_FALSE(platform::AppendLine(path, "two\nlines", &error));
  EXPECT_NE(error.find("newline"), std::string::npos) << error;
  EXPECT_EQ(platform::ReadFile(path, &error), "{\"event\":\"a\"}\n{\"event\":\"b\"}\n");
  EXPECT_EQ(ModeOf(path), 0600u);

  std::ofstream(tmp / "file") << "x";
  // The parent is a regular file, so the path cannot be opened at all. This is a different failure
  // from the refused newline and carries its own message.
  EXPECT_FALSE(platform::AppendLine(tmp / "file/outbox", "x", &error));
  EXPECT_NE(error.find("Cannot append"), std::string::npos) << error;
}

// A line whose sync is left for later is in the file all the same (a killed
// process loses nothing); the gathered sync refuses what it must not follow.
TEST(AppendLine, ALaterSyncStillWritesTheLineAtOnce) {
  ScratchFolder tmp;
  const std::string path = tmp / "outbox.jsonl";
  std::string error;
  ASSERT_TRUE(platform::AppendLine(path, "a", &error, platform::AppendSync::Later)) << error;
  ASSERT_TRUE(platform::AppendLine(path, "b", &error, platform::AppendSync::Later)) << error;
  // Read before any SyncFile call: Later puts off only the sync, not the write.
  EXPECT_EQ(platform::ReadFile(path, &error), "a\nb\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  fs::create_symlink(path, tmp / "link");
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {{path, true}, {tmp / "missing", false}, {tmp / "link", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The text of a failed row must not carry over, since an empty string is what marks success in
    // the check below.
    error.clear();
    EXPECT_EQ(platform::SyncFile(c.path, &error), c.ok);
    EXPECT_EQ(error.empty(), c.ok) << error;
  }
}

}  // namespace

// Every way the program writes into its data folder refuses a symbolic link
// planted where its file belongs, even one planted while it runs, and leaves
// what the link points to as it was.
TEST(DataFolderWrites, NeverFollowASymbolicLink) {
  ScratchFolder tmp;
  // Lies outside the data folder, which is wiped for each case, so the same file can serve as the
  // target throughout.
  const std::string target = tmp / "elsewhere.txt";
  std::ofstream(target) << "the user's own file\n";
  fs::create_directory(tmp / "data");
  auto plant = [&](const std::string& name) {
    const std::string link = tmp / ("data/" + name);
    fs::create_symlink(target, link);
    return link;
  };
  struct Case {
    const char* name;
    // Brings the different ways of reporting a failure down to one string, so that the loop can
    // search each for the same words.
    std::function<std::string(const std::string& link)> write;  // the error text, empty when it wrote
  };
  const Case cases[] = {
      {"append",
       [](const std::string& link) {
         std::string error;
         return platform::AppendLine(link, "line", &error) ? std::string() : error;
       }},
      {"replace",
       [](const std::string& link) {
         std::string error;
         return platform::WriteFileAtomic(link, "bytes", &error) ? std::string() : error;
       }},
      {"log",
       [](const std::string& link) {
         std::string error;
         platform::TerminalFileLogSink sink(link, true, &error);
         // The error is read only after a line has been written, so the case covers the write as
         // well as the opening of the file.
         sink.Write(platform::LogKind::Info, "a line");
         return error;
       }},
      {"preferences",
       [](const std::string& link) {
         // Open takes no error string; what went wrong arrives in the log, so the captured texts
         // serve as the error.
         platform::CapturingLogSink log;
         auto store = platform::SqlitePreferenceStore::Open(link, &log);
         // The store is used even though its file was refused: Open must still hand back an object
         // that accepts values, and IsPersistent tells that they are not kept.
         store->SetInt("CurMoney", 5);
         return store->IsPersistent() ? std::string() : ::testing::PrintToString(log.Texts());
       }},
      {"lock",
       [](const std::string& link) {
         std::unique_ptr<platform::FolderLock> lock;
         std::string error;
         // The lock file has a fixed name: plant the link under it.
         fs::rename(link, fs::path(link).parent_path() / platform::FolderLock::kFileName);
         // The rename moved the link itself, so the old path no longer exists; only its parent
         // folder is still needed, because Acquire takes a folder and adds the file name.
         auto result = platform::FolderLock::Acquire(fs::path(link).parent_path().string(), &lock, nullptr, &error);
         return result == platform::FolderLock::Result::Locked ? std::string() : error;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the folder deletes the planted link, not the file it points to, so every case
    // starts with one fresh link.
    fs::remove_all(tmp / "data");
    fs::create_directory(tmp / "data");
    const std::string link = plant(std::string(c.name) + ".file");
    const std::string error = c.write(link);
    EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
    EXPECT_EQ(platform::ReadFile(target, nullptr), "the user's own file\n");
  }

  // A link in the place of a private folder is refused too.
  fs::create_directory_symlink(tmp / "data", tmp / "linked");
  std::string error;
  // The folder behind the link is there and usable, left by the last case. It is refused only
  // because the last part of the path is a link.
  EXPECT_FALSE(platform::EnsurePrivateFolder(tmp / "linked", &error));
  EXPECT_NE(error.find("symbolic link"), std::string::npos) << error;
}

// A data folder reached through linked folders (a home folder on a shared
// machine) is the user's: every writer works in it, and what it writes lands
// in the real folder.
TEST(DataFolderWrites, WorkInAFolderReachedThroughLinkedFolders) {
  ScratchFolder tmp;
  fs::create_directories(tmp / "real/home");
  fs::create_directory_symlink(tmp / "real", tmp / "link");
  // Here the link is in the middle of the path and "home" is a real folder, unlike the test above,
  // where the last part was the link. Only the last part may lead to a refusal.
  const std::string folder = tmp / "link/home";
  struct Case {
    const char* file;
    std::function<std::string()> write;  // the error text, empty when it wrote
  };
  const Case cases[] = {
      {"outbox.jsonl",
       [&] {
         std::string error;
         return platform::AppendLine(folder + "/outbox.jsonl", "line", &error) ? std::string() : error;
       }},
      {"consent.save",
       [&] {
         std::string error;
         return platform::WriteFileAtomic(folder + "/consent.save", "bytes", &error) ? std::string() : error;
       }},
      {"borer.log",
       [&] {
         std::string error;
         platform::TerminalFileLogSink sink(folder + "/borer.log", true, &error);
         sink.Write(platform::LogKind::Info, "a line");
         return error;
       }},
      {"prefs.db",
       [&] {
         platform::CapturingLogSink log;
         {
           // The inner scope closes the first store before the second one opens, so the 5 read
           // back must have come from the file and not from memory.
           auto store = platform::SqlitePreferenceStore::Open(folder + "/prefs.db", &log);
           store->SetInt("CurMoney", 5);
         }
         auto again = platform::SqlitePreferenceStore::Open(folder + "/prefs.db", &log);
         // Both stores write to the same log, so a complaint from either one fails the case, even
         // if the value was kept.
         if (!again->IsPersistent() || again->GetInt("CurMoney") != 5 || !log.lines().empty())
           return "not kept: " + ::testing::PrintToString(log.Texts());
         return std::string();
       }},
      {platform::FolderLock::kFileName,
       [&] {
         std::unique_ptr<platform::FolderLock> lock;
         std::string error;
         // The lock is let go when this function returns, but the loop then expects the file to
         // exist: the lock file outlives its holder.
         auto result = platform::FolderLock::Acquire(folder, &lock, nullptr, &error);
         return result == platform::FolderLock::Result::Locked ? std::string() : error;
       }},
      {"sdk",
       [&] {
         std::string error;
         return platform::EnsurePrivateFolder(folder + "/sdk", &error) ? std::string() : error;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(c.write(), "");
    // Checked through the real path, which proves that the write ended up behind the link and did
    // not replace it with a new folder.
    EXPECT_TRUE(fs::exists(tmp / ("real/home/" + std::string(c.file))));
    EXPECT_FALSE(fs::is_symlink(tmp / ("real/home/" + std::string(c.file))));
  }
}

TEST(EnsurePrivateFolder, TightensAnExistingSharedFolderButKeepsItsOwnersBits) {
  ScratchFolder tmp;
  struct Case {
    // The result is the old mode with the group and other bits cleared: 0755 becomes 0700, while
    // 0555 becomes 0500. The owner's missing write bit is not added.
    unsigned before, after;
  } cases[] = {{0777, 0700}, {0755, 0700}, {0700, 0700}, {0555, 0500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    // The number is printed in decimal, so 0777 gives "f511"; it only has to differ from row to
    // row.
    const std::string folder = tmp / ("f" + std::to_string(c.before));
    fs::create_directory(folder);
    // Set explicitly, because the mode of a newly made folder depends on the umask.
    ASSERT_EQ(::chmod(folder.c_str(), c.before), 0);
    std::string error, warning;
    EXPECT_TRUE(platform::EnsurePrivateFolder(folder, &error, &warning)) << error;
    EXPECT_EQ(ModeOf(folder), c.after);
    // Tightening the mode is routine and must not be reported as a warning.
    EXPECT_EQ(warning, "");
    ::chmod(folder.c_str(), 0700);
  }
}

TEST(FolderLock, OneHolderAtATimeNamedByItsProcessId) {
  ScratchFolder tmp;
  std::unique_ptr<platform::FolderLock> first, second;
  long pid = 0;
  std::string error;
  ASSERT_EQ(platform::FolderLock::Acquire(tmp.path(), &first, &pid, &error), platform::FolderLock::Result::Locked)
      << error;
  EXPECT_EQ(ModeOf(tmp / platform::FolderLock::kFileName), 0600u);
  // The same process asks again, so the lock must exclude a second holder within one process too,
  // not just other processes. That also makes the expected pid simply our own.
  EXPECT_EQ(platform::FolderLock::Acquire(tmp.path(), &second, &pid, &error), platform::FolderLock::Result::Busy);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(pid, static_cast<long>(::getpid()));
  EXPECT_NE(error.find(tmp.path()), std::string::npos) << error;
  EXPECT_NE(error.find("pid " + std::to_string(::getpid())), std::string::npos) << error;

  first.reset();  // released: the next one gets it
  EXPECT_EQ(platform::FolderLock::Acquire(tmp.path(), &second, &pid, &error), platform::FolderLock::Result::Locked);
}
