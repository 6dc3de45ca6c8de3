#pragma once
// Where a run's money went: everything the game paid in (layers dug) and
// everything spent, kept from the money seen between frames, and the pay of
// the last minute.
#include <cstdint>
#include <deque>
#include <utility>

namespace borer::lab {

class Ledger {
 public:
  static constexpr double kWindowSeconds = 60;

  /// The game state's money after a frame that ended at `seconds`. The first
  /// call sets the starting money; later rises count as earned, falls as spent.
  void AfterFrame(int32_t money, double seconds);
  /// A purchase made between frames took the money from `before` to `after`.
  void Purchase(int32_t before, int32_t after);

  bool started() const { return started_; }
  int64_t start() const { return start_; }
  int64_t earned() const { return earned_; }
  int64_t spent() const { return spent_; }
  /// Money earned in the last minute of game time (since the start while
  /// the run is younger than a minute).
  int64_t earnedLastMinute() const { return windowSum_; }

 private:
  bool started_ = false;
  int64_t start_ = 0;
  int64_t last_ = 0;
  int64_t earned_ = 0;
  int64_t spent_ = 0;
  std::deque<std::pair<double, int64_t>> window_;  ///< (seconds, amount) of recent pay
  int64_t windowSum_ = 0;
};

}  // namespace borer::lab
