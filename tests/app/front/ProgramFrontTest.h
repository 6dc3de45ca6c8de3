#pragma once
// The real program (configuration, data folder, both scenes) driven through
// an offscreen front end, as `borer play` runs it.
#include <chrono>
#include <fstream>
#include <thread>
#include <memory>
#include <string>

#include "app/scenes/Program.h"
#include "app/front/Mat4.h"
#include "tests/app/front/FrontTestSupport.h"
#include "tests/platform/ScratchFolder.h"

namespace front_test {

class ProgramFront : public ::testing::Test {
 protected:
  /// Starts the program with `overrides` (JSON merged over the shipped
  /// configuration; empty for none) in a fresh data folder; `beforeStart`
  /// runs once the data folder is open, before the first scene loads.
  void Start(const std::string& overrides = "", int width = 360, int height = 640,
             const std::function<void()>& beforeStart = nullptr) {
    borer::ProgramOptions options;
    options.dataDir = folder.path() + "/data";
    options.quietTerminal = true;
    if (!overrides.empty()) {
      options.configOverride = folder / "config.json";
      std::ofstream(options.configOverride) << overrides;
    }
    program = std::make_unique<borer::Program>();
    std::string error;
    ASSERT_TRUE(program->Init(options, &error)) << error;
    // Links are recorded, never opened, in tests.
    program->world().openUrl = [this](const std::string& url) {
      openedUrls.push_back(url);
      return true;
    };
    front = OpenOffscreen(width, height);
    ASSERT_NE(front, nullptr);
    front->SetCaptureDepth(true);
    front->Attach(program->world());
    if (beforeStart) beforeStart();
    program->Start();
  }
  void TearDown() override {
    front.reset();  // before the world it draws
    program.reset();
  }

  platform::World& world() { return program->world(); }
  bool RunUntil(const std::function<bool()>& done, int maxFrames) {
    return front_test::RunUntil(*front, done, maxFrames);
  }
  void Frames(int n) { RunFrames(*front, n); }
  /// Frames until `done` holds, for waits on the network: bounded by real
  /// time (a loaded machine answers late), not by a frame count.
  bool RunUntilAnswered(const std::function<bool()>& done, double seconds = 15) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      front->Frame(kFrame);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  /// Where the last frame drew the world point `p` (window pixels), or
  /// false when it lies behind the camera or outside the picture; `eye` is its
  /// distance from the eye along the view.
  bool Project(platform::Vector3 p, Vector2* out, float* eye = nullptr) const {
    const borer::front::Mat4& vp = front->renderer().viewProjection();
    float x = vp.at(0, 0) * p.x + vp.at(0, 1) * p.y + vp.at(0, 2) * p.z + vp.at(0, 3);
    float y = vp.at(1, 0) * p.x + vp.at(1, 1) * p.y + vp.at(1, 2) * p.z + vp.at(1, 3);
    float w = vp.at(3, 0) * p.x + vp.at(3, 1) * p.y + vp.at(3, 2) * p.z + vp.at(3, 3);
    if (w <= 0.01f) return false;
    if (eye) *eye = w;
    const Picture& pic = front->lastFrame();
    out->x = (x / w * 0.5f + 0.5f) * static_cast<float>(pic.width);
    out->y = (1 - (y / w * 0.5f + 0.5f)) * static_cast<float>(pic.height);
    return out->x >= 0 && out->y >= 0 && out->x < static_cast<float>(pic.width) &&
           out->y < static_cast<float>(pic.height);
  }

  /// True when the last frame shows world point `p` itself: in the picture
  /// and nothing nearer in front of it (needs the depth buffer kept).
  bool Visible(platform::Vector3 p, Vector2* at) const {
    float eye = 0;
    if (!Project(p, at, &eye)) return false;
    const Picture& pic = front->lastFrame();
    if (pic.depth.empty()) return false;
    const float drawn = front->renderer().EyeDistance(pic.depthAt(static_cast<int>(at->x), static_cast<int>(at->y)));
    return drawn >= eye - (0.15f + 0.03f * eye);
  }

  borer_test::ScratchFolder folder;
  std::unique_ptr<borer::Program> program;
  std::unique_ptr<FrontEnd> front;
  std::vector<std::string> openedUrls;
};

}  // namespace front_test
