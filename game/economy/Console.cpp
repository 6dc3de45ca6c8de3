#include "game/economy/Console.h"

#include <cmath>

#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "platform/Compat.h"
#include "platform/Preferences.h"

using namespace platform;

namespace {

constexpr const char* kMultiplierKey = "multiplierPrice";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

void Console::Start() {
  if (GameObject* gm = world().Find("GM")) GM = gm->GetComponent<GameManager>();
}

void Console::resetStoredValues() {
  PreferenceStore& store = world().preferences();
  // One unit, whatever way the store removes its entries.
  auto batch = store.BeginBatch();
  store.DeleteAll();
}

void Console::changeCoins() {
  if (GM) GM->AddMoney(100000);
}

std::optional<float> Console::ParsePrice(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  // from_chars takes a leading '-' but not '+'; a '+' may stand before a digit or point only.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  float value = 0;
  // Never the locale's point: "." is the point everywhere.
  if (!platform::ParseFloat(text, &value)) return std::nullopt;
  if (!std::isfinite(value)) return std::nullopt;  // "inf", "nan"
  return value;
}

void Console::changePrice() {
  if (!priceInput) return;
  if (std::optional<float> value = ParsePrice(priceInput->text))
    world().preferences().SetFloat(kMultiplierKey, *value);
}

void Console::levelUp() {
  if (Level* level = Level::Instance()) level->levelUpConsole();
}
