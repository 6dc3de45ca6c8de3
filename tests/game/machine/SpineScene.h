#pragma once
// A small game scene for the spine's tests: "_Layers" with four older
// children, the HUD on "Canvas", the machine with every path, animator and
// part its routines touch, and "GM" wired to all of it, using the real
// tunnel-layer template. Built inside a build scope, so the game code runs
// only once everything is wired (as a scene load does).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/economy/CanvasManager.h"
#include "game/economy/GameManager.h"
#include "game/machine/BuildLayer.h"
#include "game/machine/MachineManager.h"
#include "game/machine/TunnelLayer.h"
#include "platform/Animation.h"
#include "platform/Paths.h"
#include "platform/Preferences.h"
#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "platform/Ui.h"

namespace spine_test {

/// z of the first layer anchor; the first layer lies at kAnchorZ − 4.
inline constexpr float kAnchorZ = 20.0f;

class SpineScene {
 public:
  /// `configure` runs after wiring and before any game code, to change the
  /// configuration; `store` replaces the in-memory preference store.
  explicit SpineScene(const std::function<void(SpineScene&)>& configure = {},
                      std::unique_ptr<platform::PreferenceStore> store = nullptr);

  platform::World world;

  GameManager* gm = nullptr;
  MachineManager* machine = nullptr;
  CanvasManager* hud = nullptr;

  platform::GameObject* layersRoot = nullptr;
  platform::GameObject* constructionLayer = nullptr;  // child 0 of "_Layers"
  platform::GameObject* anchor = nullptr;             // child 3 of "_Layers", the first layer mould
  platform::GameObject* showCoins = nullptr;
  platform::GameObject* train = nullptr;
  platform::SplinePath* trainPath = nullptr;
  platform::GameObject* body = nullptr;        // the machine body (main path follower)
  platform::GameObject* builderArm = nullptr;  // telescopic arm

  /// Layer i of the row (0 is the first laid out), by child index under "_Layers".
  platform::GameObject* LayerObject(int i) const;
  TunnelLayer* Tunnel(int i) const;
  BuildLayer* Builder(int i) const;

  /// Frames of 1/60 s.
  void Frames(int n) { world.RunFrames(n, 1.0f / 60.0f); }
  /// Steps until `done` holds or `limit` frames have run; true when it held.
  bool RunUntil(const std::function<bool()>& done, int limit);

 private:
  void Build(const std::function<void(SpineScene&)>& configure);
};

/// A preference store that remembers which keys were written ("*" for a
/// DeleteAll) and in which batch.
class RecordingStore : public platform::MemoryPreferenceStore {
 public:
  std::vector<std::string> writes;
  /// For each entry of `writes`: the number of the outermost batch it was
  /// made in (counted from 1), or 0 when it was made outside any batch.
  std::vector<int> writeBatches;

  void DeleteAll() override {
    Record("*");
    MemoryPreferenceStore::DeleteAll();
  }

 protected:
  void Write(const std::string& key, platform::PreferenceValue value) override {
    Record(key);
    MemoryPreferenceStore::Write(key, std::move(value));
  }
  void BatchStarted() override { ++batches_; }

 private:
  void Record(const std::string& key) {
    writes.push_back(key);
    writeBatches.push_back(InBatch() ? batches_ : 0);
  }
  int batches_ = 0;
};

/// Active flags of a list of parts.
std::vector<bool> ActiveFlags(const std::vector<platform::Ref<platform::GameObject>>& parts);
bool AllActive(const std::vector<platform::Ref<platform::GameObject>>& parts);
bool NoneActive(const std::vector<platform::Ref<platform::GameObject>>& parts);

}  // namespace spine_test
