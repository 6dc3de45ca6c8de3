/*
 * Shows the parts of one tunnel layer as the build advances, by piece index and by refine level.
 * BuildPlataform first brings the level's parts up to date through SetLevelDetails, then shows its
 * platform and rail pieces; BuildWalls shows the walls and, after the last piece, the props. The
 * refine level is looked up through the "GM" object whenever it is needed, and missing objects are
 * skipped.
 */
#include "game/machine/BuildLayer.h"

#include "game/economy/GameManager.h"
#include "game/machine/MachineManager.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Animation.h"

using namespace platform;

namespace {

GameManager* FindGameManager() {
  GameObject* gm = Find("GM");
  return gm ? gm->GetComponent<GameManager>() : nullptr;
}

void SwitchOn(const std::vector<Ref<GameObject>>& set) {
  for (const Ref<GameObject>& part : set)
    if (part) part->SetActive(true);
}

void SwitchOnChild(const Ref<GameObject>& parent, int32_t index) {
  // A parent with fewer children than the index asks for is skipped, so GetChild never sees an
  // index out of range.
  if (!parent || index < 0 || index >= parent->transform().childCount()) return;
  parent->transform().GetChild(index)->gameObject()->SetActive(true);
}

void SwitchOnChildrenOf(const std::vector<Ref<GameObject>>& group) {
  for (const Ref<GameObject>& element : group) {
    if (!element) continue;
    for (Transform* child : element->transform().children()) child->gameObject()->SetActive(true);
  }
}

// Plays "Entry" on each group element (on whichever animator layer holds it)
// and then shows the element.
void ShowProps(const std::vector<Ref<GameObject>>& group) {
  for (const Ref<GameObject>& element : group) {
    if (!element) continue;
    if (auto* animator = element->GetComponent<Animator>()) animator->Play("Entry", -1);
    // SetLevelDetails has already switched the children on; they can only show once the element
    // itself is active.
    element->SetActive(true);
  }
}

}  // namespace

void BuildLayer::SetLevelDetails(int32_t refineLvl) {
  if (refineLvl < 2 || refineLvl > 7) return;
  GameManager* gm = FindGameManager();
  // Without a machine the layer's own parts below are still switched on.
  MachineManager* machine = gm ? gm->Machine.get() : nullptr;

  SwitchOn(level_A);
  if (refineLvl >= 3) SwitchOn(level_B);
  if (refineLvl >= 4) SwitchOn(level_C);
  if (refineLvl >= 6) SwitchOn(level_D);
  if (refineLvl >= 7) {
    // The props' children appear now; the group elements themselves wait
    // for the last wall piece (BuildWalls).
    SwitchOnChildrenOf(propParents_A);
    SwitchOnChildrenOf(propParents_B);
  }

  if (machine) {
    SwitchOn(machine->builder_Machines);
    if (refineLvl >= 5) SwitchOn(machine->wallArms);
    if (refineLvl >= 6) SwitchOn(machine->builder_Arms);
  }

  if (refineLvl == 7 && gm) StartCoroutine(gm->StartTrain());
}

// Both run on the machine; they stop by themselves if this layer goes first.
Routine BuildLayer::BuildPlataform(int32_t index) {
  // Repeated for each piece, so a refine level gained midway through a layer shows from its next
  // platform piece.
  if (GameManager* gm = FindGameManager()) SetLevelDetails(gm->refineLevel);
  SwitchOnChild(plataform, index);
  co_await WaitForSeconds(0.25f);
  SwitchOnChild(rails, index);
}

Routine BuildLayer::BuildWalls(int32_t index) {
  SwitchOnChild(wallsSide_1, index);
  SwitchOnChild(wallsSide_2, index);
  co_await WaitForSeconds(2.0f);
  if (index != 3) co_return;
  GameManager* gm = FindGameManager();
  // Read after the wait: reaching level 7 during those two seconds still brings out the props.
  if (!gm || gm->refineLevel < 7) co_return;
  TunnelLayer* tunnel = GetComponent<TunnelLayer>();
  if (!tunnel) co_return;
  // The layer's orderType picks the group: 0 shows A, 1 shows B, and another value shows neither.
  if (tunnel->orderType == 0)
    ShowProps(propParents_A);
  else if (tunnel->orderType == 1)
    ShowProps(propParents_B);
}
