// A --config file under arbitrary bytes, through every check the program makes before it
// starts (merge over the shipped configuration, the game's sections, the SDK's settings, the
// web timeouts): nothing crashes, every refusal says why, and a configuration that passes
// gives web timeouts in range and builds and runs the game scene.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/config/Config.h"
#include "app/config/GameConfig.h"
#include "app/scenes/Program.h"
#include "platform/Json.h"
#include "platform/Log.h"
#include "platform/Scene.h"
#include "platform/HttpClient.h"

namespace {

class NullSink : public platform::LogSink {
 public:
  void Write(platform::LogKind, std::string_view) override {}
};

[[noreturn]] void Fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "%s %s\n", what, detail.c_str());
  std::abort();
}

const platform::Json& Shipped() {
  static const platform::Json base = [] {
    std::string error;
    auto c = borer::Config::Load(std::string(BORER_ASSETS_DIR) + "/config.json", "", &error);
    if (!c) Fail("the shipped configuration does not load:", error);
    return c->root();
  }();
  return base;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::optional<platform::Json> overrides = platform::ParseJson(text);
  if (!overrides) return 0;  // the program stops with the parser's message (Config::Load)
  std::string error;
  // As Program::Init, up to the data folder, which a refused configuration never reaches.
  auto config = borer::Config::FromJson(Shipped(), &*overrides, &error);
  if (!config) {
    if (error.empty()) Fail("merge refused without a reason");
    return 0;
  }
  NullSink sink;
  platform::World world;
  world.SetLogSink(&sink);
  borer::RegisterGameContent(world, *config);
  platform::HttpSettings web;
  if (!borer::RegisterSdkContent(world, *config, BORER_ASSETS_DIR, &error) ||
      !borer::ReadWebSettings(*config, &web, &error) || !borer::ValidateGameConfig(*config, &error)) {
    if (error.empty()) Fail("configuration refused without a reason");
    return 0;
  }
  if (web.connectTimeoutMs < 1 || web.connectTimeoutMs > platform::kMaxWebTimeoutMs || web.totalTimeoutMs < 1 ||
      web.totalTimeoutMs > platform::kMaxWebTimeoutMs)
    Fail("accepted web timeouts out of range");
  // What the checks let through, the game scene must be able to run on.
  const borer::Config& cfg = *config;
  world.RegisterScene(borer::kGameScene, "Game", [&cfg](platform::World& w) { borer::BuildGameScene(w, cfg); });
  world.LoadSceneNow(borer::kGameScene);
  // The values are loaded when the scene starts; a few frames run what follows from them.
  for (int i = 0; i < 3; ++i) world.Step(1.0f / 60.0f);
  return 0;
}
