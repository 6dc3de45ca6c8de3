/*
 * Gates button presses and clamps slider values before any listener runs.
 */
#include "platform/Ui.h"

namespace platform {

void Button::Click() {
  if (!interactable || !isActiveAndEnabled()) return;
  onClick.Invoke();
}

void Slider::SetValueWithoutNotify(float v) { value_ = Mathf::Clamp(v, minValue, maxValue); }

void Slider::SetValue(float v) {
  float before = value_;
  SetValueWithoutNotify(v);
  // With range 0..1 and value 1, setting 5 clamps to 1 and stays silent.
  if (value_ != before) onValueChanged.Invoke(value_);
}

}  // namespace platform
