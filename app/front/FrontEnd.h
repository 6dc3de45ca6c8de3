#pragma once
// The window front end of a world: one SDL window with its OpenGL context,
// the scene renderer, the ImGui UI overlay and the touch feed. Each Frame
// pumps the window's events into the UI and the touches, steps the world
// (which renders in its render phase) and presents the picture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/front/Gl.h"
#include "app/front/Moments.h"
#include "app/front/QualityStep.h"
#include "app/front/Renderer.h"
#include "app/front/Touches.h"
#include "app/front/Ui.h"
#include "platform/Scene.h"
#include "platform/Window.h"

struct ImFont;

namespace borer::front {

/// An RGBA picture, rows from the top; with the scene's depth buffer when
/// asked for (0 near .. 1 far, as OpenGL keeps it).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  std::vector<float> depth;
  bool empty() const { return rgba.empty(); }
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  float depthAt(int x, int y) const { return depth[static_cast<size_t>(y) * width + x]; }
};

/// Encodes `picture` as PNG into `path`; false with `error`.
bool WritePng(const Picture& picture, const std::string& path, std::string* error);

/// A real-clock frame that stalls (a dragged window, a hidden tab, a
/// breakpoint) counts as this long at most, so the game never leaps ahead.
inline constexpr double kLongestFrame = 0.1;

class FrontEnd {
 public:
  /// Opens the window and sets up rendering; null with `error`.
  static std::unique_ptr<FrontEnd> Open(const platform::WindowSettings& settings, std::string* error);
  ~FrontEnd();
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  /// Draws `world` from now on (its render phase calls the front end). The
  /// world must outlive the attachment: detach or destroy the front end first.
  void Attach(platform::World& world);
  void Detach();

  /// One frame of `seconds`: input, the world's step with its rendering,
  /// presentation. False once the window has been asked to close.
  bool Frame(float seconds);

  /// A line shown across the top of the window on every frame (empty: none),
  /// for what the player must know all session, such as progress not being saved.
  void SetBanner(std::string text) { banner_ = std::move(text); }
  const std::string& banner() const { return banner_; }

  /// The window's edges a notch, rounded corners or a home indicator cover
  /// (the page reads them from the browser; a desktop window has none): the
  /// HUD and the banner stay clear of them.
  void SetSafeArea(const UiInsets& insets) { insets_ = insets; }
  const UiInsets& safeArea() const { return insets_; }

  /// Keep a copy of every frame (for screenshots); off by default.
  void SetCapture(bool on) { capture_ = on; }
  /// Keep the depth buffer with each kept frame too (tests of what is in front).
  void SetCaptureDepth(bool on) { captureDepth_ = on; }
  /// The last frame kept by SetCapture(true).
  const Picture& lastFrame() const { return lastFrame_; }

  platform::Window& window() { return *window_; }
  const UiOverlay& ui() const { return ui_; }
  const SceneRenderer& renderer() const { return *renderer_; }
  /// Text typed by other means than the window's keyboard (the phone's
  /// on-screen keyboard in the page), delivered to the focused field as the
  /// window's own typing is: one text event per character.
  void TypeText(const std::string& utf8);
  const HudMoments& moments() const { return moments_; }
  /// Chooses the renderer's quality step from the frames' times from now
  /// on, against a budget of `seconds` a frame (the page does, on devices of
  /// every speed); off by default, the full look always.
  void ChooseQualityFromFrameTimes(double budgetSeconds);
  /// Draws with quality step `step` (clamped to 0 .. kTopQualityStep) from
  /// now on, whatever the frames' times: a test that fakes the clock cannot
  /// measure its frames.
  void FixQualityStep(int step);
  /// The renderer's quality step (kTopQualityStep: the full look).
  int qualityStep() const { return renderer_->qualityStep(); }
  /// Shows or hides the developer console's panel, the children of the
  /// object carrying `Console` (the console key does this).
  void ToggleConsole();
  bool quitRequested() const { return quit_; }

 private:
  FrontEnd() = default;
  void Render();
  void HandleEvent(const platform::WindowEvent& e);
  void ReadFrame();
  void DrawBanner();

  std::unique_ptr<platform::Window> window_;
  Gl gl_;
  std::unique_ptr<SceneRenderer> renderer_;
  bool imguiContext_ = false;
  bool imguiRenderer_ = false;
  ImFont* font_ = nullptr;
  UiOverlay ui_;
  HudMoments moments_;
  std::unique_ptr<QualityStep> quality_;
  TouchFeed touches_;
  platform::World* world_ = nullptr;
  bool capture_ = false;
  bool captureDepth_ = false;
  bool quit_ = false;
  Picture lastFrame_;
  std::string banner_;
  UiInsets insets_;
};

}  // namespace borer::front
