#include "game/economy/GameManager.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameMath.h"
#include "game/economy/NumberFormat.h"
#include "game/machine/MachineManager.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Log.h"
#include "platform/Preferences.h"
#include "platform/Rendering.h"

using namespace platform;

namespace {

// The six keys, in the order they are saved and loaded.
constexpr const char* kMoneyKey = "CurMoney";
constexpr const char* kLevelKey = "CurLevel";
constexpr const char* kXPKey = "CurXP";
constexpr const char* kSpeedKey = "MachineSpeedLevel";
constexpr const char* kRefineKey = "MachineRefineLevel";
constexpr const char* kExtractionKey = "MachineExtractionLevel";

// The int stored under `key`; absent when the key is missing or holds
// another type (the store reads such a value as the caller's default, so
// asking with two different defaults tells the cases apart).
std::optional<int32_t> StoredInt(const PreferenceStore& store, const std::string& key) {
  if (!store.HasKey(key)) return std::nullopt;
  int32_t value = store.GetInt(key, 0);
  if (value != 0) return value;
  if (store.GetInt(key, 1) == 0) return 0;
  return std::nullopt;
}

void SaveIfChanged(PreferenceStore& store, const std::string& key, int32_t field) {
  std::optional<int32_t> stored = StoredInt(store, key);
  if (!stored || *stored != field) store.SetInt(key, field);
}

// The stored value when it lies in lo..hi; otherwise the nearest bound, logged
// (key, stored value, value used) and written back, so the correction is
// reported once and the file holds a value the game can work with.
void LoadOrWrite(PreferenceStore& store, const std::string& key, int32_t& field, int32_t lo, int32_t hi) {
  std::optional<int32_t> stored = StoredInt(store, key);
  if (!stored) {
    store.SetInt(key, field);
    return;
  }
  field = std::clamp(*stored, lo, hi);
  if (field == *stored) return;
  Debug::LogWarning("Stored \"" + key + "\" is " + std::to_string(*stored) + ", outside " + std::to_string(lo) +
                    " to " + std::to_string(hi) + "; using " + std::to_string(field));
  store.SetInt(key, field);
}

// An upgrade level lies from 1 up to its configured maximum (a maximum below 1
// keeps the level at 1).
int32_t LevelCeiling(int32_t maxLevel) { return std::max(1, maxLevel); }

void SwitchOn(const Ref<GameObject>& part) {
  if (part) part->SetActive(true);
}

}  // namespace

// ---- lifecycle --------------------------------------------------------------

void GameManager::OnEnable() {
  SpawnTunnelLayers(10);
  GameObject* canvas = Find("Canvas");
  UI = canvas ? canvas->GetComponent<CanvasManager>() : nullptr;
  Machine = machine ? machine->GetComponent<MachineManager>() : nullptr;

  // Progress is kept across runs: restore the stored levels and money before
  // the HUD is filled and the keys are saved, then give the machine and the
  // pay what buying those levels gave them. A store without the keys keeps
  // the configured values (and gets them written).
  if (!appliedLevelsKnown_) {
    appliedLevelsKnown_ = true;
    appliedSpeedLevel_ = speedLevel;
    appliedRefineLevel_ = refineLevel;
    appliedExtractionLevel_ = extractionLevel;
  }
  // LoadFromPrefs ends by pricing the levels and filling the HUD.
  LoadFromPrefs();
  ApplyRestoredLevels();
}

void GameManager::Start() { SetupMachine(); }

void GameManager::ApplyRestoredLevels() {
  // Speed: each level bought added 0.03 to layerRate, the new level to
  // accelerationRate and 0.02 to speedRate. Repeat the same float32 sums so
  // the rates equal those of a run that bought the levels one by one.
  if (MachineManager* m = Machine.get()) {
    for (int64_t bought = int64_t{appliedSpeedLevel_} + 1; bought <= speedLevel; ++bought) {
      const float layerRate = m->layerRate + 0.03f;
      const float accelerationRate = m->accelerationRate + static_cast<float>(bought);
      const float speedRate = m->speedRate + 0.02f;
      const bool changed =
          layerRate != m->layerRate || accelerationRate != m->accelerationRate || speedRate != m->speedRate;
      m->layerRate = layerRate;
      m->accelerationRate = accelerationRate;
      m->speedRate = speedRate;
      if (!changed) break;  // float32 no longer moves: later levels change nothing either
    }
    if (extractionLevel >= 2) {
      SwitchOn(m->drillerLevel_1);
      if (extractionLevel >= 3) {
        SwitchOn(m->drillerLevel_2);
        if (extractionLevel >= 4) SwitchOn(m->drillerLevel_3);
      }
    }
  }
  appliedSpeedLevel_ = std::max(appliedSpeedLevel_, speedLevel);

  // Pay: every refine and extraction level bought added layerValueIncrement.
  // In 64 bits: the levels come from the store.
  const int64_t bought = std::max<int64_t>(0, int64_t{refineLevel} - appliedRefineLevel_) +
                         std::max<int64_t>(0, int64_t{extractionLevel} - appliedExtractionLevel_);
  if (bought > 0) {
    // Past 2^31 levels any non-zero increment saturates anyway.
    const int64_t raise = static_cast<int64_t>(layerValueIncrement) * std::min<int64_t>(bought, int64_t{1} << 31);
    const int64_t value = std::clamp<int64_t>(layerValue + raise, INT32_MIN, INT32_MAX);
    layerValue = static_cast<int32_t>(value);
  }
  appliedRefineLevel_ = std::max(appliedRefineLevel_, refineLevel);
  appliedExtractionLevel_ = std::max(appliedExtractionLevel_, extractionLevel);
}

