#pragma once
// A clean arm's contact: releases the loose "Cylinder.087" pieces it touches.
#include "platform/Physics.h"
#include "platform/Scene.h"

class CleanArm : public platform::Component {
 public:
  void OnTriggerEnter(platform::Collider* other) override;
};
