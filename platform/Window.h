#pragma once
// The game's window: an SDL2 window with an OpenGL 3.3 core context (in the
// browser: a canvas with WebGL2, OpenGL ES 3.0), its
// event pump turned into plain input events, and the platform half of Dear
// ImGui's frame. Only the window front end links it (platform/window/), so
// the headless program never needs a display.
//
// Coordinates are window coordinates with the origin at the top left; the
// drawable (framebuffer) may be larger on high-density screens.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace platform {

struct WindowSettings {
  std::string title = "Borer";
  int width = 720;
  int height = 1280;
  bool resizable = true;
  /// Wait for the display's refresh on each swap (ignored offscreen).
  bool vsync = true;
  /// Samples per pixel for smoother edges; 0 or 1 for none. Opening falls
  /// back to none when the driver refuses.
  int multisamples = 4;
};

/// Keys the front end reacts to; everything else reads as Other.
enum class Key { Other, Console, Escape, Space };

/// One input or window event, in window coordinates.
struct WindowEvent {
  enum class Kind {
    Quit,
    Resized,
    MouseMove,
    MouseDown,
    MouseUp,
    MouseWheel,
    FingerDown,
    FingerMove,
    FingerUp,
    KeyDown,
    /// Typed text (UTF-8), as the keyboard's text input delivers it.
    Text,
  };
  Kind kind = Kind::MouseMove;
  /// Mouse button: 1 left, 2 middle, 3 right.
  int button = 0;
  /// Mouse or finger position in window coordinates.
  Vector2 position;
  /// Wheel notches, positive away from the user.
  float wheel = 0;
  int64_t fingerId = 0;
  Key key = Key::Other;
  /// Ctrl was held (mouse, wheel and key events).
  bool ctrl = false;
  /// Text events: what was typed.
  std::string text;
};

class Window {
 public:
  /// Opens the window and makes its OpenGL 3.3 core context current; null
  /// with `error` when SDL, the window or the context cannot be made.
  static std::unique_ptr<Window> Open(const WindowSettings& settings, std::string* error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Drains SDL's queue (also feeding ImGui once attached) into plain events.
  std::vector<WindowEvent> PollEvents();
  /// Puts a synthetic event into SDL's own queue, so it takes the same path as
  /// a real one (scripted input and the front end's tests).
  void PushEvent(const WindowEvent& event);

  /// Connects the SDL side of Dear ImGui to this window; the caller has
  /// created the ImGui context. Detach before destroying that context.
  void AttachImGui();
  void DetachImGui();
  /// The platform half of an ImGui frame: display size, time, keyboard, and
  /// the mouse position as this window last saw it (also synthetic events).
  void BeginImGuiFrame();

  void SwapBuffers();
  /// The GLSL version line of this window's context ("#version 330 core" on
  /// the desktop, "#version 300 es" in the browser), without a line break.
  static const char* GlslVersion();
  /// The lines every shader of this window's context starts with: the
  /// version line and, in the browser, default precisions.
  static const char* ShaderPrelude();
  /// Address of an OpenGL function of the current context (null when absent).
  void* GetProcAddress(const char* name) const;

  int width() const;
  int height() const;
  int drawableWidth() const;
  int drawableHeight() const;
  /// The SDL video driver in use ("x11", "wayland", "offscreen", ...).
  std::string videoDriver() const;
  bool offscreen() const { return videoDriver() == "offscreen"; }
  /// Last mouse position seen in events, window coordinates.
  Vector2 mousePosition() const { return mouse_; }

  /// Monotonic seconds since an arbitrary start (the real frame clock).
  static double Seconds();

 private:
  Window() = default;
  struct Handles;
  std::unique_ptr<Handles> h_;
  bool imgui_ = false;
  Vector2 mouse_{-1, -1};
};

}  // namespace platform
