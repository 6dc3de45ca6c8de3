#pragma once
// Shared by the program's tests: scratch folders, running the borer
// executable, the shipped configuration, and a model of the dig cycle's
// timing that predicts how many layers a run digs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "app/config/Config.h"
#include "platform/Json.h"

namespace app_test {

/// A fresh folder under the test temp folder, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& tag) {
    std::random_device rd;
    path_ = std::filesystem::path(::testing::TempDir()) / ("borer_" + tag + "_" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

/// How many times `what` occurs in `text`.
inline size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

/// Runs the borer executable with `args`; output goes through files in `scratch`.
inline RunResult RunBorer(const std::vector<std::string>& args, const ScratchDir& scratch) {
  std::string command = Quote(BORER_EXE);
  for (const std::string& a : args) command += " " + Quote(a);
  const std::string out = scratch / "stdout.txt", err = scratch / "stderr.txt";
  command += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
  RunResult r;
  const int status = std::system(command.c_str());
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText(out);
  r.err = ReadText(err);
  return r;
}

/// The last line of standard output as JSON (null when it is not).
inline platform::Json LastJsonLine(const std::string& out) {
  std::string line, last;
  std::stringstream ss(out);
  while (std::getline(ss, line))
    if (!line.empty()) last = line;
  auto json = platform::ParseJson(last);
  return json ? *json : platform::Json();
}

/// A configuration file in `scratch` with the forced grant on or off and the geolocation
/// endpoint `endpoint`; returns its path.
inline std::string ConsentConfig(const ScratchDir& scratch, bool forceGrant, const std::string& endpoint) {
  platform::Json c = {{"TamsaSDKCore", {{"forceGrantConsent", forceGrant}}},
                      {"Consent", {{"geolocationEndpoint", endpoint}}}};
  std::string path = scratch / "consent-config.json";
  WriteText(path, c.dump());
  return path;
}

inline borer::Config ShippedConfig() {
  std::string error;
  auto config = borer::Config::Load(std::string(BORER_SOURCE_DIR) + "/assets/config.json", "", &error);
  EXPECT_TRUE(config) << error;
  return config ? *config : borer::Config();
}

// ---- the dig cycle's timing ---------------------------------------------------
// Each step of the cycle and each turn of a pause waits for the end of a
// frame, so every wait is one rendered frame. The cycle starts in the game
// scene's first frame (before its first wait) and the piece after wait j runs
// at the end of frame j. Per layer: drill steps until the builder fraction
// reaches 0.001, 0.25, 0.45 and 0.65, each stage followed by a 2-second pause
// (frame durations summed in float32 until they reach 2), final drill steps
// until 0.99, then the layer is paid (`Dug`), drive steps until the main
// fraction reaches 0.99 (each one taking speedRate back from the builder),
// and one more wait after the main path moves on. All sums in float32.

struct DigPrediction {
  int layers = 0;              ///< layers paid within the frames
  int framesToFirstLayer = 0;  ///< frame at whose end the first layer is paid
  int framesPerLayer = 0;      ///< frames between two payments (the first pair)
};

inline DigPrediction PredictDig(int64_t gameFrames, float speedRate, float frameSeconds) {
  DigPrediction p;
  const float stageEnds[4] = {0.001f, 0.25f, 0.45f, 0.65f};
  float builder = 0, main = 0;
  int64_t waits = 0;
  std::vector<int64_t> paidAt;
  while (waits <= gameFrames) {
    for (float end : stageEnds) {
      while (builder < end) {
        builder += speedRate;
        ++waits;
      }
      float pause = 0;
      while (pause < 2.0f) {
        pause += frameSeconds;
        ++waits;
      }
    }
    while (builder < 0.99f) {
      builder += speedRate;
      ++waits;
    }
    if (waits > gameFrames) break;
    paidAt.push_back(waits);
    while (main < 0.99f) {
      main += speedRate;
      builder -= speedRate;
      ++waits;
    }
    main = 0;
    ++waits;
  }
  p.layers = static_cast<int>(paidAt.size());
  if (!paidAt.empty()) p.framesToFirstLayer = static_cast<int>(paidAt[0]);
  if (paidAt.size() > 1) p.framesPerLayer = static_cast<int>(paidAt[1] - paidAt[0]);
  return p;
}

/// The tunnel after `dug` layers: every payment past layersToDug − 6 lays
/// four more layers (and raises layersToDug by four); then, with more than 20
/// switched-on children under "_Layers" (the construction layer and the
/// three start layers count, the construction layer goes off at the first
/// extension), the four lowest switched-on ones go off.
struct TunnelPrediction {
  int layersToDug = 0;
  int total = 0;   ///< tunnel layers laid out
  int active = 0;  ///< of those, switched on
};

inline TunnelPrediction PredictTunnel(int dug, int layersToDug) {
  std::vector<bool> on(4, true);  // construction layer, three start layers
  const int firstLayer = 4;
  for (int i = 0; i < 10; ++i) on.push_back(true);
  for (int n = 1; n <= dug; ++n) {
    if (n <= layersToDug - 6) continue;
    layersToDug += 4;
    for (int i = 0; i < 4; ++i) on.push_back(true);
    on[0] = false;
    int active = 0;
    for (bool b : on) active += b;
    if (active < 21) continue;
    size_t k = 0;
    while (!on[k]) ++k;
    for (size_t j = k; j < k + 4 && j < on.size(); ++j) on[j] = false;
  }
  TunnelPrediction t;
  t.layersToDug = layersToDug;
  t.total = static_cast<int>(on.size()) - firstLayer;
  for (size_t i = firstLayer; i < on.size(); ++i) t.active += on[i];
  return t;
}

}  // namespace app_test
