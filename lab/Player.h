#pragma once
// A simulated player between the strategy and the upgrade buttons: presses
// a second or ten after the button the strategy wants lights (log-normal
// around a median), sometimes presses another lit button than the one the
// strategy chose, and plays in sessions with time away between them. The
// game does not run while the player is away, so every result has two
// clocks: play time (the frames the game ran) and calendar time (play time
// and the time away).
//
// All of it is drawn from one seeded generator of this program's own, so the
// same seed gives the same run, byte for byte, on every machine. With a
// reaction of 0, no mistakes and no sessions the player presses in the very
// frame the button lights: the strategy's own run.
#include <cstdint>
#include <optional>
#include <string>

#include "lab/strategies/Upgrade.h"
#include "platform/Json.h"

namespace borer::lab {

/// The width of a drawn session's and time away's log-normal spread.
inline constexpr double kSessionSpread = 0.5;

struct PlayerSettings {
  double reaction = 0;          ///< median seconds from a button lighting to the press
  double reactionSpread = 0.5;  ///< sigma of the log-normal around the median
  double mistakes = 0;          ///< share of presses that go to another lit button
  double session = 0;           ///< median minutes of play in one sitting; 0: one endless sitting
  double away = 0;              ///< median minutes away between two sittings
  uint64_t seed = 1;

  /// False with a one-line error naming the option when a value is out of range.
  bool Check(std::string* error) const;
  /// True when the player is the perfect one (no delay, no mistakes, no sessions).
  bool perfect() const { return reaction == 0 && mistakes == 0 && session == 0; }
};

/// The names of the player's settings as a sweep's grid takes them
/// ("reaction", "reaction-spread", "mistakes", "session", "away").
bool IsPlayerKey(const std::string& key);
/// Sets the player's setting `key` from `value`; false with an error naming
/// the option when the value is not a number in its range. (How settings go
/// together, --away with --session, is Check's.)
bool SetPlayerValue(PlayerSettings& settings, const std::string& key, const std::string& value, std::string* error);

/// SplitMix64: small, fast and the same everywhere (the standard library's
/// distributions are not specified bit for bit).
class PlayerRandom {
 public:
  explicit PlayerRandom(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  /// Uniform in [0, 1).
  double Uniform();
  /// Standard normal (Box-Muller).
  double Normal();
  /// Log-normal with this median and sigma; 0 when the median is 0.
  double LogNormal(double median, double sigma);

 private:
  uint64_t state_;
};

class Player {
 public:
  explicit Player(const PlayerSettings& settings);

  /// Called after every frame of the game scene with the panel and the
  /// strategy's choice; returns the button to press now, if any.
  std::optional<Upgrade> Decide(const ShopView& shop, std::optional<Upgrade> choice);
  /// A press bought a level: the next one waits for a reaction of its own.
  void Pressed();

  /// Play time plus the time away so far, at play time `seconds`.
  double CalendarSeconds(double seconds) const { return seconds + awaySeconds_; }
  int sessions() const { return sessions_; }
  int mistakes() const { return mistakes_; }

  /// The settings and what the run drew, for the summary.
  platform::Json ToJson(double seconds) const;

 private:
  void FollowSessions(double seconds);

  PlayerSettings settings_;
  PlayerRandom random_;
  std::optional<double> pressAt_;  ///< play time of the press the player is reaching for
  double sessionEnd_ = 0;          ///< play time the current sitting ends; 0: never
  double awaySeconds_ = 0;
  int sessions_ = 1;
  int mistakes_ = 0;
};

}  // namespace borer::lab
