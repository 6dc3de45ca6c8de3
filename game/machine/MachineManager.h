#pragma once
// The tunnel-boring machine's controller. Once started it runs the dig cycle
// (`NewMachine`) for ever: the builder unit and the drill advance through the
// current tunnel layer in four stages, the builder arms build one set of
// pieces after each stage, the drill finishes the layer, the layer is paid
// (`Dug`) and the machine drives one layer on along −z.
//
// All cycle motion is a fixed fraction per rendered frame written to the
// first follower of a spline path; only the 2-second pauses are timed. The
// secondary motions (build sweep, drill spin, refinery, camera move) are
// routines of this component too, so StopMachine halts everything at once.
//
// Configuration fields are public and set by the scene builder; the groups
// follow the editor's layout.
#include <cstdint>
#include <vector>

#include "game/economy/Contract.h"
#include "platform/Animation.h"
#include "platform/Paths.h"
#include "platform/Rendering.h"
#include "platform/Routines.h"
#include "platform/Scene.h"

class GameManager;
class TunnelLayer;
class BuildLayer;

class MachineManager : public platform::Component {
 public:
  // hidden: the GameManager of "GM", set each time the component is enabled
  platform::Ref<GameManager> GM;
  // hidden: copy of the contract given to StartMachine; nothing reads it
  Contract activeContract;

  bool machineOn = false;

  // -- Machine Settings (not used)
  float dugSize = 0;
  float rotationRate = 0;

  // -- Machine Settings - Rotation
  float accelerationRate = 0;  ///< raised by every speed upgrade; nothing reads it

  // -- Machine Parts
  platform::Ref<platform::GameObject> drillObject;  ///< spun by RotateDrill while drilling
  platform::Ref<platform::GameObject> refinerObject;  ///< not used
  platform::Ref<platform::GameObject> propsHolder;    ///< not used
  std::vector<platform::Ref<platform::GameObject>> wallArms;          ///< on from refine level 5
  std::vector<platform::Ref<platform::GameObject>> builder_Machines;  ///< on from refine level 2
  std::vector<platform::Ref<platform::GameObject>> builder_Arms;      ///< on from refine level 6

  // -- Machine Parts - Group Parts (not used)
  platform::Ref<platform::Transform> tunnelConstructorPart;
  platform::Ref<platform::Transform> partsGroup;

  // -- Machine Parts - Settings (not used: the pauses are a fixed 2 seconds)
  float pauseDuration = 0;
  float moveDuration = 0;
  float moveRate = 0;

  // -- Machine Parts - Splines
  platform::Ref<platform::SplinePath> mainSpline;     ///< first follower: the machine body
  platform::Ref<platform::SplinePath> builderSpline;  ///< first follower's fraction: dig progress
  platform::Ref<platform::SplinePath> drillSpline;

  // -- Machine Dug - Settings (not used)
  float layerDugDuration = 0;

  // -- Machine Refiner - Settings
  platform::Ref<platform::SplinePath> refinerSpline;  ///< looping path of the debris
  platform::Ref<platform::GameObject> refinerDebris;  ///< parent of three debris pieces

  // -- Machine - Builder Arm
  platform::Ref<platform::GameObject> builderArm;  ///< shrinks while digging, grows back while driving

  // -- Machine Effects
  platform::Ref<platform::ParticleSystem> refineDirt;

  // -- Machine Animation
  platform::Ref<platform::Animator> animRotation;
  platform::Ref<platform::Animator> animArm_1;
  platform::Ref<platform::Animator> animArm_2;
  platform::Ref<platform::Animator> animShovel_1;
  platform::Ref<platform::SplinePath> splineShovel_1;
  platform::Ref<platform::GameObject> rock1;
  platform::Ref<platform::Animator> animShovel_2;
  platform::Ref<platform::SplinePath> splineShovel_2;
  platform::Ref<platform::GameObject> rock2;
  platform::Ref<platform::Animator> animRefiner;
  std::vector<platform::Ref<platform::Animator>> animWheels;
  std::vector<platform::Ref<platform::Animator>> animDrillerArms;  ///< states "Active", "Return"
  platform::Ref<platform::Animator> animDrillerRotator;            ///< state "Rotation"

