/*
 * Puts human delay, slips and breaks between a strategy's choice and the button that gets pressed.
 * On each frame Decide first lets FollowSessions end a sitting that has run out, then sets a press
 * time for a new choice, and hands out a button once play time reaches it. All draws come from one
 * generator in a fixed order, so adding, dropping or moving a draw changes every later value of
 * the same seed. Check and SetPlayerValue share one table of limits, so a whole set of settings
 * and a single value are judged alike.
 */
#include "lab/Player.h"

#include <cmath>
#include <vector>

#include "app/cli/CommandLine.h"
#include "lab/Csv.h"

namespace borer::lab {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The member pointer lets one loop read or write whichever setting a row names, so a new row in
// kRanges reaches Check, IsPlayerKey and SetPlayerValue together.
struct Range {
  const char* key;
  double PlayerSettings::*field;
  double low, high;
  const char* what;
};

constexpr Range kRanges[] = {
    {"reaction", &PlayerSettings::reaction, 0, 3600, "seconds"},
    {"reaction-spread", &PlayerSettings::reactionSpread, 0, 3, "a log-normal width"},
    {"mistakes", &PlayerSettings::mistakes, 0, 1, "a share"},
    {"session", &PlayerSettings::session, 0, 1e6, "minutes"},
    {"away", &PlayerSettings::away, 0, 1e6, "minutes"},
};

std::optional<double> ParseNumber(const std::string& text) { return CsvToNumber(text); }

}  // namespace

bool PlayerSettings::Check(std::string* error) const {
  for (const Range& r : kRanges) {
    const double v = this->*r.field;
    if (const std::string p = CheckNumberBetween(v, r.low, r.high); !p.empty()) {
      *error = std::string("--") + r.key + ": " + p + " (" + r.what + ")";
      return false;
    }
  }
  // With a session of 0 FollowSessions returns before it draws any time away, so the value would
  // have no effect.
  if (away > 0 && session == 0) {
    *error = "--away needs --session: the player leaves only at the end of a sitting";
    return false;
  }
  return true;
}

bool IsPlayerKey(const std::string& key) {
  for (const Range& r : kRanges)
    if (key == r.key) return true;
  return false;
}

bool SetPlayerValue(PlayerSettings& s, const std::string& key, const std::string& value, std::string* error) {
  for (const Range& r : kRanges) {
    if (key != r.key) continue;
    const auto v = ParseNumber(value);
    if (!v) {
      *error = std::string("--") + r.key + " \"" + value + "\" is not a number";
      return false;
    }
    if (const std::string p = CheckNumberBetween(*v, r.low, r.high); !p.empty()) {
      *error = std::string("--") + r.key + ": " + p + " (" + r.what + ")";
      return false;
    }
    // Stored only after both checks have passed: a refused value leaves the settings as they were.
    s.*r.field = *v;
    return true;
  }
  *error = "\"" + key + "\" is not a player setting";
  return false;
}

uint64_t PlayerRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Keeps the top 53 bits, as many as a double holds exactly, so the largest result is 1 - 2^-53 and
// never 1. Decide relies on that for its index.
double PlayerRandom::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double PlayerRandom::Normal() {
  // 1 - Uniform() is in (0, 1], so the logarithm is finite.
  const double u1 = 1.0 - Uniform(), u2 = Uniform();
  return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
}

double PlayerRandom::LogNormal(double median, double sigma) {
  // Returns before Normal draws, so a zero median uses up no random numbers.
  if (median <= 0) return 0;
  // With median 2, sigma 0.5 and a normal draw of 1 this gives 2 * e^0.5, about 3.3.
  return median * std::exp(sigma * Normal());
}

Player::Player(const PlayerSettings& settings) : settings_(settings), random_(settings.seed) {
  if (settings_.session > 0) sessionEnd_ = random_.LogNormal(settings_.session * 60, kSessionSpread);
}

void Player::FollowSessions(double seconds) {
  if (settings_.session <= 0 || seconds < sessionEnd_) return;
  // The sitting is over: away for a while (the game does not run), then a
  // new sitting from this very frame. A press the player was reaching for
  // is forgotten; the lit buttons are new to them when they come back.
  awaySeconds_ += random_.LogNormal(settings_.away * 60, kSessionSpread);
  // Counted from the current play time, because time away goes into awaySeconds_ alone and never
  // moves the play clock.
  sessionEnd_ = seconds + random_.LogNormal(settings_.session * 60, kSessionSpread);
  pressAt_.reset();
  ++sessions_;
}

std::optional<Upgrade> Player::Decide(const ShopView& shop, std::optional<Upgrade> choice) {
  FollowSessions(shop.seconds);
  if (!choice) {
    pressAt_.reset();
    return std::nullopt;
  }
  // Drawn once and kept while a choice stands, even if the strategy switches buttons meanwhile;
  // the press goes to the choice of the frame in which it falls due. A reaction of 0 makes it due
  // at once.
  if (!pressAt_) pressAt_ = shop.seconds + random_.LogNormal(settings_.reaction, settings_.reactionSpread);
  if (shop.seconds < *pressAt_) return std::nullopt;
  pressAt_.reset();
  if (settings_.mistakes > 0 && random_.Uniform() < settings_.mistakes) {
    std::vector<Upgrade> others;
    for (const Offer& o : shop.offers)
      if (o.interactable && o.upgrade != *choice) others.push_back(o.upgrade);
    // With no other button lit the right one is pressed after all, and no mistake is counted.
    if (!others.empty()) {
      ++mistakes_;
      // With three others a draw of 0.7 gives 2.1, cut to index 2.
      return others[static_cast<size_t>(random_.Uniform() * static_cast<double>(others.size()))];
    }
  }
  return choice;
}

void Player::Pressed() { pressAt_.reset(); }

platform::Json Player::ToJson(double seconds) const {
  return {{"seed", settings_.seed},
          {"reaction", settings_.reaction},
          {"reaction_spread", settings_.reactionSpread},
          {"mistakes", settings_.mistakes},
          {"session_minutes", settings_.session},
          {"away_minutes", settings_.away},
          {"sessions", sessions_},
          {"wrong_presses", mistakes_},
          {"calendar_seconds", CalendarSeconds(seconds)}};
}

}  // namespace borer::lab