// ---- persistence ------------------------------------------------------------

std::array<int32_t, 3> GameManager::GetLevelInfo() const { return {level, curXP, nextLevelXP}; }

void GameManager::SaveToPrefs() {
  PreferenceStore& store = world().preferences();
  // One unit: a payment saves money and experience together, a purchase
  // money and a level.
  auto batch = store.BeginBatch();
  SaveIfChanged(store, kMoneyKey, money);
  SaveIfChanged(store, kLevelKey, level);
  SaveIfChanged(store, kXPKey, curXP);
  SaveIfChanged(store, kSpeedKey, speedLevel);
  SaveIfChanged(store, kRefineKey, refineLevel);
  SaveIfChanged(store, kExtractionKey, extractionLevel);
}

void GameManager::LoadFromPrefs() {
  PreferenceStore& store = world().preferences();
  {
    auto batch = store.BeginBatch();
    // The store is a file on the player's disk: what it holds may have been
    // edited or damaged, so each value is brought into the range the game
    // works in before anything computes with it.
    LoadOrWrite(store, kMoneyKey, money, 0, INT32_MAX);
    LoadOrWrite(store, kLevelKey, level, 1, INT32_MAX);
    LoadOrWrite(store, kXPKey, curXP, 0, INT32_MAX);
    LoadOrWrite(store, kSpeedKey, speedLevel, 1, LevelCeiling(maxSpeedLevel));
    LoadOrWrite(store, kRefineKey, refineLevel, 1, LevelCeiling(maxRefineLevel));
    LoadOrWrite(store, kExtractionKey, extractionLevel, 1, LevelCeiling(maxExtractionLevel));
  }
  // Money and levels may have changed: prices, HUD and buttons follow.
  UpdateUI();
}

// ---- money and experience ---------------------------------------------------

// Money stays from 0 to the int32 maximum whatever it is asked to add or take.
void GameManager::AddMoney(int32_t value) {
  const int32_t newMoney = std::max(0, gamemath::SaturatingAdd(money, value));
  if (UI) StartCoroutine(UI->UpdateMoney(money, newMoney));
  money = newMoney;
  StartCoroutine(ShowCoing(value));
  SaveToPrefs();
  // A payment may make an upgrade affordable.
  if (UI) UI->UpdateButtonStates();
}

void GameManager::RemoveMoney(int32_t value) {
  const int32_t newMoney = std::max(0, gamemath::SaturatingSub(money, value));
  if (UI) StartCoroutine(UI->UpdateMoney(money, newMoney));
  money = newMoney;
  SaveToPrefs();
  if (UI) UI->UpdateButtonStates();
}

void GameManager::AddXP(int32_t value) {
  curXP = gamemath::SaturatingAdd(curXP, value);
  if (!UI) return;
  if (curXP >= nextLevelXP) {
    if (UI->nextLevelBtn) UI->nextLevelBtn->SetActive(true);
    if (UI->curLevelInfo) UI->curLevelInfo->SetActive(false);
  }
  UI->UpdateLevelPanel();
}

// Each payment runs its own pop-up: a later one rewrites the text, and the
// earliest one still pending hides it.
Routine GameManager::ShowCoing(int32_t value) {
  Ref<GameObject> coins = showCoins;
  if (coins) {
    coins->SetActive(true);
    if (Transform* label = coins->transform().Find("TextValue"))
      if (auto* text = label->gameObject()->GetComponent<TextMesh>()) text->text = numfmt::Format("+{0}", value);
  }
  co_await WaitForSeconds(2.0f);
  if (coins) coins->SetActive(false);
}

// ---- upgrades ---------------------------------------------------------------

// Each upgrade is saved as one unit (money and level together), and buys only
// what the money pays in full (CanPay) on top of its own comparison.
void GameManager::UpgradeSpeed() {
  if (speedLevel >= LevelCeiling(maxSpeedLevel)) return;
  if (speedNextLvlCost > static_cast<float>(money) || !gamemath::CanPay(money, speedNextLvlCost)) return;
  auto batch = world().preferences().BeginBatch();
  speedLevel = gamemath::SaturatingAdd(speedLevel, 1);
  RemoveMoney(gamemath::TruncToInt32(speedNextLvlCost));
  if (Machine) Machine->layerRate += 0.03f;
  updatePriceStats();
  if (Machine) {
    Machine->accelerationRate += static_cast<float>(speedLevel);
    Machine->speedRate += 0.02f;
  }
  appliedSpeedLevel_ = std::max(appliedSpeedLevel_, speedLevel);
  UpdateUI();
}

