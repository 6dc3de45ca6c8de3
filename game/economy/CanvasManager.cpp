// The HUD: money label and its counter, level panel, upgrade buttons and the
// camera step.
#include "game/economy/CanvasManager.h"

#include <array>
#include <cmath>

#include "game/economy/Contract.h"
#include "game/economy/GameManager.h"
#include "game/economy/GameMath.h"
#include "game/economy/NumberFormat.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// Text component of the child `name` of an upgrade button, or null.
Text* ChildText(GameObject* button, const char* name) {
  if (!button) return nullptr;
  Transform* child = button->transform().Find(name);
  return child ? child->gameObject()->GetComponent<Text>() : nullptr;
}

}  // namespace

void CanvasManager::OnEnable() { ResolveGameManager(); }

void CanvasManager::ResolveGameManager() {
  if (GameObject* gm = world().Find("GM")) GM = gm->GetComponent<GameManager>();
}

void CanvasManager::SetStartValues(int /*_level*/, float _money) {
  if (money) money->text = DisplayCoins(_money);
  UpdateLevelPanel();
}

Routine CanvasManager::UpdateMoney(int curValue, int newValue) {
  // The game state owns this routine; should the HUD go first, the routine
  // stops with it.
  const float duration = 1.0f;
  float elapsedTime = 0;
  do {
    const float value =
        Mathf::Lerp(static_cast<float>(curValue), static_cast<float>(newValue), elapsedTime / duration);
    // Shown as a whole amount, cut toward zero; kept in float so an amount
    // near the int32 limit cannot overflow a conversion.
    if (money) money->text = DisplayCoins(std::trunc(value));
    elapsedTime += Time::deltaTime();
    co_await WaitForFixedUpdate();
  } while (elapsedTime < duration);
  if (money) money->text = DisplayCoins(static_cast<float>(newValue));
}

void CanvasManager::UpdateLevelPanel() {
  if (!GM) ResolveGameManager();
  if (!GM) return;
  const std::array<int32_t, 3> info = GM->GetLevelInfo();
  if (level) level->text = numfmt::Format("lvl. {0}", info[0]);
  if (levelBar) levelBar->fillAmount = static_cast<float>(info[1]) / static_cast<float>(info[2]);
}

void CanvasManager::UpdateButtons() {
  // Filled by the game state's UpdateUI after SetStartValues has resolved GM.
  if (!GM) return;
  struct Upgrade {
    GameObject* button;
    int32_t level;
    int32_t maxLevel;
    float price;
  };
  const std::array<Upgrade, 3> upgrades{{
      {button1.get(), GM->speedLevel, GM->maxSpeedLevel, GM->speedNextLvlCost},
      {button2.get(), GM->refineLevel, GM->maxRefineLevel, GM->refineNextLvlCost},
      {button3.get(), GM->extractionLevel, GM->maxExtractionLevel, GM->extractionNextLvlCost},
  }};
  for (const Upgrade& u : upgrades) {
    if (Text* t = ChildText(u.button, "Level")) t->text = numfmt::Format("{0}", u.level);
    if (Text* t = ChildText(u.button, "Cost")) t->text = DisplayCoins(u.price);
  }
  UpdateButtonStates();
}

void CanvasManager::UpdateButtonStates() {
  if (!GM) return;
  const GameManager& gm = *GM;
  const int32_t money = gm.money;
  // Strictly below the money: at an exact price the button stays off even
  // though the upgrade itself would accept the purchase. Above 2^24 float32
  // rounds the money, so the purchase's own test (CanPay) decides as well.
  const float cash = static_cast<float>(money);
  auto set = [&](GameObject* button, int32_t level, int32_t maxLevel, float price) {
    if (!button) return;
    if (Button* b = button->GetComponent<Button>())
      b->interactable = level < maxLevel && price < cash && gamemath::CanPay(money, price);
  };
  set(button1.get(), gm.speedLevel, gm.maxSpeedLevel, gm.speedNextLvlCost);
  set(button2.get(), gm.refineLevel, gm.maxRefineLevel, gm.refineNextLvlCost);
  set(button3.get(), gm.extractionLevel, gm.maxExtractionLevel, gm.extractionNextLvlCost);
}

void CanvasManager::ActiveContractUI(const Contract& /*contract*/) {}

void CanvasManager::MoveCamera(bool up) { StartCoroutine(SmothMoveCamera(up)); }

Routine CanvasManager::SmothMoveCamera(bool up) {
  Ref<SplinePath> path = cameraSpline;
  if (!path) co_return;
  float t = 0;
  const float startPos = path->firstFraction();
  const float endPos = up ? startPos + cameraMoveSize : startPos - cameraMoveSize;
  // Not limited to the path's range: the path clamps where it places the camera.
  while (t < cameraMoveDuration) {
    t += Time::deltaTime();
    path->SetFirstFraction(Mathf::Lerp(startPos, endPos, t / cameraMoveDuration));
    co_await WaitForEndOfFrame();
    if (!path) co_return;
  }
}

std::string CanvasManager::DisplayCoins(float number) const { return numfmt::DisplayCoinsText(number); }
