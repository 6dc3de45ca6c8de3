#pragma once
// Animation controllers as data: named states, a playback speed and the state
// last played on each layer. The renderer may show them; the logic only sets
// them.
#include <map>
#include <string>
#include <vector>

#include "platform/Scene.h"

namespace platform {

class Animator : public Component {
 public:
  /// States the controller knows; playing another name logs a warning.
  std::vector<std::string> states;
  float speed = 1.0f;

  /// Plays `state` on `layer`; a negative normalised time keeps the current one.
  void Play(const std::string& state, int layer = 0, float normalizedTime = -1.0f);
  /// The state last played on `layer` ("" when none).
  std::string currentState(int layer = 0) const;
  float normalizedTime(int layer = 0) const;
  int playCount() const { return playCount_; }

 protected:
  void Update() override;

 private:
  struct LayerState {
    std::string state;
    float normalizedTime = 0;
  };
  std::map<int, LayerState> layers_;
  int playCount_ = 0;
};

}  // namespace platform