void GameManager::UpgradeRefine() {
  if (refineLevel >= LevelCeiling(maxRefineLevel)) return;
  const int32_t price = gamemath::TruncToInt32(refineNextLvlCost);
  if (money < price || !gamemath::CanPay(money, refineNextLvlCost)) return;
  auto batch = world().preferences().BeginBatch();
  refineLevel = gamemath::SaturatingAdd(refineLevel, 1);
  RemoveMoney(price);
  updatePriceStats();
  layerValue = gamemath::SaturatingAdd(layerValue, layerValueIncrement);
  appliedRefineLevel_ = std::max(appliedRefineLevel_, refineLevel);
  UpdateUI();
}

void GameManager::UpgradeExtraction() {
  if (extractionLevel >= LevelCeiling(maxExtractionLevel)) return;
  const int32_t price = gamemath::TruncToInt32(extractionNextLvlCost);
  if (money < price || !gamemath::CanPay(money, extractionNextLvlCost)) return;
  auto batch = world().preferences().BeginBatch();
  extractionLevel = gamemath::SaturatingAdd(extractionLevel, 1);
  RemoveMoney(price);
  updatePriceStats();
  if (Machine && extractionLevel >= 2) {
    SwitchOn(Machine->drillerLevel_1);
    if (extractionLevel >= 3) {
      SwitchOn(Machine->drillerLevel_2);
      if (extractionLevel >= 4) SwitchOn(Machine->drillerLevel_3);
    }
  }
  layerValue = gamemath::SaturatingAdd(layerValue, layerValueIncrement);
  appliedExtractionLevel_ = std::max(appliedExtractionLevel_, extractionLevel);
  UpdateUI();
}

void GameManager::updatePriceStats() {
  speedNextLvlCost = gamemath::SpeedOrExtractionPrice(speedLevel);
  refineNextLvlCost = gamemath::RefinePrice(refineLevel);
  extractionNextLvlCost = gamemath::SpeedOrExtractionPrice(extractionLevel);
}

void GameManager::UpdateUI() {
  updatePriceStats();
  if (UI) {
    UI->SetStartValues(level, static_cast<float>(money));
    UI->UpdateButtons();
  }
  SaveToPrefs();
}

// ---- contract and machine ---------------------------------------------------

void GameManager::GetNewContract() {
  // float32 throughout; the payment uses the unrounded size.
  const float size = minDigSize * minSizeMultiply;
  const float pay = size * static_cast<float>(bonusValuePeerKm) * static_cast<float>(refineLevel);
  activeContract = Contract(size, gamemath::TruncToInt32(pay));
}

void GameManager::SetupMachine() {
  GetNewContract();
  if (Machine) Machine->StartMachine(activeContract);
}

// ---- tunnel layout ----------------------------------------------------------

void GameManager::SpawnTunnelLayers(int32_t qnt) {
  layers.clear();
  GameObject* row = Find("_Layers");
  Transform* parent = row ? &row->transform() : nullptr;
  for (int32_t i = 0; i < qnt; ++i) {
    // Each layer sits 4 units further along −z than the one before it.
    const Ref<GameObject>& anchor = i == 0 ? firstLayerMould : layers.back();
    if (!anchor) return;
    Vector3 position = anchor->transform().position();
    position.z -= 4.0f;

    // An all-zero rotation is taken as no rotation.
    GameObject* layer = Instantiate(layerMould, position, Quaternion(0, 0, 0, 0), parent);
    if (!layer) return;
    // Tilted by 89.98 degrees about x, not 90.
    const Vector3 euler = layer->transform().eulerAngles();
    layer->transform().SetEulerAngles({euler.x - 89.98f, euler.y, euler.z});

    const int32_t mat = i % 2;
    TunnelLayer* tunnel = layer->GetComponent<TunnelLayer>();
    if (tunnel) {
      tunnel->SetMaterial(mat);
      tunnel->orderType = mat;
    }
    layers.push_back(layer);
    // Switched-off layers still count, so the numbering never goes back.
    if (tunnel && tunnel->countText && parent)
      tunnel->countText->text = numfmt::Format("{0}", static_cast<int32_t>(parent->childCount() - 4));
  }
}

// Runs on a BuildLayer; it stops by itself should this component go first
// (the scheduler then checks neither the condition nor resumes it).
Routine GameManager::StartTrain() {
  // A named awaiter: g++ 12 destroys a temporary one holding a lambda twice.
  WaitUntil threeLayersDug([this] { return Machine && Machine->layerCount > 2; });
  co_await threeLayersDug;
  if (!train || !trainSpline) co_return;
  // A switched-on path means the train already runs.
  if (trainSpline->gameObject()->activeSelf()) co_return;
  train->gameObject()->SetActive(true);
  trainSpline->gameObject()->SetActive(true);
  TweenSettings settings;
  settings.duration = 4.0f;
  settings.delay = 1.0f;
  settings.ease = Ease::EaseOut;
  settings.loop = LoopMode::PingPong;
  world().tweens().MoveAlongPath(train.get(), trainSpline.get(), 1.0f, 0.0f, false, settings);
}
