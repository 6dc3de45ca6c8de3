// The machine's secondary motions, all routines on the MachineManager (so
// stopping the machine's routines halts them): the build sweep of the
// builder arms, the drill spin, the refinery shovels and debris, and the one
// camera path move. Build's own four-sweep arm routine is here too.
//
// The sweep, the spin and the shovels resume once per physics step, so their
// step counts do not depend on the frame rate; the camera move resumes once
// per rendered frame. Each adds Time::deltaTime() per step, which is 0.02
// inside a physics step and the frame's duration on the step that runs when
// the routine is started.
#include <cmath>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/machine/Build.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/MachineManager.h"
#include "platform/Time.h"

using namespace platform;

namespace {

// Length of one half (out or back) of a sweep: a quarter of its time base.
constexpr float kSweepPhaseTime = 1.0f;
constexpr float kDrillDegreesPerSecond = 50.0f;
constexpr float kShovelTravelTime = 2.0f;
constexpr float kScoopLength = 1.0f;
constexpr float kDumpLength = 4.0f;
// The rocks vanish (and the dirt bursts) this far into a dump.
constexpr float kRocksVanishAfter = 4 / 2.5f;
constexpr float kDebrisLoopSeconds = 8.0f;
constexpr float kDebrisStarts[3] = {0.0f, 0.3f, 0.5f};
constexpr float kCameraMoveSeconds = 2.0f;
constexpr Vector3 kCameraMoveOffset{0, 0, 8};

// u for 0 <= u <= length, then back down to 0 at 2 × length, and so on.
float PingPong(float u, float length) { return length - std::fabs(Mathf::Repeat(u, length * 2) - length); }

// Arm fraction of a sweep half at `t` seconds into it.
float SweepFraction(float t) { return PingPong(t / (0.5f * kSweepPhaseTime), 1.0f); }

void SetFraction(const Ref<SplinePath>& path, float fraction) {
  if (path) path->SetFirstFraction(fraction);
}

// One half of an arm sweep, a physics step at a time: out to the far end
// or back home. The arms are read at every step, as their owner holds them.
class ArmSweepHalf {
 public:
  enum Direction { kOut, kBack };
  ArmSweepHalf(const Ref<SplinePath>& first, const Ref<SplinePath>& second, Direction direction)
      : first_(first), second_(second), direction_(direction) {}

  // Places the arms for this step and counts its time; false once the half is over.
  bool Step() {
    if (t_ >= 0.25f * kSweepPhaseTime) return false;
    const float u = SweepFraction(t_);
    const float fraction = direction_ == kOut ? u : 1 - u;
    SetFraction(first_, fraction);
    SetFraction(second_, fraction);
    t_ += Time::deltaTime();
    return true;
  }

 private:
  const Ref<SplinePath>& first_;
  const Ref<SplinePath>& second_;
  Direction direction_;
  float t_ = 0;
};

void SetSpeed(const Ref<Animator>& animator, float speed) {
  if (animator) animator->speed = speed;
}

void SetActive(const Ref<GameObject>& object, bool active) {
  if (object) object->SetActive(active);
}

}  // namespace

// ---- build sweep -----------------------------------------------------------

Routine MachineManager::ControlBuilderArms(int32_t index) {
  for (ArmSweepHalf out(arm1, arm2, ArmSweepHalf::kOut); out.Step();) co_await WaitForFixedUpdate();
  // The build contact records the layer under the arms; without one there is
  // nothing to build this turn, and the arms still swing back.
  if (BuildLayer* layer = curBuildLayer.get()) {
    StartCoroutine(layer->BuildPlataform(index));
    StartCoroutine(layer->BuildWalls(index));
  }
  for (ArmSweepHalf back(arm1, arm2, ArmSweepHalf::kBack); back.Step();) co_await WaitForFixedUpdate();
}

// ---- drill spin ------------------------------------------------------------

Routine MachineManager::RotateDrill(Ref<GameObject> obj, float /*rate*/) {
  // Every running spin adds its own 50 degrees per second.
  while (rotationOn) {
    if (obj) obj->transform().Rotate(Vector3(0, kDrillDegreesPerSecond * Time::deltaTime(), 0));
    co_await WaitForFixedUpdate();
  }
}