  // -- Builder Parts
  platform::Ref<platform::SplinePath> arm1;
  platform::Ref<platform::SplinePath> arm2;

  // -- Clean Parts
  platform::Ref<platform::SplinePath> cleanArm1;
  platform::Ref<platform::SplinePath> cleanArm2;

  // -- Driller Level Parts
  platform::Ref<platform::GameObject> drillerLevel_1;  ///< on at extraction level 2
  platform::Ref<platform::GameObject> drillerLevel_2;  ///< on at extraction level 3
  platform::Ref<platform::GameObject> drillerLevel_3;  ///< on at extraction level 4

  // hidden
  bool hasWall = false;    ///< not used
  bool buildSpot = false;  ///< not used
  platform::Ref<BuildLayer> curBuildLayer;    ///< recorded by the machine's build contact
  platform::Ref<TunnelLayer> curTunnelLayer;  ///< recorded by the drill contact
  bool rotationOn = false;  ///< drill-spin switch read by every RotateDrill routine
  float rorationRate = 0;   ///< not used
  float speedRate = 0.01f;  ///< path fraction per rendered frame; +0.02 per speed upgrade

  // -- Driller Level Parts
  int32_t layerCount = 0;    ///< layers dug so far
  float layerRate = 0.035f;  ///< rock-face path fraction per drilling frame; +0.03 per speed upgrade

  /// Keeps the contract, switches the machine on and starts the dig cycle,
  /// the refiner shovel and the refinery debris.
  void StartMachine(Contract contract);
  /// The dig cycle.
  platform::Routine NewMachine();
  /// One finished layer: pay it, extend the tunnel near its end, retire old layers.
  void Dug();
  /// Switches a layer behind the machine off for good and destroys what is
  /// inside it: the layer itself keeps its place, name and components.
  void RetireLayer(platform::GameObject& layer);
  /// Moves the main path one layer on (−4 along z) and the body to its start.
  void RestartMachineCicle();
  void StopMachine();
  void FinishContract();
  void StopAnimations();
  void AnimCleanArms(float speed);
  void AnimWheels(float speed);
  void ActiveDrillerArm();
  void DrillerRotation(float speed);
  void ReturnDrillerArm();

  // Secondary motions (MachineSecondary.cpp), started on this component.
  /// One build sweep of the builder arms; builds pieces `index` of curBuildLayer at the turn.
  platform::Routine ControlBuilderArms(int32_t index);
  /// Spins `obj` while `rotationOn` holds; `rate` is not used.
  platform::Routine RotateDrill(platform::Ref<platform::GameObject> obj, float rate);
  /// The refinery shovels, looping while `machineOn` holds.
  platform::Routine RefinerShovel();
  /// Starts the three debris pieces circling the refinery.
  platform::Routine CicleRefinerDebris();
  /// Moves the camera path 8 units along +z over 2 seconds.
  platform::Routine MoveCameraSpline();

  void OnEnable() override;

 private:
  // Working values of the dig cycle.
  static constexpr float kPauseLength = 2.0f;
  static constexpr int32_t kStageCount = 4;
  static constexpr float kStageEnds[kStageCount] = {0.001f, 0.25f, 0.45f, 0.65f};
  static constexpr float kPathEnd = 0.99f;

  // The parts of a pass of the dig cycle: a drive cycle when `digging`,
  // otherwise a construction-only pass.
  void BeginPass(bool digging);
  void StageStep(bool digging);
  void EndStage(int32_t stage, bool digging);
  void DrillStep();
  void FinalDrillStep();
  void DriveStep();
  void BuildOnlyStep();
  void BuildOnlyFinishStep();
  void AdvanceBuilderArm();
  void RetractBuilderArm();
  void StartDrillSpin();

  platform::Vector3 _randomPos{};  ///< not used
};
