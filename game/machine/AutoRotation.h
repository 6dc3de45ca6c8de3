#pragma once
// Swings a part like a wiper: from `m_from` towards `m_to` and back, one
// swing every 1 / `m_frequency` seconds, while `turnOn` holds. The end
// rotations are fixed when the component is created.
#include "platform/Routines.h"
#include "platform/Scene.h"

class AutoRotation : public platform::Component {
 public:
  platform::Vector3 m_from{0, 0, 0};    ///< local Euler angles (degrees) of one end
  platform::Vector3 m_to{0, -45, 0};    ///< local Euler angles (degrees) of the other end
  float m_frequency = 1;                ///< swings per second
  bool turnOn = false;                  ///< configured: swing at all

  void Awake() override;
  void Update() override;
  /// A swing cut short by switching the part off must not block the next one.
  void OnDisable() override;

  bool swinging() const { return wipersOn; }
  platform::Quaternion fromRotation() const { return from; }
  platform::Quaternion toRotation() const { return to; }

 private:
  platform::Routine Swing();

  bool wipersOn = false;  ///< true while one swing runs
  platform::Quaternion from{};
  platform::Quaternion to{};
};
