#include "game/machine/MachineManager.h"

#include "game/economy/GameManager.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// Builder-arm change per advancing step (taken off) and per driving step
// (given back).
constexpr Vector3 kScaleStep{0, 0.02f, 0};
constexpr Vector3 kPositionStep{0, 0.00045f, 0};

float Fraction(const Ref<SplinePath>& path) { return path ? path->firstFraction() : 0.0f; }

void AddFraction(const Ref<SplinePath>& path, float delta) {
  if (path) path->SetFirstFraction(path->firstFraction() + delta);
}

void SetSpeed(const Ref<Animator>& animator, float speed) {
  if (animator) animator->speed = speed;
}

}  // namespace

void MachineManager::OnEnable() {
  GameObject* gm = Find("GM");
  GM = gm ? gm->GetComponent<GameManager>() : nullptr;
}

void MachineManager::StartMachine(Contract contract) {
  activeContract = contract;
  machineOn = true;
  StartCoroutine(NewMachine());
  StartCoroutine(RefinerShovel());
  StartCoroutine(CicleRefinerDebris());
}

// ---- per-frame steps -------------------------------------------------------

void MachineManager::AdvanceBuilderArm() {
  if (!builderArm) return;
  Transform& arm = builderArm->transform();
  arm.SetLocalScale(arm.localScale() - kScaleStep);
  arm.SetLocalPosition(arm.localPosition() - kPositionStep);
}

void MachineManager::RetractBuilderArm() {
  if (!builderArm) return;
  Transform& arm = builderArm->transform();
  arm.SetLocalScale(arm.localScale() + kScaleStep);
  arm.SetLocalPosition(arm.localPosition() + kPositionStep);
}

void MachineManager::StartDrillSpin() {
  rotationOn = true;
  StartCoroutine(RotateDrill(drillObject, rotationRate));
}

void MachineManager::DrillStep() {
  const float sr = speedRate;
  AddFraction(builderSpline, sr);
  AddFraction(drillSpline, sr);
  AdvanceBuilderArm();
  AddFraction(cleanArm1, sr);
  AddFraction(cleanArm2, sr);
  StartDrillSpin();
  if (TunnelLayer* layer = curTunnelLayer.get()) {
    if (layer->rocks) layer->rocks->Play();
    AddFraction(layer->fakeLayerSpline, layerRate);
  }
}

void MachineManager::FinalDrillStep() {
  const float sr = speedRate;
  StartDrillSpin();
  AddFraction(builderSpline, sr);
  AddFraction(drillSpline, sr);
  AdvanceBuilderArm();
}

void MachineManager::DriveStep() {
  const float sr = speedRate;
  AnimWheels(1);
  AddFraction(mainSpline, sr);
  AddFraction(builderSpline, -sr);
  AddFraction(drillSpline, -sr);
  RetractBuilderArm();
  AddFraction(cleanArm1, -sr);
  AddFraction(cleanArm2, -sr);
}

void MachineManager::BuildOnlyStep() {
  const float sr = speedRate;
  AddFraction(builderSpline, sr);
  AdvanceBuilderArm();
  AddFraction(cleanArm1, sr);
  AddFraction(cleanArm2, sr);
}

void MachineManager::BuildOnlyFinishStep() {
  const float sr = speedRate;
  AddFraction(builderSpline, sr);
  AdvanceBuilderArm();
  AddFraction(cleanArm1, -sr);
  AddFraction(cleanArm2, -sr);
}

// ---- the dig cycle ---------------------------------------------------------

// Every phase tests its condition before its step, so a phase that is
// already complete takes no frame. Steps happen once per rendered frame (the
// routine resumes at each frame's end); the pauses count scaled frame time.
Routine MachineManager::NewMachine() {
  // The dig cycle runs on this component, so `this` lives as long as the
  // routine does. GM is tested at every use.
  while (true) {
    if (!GM) co_return;

    // Without layers to dig, the pass only builds the four piece sets.
    const bool digging = GM->layersToDug > 0;
    if (!digging && Fraction(builderSpline) >= kPathEnd) {
      StartCoroutine(RefinerShovel());
      co_return;
    }
    BeginPass(digging);

    // Each stage: steps up to its end, then the builder arms' sweep and a pause.
    for (int32_t stage = 0; stage < kStageCount; ++stage) {
      while (Fraction(builderSpline) < kStageEnds[stage]) {
        StageStep(digging);
        co_await WaitForEndOfFrame();
      }
      EndStage(stage, digging);
      StartCoroutine(ControlBuilderArms(stage));
      float pauseTimer = 0;
      while (pauseTimer < kPauseLength) {
        pauseTimer += Time::deltaTime();
        co_await WaitForEndOfFrame();
      }
    }

    if (!digging) {
      while (Fraction(builderSpline) < kPathEnd) {
        BuildOnlyFinishStep();
        co_await WaitForEndOfFrame();
      }
      AnimCleanArms(0);
      StartCoroutine(RefinerShovel());
      co_return;
    }
    AnimCleanArms(0);

    // Final drilling; the drill keeps turning through Dug and the drive.
    while (Fraction(builderSpline) < kPathEnd) {
      FinalDrillStep();
      co_await WaitForEndOfFrame();
    }
    Dug();

    // Driving over the layer.
    while (Fraction(mainSpline) < kPathEnd) {
      DriveStep();
      co_await WaitForEndOfFrame();
    }
    AnimWheels(0);
    RestartMachineCicle();
    co_await WaitForEndOfFrame();
  }
}

