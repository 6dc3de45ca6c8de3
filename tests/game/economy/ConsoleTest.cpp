// The debug console: price parsing, the payment shortcut and the store wipe.
#include "game/economy/Console.h"

#include <gtest/gtest.h>

#include <locale>
#include <optional>
#include <string>
#include <vector>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/economy/NumberFormat.h"
#include "platform/Preferences.h"
#include "platform/Ui.h"

using namespace platform;

namespace {

constexpr float kFrame = 1.0f / 60;

// "GM", a money label on "Canvas", and the console with its price field.
struct ConsoleScene {
  World world;
  GameManager* gm = nullptr;
  Text* moneyLabel = nullptr;
  Console* console = nullptr;
  InputField* price = nullptr;

  // Builds the scene, then runs one frame, so the components are enabled and the money is stored
  // before a test acts.
  ConsoleScene() {
    {
      // The references between components are set while the scope is open; it closes before the
      // first frame.
      World::BuildScope scope(world);
      gm = world.CreateObject("GM")->AddComponent<GameManager>();
      GameObject* canvas = world.CreateObject("Canvas");
      CanvasManager* hud = canvas->AddComponent<CanvasManager>();
      moneyLabel = world.CreateObject("Money", &canvas->transform())->AddComponent<Text>();
      hud->money = moneyLabel;
      GameObject* panel = world.CreateObject("Console");
      console = panel->AddComponent<Console>();
      price = world.CreateObject("PriceInput", &panel->transform())->AddComponent<InputField>();
      console->priceInput = price;
    }
    world.Step(kFrame);
  }
};

// A locale whose decimal point is a comma, to show the parse ignores it.
struct CommaPoint : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
};

}  // namespace

TEST(ConsolePrice, ParsesOneFiniteDecimalNumberOnly) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  // Blanks around the number are accepted, blanks inside are not. The text has to be used up
  // completely: 1.5abc gives nothing rather than 1.5. Too large an exponent is refused too,
  // instead of becoming infinity.
  const std::vector<Case> cases = {
      {"1.5", 1.5f},       {"  2.25 ", 2.25f}, {"-3", -3.0f},       {"+4", 4.0f},
      {"1e3", 1000.0f},    {".5", 0.5f},       {"0", 0.0f},         {"", std::nullopt},
      {"   ", std::nullopt}, {"abc", std::nullopt}, {"1.5abc", std::nullopt}, {"abc1.5", std::nullopt},
      {"1.5 2", std::nullopt}, {"1,5", std::nullopt}, {"1e999", std::nullopt}, {"-1e999", std::nullopt},
      {"nan", std::nullopt}, {"NaN", std::nullopt}, {"inf", std::nullopt}, {"-Infinity", std::nullopt},
      {"+", std::nullopt},  {"+-1", std::nullopt}, {"--1", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const Case& c : cases) {
    // Comparing optionals covers both outcomes: two empty ones are equal, an empty one never
    // equals a number.
    EXPECT_EQ(Console::ParsePrice(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ConsolePrice, PointIsTheDecimalSeparatorWhateverTheLocale) {
  // The locale takes over the facet and deletes it with its last user. The global locale belongs
  // to the whole process, so the old one is put back before the checks.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
  const std::optional<float> point = Console::ParsePrice("1.5");
  const std::optional<float> comma = Console::ParsePrice("1,5");
  std::locale::global(previous);
  EXPECT_EQ(point, 1.5f);
  EXPECT_EQ(comma, std::nullopt);
}

TEST(ConsolePrice, ChangePriceStoresOnlyAParsedNumber) {
  ConsoleScene s;
  PreferenceStore& prefs = s.world.preferences();
  // None of these may store a value, not even 0.
  for (const char* bad : {"", "abc", "1.5abc", "1e999", "nan"}) {
    s.price->text = bad;
    s.console->changePrice();
    EXPECT_FALSE(prefs.HasKey("multiplierPrice")) << '"' << bad << '"';
  }
  s.price->text = "1.5";
  s.console->changePrice();
  EXPECT_EQ(prefs.GetFloat("multiplierPrice", -1), 1.5f);
  // Starts like a number; storing the leading 2.5 would overwrite the 1.5.
  s.price->text = "2.5x";
  s.console->changePrice();
  EXPECT_EQ(prefs.GetFloat("multiplierPrice", -1), 1.5f) << "bad text keeps the value stored before";
}

TEST(ConsoleCoins, TwoQuickPaymentsAddUpAndTheLaterCounterEndsTheLabel) {
  ConsoleScene s;
  s.console->changeCoins();
  // Ten frames later the first counter is still running, so the two overlap.
  s.world.RunFrames(10);
  s.console->changeCoins();
  // 1000 + 2 × 100000: the money is added at once, while the label counts up to it.
  EXPECT_EQ(s.gm->money, 201000);
  EXPECT_EQ(s.world.preferences().GetInt("CurMoney", -1), 201000);
  // The first counter ends first (on 101,000); the second one, started
  // later, ends later and leaves the final amount.
  s.world.RunFrames(80);
  // The expected text comes from the formatter itself, so this checks the amount shown, not its
  // format.
  EXPECT_EQ(s.moneyLabel->text, numfmt::DisplayCoinsText(201000.0f));
}

TEST(ConsoleReset, WipesEveryEntryAndTheNextPaymentWritesTheSixKeysAgain) {
  ConsoleScene s;
  PreferenceStore& prefs = s.world.preferences();
  s.gm->speedLevel = 3;  // in memory only until the next save
  prefs.SetString("AUTH_STATUS", "AUTHORIZED");
  prefs.SetInt("level", 4);
  prefs.SetFloat("multiplierPrice", 2.0f);
  // Makes sure there is a stored game state to wipe.
  ASSERT_TRUE(prefs.HasKey("CurMoney"));

  s.console->resetStoredValues();
  EXPECT_TRUE(prefs.Entries().empty()) << "the SDK's and the level's entries go too";

  // The wipe leaves the fields in memory alone. With every key gone, the payment writes all six
  // from memory: 1000 + 100000 in money, and speed level 3.
  s.console->changeCoins();
  struct Key {
    const char* key;
    int32_t value;
  };
  for (const Key& k : std::vector<Key>{{"CurMoney", 101000},
                                       {"CurLevel", 1},
                                       {"CurXP", 0},
                                       {"MachineSpeedLevel", 3},
                                       {"MachineRefineLevel", 1},
                                       {"MachineExtractionLevel", 1}}) {
    EXPECT_TRUE(prefs.HasKey(k.key)) << k.key;
    EXPECT_EQ(prefs.GetInt(k.key, -1), k.value) << k.key;
  }
  EXPECT_EQ(prefs.Entries().size(), 6u) << "only the game state's keys come back";
}
