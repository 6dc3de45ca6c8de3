// The contact components. A contact that matches no test does nothing.
#include "game/economy/GameManager.h"
#include "game/machine/Build.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/BuilderArm.h"
#include "game/machine/CleanArm.h"
#include "game/machine/ContactNames.h"
#include "game/machine/DestroyOnCollision.h"
#include "game/machine/DrillControl.h"
#include "game/machine/FakeLayer.h"
#include "game/machine/MachineManager.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Log.h"

using namespace platform;

namespace contact {

// Gives null when the object, its GameManager or the machine is missing, so callers test the
// result.
MachineManager* FindMachine() {
  GameObject* gm = Find("GM");
  GameManager* game = gm ? gm->GetComponent<GameManager>() : nullptr;
  return game ? game->Machine.get() : nullptr;
}

// Reads `other` without a null test; the callers' NameContains check has already refused null. An
// object with no rigid body is left as it is.
void Release(Collider* other) {
  if (auto* body = other->gameObject()->GetComponent<Rigidbody>()) body->SetKinematic(false);
}

}  // namespace contact

void Build::OnTriggerEnter(Collider* other) {
  if (!contact::NameContains(other, contact::kBuildSpot)) return;
  MachineManager* machine = contact::FindMachine();
  if (!machine) return;
  // A build spot is a direct child of the layer root, which carries BuildLayer.
  Transform* root = other->transform().parent();
  // A spot with no parent, or whose parent has no BuildLayer, clears the record, so the previous
  // layer is not kept by mistake.
  machine->curBuildLayer = root ? root->gameObject()->GetComponent<BuildLayer>() : nullptr;
}

void DrillControl::OnTriggerEnter(Collider* other) {
  if (!other) return;
  // The component identifies a layer here, not the object's name. A contact without one leaves the
  // recorded layer unchanged.
  TunnelLayer* layer = other->gameObject()->GetComponent<TunnelLayer>();
  if (!layer) return;
  // MachineManager takes the rocks, rock face and counter text it works on from this record.
  if (MachineManager* machine = contact::FindMachine()) machine->curTunnelLayer = layer;
  Debug::Log("Has Layer");
}

void BuilderArm::OnTriggerEnter(Collider* other) {
  if (contact::NameContains(other, contact::kLoosePiece)) contact::Release(other);
}

void CleanArm::OnTriggerEnter(Collider* other) {
  if (contact::NameContains(other, contact::kLoosePiece)) contact::Release(other);
}

void FakeLayer::OnTriggerEnter(Collider* other) {
  if (!contact::NameContains(other, contact::kBridge)) return;
  // Only bridge pieces three levels below this rock face's own layer root.
  const Transform* up = &other->transform();
  // For root/a/b/piece the three steps go b, a, root. A piece nearer the top runs out of parents
  // and ends with null.
  for (int i = 0; i < 3 && up; ++i) up = up->parent();
  // The null test matters when the rock face has no parent either: two nulls would otherwise
  // compare equal and release the piece.
  if (!up || up != transform().parent()) return;
  contact::Release(other);
}

void DestroyOnCollision::OnTriggerEnter(Collider* other) {
  // Destroys the whole object that touched the volume, not just its collider.
  if (other) Destroy(other->gameObject());
}

void DestroyOnCollision::OnCollisionEnter(Collider* other) {
  if (other) Destroy(other->gameObject());
}
