/*
 * Splits the money seen between frames into earned and spent totals and keeps a sliding sum of
 * recent pay.
 */
#include "lab/Ledger.h"

namespace borer::lab {

void Ledger::AfterFrame(int32_t money, double seconds) {
  if (!started_) {
    started_ = true;
    start_ = last_ = money;
    return;
  }
  const int64_t delta = static_cast<int64_t>(money) - last_;
  last_ = money;
  if (delta > 0) {
    earned_ += delta;
    window_.emplace_back(seconds, delta);
    windowSum_ += delta;
  } else if (delta < 0) {
    spent_ -= delta;
  }
  // At 70 s, pay stamped 10 s or earlier drops out; pay from 10.5 s still counts.
  while (!window_.empty() && window_.front().first <= seconds - kWindowSeconds) {
    windowSum_ -= window_.front().second;
    window_.pop_front();
  }
}

void Ledger::Purchase(int32_t before, int32_t after) {
  spent_ += static_cast<int64_t>(before) - after;
  last_ = after;
}

}  // namespace borer::lab