void MachineManager::BeginPass(bool digging) {
  if (digging) AnimWheels(0);
  AnimCleanArms(1);
  if (digging) ActiveDrillerArm();
}

void MachineManager::StageStep(bool digging) {
  if (digging)
    DrillStep();
  else
    BuildOnlyStep();
}

void MachineManager::EndStage(int32_t stage, bool digging) {
  if (!digging) return;
  if (stage == kStageCount - 1) {
    // The drill has passed the rock face. Without a recorded layer (no drill
    // contact yet) there is nothing to switch off; the cycle goes on.
    if (TunnelLayer* layer = curTunnelLayer.get()) {
      if (layer->fakeLayer) layer->fakeLayer->SetActive(false);
      if (layer->countText) layer->countText->gameObject()->SetActive(false);
    }
    ReturnDrillerArm();
  }
  rotationOn = false;
}

void MachineManager::Dug() {
  layerCount += 1;
  if (!GM) return;
  GM->AddMoney(GM->layerValue);
  if (layerCount <= GM->layersToDug - 6) return;

  GM->layersToDug += 4;
  GameObject* layersRoot = Find("_Layers");
  if (!layersRoot) return;
  Transform& row = layersRoot->transform();
  if (row.childCount() > 0) GM->firstLayerMould = row.GetChild(row.childCount() - 1)->gameObject();
  GM->SpawnTunnelLayers(4);

  // The construction layer is switched off here, so the camera moves once.
  if (GM->constructionLayer && GM->constructionLayer->activeSelf()) {
    StartCoroutine(MoveCameraSpline());
    GM->constructionLayer->SetActive(false);
  }

  int active = 0;
  for (Transform* child : row.children())
    if (child->gameObject()->activeSelf()) ++active;
  if (active < 21) return;

  // Retire the four oldest layers still switched on.
  const int count = row.childCount();
  for (int k = 0; k < count; ++k) {
    if (!row.GetChild(k)->gameObject()->activeSelf()) continue;
    for (int j = k; j < k + 4 && j < count; ++j) RetireLayer(*row.GetChild(j)->gameObject());
    break;
  }
}

void MachineManager::RetireLayer(GameObject& layer) {
  layer.SetActive(false);
  // What still reads a retired layer is what counts it: the tunnel summary,
  // the numbering of new layers and this retiring walk, which look at the
  // layer's own object, its switch and its TunnelLayer. Nothing reaches
  // inside it again (the paths, the camera and the train move with the
  // machine, far ahead), and a day of digging leaves thousands of retired
  // layers, so all else goes: its insides and its other components.
  const std::vector<Transform*> inside = layer.transform().children();
  for (Transform* child : inside) Destroy(child->gameObject());
  for (const auto& part : layer.components())
    if (!dynamic_cast<TunnelLayer*>(part.get())) Destroy(part.get());
}

void MachineManager::RestartMachineCicle() {
  if (!mainSpline) return;
  Transform& path = mainSpline->transform();
  Vector3 p = path.position();
  path.SetPosition({p.x, p.y, p.z - 4.0f});
  mainSpline->SetFirstFraction(0);
}

void MachineManager::StopMachine() {
  machineOn = false;
  StopAllCoroutines();
  StopAnimations();
}

void MachineManager::FinishContract() {
  machineOn = false;
  StopAllCoroutines();
  StopAnimations();
}

void MachineManager::StopAnimations() {
  SetSpeed(animRotation, 0);
  SetSpeed(animShovel_1, 0);
  SetSpeed(animShovel_2, 0);
  SetSpeed(animRefiner, 0);
  for (const Ref<Animator>& wheel : animWheels) SetSpeed(wheel, 0);
}

// ---- animation switches ----------------------------------------------------

void MachineManager::AnimCleanArms(float speed) {
  SetSpeed(animArm_1, speed);
  SetSpeed(animArm_2, speed);
}

void MachineManager::AnimWheels(float speed) {
  for (const Ref<Animator>& wheel : animWheels) SetSpeed(wheel, speed);
}

void MachineManager::DrillerRotation(float speed) {
  if (!animDrillerRotator) return;
  animDrillerRotator->speed = speed;
  if (speed == 1.0f) animDrillerRotator->Play("Rotation", 0, 0.0f);
}

void MachineManager::ActiveDrillerArm() {
  DrillerRotation(1);
  for (const Ref<Animator>& arm : animDrillerArms)
    if (arm) arm->Play("Active", 0);
}

void MachineManager::ReturnDrillerArm() {
  DrillerRotation(0);
  for (const Ref<Animator>& arm : animDrillerArms)
    if (arm) arm->Play("Return", 0);
}
