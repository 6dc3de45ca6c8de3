// The program killed while a strategy buys upgrades: whatever the moment, the
// store file holds every purchase whole, money paid together with its level.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "platform/Preferences.h"
#include "tests/lab/LabTestSupport.h"

namespace {

using lab_test::ScratchDir;

constexpr long long kStartMoney = 2000000000;
constexpr int kMaxSpeed = 200, kMaxRefine = 40, kMaxExtraction = 200;

// The committed int under `key`, read as another process reads the file.
std::optional<long long> Committed(const std::string& path, const char* key) {
  sqlite3* db = nullptr;
  std::optional<long long> value;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM preferences WHERE key = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
      if (sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(db);
  return value;
}

// What buying every level below `level` has cost.
long long Spent(int level, long long (*price)(int)) {
  long long sum = 0;
  for (int l = 1; l < level; ++l) sum += price(l);
  return sum;
}

// Nothing is earned (a dug layer pays 0), so the stored money must be the
// starting money less the prices of exactly the stored levels. About 440
// purchases follow one per frame, each saved as it is made; the kills land
// from the first purchase on, at moments spread over the buying.
TEST(LabPurchases, AKillWhileBuyingLeavesEveryPurchaseWhole) {
  int killedWhileBuying = 0;
  for (int trial = 0; trial < 10; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    ScratchDir scratch("kill" + std::to_string(trial));
    const std::string data = scratch / "data";
    const std::string prefs = data + "/prefs.db";
    // Ten minutes of game time, so the run outlives every kill: the buying
    // itself is over in a few tens of milliseconds.
    const pid_t pid = lab_test::StartBorer(
        {"sim", "--seconds", "600", "--json", "--data-dir", data, "--strategy", "cheapest", "--set",
         "GameManager.money=" + std::to_string(kStartMoney), "--set", "GameManager.layerValue=0", "--set",
         "GameManager.layerValueIncrement=0", "--set", "GameManager.maxSpeedLevel=" + std::to_string(kMaxSpeed),
         "--set", "GameManager.maxRefineLevel=" + std::to_string(kMaxRefine), "--set",
         "GameManager.maxExtractionLevel=" + std::to_string(kMaxExtraction)},
        scratch / "log.txt");
    ASSERT_GT(pid, 0);
    const bool buying = app_test::WaitFor(
        [&] {
          const auto money = Committed(prefs, "CurMoney");
          return money && *money < kStartMoney;
        },
        30);
    if (buying) std::this_thread::sleep_for(std::chrono::milliseconds(3 * trial));
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(buying) << "no purchase was saved within 30 s:\n" << app_test::ReadText(scratch / "log.txt");
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the kill:\n" << app_test::ReadText(scratch / "log.txt");

    auto store = platform::SqlitePreferenceStore::Open(prefs, nullptr);
    const int speed = store->GetInt("MachineSpeedLevel");
    const int refine = store->GetInt("MachineRefineLevel");
    const int extraction = store->GetInt("MachineExtractionLevel");
    const long long money = store->GetInt("CurMoney");
    const long long spent = Spent(speed, lab_test::SpeedOrExtractionPrice) + Spent(refine, lab_test::RefinePrice) +
                            Spent(extraction, lab_test::SpeedOrExtractionPrice);
    EXPECT_EQ(money, kStartMoney - spent) << "levels " << speed << ", " << refine << ", " << extraction;
    if (speed < kMaxSpeed || refine < kMaxRefine || extraction < kMaxExtraction) ++killedWhileBuying;
  }
  // The early kills come well inside the buying, which takes hundreds of
  // saved frames; a run that had always finished would prove nothing.
  EXPECT_GT(killedWhileBuying, 0);
}

}  // namespace
