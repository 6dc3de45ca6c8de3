#include "game/machine/AutoRotation.h"

#include <cmath>

#include "platform/Time.h"

using namespace platform;

void AutoRotation::Awake() {
  from = Quaternion::Euler(m_from);
  to = Quaternion::Euler(m_to);
}

void AutoRotation::OnDisable() {
  // Switching the object off stops the swing routine before it can clear
  // the flag; without this the part would never swing again.
  if (!gameObject()->activeInHierarchy()) wipersOn = false;
}

void AutoRotation::Update() {
  if (turnOn && !wipersOn) StartCoroutine(Swing());
}

// sin(elapsed·π/duration) goes 0 → 1 → 0 over one swing, so the part reaches
// `to` at half the duration and comes back; it snaps to `from` at the end.
Routine AutoRotation::Swing() {
  wipersOn = true;
  const float duration = 1.0f / m_frequency;
  float elapsed = 0;
  while (true) {
    if (elapsed > duration) {
      transform().SetLocalRotation(from);
      wipersOn = false;
      co_return;
    }
    transform().SetLocalRotation(Quaternion::Slerp(from, to, std::sin(elapsed * kPi / duration)));
    elapsed += Time::deltaTime();
    co_await NextFrame();
  }
}
