#pragma once
// The machine's build contact: touching a layer's "BuildSpot" records that
// layer's BuildLayer as the one the builder arms build on. It also carries
// its own four-sweep arm routine for its pair of arm paths.
#include <cstdint>

#include "platform/Paths.h"
#include "platform/Physics.h"
#include "platform/Routines.h"
#include "platform/Scene.h"

class BuildLayer;

class Build : public platform::Component {
 public:
  // -- Builder Parts
  platform::Ref<platform::SplinePath> arm1;
  platform::Ref<platform::SplinePath> arm2;

  /// Four sweeps of `arm1`/`arm2`; counts `wallBuild` up to 4 at the turns.
  platform::Routine ControlBuilderArms();

  void OnTriggerEnter(platform::Collider* other) override;

  int32_t wallBuildValue() const { return wallBuild; }

 private:
  int32_t wallBuild = 0;
  platform::Ref<BuildLayer> layer;  ///< not used
};
