// Borer in the browser: the same program as `borer play`, with the data
// folder in the browser's storage and the frames on the browser's animation
// frames. The page (web/index.html) shows the canvas and reads the game's
// state through borer_state_json() (its own tests and the loading text).
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/scenes/Headless.h"
#include "app/scenes/Program.h"
#include "app/cli/SimRunner.h"
#include "app/front/FramePacer.h"
#include "app/front/FrontEnd.h"
#include "platform/Browser.h"
#include "platform/Json.h"
#include "platform/Rendering.h"
#include "platform/Ui.h"

namespace {

constexpr const char* kDataFolder = "/data";
constexpr const char* kConfigOverride = "/tmp/config-override.json";

struct Game {
  borer::Program program;
  std::unique_ptr<borer::front::FrontEnd> front;
  long long frames = 0;
  // Real time spent inside frames, for the page's frame-time figure.
  double busySeconds = 0;
  long long timedFrames = 0;
  // At most 60 frames a second, as the window: the machine's progress is
  // counted in frames, so a 120 Hz phone would otherwise dig twice as fast.
  borer::front::FramePacer pacer{borer::front::FramePacer::kDefaultMaxFps,
                                 [] { return emscripten_get_now() / 1000.0; }};
  // Real time of the animation frames skipped since the last game frame.
  double skipped = 0;
  // The window's size at the last frame, in CSS pixels.
  int width = 0;
  int height = 0;
};

Game* TheGame() {
  static Game* game = nullptr;
  if (!game) game = new Game();  // lives as long as the page
  return game;
}

void Fail(const std::string& message) {
  std::fprintf(stderr, "borer: %s\n", message.c_str());
  platform::browser::ReportFailure(message);
}

// The line across the top of the game while progress is not being kept.
std::string StorageBanner(const borer::Program& program) {
  using platform::browser::StorageState;
  switch (platform::browser::persistentState()) {
    case StorageState::kUnavailable:
      return "Progress will not be kept after this page closes: " + platform::browser::persistentProblem();
    case StorageState::kFailing:
      return "Progress is not being saved (" + platform::browser::persistentProblem() + "); trying again";
    default:
      break;
  }
  if (!program.saveProblem().empty()) return "Progress is not being saved this session: " + program.saveProblem();
  return "";
}

void UpdateSafeArea(borer::front::FrontEnd& front) {
  const platform::browser::SafeArea a = platform::browser::SafeAreaInsets();
  front.SetSafeArea({a.left, a.top, a.right, a.bottom});
}

// A phone draws as much of the look as keeps its frames within a display
// refresh; a page on this machine may set another budget (the browser test
// forces the cheapest step with a tiny one).
double FrameBudget() {
  double budget = 1.0 / 60.0;
  if (auto ms = platform::browser::LocalPageParameter("frame-budget-ms")) {
    char* end = nullptr;
    const double value = std::strtod(ms->c_str(), &end);
    if (end != ms->c_str() && value > 0) budget = value / 1000.0;
  }
  return budget;
}

void Start(const std::string& storageError) {
  if (!storageError.empty())
    std::fprintf(stderr, "borer: the browser's storage cannot be read (%s); progress lasts until the page closes\n",
                 storageError.c_str());
  Game& g = *TheGame();
  borer::ProgramOptions po;
  po.dataDir = kDataFolder;
  po.quietTerminal = true;
  // A page on this machine may merge a configuration over the game's own
  // (development and the browser test); a page served to players cannot.
  if (auto config = platform::browser::LocalPageParameter("config")) {
    std::ofstream out(kConfigOverride, std::ios::trunc);
    out << *config;
    po.configOverride = kConfigOverride;
  }
  std::string error;
  if (!g.program.Init(po, &error)) return Fail(error);

  platform::WindowSettings ws;
  ws.width = std::max(1, platform::browser::ViewportWidth());
  ws.height = std::max(1, platform::browser::ViewportHeight());
  ws.multisamples = 0;
  g.front = borer::front::FrontEnd::Open(ws, &error);
  if (!g.front) return Fail("cannot draw the game: " + error);
  g.front->Attach(g.program.world());
  UpdateSafeArea(*g.front);
  g.front->SetBanner(StorageBanner(g.program));
  g.front->ChooseQualityFromFrameTimes(FrameBudget());
  // A local page may hold one step: the browser test that fakes the frame
  // clock measures pace, not looks, and its frames cannot be timed.
  if (auto step = platform::browser::LocalPageParameter("quality-step")) g.front->FixQualityStep(std::atoi(step->c_str()));
  g.program.Start();
  platform::browser::ReportStarted();
  platform::browser::RunAnimationFrames([](double seconds) {
    Game& game = *TheGame();
    game.skipped += seconds;
    if (!game.pacer.Due()) return;
    seconds = game.skipped;
    game.skipped = 0;
    const double start = emscripten_get_now();
    // The insets change with the orientation: read at once when the window
    // turns or is resized, else every 15 frames (a reading costs a style lookup).
    const int width = game.front->window().width(), height = game.front->window().height();
    if (game.frames % 15 == 0 || width != game.width || height != game.height) UpdateSafeArea(*game.front);
    game.width = width;
    game.height = height;
    game.front->Frame(static_cast<float>(std::clamp(seconds, 0.0, borer::front::kLongestFrame)));
    platform::browser::KeepPersistentFolder();
    game.front->SetBanner(StorageBanner(game.program));
    game.busySeconds += (emscripten_get_now() - start) / 1000.0;
    ++game.timedFrames;
    ++game.frames;
  });
}

}  // namespace

