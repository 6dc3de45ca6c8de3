#include "lab/LabObserver.h"

namespace borer::lab {

LabObserver::LabObserver(std::string strategyName, std::unique_ptr<Strategy> strategy,
                         std::vector<Milestone> milestones, double everySeconds, double fps,
                         const PlayerSettings& player)
    : strategyName_(std::move(strategyName)),
      strategy_(std::move(strategy)),
      player_(player),
      milestones_(std::move(milestones)),
      timeline_(everySeconds, fps),
      fps_(fps) {}

void LabObserver::AfterFrame(platform::World& world, long long frame, double seconds) {
  const bool due = timeline_.Due(frame);
  if (!shop_.Attach(world)) return;  // the game scene is not running yet
  lastFrame_ = frame;
  lastSeconds_ = seconds;
  lastSampled_ = due;
  GameManager& game = *shop_.game();
  ledger_.AfterFrame(game.money, seconds);

  ShopView view = shop_.View(frame, seconds);
  if (strategy_) {
    // The strategy sees every frame (some measure the run); the player
    // decides when, and on which button, its choice is pressed.
    if (const auto press = player_.Decide(view, strategy_->Choose(view))) {
      const int32_t before = game.money;
      if (shop_.Press(*press)) {
        player_.Pressed();
        ledger_.Purchase(before, game.money);
        purchases_.Add(frame, seconds, *press, LevelOf(game, *press), static_cast<int64_t>(before) - game.money,
                       game.money);
        view = shop_.View(frame, seconds);
      }
    }
  }
  const double calendar = player_.CalendarSeconds(seconds);
  milestones_.Check(game, frame, seconds, calendar);
  if (due) timeline_.Sample(game, view, ledger_, view.layersDug, calendar);
}

void LabObserver::Finish(platform::Json& summary) {
  // The timeline ends with the run's last state, so a chart shows how far
  // the run got even when it ended between two samples.
  if (GameManager* game = shop_.game(); game && lastFrame_ > 0 && !lastSampled_) {
    const ShopView view = shop_.View(lastFrame_, lastSeconds_);
    timeline_.Sample(*game, view, ledger_, view.layersDug, player_.CalendarSeconds(lastSeconds_));
  }
  summary["strategy"] = strategyName_;
  summary["milestones"] = milestones_.ToJson();
  summary["purchases"] = purchases_.count();
  summary["earned"] = ledger_.earned();
  summary["spent"] = ledger_.spent();
  if (summary.contains("frames")) summary["seconds"] = summary["frames"].get<double>() / fps_;
  const double played = summary.value("seconds", lastSeconds_);
  summary["calendar_seconds"] = player_.CalendarSeconds(played);
  summary["seed"] = player_.ToJson(played)["seed"];
  summary["player"] = player_.ToJson(played);
  summary_ = summary;
}

}  // namespace borer::lab
