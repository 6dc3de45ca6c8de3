#pragma once
// A run's timeline as CSV: one row every `every` seconds of game time while
// the game scene runs (and a last one where the run ended, when that falls
// between two), and the purchase log: one row per purchase.
#include <optional>
#include <string>

#include "lab/Ledger.h"
#include "lab/strategies/Upgrade.h"

class GameManager;

namespace borer::lab {

class Timeline {
 public:
  static const char* Header();
  /// Rows at the frames nearest to every multiple of `everySeconds`.
  Timeline(double everySeconds, double fps);
  /// True when frame `frame` is due for a row (each due frame answers true once).
  bool Due(long long frame);
  /// Appends the row of this frame; the calendar time is the play time
  /// when the player has not been away.
  void Sample(const GameManager& game, const ShopView& shop, const Ledger& ledger, int32_t layersDug,
              std::optional<double> calendarSeconds = std::nullopt);
  const std::string& text() const { return text_; }

 private:
  double framesPerSample_;
  long long next_ = 0;  ///< index of the next sample
  std::string text_;
};

class PurchaseLog {
 public:
  static const char* Header();
  PurchaseLog();
  void Add(long long frame, double seconds, Upgrade upgrade, int32_t level, int64_t price, int32_t moneyAfter);
  const std::string& text() const { return text_; }
  int count() const { return count_; }

 private:
  std::string text_;
  int count_ = 0;
};

}  // namespace borer::lab