extern "C" {

/// The game's state as JSON for the page: the summary the headless runner
/// prints, the UI's targets in CSS pixels, the camera and the frame time.
/// The text stays valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* borer_state_json() {
  static std::string text;
  Game& g = *TheGame();
  platform::Json s = platform::Json::object();
  if (g.front) {
    s = borer::BuildSummary(g.program, g.frames);
    platform::Json ui = platform::Json::array();
    for (const borer::front::UiElement& e : g.front->ui().elements()) {
      if (!e.target || !e.object) continue;
      platform::Json entry = {{"name", e.object->name},
                              {"active", e.object->activeInHierarchy()},
                              {"x0", e.rect.x0}, {"y0", e.rect.y0}, {"x1", e.rect.x1}, {"y1", e.rect.y1}};
      if (auto* field = e.object->GetComponent<platform::InputField>()) entry["text"] = field->text;
      ui.push_back(std::move(entry));
    }
    s["ui"] = ui;
    platform::World& world = g.program.world();
    if (platform::Camera* camera = world.mainCamera()) s["fieldOfView"] = camera->fieldOfView;
    s["window"] = {{"width", g.front->window().width()}, {"height", g.front->window().height()},
                   {"drawableWidth", g.front->window().drawableWidth()},
                   {"drawableHeight", g.front->window().drawableHeight()}};
    s["frameMs"] = g.timedFrames ? 1000.0 * g.busySeconds / static_cast<double>(g.timedFrames) : 0.0;
    s["qualityStep"] = g.front->qualityStep();
    s["gameSeconds"] = world.clock().time;
    s["storageWrites"] = platform::browser::persistentWrites();
    s["storageFailures"] = platform::browser::failedPersistentWrites();
    static const char* const kStates[] = {"loading", "kept", "unavailable", "failing"};
    s["storage"] = kStates[static_cast<int>(platform::browser::persistentState())];
    s["banner"] = g.front->banner();
    const borer::front::UiInsets& inset = g.front->safeArea();
    s["safeArea"] = {{"left", inset.left}, {"top", inset.top}, {"right", inset.right}, {"bottom", inset.bottom}};
  }
  text = s.dump();
  return text.c_str();
}

/// Whether a tap at (x, y) (CSS pixels) lands on a text field: the page
/// then brings up the phone's keyboard within the tap itself.
EMSCRIPTEN_KEEPALIVE int borer_text_field_at(float x, float y) {
  Game& g = *TheGame();
  if (!g.front) return 0;
  platform::GameObject* control = g.front->ui().ControlAt({x, y});
  return control && control->GetComponent<platform::InputField>() ? 1 : 0;
}

/// Text typed on the phone's keyboard (the page's own text box), handed to
/// the focused field as typing on a keyboard would be.
EMSCRIPTEN_KEEPALIVE void borer_type_text(const char* text) {
  Game& g = *TheGame();
  if (g.front && text) g.front->TypeText(text);
}

/// Starts a new frame-time measurement (the benchmark skips the first frames).
EMSCRIPTEN_KEEPALIVE void borer_reset_frame_time() {
  TheGame()->busySeconds = 0;
  TheGame()->timedFrames = 0;
}

}  // extern "C"

int main() {
  platform::browser::MountPersistentFolder(kDataFolder, Start);
  return 0;  // the runtime stays: the page's frames go on after main
}
