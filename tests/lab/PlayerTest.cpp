// The simulated player: its draws, when and what it presses, its sittings
// and the two clocks, on panels built by hand; and as the program, that the
// perfect player is the strategy's own run, that a seed gives the same run
// byte for byte, and that a slow player is later.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lab/Player.h"
#include "tests/lab/LabTestSupport.h"

using borer::lab::Player;
using borer::lab::PlayerRandom;
using borer::lab::PlayerSettings;
using borer::lab::ShopView;
using borer::lab::Upgrade;
using lab_test::ReadCsvOrFail;
using lab_test::RunBorer;
using lab_test::ScratchDir;
using platform::Json;

namespace {

// A shop with three offers that differ only in whether they are lit. The order of `lit` has to
// follow the Upgrade enum, since the index is cast to it: 0 is speed, 1 refine, 2 extraction.
ShopView Panel(double seconds, bool speed, bool refine, bool extraction) {
  ShopView v;
  v.seconds = seconds;
  const bool lit[] = {speed, refine, extraction};
  for (int i = 0; i < 3; ++i) {
    v.offers[i].upgrade = static_cast<Upgrade>(i);
    v.offers[i].interactable = lit[i];
    v.offers[i].price = 100;
    v.offers[i].maxLevel = 10;
  }
  return v;
}

// Plays frames of 1/60 s with every button lit and the strategy always
// choosing `choice`; the play times of the presses, and what was pressed.
std::vector<std::pair<double, Upgrade>> Presses(Player& player, double seconds, Upgrade choice = Upgrade::Refine) {
  std::vector<std::pair<double, Upgrade>> out;
  // Frames count from 1, so the first look at the panel is at 1/60 s and the last exactly at
  // `seconds`; 600 s make 36000 frames.
  for (long long frame = 1; frame <= std::llround(seconds * 60); ++frame) {
    // Divided afresh for each frame instead of adding 1/60 each time, so rounding errors do not
    // pile up over a long run.
    const double t = static_cast<double>(frame) / 60;
    if (const auto press = player.Decide(Panel(t, true, true, true), choice)) {
      out.emplace_back(t, *press);
      // Decide only says what to press; the caller reports back that the press was made, as the
      // program's loop would, before the next frame is decided.
      player.Pressed();
    }
  }
  return out;
}

// Takes a copy, so the caller's order survives the sort. The list must not be empty, and for an
// even count the upper of the two middle values is returned: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

TEST(PlayerRandom, TheSameSeedDrawsTheSameAndTheLogNormalKeepsItsMedian) {
  PlayerRandom a(42), b(42), c(43);
  std::vector<double> draws;
  bool differs = false;
  // An odd number of draws has a true middle, the element at index 10000.
  for (int i = 0; i < 20001; ++i) {
    const double x = a.LogNormal(2.0, 0.5);
    // Both generators are advanced once per turn, so equality has to hold along the whole sequence
    // and not only for the first draw.
    ASSERT_EQ(x, b.LogNormal(2.0, 0.5));
    differs = differs || x != c.LogNormal(2.0, 0.5);
    ASSERT_GT(x, 0);
    draws.push_back(x);
  }
  EXPECT_TRUE(differs);
  EXPECT_NEAR(Median(draws), 2.0, 0.05);
  // sigma 0.5: the 84th percentile sits at median × e^0.5.
  std::sort(draws.begin(), draws.end());
  // One sigma above the median. 0.8413 times 20001 draws gives index 16826, where about 2 × 1.6487
  // = 3.297 is expected.
  EXPECT_NEAR(draws[static_cast<size_t>(0.8413 * draws.size())], 2.0 * std::exp(0.5), 0.08);
  // A median of 0 must give exactly 0 whatever the spread.
  EXPECT_EQ(a.LogNormal(0, 0.5), 0);
}

// Default settings are the perfect player: no reaction, no mistakes and no sittings, so the
// calendar and the play time stay equal as well.
TEST(Player, ThePerfectPlayerPressesTheStrategysChoiceInTheFrameItLights) {
  Player player(PlayerSettings{});
  const auto presses = Presses(player, 1);
  ASSERT_EQ(presses.size(), 60u);  // every frame, as the strategy alone would
  for (const auto& [t, upgrade] : presses) EXPECT_EQ(upgrade, Upgrade::Refine);
  EXPECT_EQ(player.CalendarSeconds(1), 1);
}

TEST(Player, PressesWaitForAReactionOfTheirOwnEachTime) {
  PlayerSettings s;
  s.reaction = 2;
  s.seed = 9;
  Player player(s);
  const auto presses = Presses(player, 600);
  // Over 100 presses in 600 s, an average gap below 6 s, leaves enough gaps for the median to mean
  // something.
  ASSERT_GT(presses.size(), 100u);
  std::vector<double> gaps;
  // The buttons are lit from the first frame, so the first gap is measured from the start of play.
  double last = 0;
  for (const auto& [t, upgrade] : presses) {
    gaps.push_back(t - last);
    last = t;
  }
  // The gaps are the drawn reactions rounded up to a frame.
  EXPECT_NEAR(Median(gaps), 2.0, 0.25);
  // Gaps above 3 s and below 1.5 s can only both occur when a new reaction is drawn for each
  // press; a single draw used throughout would make all gaps equal.
  EXPECT_GT(*std::max_element(gaps.begin(), gaps.end()), 3.0);
  EXPECT_LT(*std::min_element(gaps.begin(), gaps.end()), 1.5);
}

TEST(Player, AButtonThatGoesDarkBeforeThePressIsNotPressed) {
  PlayerSettings s;
  s.reaction = 1;
  // Without spread the reaction is exactly 1 s, which makes the times below predictable.
  s.reactionSpread = 0;
  Player player(s);
  // Lit at 0.5, so the press would be due at 1.5. Had the wait survived the dark panel at 1.0, the
  // player would press at 1.6 at once.
  EXPECT_FALSE(player.Decide(Panel(0.5, false, true, false), Upgrade::Refine));
  EXPECT_FALSE(player.Decide(Panel(1.0, false, false, false), std::nullopt));  // went dark: forgotten
  EXPECT_FALSE(player.Decide(Panel(1.6, false, true, false), Upgrade::Refine));  // lit again: a new wait
  // Only 0.9 s after the button lit again at 1.6; the new wait ends at 2.6.
  EXPECT_FALSE(player.Decide(Panel(2.5, false, true, false), Upgrade::Refine));
  EXPECT_EQ(player.Decide(Panel(2.6, false, true, false), Upgrade::Refine), Upgrade::Refine);
}

TEST(Player, AMistakeGoesToAnotherLitButtonOnlyWhenThereIsOne) {
  struct Case {
    double share;
    bool speed, extraction;  // the other buttons' lights (refine is the choice)
    const char* what;
  };
  const Case cases[] = {
      {1.0, true, false, "always wrong, one other lit: always speed"},
      {1.0, false, false, "always wrong, none other lit: the choice"},
      {0.0, true, true, "never wrong: the choice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerSettings s;
    s.mistakes = c.share;
    Player player(s);
    // Pressed is not called here. With no reaction to wait for, each call to Decide yields a press
    // of its own and draws anew whether it is a mistake.
    for (int i = 1; i <= 50; ++i) {
      const auto press = player.Decide(Panel(i / 60.0, c.speed, true, c.extraction), Upgrade::Refine);
      ASSERT_TRUE(press);
      // A mistake needs another lit button to land on. With speed the only other one lit, a share
      // of 1 always ends there.
      const Upgrade expected = c.share > 0 && c.speed ? Upgrade::Speed : Upgrade::Refine;
      EXPECT_EQ(*press, expected);
    }
    // A press that stays on the choice for want of another button is not counted as a mistake, so
    // the count is 0 even with a share of 1.
    EXPECT_EQ(player.mistakes(), c.share > 0 && c.speed ? 50 : 0);
  }
  // Half wrong: both other buttons are taken, about half of the presses.
  PlayerSettings half;
  half.mistakes = 0.5;
  half.seed = 3;
  Player player(half);
  // Indexed by upgrade: 0 speed, 1 refine (the choice), 2 extraction. Of 2000 presses about 1000
  // stay on the choice and the rest split evenly. The tolerances are about four standard
  // deviations, roughly 22 and 19 presses, and the fixed seed makes the outcome repeatable.
  int wrong[3] = {0, 0, 0};
  for (int i = 1; i <= 2000; ++i)
    ++wrong[static_cast<int>(*player.Decide(Panel(i / 60.0, true, true, true), Upgrade::Refine))];
  EXPECT_NEAR(wrong[1], 1000, 100);
  EXPECT_NEAR(wrong[0], 500, 80);
  EXPECT_NEAR(wrong[2], 500, 80);
}

TEST(Player, SittingsAddTheTimeAwayToTheCalendarOnly) {
  PlayerSettings s;
  s.session = 1;  // minutes
  s.away = 10;
  s.seed = 4;
  Player player(s);
  // Ten minutes of play in sittings of about one minute make around ten sittings; the bounds of 5
  // and 20 leave room for their drawn lengths. The press count at the end equals the number of
  // frames, so an absence may not use up play time.
  const auto presses = Presses(player, 600);
  EXPECT_GT(player.sessions(), 5);
  EXPECT_LT(player.sessions(), 20);
  const double away = player.CalendarSeconds(600) - 600;
  // About ten minutes away per sitting after the first.
  EXPECT_GT(away, (player.sessions() - 1) * 300.0);
  // The first sitting has no absence before it, hence one fewer than the sittings. The bounds
  // allow an average of 300 to 1500 s per absence around the 600 s set; with ten sittings that is
  // 2700 to 13500 s in all.
  EXPECT_LT(away, (player.sessions() - 1) * 1500.0);
  // The perfect player presses in every frame but the ones where it came back.
  EXPECT_EQ(presses.size(), 36000u);
}

TEST(Player, OutOfRangeSettingsNameTheirOption) {
  struct Case {
    double PlayerSettings::*field;
    double value;
    const char* option;
  };
  // NaN compares false with every bound, so a check that only rejects values below or above a
  // limit would let it pass. The away time of 5 is a fine value by itself and fails only because
  // no session is set.
  const Case cases[] = {
      {&PlayerSettings::reaction, -1, "--reaction"},
      {&PlayerSettings::mistakes, 1.5, "--mistakes"},
      {&PlayerSettings::reactionSpread, NAN, "--reaction-spread"},
      {&PlayerSettings::away, 5, "--away"},  // without --session
  };
  const PlayerSettings base;
  for (const Case& c : cases) {
    // Starts from the defaults each time, so the one field changed is the only possible reason for
    // the refusal.
    PlayerSettings s;
    s.*c.field = c.value;
    std::string error;
    EXPECT_FALSE(s.Check(&error)) << c.option;
    EXPECT_NE(error.find(c.option), std::string::npos) << error;
  }
  std::string error;
  // The counterpart: untouched defaults pass, so the refusals above are not simply what Check
  // answers to everything.
  EXPECT_TRUE(base.Check(&error)) << error;
}

// ---- as the program -----------------------------------------------------------

namespace {

// What one run left behind, with the CSV files as raw text so that two runs can be compared byte
// for byte.
struct SimFiles {
  int exitCode;
  std::string err;
  Json summary;
  std::string purchases, timeline;
};

// Runs the program once with a fixed start, goal and time limit. `name` becomes part of the output
// file names, so runs within one scratch folder need different names or the later one overwrites
// the earlier one's files.
SimFiles Sim(const ScratchDir& scratch, const std::string& name, const std::vector<std::string>& extra) {
  const std::string purchases = scratch / (name + "-p.csv"), timeline = scratch / (name + "-t.csv");
  std::vector<std::string> args = {"sim",        "--set",      "GameManager.money=3000", "--until", "refine=3",
                                   "--seconds",  "400",        "--no-save",              "--json",  "--purchases",
                                   purchases,    "--timeline", timeline};
  args.insert(args.end(), {"--data-dir", lab_test::FreshDataDir(scratch)});
  args.insert(args.end(), extra.begin(), extra.end());
  auto r = RunBorer(args, scratch);
  // The values are matched to the struct by position, so their order has to follow the declaration
  // of SimFiles.
  return {r.exitCode, r.err, app_test::LastJsonLine(r.out), app_test::ReadText(purchases),
          app_test::ReadText(timeline)};
}

// Looks at the first milestone, the only one Sim asks for. -1 stands for not reached and can never
// be a real frame.
long long MilestoneFrame(const Json& summary) {
  const Json& m = summary["milestones"][0];
  return m.value("reached", false) ? m["frame"].get<long long>() : -1;
}

}  // namespace

TEST(PlayerRun, WithNoReactionAndNoMistakesEachStrategyRunsAsItAlwaysDid) {
  ScratchDir scratch("playerperfect");
  for (const std::string strategy : {"cheapest", "speed-first", "payback"}) {
    SCOPED_TRACE(strategy);
    const SimFiles plain = Sim(scratch, strategy, {"--strategy", strategy});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // Rules out -1, since two runs that both missed the milestone would otherwise count as equal
    // below.
    ASSERT_GT(MilestoneFrame(plain.summary), 0);
    // Two seeds, because a perfect player must be untouched by the seed: it is reported in the
    // summary but may not show in purchases or timeline.
    for (const std::string seed : {"1", "77"}) {
      const SimFiles perfect =
          Sim(scratch, strategy + seed, {"--strategy", strategy, "--reaction", "0", "--mistakes", "0", "--seed", seed});
      ASSERT_EQ(perfect.exitCode, 0) << perfect.err;
      EXPECT_EQ(MilestoneFrame(perfect.summary), MilestoneFrame(plain.summary));
      EXPECT_EQ(perfect.purchases, plain.purchases);
      EXPECT_EQ(perfect.timeline, plain.timeline);
      EXPECT_EQ(perfect.summary["seed"].get<long long>(), std::stoll(seed));
    }
  }
}

TEST(PlayerRun, TheSameSeedGivesTheSameRunByteForByteAndAnotherSeedAnother) {
  ScratchDir scratch("playerseed");
  const std::vector<std::string> player = {"--strategy", "cheapest", "--reaction", "3", "--mistakes", "0.3",
                                           "--session",  "2",        "--away",     "30"};
  // Copies the shared options and adds the seed, so the runs differ in nothing else that affects
  // play.
  auto with = [&](const std::string& seed) {
    auto args = player;
    args.insert(args.end(), {"--seed", seed});
    return args;
  };
  // The first two share a seed but not their data folders or output files, so equal contents
  // cannot come from one run reading what the other left.
  const SimFiles a = Sim(scratch, "a", with("5")), b = Sim(scratch, "b", with("5")), c = Sim(scratch, "c", with("6"));
  ASSERT_EQ(a.exitCode, 0) << a.err;
  EXPECT_EQ(a.purchases, b.purchases);
  EXPECT_EQ(a.timeline, b.timeline);
  EXPECT_EQ(a.summary["milestones"].dump(), b.summary["milestones"].dump());
  EXPECT_EQ(a.summary["player"].dump(), b.summary["player"].dump());
  EXPECT_NE(a.purchases, c.purchases);
  // Sittings put calendar time ahead of play time, on the milestone and the timeline.
  const Json& m = a.summary["milestones"][0];
  ASSERT_TRUE(m["reached"].get<bool>());
  EXPECT_GT(m["calendar_seconds"].get<double>(), m["seconds"].get<double>() + 60);
  const auto t = ReadCsvOrFail(scratch / "a-t.csv");
  const auto play = lab_test::Column(t, "time"), calendar = lab_test::Column(t, "calendar_time");
  // front() and back() below need at least one row.
  ASSERT_FALSE(play.empty());
  // The first row precedes any absence, so both clocks still agree there; by the last row the
  // sittings have pulled them apart.
  EXPECT_EQ(calendar.front(), play.front());
  EXPECT_GT(calendar.back(), play.back());
  // Without --seed the program stays as deterministic as ever: seed 1, reported.
  const SimFiles unseeded = Sim(scratch, "unseeded", player);
  ASSERT_EQ(unseeded.exitCode, 0) << unseeded.err;
  EXPECT_EQ(unseeded.summary["seed"].get<long long>(), 1);
  // Giving seed 1 explicitly must reproduce the run without a seed, which shows that 1 is the
  // value really used and not only the one reported.
  const SimFiles one = Sim(scratch, "one", with("1"));
  EXPECT_EQ(unseeded.purchases, one.purchases);
  EXPECT_EQ(unseeded.summary["player"].dump(), one.summary["player"].dump());
}

TEST(PlayerRun, ASlowPlayerReachesTheMilestoneLater) {
  ScratchDir scratch("playerslow");
  const SimFiles perfect = Sim(scratch, "perfect", {"--strategy", "cheapest"});
  const SimFiles slow = Sim(scratch, "slow", {"--strategy", "cheapest", "--reaction", "5", "--seed", "2"});
  ASSERT_EQ(slow.exitCode, 0) << slow.err;
  ASSERT_GT(MilestoneFrame(slow.summary), 0);
  EXPECT_GT(MilestoneFrame(slow.summary), MilestoneFrame(perfect.summary));
}

TEST(PlayerRun, MilestonesOutOfReachAreUsageErrorsAtOnce) {
  ScratchDir scratch("playerreach");
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The limits come from the run's own setup: the extraction case lowers its maximum to 4 with
  // --set and is then refused at 5. The speed case asks for exactly one level too many. With
  // strategy none nothing is bought, so refine=7 is refused although the level exists.
  const Case cases[] = {
      {{"--strategy", "cheapest", "--until", "refine=99"}, "refine goes up to level 7"},
      {{"--strategy", "cheapest", "--until", "speed=16"}, "speed goes up to level 15"},
      {{"--strategy", "cheapest", "--set", "GameManager.maxExtractionLevel=4", "--until", "extraction=5"},
       "extraction goes up to level 4"},
      {{"--until", "refine=7"}, "can never be reached with --strategy none"},
      {{"--strategy", "cheapest", "--away", "3"}, "--away needs --session"},
      {{"--strategy", "cheapest", "--mistakes", "2"}, "--mistakes"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"sim", "--no-save", "--data-dir", lab_test::FreshDataDir(scratch)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const auto r = RunBorer(args, scratch);
    // Exit code 2 marks a usage error. These runs set no time limit, since they must be refused
    // before any play starts.
    EXPECT_EQ(r.exitCode, 2) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // What is within reach still runs: the level a strategy of none starts at, money for none.
  for (const std::vector<std::string>& ok : {std::vector<std::string>{"--until", "refine=1"},
                                            std::vector<std::string>{"--until", "money=1100"}}) {
    // These really play, so they get a limit of 60 s.
    std::vector<std::string> args = {"sim", "--no-save", "--data-dir", lab_test::FreshDataDir(scratch), "--seconds",
                                     "60"};
    args.insert(args.end(), ok.begin(), ok.end());
    const auto r = RunBorer(args, scratch);
    EXPECT_EQ(r.exitCode, 0) << r.err;
  }
}
