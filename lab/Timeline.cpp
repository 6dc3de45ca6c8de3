/*
 * Builds two CSV texts in memory, each opening with its header line: the state of the run at
 * regular times, and the purchases made. Due tells whether a frame needs a timeline row and Sample
 * appends it from the game state, the shop view and the ledger. Due moves a counter forward as it
 * answers, so frames must be asked in rising order. Both texts stay in memory until read through
 * text().
 */
#include "lab/Timeline.h"

#include <cmath>
#include <iterator>

#include "game/economy/GameManager.h"
#include "lab/Csv.h"

namespace borer::lab {

namespace {

std::string Int(int64_t v) { return std::to_string(v); }

}  // namespace

const char* Timeline::Header() {
  return "time,frame,money,earned,spent,speed_level,refine_level,extraction_level,speed_price,refine_price,"
         "extraction_price,layer_value,layers,pay_per_minute,experience,level,calendar_time\n";
}

Timeline::Timeline(double everySeconds, double fps) : framesPerSample_(everySeconds * fps), text_(Header()) {}

bool Timeline::Due(long long frame) {
  // Sample k falls on the frame nearest to k × every; several samples that
  // fall on one frame make one row.
  bool due = false;
  // At 10 s and 60 fps a sample spans 600 frames, so rows fall on frames 0, 600 and 1200. At half
  // a frame per sample, samples 1 and 2 both round to frame 1 and are used up together. Samples of
  // frames that were skipped are passed without a row.
  while (std::llround(static_cast<double>(next_) * framesPerSample_) <= frame) {
    due = due || std::llround(static_cast<double>(next_) * framesPerSample_) == frame;
    ++next_;
  }
  return due;
}

// The array follows the column order of Header, so a new column goes to the same place in both.
void Timeline::Sample(const GameManager& game, const ShopView& shop, const Ledger& ledger, int32_t layersDug,
                      std::optional<double> calendarSeconds) {
  // Written straight into the text: a row costs about a microsecond.
  const double numbers[] = {shop.seconds,
                            static_cast<double>(shop.frame),
                            static_cast<double>(game.money),
                            static_cast<double>(ledger.earned()),
                            static_cast<double>(ledger.spent()),
                            static_cast<double>(game.speedLevel),
                            static_cast<double>(game.refineLevel),
                            static_cast<double>(game.extractionLevel),
                            game.speedNextLvlCost,
                            game.refineNextLvlCost,
                            game.extractionNextLvlCost,
                            static_cast<double>(game.layerValue),
                            static_cast<double>(layersDug),
                            static_cast<double>(ledger.earnedLastMinute()),
                            static_cast<double>(game.curXPValue()),
                            static_cast<double>(game.level),
                            calendarSeconds.value_or(shop.seconds)};
  for (size_t i = 0; i < std::size(numbers); ++i) {
    if (i) text_ += ',';
    AppendCsvNumber(text_, numbers[i]);
  }
  text_ += '\n';
}

const char* PurchaseLog::Header() { return "time,frame,upgrade,level,price,money_after\n"; }

PurchaseLog::PurchaseLog() : text_(Header()) {}

void PurchaseLog::Add(long long frame, double seconds, Upgrade upgrade, int32_t level, int64_t price,
                      int32_t moneyAfter) {
  text_ += CsvLine({CsvNumber(seconds), Int(frame), UpgradeName(upgrade), Int(level), Int(price), Int(moneyAfter)});
  // Counts purchases, so the header line is not included.
  ++count_;
}

}  // namespace borer::lab
