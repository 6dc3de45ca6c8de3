// The strategies' choices on upgrade panels built by hand: which button each
// presses, and what the payback strategy makes of the pace it has measured.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lab/strategies/PaybackFirst.h"
#include "lab/strategies/StrategyRegistry.h"

using borer::lab::MakeStrategy;
using borer::lab::PaybackFirst;
using borer::lab::ShopView;
using borer::lab::Upgrade;

namespace {

struct Button {
  bool interactable;
  float price;
  int level = 1;
  int maxLevel = 10;
};

ShopView Panel(Button speed, Button refine, Button extraction) {
  ShopView v;
  v.money = 1000;
  v.layerValue = 100;
  v.layerValueIncrement = 100;
  const Button buttons[] = {speed, refine, extraction};
  for (int i = 0; i < 3; ++i) {
    v.offers[i].upgrade = static_cast<Upgrade>(i);
    v.offers[i].interactable = buttons[i].interactable;
    v.offers[i].price = buttons[i].price;
    v.offers[i].level = buttons[i].level;
    v.offers[i].maxLevel = buttons[i].maxLevel;
  }
  return v;
}

}  // namespace

TEST(Strategies, EachPressesTheButtonItsRuleNames) {
  const auto S = Upgrade::Speed, R = Upgrade::Refine, E = Upgrade::Extraction;
  const std::optional<Upgrade> none;
  struct Case {
    const char* strategy;
    ShopView panel;
    std::optional<Upgrade> expected;
    const char* why;
  };
  const Case cases[] = {
      {"none", Panel({true, 100}, {true, 50}, {true, 80}), none, "never buys"},
      {"cheapest", Panel({true, 100}, {true, 50}, {true, 80}), R, "lowest price"},
      {"cheapest", Panel({true, 100}, {false, 50}, {true, 80}), E, "a button that takes no press is skipped"},
      {"cheapest", Panel({true, 200}, {true, 4000}, {true, 200}), S, "ties go to the panel's order"},
      {"cheapest", Panel({false, 1}, {false, 1}, {false, 1}), none, "nothing takes a press"},
      {"speed-first", Panel({true, 900}, {true, 50}, {true, 80}), S, "its upgrade even when dearer"},
      {"speed-first", Panel({false, 900}, {true, 50}, {true, 80}), R, "else the cheapest"},
      {"refine-first", Panel({true, 100}, {true, 4000}, {true, 80}), R, "its upgrade even when dearer"},
      {"refine-first", Panel({true, 100}, {false, 4000}, {true, 80}), E, "else the cheapest"},
      {"extraction-first", Panel({true, 10}, {true, 20}, {true, 800}), E, "its upgrade even when dearer"},
      {"extraction-first", Panel({true, 10}, {true, 20}, {false, 800}), S, "else the cheapest"},
      {"extraction-first", Panel({false, 10}, {false, 20}, {false, 800}), none, "nothing takes a press"},
  };
  for (const Case& c : cases) {
    auto strategy = MakeStrategy(c.strategy);
    ASSERT_TRUE(strategy) << c.strategy;
    EXPECT_EQ(strategy->Choose(c.panel), c.expected) << c.strategy << ": " << c.why;
  }
  EXPECT_FALSE(MakeStrategy("cheapest-first")) << "an unknown name makes no strategy";
}

// The payback strategy measured over layers paid every 10 seconds.
class PaybackTest : public ::testing::Test {
 protected:
  // Frames one second apart; a layer is paid every `secondsPerLayer`.
  void Run(ShopView panel, double fromSeconds, double toSeconds, double secondsPerLayer, int& layers,
           std::optional<Upgrade>* last = nullptr) {
    for (double t = fromSeconds; t <= toSeconds; t += 1) {
      panel.seconds = t;
      if (t > fromSeconds && static_cast<long long>(t) % static_cast<long long>(secondsPerLayer) == 0) ++layers;
      panel.layersDug = layers;
      auto choice = strategy.Choose(panel);
      if (last) *last = choice;
    }
  }
  PaybackFirst strategy;
};

TEST_F(PaybackTest, BuysNothingBeforeItHasMeasuredAPace) {
  int layers = 0;
  std::optional<Upgrade> last;
  // One payment gives no interval yet.
  Run(Panel({true, 100}, {true, 4000}, {true, 100}), 0, 15, 10, layers, &last);
  EXPECT_EQ(layers, 1);
  EXPECT_EQ(last, std::nullopt);
  EXPECT_FALSE(strategy.PaybackSeconds(Panel({true, 100}, {true, 1}, {true, 1}), {}));
}

TEST_F(PaybackTest, RanksByPriceOverMeasuredEarningsAndSavesForTheBest) {
  int layers = 0;
  ShopView panel = Panel({true, 100}, {true, 4000}, {true, 100});
  Run(panel, 0, 25, 10, layers);  // payments at 10 and 20: 10 seconds per layer
  panel.seconds = 25;
  panel.layersDug = layers;
  // Extraction: +100 per layer of 10 s is 10 per second, so 100 comes back
  // in 10 s; refine at 4000 in 400 s; speed, assumed 10 % faster, earns
  // 100 × (1/9 − 1/10) per second and takes 90 s.
  const auto& offers = panel.offers;
  EXPECT_NEAR(*strategy.PaybackSeconds(panel, offers[2]), 10.0, 1e-9);
  EXPECT_NEAR(*strategy.PaybackSeconds(panel, offers[1]), 400.0, 1e-9);
  EXPECT_NEAR(*strategy.PaybackSeconds(panel, offers[0]), 90.0, 1e-6);
  EXPECT_EQ(strategy.Choose(panel), Upgrade::Extraction);

  // The best buy is not affordable: it waits rather than buy a worse one.
  ShopView saving = Panel({true, 100}, {true, 4000}, {false, 100});
  saving.seconds = 26;
  saving.layersDug = layers;
  EXPECT_EQ(strategy.Choose(saving), std::nullopt);
  // A maxed upgrade is out of the running.
  ShopView maxed = Panel({true, 100}, {true, 4000}, {false, 100, 10, 10});
  maxed.seconds = 27;
  maxed.layersDug = layers;
  EXPECT_EQ(strategy.Choose(maxed), Upgrade::Speed);
}

TEST_F(PaybackTest, PredictsSpeedFromTheLevelsItHasMeasured) {
  int layers = 0;
  ShopView panel = Panel({true, 100, 1}, {false, 4000}, {false, 100});
  Run(panel, 0, 45, 10, layers);  // 10 s per layer at speed 1
  panel.offers[0].level = 2;
  // The first interval after the change mixes two speeds and is skipped;
  // then layers come every 8 s at speed 2 (payments at 56, 64, 72, 80).
  for (double t = 46; t <= 81; t += 1) {
    panel.seconds = t;
    if (t == 48 || t == 56 || t == 64 || t == 72 || t == 80) ++layers;
    panel.layersDug = layers;
    strategy.Choose(panel);
  }
  // Speed 2 took 0.8 of speed 1's time, so speed 3 is predicted at 6.4 s:
  // 100 × (1/6.4 − 1/8) = 3.125 per second pays 100 back in 32 s.
  EXPECT_NEAR(*strategy.PaybackSeconds(panel, panel.offers[0]), 32.0, 1e-6);
  // Extraction earns its 100 per layer at the measured 8 s.
  EXPECT_NEAR(*strategy.PaybackSeconds(panel, panel.offers[2]), 8.0, 1e-9);
}