// ---- refinery --------------------------------------------------------------

Routine MachineManager::RefinerShovel() {
  // The end tests read the path back; a missing path counts as being where
  // it was sent.
  auto shovelFraction = [this](float sent) { return splineShovel_1 ? splineShovel_1->firstFraction() : sent; };
  auto setShovels = [this](float fraction) {
    SetFraction(splineShovel_1, fraction);
    SetFraction(splineShovel_2, fraction);
  };
  auto setAnimations = [this](float speed) {
    SetSpeed(animShovel_1, speed);
    SetSpeed(animShovel_2, speed);
  };
  auto setRocks = [this](bool on) {
    SetActive(rock1, on);
    SetActive(rock2, on);
  };

  setRocks(false);
  while (machineOn) {
    // Out to the far end, where the shovels scoop up the rocks.
    float t = 0;
    while (t < kShovelTravelTime) {
      const float sent = t / kShovelTravelTime;
      setShovels(sent);
      setAnimations(0);
      if (shovelFraction(sent) > 0.99f) {
        float scoop = 0;
        do {
          setAnimations(1);
          setRocks(true);
          scoop += Time::deltaTime();
          co_await WaitForFixedUpdate();
        } while (scoop < kScoopLength);
        setAnimations(0);
      }
      t += Time::deltaTime();
      co_await WaitForFixedUpdate();
    }
    // Back to the near end, where they dump them into the refinery.
    t = 0;
    while (t < kShovelTravelTime) {
      const float sent = 1 - t / kShovelTravelTime;
      setShovels(sent);
      setAnimations(0);
      if (shovelFraction(sent) < 0.01f) {
        float dump = 0;
        do {
          setAnimations(1);
          if (dump > kRocksVanishAfter) {
            setRocks(false);
            if (refineDirt) refineDirt->Play();
          }
          dump += Time::deltaTime();
          co_await WaitForFixedUpdate();
        } while (dump < kDumpLength);
      }
      t += Time::deltaTime();
      co_await WaitForFixedUpdate();
    }
    co_await WaitForFixedUpdate();
  }
}

Routine MachineManager::CicleRefinerDebris() {
  // The tweens run on their own, past this routine and the machine's routines.
  if (refinerDebris && refinerSpline) {
    Transform& parent = refinerDebris->transform();
    for (int i = 0; i < 3; ++i) {
      if (i >= parent.childCount()) break;
      TweenSettings settings;
      settings.duration = kDebrisLoopSeconds;
      settings.delay = 0;
      settings.ease = Ease::EaseIn;
      settings.loop = LoopMode::Loop;
      world().tweens().MoveAlongPath(parent.GetChild(i), refinerSpline.get(), kDebrisStarts[i], 1.0f, true,
                                     settings);
    }
  }
  co_await WaitForFixedUpdate();
}

// ---- camera ----------------------------------------------------------------

Routine MachineManager::MoveCameraSpline() {
  if (!GM || !GM->UI) co_return;
  Ref<SplinePath> path = GM->UI->cameraSpline;
  if (!path) co_return;
  float t = 0;
  const Vector3 start = path->transform().position();
  const Vector3 end = start + kCameraMoveOffset;
  while (t < kCameraMoveSeconds) {
    t += Time::deltaTime();
    // Clamped, so the last frame lands exactly on `end`.
    path->transform().SetPosition(Vector3::Lerp(start, end, t / kCameraMoveSeconds));
    co_await WaitForEndOfFrame();
    if (!path) co_return;
  }
}

// ---- Build's own arms ------------------------------------------------------

Routine Build::ControlBuilderArms() {
  // Nothing in the game starts this; whoever does may own it on another
  // component, so the arms are held weakly (the routine itself stops with
  // this component).
  Ref<SplinePath> a1 = arm1;
  Ref<SplinePath> a2 = arm2;
  for (int sweep = 0; sweep < 4; ++sweep) {
    for (ArmSweepHalf out(a1, a2, ArmSweepHalf::kOut); out.Step();) co_await WaitForFixedUpdate();
    if (wallBuild <= 3) wallBuild += 1;
    for (ArmSweepHalf back(a1, a2, ArmSweepHalf::kBack); back.Step();) co_await WaitForFixedUpdate();
  }
}
