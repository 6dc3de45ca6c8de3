/*
 * Keeps a state name and a clip position for each layer played, which Update moves on by the frame
 * time scaled by the speed.
 */
#include "platform/Animation.h"

#include <algorithm>

#include "platform/Log.h"
#include "platform/Time.h"

namespace platform {

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
  // An empty list of states accepts any name; a rejected name leaves the layer and the play count
  // untouched.
  if (!states.empty() && std::find(states.begin(), states.end(), state) == states.end()) {
    Debug::LogWarning("Animator on \"" + gameObject()->name + "\" has no state \"" + state + "\"");
    return;
  }
  LayerState& l = layers_[layer];
  l.state = state;
  if (normalizedTime >= 0) l.normalizedTime = normalizedTime;
  ++playCount_;
}

std::string Animator::currentState(int layer) const {
  auto it = layers_.find(layer);
  return it == layers_.end() ? std::string() : it->second.state;
}

float Animator::normalizedTime(int layer) const {
  auto it = layers_.find(layer);
  return it == layers_.end() ? 0.0f : it->second.normalizedTime;
}

void Animator::Update() {
  // One-second clips: enough for the renderer to animate from.
  for (auto& [layer, l] : layers_) {
    l.normalizedTime += Time::deltaTime() * speed;
    // Drops the whole part, so a long frame that reaches 2.3 goes on from 0.3.
    if (l.normalizedTime >= 1.0f) l.normalizedTime -= static_cast<float>(static_cast<int>(l.normalizedTime));
  }
}


}  // namespace platform
