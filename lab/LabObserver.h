#pragma once
// What the lab does in a headless run, between frames: lets a strategy buy
// at most one upgrade through the HUD's buttons, pressed by a simulated
// player, watches the milestones and keeps the timeline, the purchase log
// and the ledger.
#include <memory>
#include <string>
#include <vector>

#include "app/cli/FrameObserver.h"
#include "lab/Ledger.h"
#include "lab/Milestone.h"
#include "lab/Player.h"
#include "lab/Timeline.h"
#include "lab/UpgradeShop.h"
#include "lab/strategies/Strategy.h"

namespace borer::lab {

class LabObserver : public FrameObserver {
 public:
  LabObserver(std::string strategyName, std::unique_ptr<Strategy> strategy, std::vector<Milestone> milestones,
              double everySeconds, double fps, const PlayerSettings& player = {});

  void AfterFrame(platform::World& world, long long frame, double seconds) override;
  bool Done() const override { return milestones_.AllReached(); }
  void Finish(platform::Json& summary) override;

  const Timeline& timeline() const { return timeline_; }
  const PurchaseLog& purchases() const { return purchases_; }
  const MilestoneTracker& milestones() const { return milestones_; }
  const Player& player() const { return player_; }
  /// Play time of the last frame of the game scene.
  double lastSeconds() const { return lastSeconds_; }
  /// The summary as Finish left it.
  const platform::Json& summary() const { return summary_; }

 private:
  std::string strategyName_;
  std::unique_ptr<Strategy> strategy_;
  Player player_;
  MilestoneTracker milestones_;
  Timeline timeline_;
  PurchaseLog purchases_;
  Ledger ledger_;
  UpgradeShop shop_;
  double fps_;
  long long lastFrame_ = 0;  ///< the last frame seen in the game scene
  double lastSeconds_ = 0;
  bool lastSampled_ = false;
  platform::Json summary_;
};

}  // namespace borer::lab
