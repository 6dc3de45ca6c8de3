/*
 * Reads NAME=N texts into milestones and records when the game first meets them. Check is meant to
 * run after a frame, compares the game's current values with the targets and marks those that are
 * met; AllReached and ToJson read these marks.
 */
#include "lab/Milestone.h"

#include <charconv>

#include "game/economy/GameManager.h"
#include "game/machine/MachineManager.h"

namespace borer::lab {

namespace {

struct Name {
  const char* name;
  Quantity quantity;
};

// Names() repeats this list by hand for help and error texts, so a new entry must be added in both
// places.
constexpr Name kNames[] = {{"speed", Quantity::Speed}, {"refine", Quantity::Refine},
                           {"extraction", Quantity::Extraction}, {"money", Quantity::Money},
                           {"layers", Quantity::Layers}, {"level", Quantity::Level}};

}  // namespace

const char* Milestone::Names() { return "speed, refine, extraction, money, layers, level"; }

std::optional<Milestone> Milestone::Parse(const std::string& text, std::string* error) {
  // Without "=" the position is npos and the name is the whole text; the test below refuses it.
  const size_t eq = text.find('=');
  const std::string name = text.substr(0, eq);
  const Name* found = nullptr;
  for (const Name& n : kNames)
    if (name == n.name) found = &n;
  if (eq == std::string::npos || !found) {
    if (error) *error = "\"" + text + "\" must be NAME=N with NAME one of " + Names();
    return std::nullopt;
  }
  const std::string number = text.substr(eq + 1);
  int64_t target = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), target);
  // from_chars accepts no leading space or plus sign and stops at the first character that does
  // not fit, so "level=5x" is caught by end falling short of the text's end.
  if (number.empty() || ec != std::errc() || end != number.data() + number.size() || target < 0 ||
      target > INT32_MAX) {
    if (error) *error = "\"" + text + "\": the value must be a whole number from 0 to 2147483647";
    return std::nullopt;
  }
  Milestone m;
  m.quantity = found->quantity;
  m.target = target;
  m.text = text;
  return m;
}

int64_t ValueOf(const GameManager& game, Quantity quantity) {
  switch (quantity) {
    case Quantity::Speed: return game.speedLevel;
    case Quantity::Refine: return game.refineLevel;
    case Quantity::Extraction: return game.extractionLevel;
    case Quantity::Money: return game.money;
    case Quantity::Layers: {
      // Without a machine the layer count is taken as 0.
      const MachineManager* machine = game.Machine.get();
      return machine ? machine->layerCount : 0;
    }
    case Quantity::Level: return game.level;
  }
  return 0;
}

void MilestoneTracker::Check(const GameManager& game, long long frame, double seconds, double calendarSeconds) {
  // The count is taken on the first call and lets later calls return at once when nothing is
  // pending.
  if (!counted_) {
    pending_ = milestones_.size();
    counted_ = true;
  }
  if (pending_ == 0) return;
  for (Milestone& m : milestones_) {
    // A milestone stays reached: money=500 still holds after the money is spent.
    if (m.reached || ValueOf(game, m.quantity) < m.target) continue;
    m.reached = true;
    m.frame = frame;
    m.seconds = seconds;
    m.calendarSeconds = calendarSeconds;
    --pending_;
  }
}

bool MilestoneTracker::AllReached() const {
  // No milestones means false, or a run without any would be done at once.
  if (milestones_.empty()) return false;
  for (const Milestone& m : milestones_)
    if (!m.reached) return false;
  return true;
}

platform::Json MilestoneTracker::ToJson() const {
  platform::Json out = platform::Json::array();
  for (const Milestone& m : milestones_) {
    platform::Json j = {{"milestone", m.text}, {"reached", m.reached}};
    if (m.reached) {
      j["seconds"] = m.seconds;
      j["calendar_seconds"] = m.calendarSeconds;
      j["frame"] = m.frame;
    }
    out.push_back(j);
  }
  return out;
}

}  // namespace borer::lab
