#pragma once
// A builder arm's contact: releases the loose "Cylinder.087" pieces it touches.
#include "platform/Physics.h"
#include "platform/Scene.h"

class BuilderArm : public platform::Component {
 public:
  void OnTriggerEnter(platform::Collider* other) override;
};
