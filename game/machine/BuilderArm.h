#pragma once
// A builder arm's contact: releases the loose "Cylinder.087" pieces it touches.
#include "platform/physics.h"
#include "platform/scene.h"

class BuilderArm : public platform::Component {
 public:
  void OnTriggerEnter(platform::Collider* other) override;
};
