#pragma once
// Milestones of a run (`--until refine=7`): a quantity of the game state and
// the value it must reach. A run stops once all of them are reached; each
// remembers the frame and game time at which it was first reached.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Json.h"

class GameManager;

namespace borer::lab {

/// What a milestone watches: the three upgrade levels, money, layers dug and
/// the player level.
enum class Quantity { Speed, Refine, Extraction, Money, Layers, Level };

struct Milestone {
  Quantity quantity = Quantity::Refine;
  int64_t target = 0;
  std::string text;  ///< as written, "refine=7"

  bool reached = false;
  long long frame = 0;
  double seconds = 0;          ///< play time
  double calendarSeconds = 0;  ///< play time and the player's time away

  /// Parses "NAME=N"; nullopt with an error naming the text when it is not one.
  static std::optional<Milestone> Parse(const std::string& text, std::string* error);
  /// The names Parse takes, for help and error texts.
  static const char* Names();
};

/// The current value of `quantity` in the game state.
int64_t ValueOf(const GameManager& game, Quantity quantity);

class MilestoneTracker {
 public:
  explicit MilestoneTracker(std::vector<Milestone> milestones) : milestones_(std::move(milestones)) {}
  /// Marks every milestone the game state has reached, at this frame.
  void Check(const GameManager& game, long long frame, double seconds, double calendarSeconds);
  /// True when there are milestones and all are reached.
  bool AllReached() const;
  const std::vector<Milestone>& milestones() const { return milestones_; }
  /// [{"milestone": "refine=7", "reached": true, "seconds": 1234.5, "calendar_seconds": 4321.5,
  ///   "frame": 74070}, ...]
  platform::Json ToJson() const;

 private:
  std::vector<Milestone> milestones_;
  size_t pending_ = 0;
  bool counted_ = false;
};

}  // namespace borer::lab
