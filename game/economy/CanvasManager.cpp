#include "game/economy/CanvasManager.h"

#include "game/economy/NumberFormat.h"

using namespace platform;

void CanvasManager::OnEnable() { ResolveGameManager(); }

void CanvasManager::ResolveGameManager() {}

void CanvasManager::SetStartValues(int /*_level*/, float _money) {
  if (money) money->text = DisplayCoins(_money);
  UpdateLevelPanel();
}

Routine CanvasManager::UpdateMoney(int /*curValue*/, int newValue) {
  Ref<CanvasManager> self(this);
  if (self && self->money) self->money->text = self->DisplayCoins(static_cast<float>(newValue));
  co_return;
}

void CanvasManager::UpdateLevelPanel() {}

void CanvasManager::UpdateButtons() {}

void CanvasManager::ActiveContractUI(const Contract& /*contract*/) {}

void CanvasManager::MoveCamera(bool up) { StartCoroutine(SmothMoveCamera(up)); }

Routine CanvasManager::SmothMoveCamera(bool /*up*/) { co_return; }

std::string CanvasManager::DisplayCoins(float number) const { return numfmt::DisplayCoinsText(number); }
