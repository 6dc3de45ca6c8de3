// The SDL2 window, its OpenGL context and event pump (see platform/Window.h).
// Built into the front-end library only; the platform library never links SDL
// code from here.
#include "platform/Window.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <chrono>

namespace platform {

// Opens an SDL window with its OpenGL context and translates between SDL's event queue and the
// program's WindowEvents. PushEvent puts synthetic input into the same queue that PollEvents
// drains, so real and synthetic input take one path. While draining, PollEvents records the
// pointer, the mouse buttons and Ctrl; BeginImGuiFrame then lays the pointer and buttons over what
// the ImGui backend found. A frame therefore needs PollEvents first, then BeginImGuiFrame. The
// ImGui backend is attached separately and must be shut down while the window still exists.
struct Window::Handles {
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool ctrlHeld = false;     // from key events, synthetic ones included
  bool buttonHeld[3] = {};   // left, right, middle as ImGui counts them
};

namespace {

// ImGui numbers the mouse buttons left, right, middle; SDL left, middle, right.
int ImGuiButton(int sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // Side buttons have no slot in buttonHeld, so PollEvents tests for -1 before indexing with the
    // result.
    default: return -1;
  }
}

// Works on scancodes, which name physical positions, so Key::Console stays on the same key
// whatever the keyboard layout.
Key KeyOf(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_GRAVE: return Key::Console;
    case SDL_SCANCODE_ESCAPE: return Key::Escape;
    case SDL_SCANCODE_SPACE: return Key::Space;
    default: return Key::Other;
  }
}

// Inverse of KeyOf for the named keys. Key::Other becomes SDL_SCANCODE_UNKNOWN, which KeyOf turns
// back into Key::Other, so a pushed key reads back as the same value.
SDL_Scancode ScancodeOf(Key key) {
  switch (key) {
    case Key::Console: return SDL_SCANCODE_GRAVE;
    case Key::Escape: return SDL_SCANCODE_ESCAPE;
    case Key::Space: return SDL_SCANCODE_SPACE;
    case Key::Other: break;
  }
  return SDL_SCANCODE_UNKNOWN;
}

#ifdef __EMSCRIPTEN__
constexpr const char* kContextName = "OpenGL ES 3.0 (WebGL2)";
#else
constexpr const char* kContextName = "OpenGL 3.3 core";
#endif

bool IsCtrl(SDL_Keycode sym) { return sym == SDLK_LCTRL || sym == SDLK_RCTRL; }

// Must run before SDL_CreateWindow, because SDL picks the pixel format along with the window. The
// reset drops whatever an earlier attempt asked for.
void SetContextAttributes(int multisamples) {
  SDL_GL_ResetAttributes();
#ifdef __EMSCRIPTEN__
  // WebGL2, which is OpenGL ES 3.0.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
  // One sample per pixel is no multisampling: 4 asks for one buffer with 4 samples, while 0 and 1
  // both ask for none.
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, multisamples > 1 ? 1 : 0);
  SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, multisamples > 1 ? multisamples : 0);
}

}  // namespace

// Returns null on failure with the reason in `error`, which must point to a string because both
// failure paths write through it. On success the context is current on the calling thread.
std::unique_ptr<Window> Window::Open(const WindowSettings& settings, std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    *error = std::string("cannot start SDL video: ") + SDL_GetError();
    return nullptr;
  }
  // From here on the Window's destructor balances the SDL_InitSubSystem above, so a later failure
  // only has to drop `w`. The earlier return comes before this, as nothing was started then.
  std::unique_ptr<Window> w(new Window());
  w->h_ = std::make_unique<Handles>();
  const char* driver = SDL_GetCurrentVideoDriver();
  const bool offscreen = driver && std::string(driver) == "offscreen";  // no display: no vsync either

  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
  if (settings.resizable) flags |= SDL_WINDOW_RESIZABLE;
  // Multisampling is a nicety: retry without it when the driver refuses.
  auto tryOpen = [&](int samples) {
    SetContextAttributes(samples);
    w->h_->window = SDL_CreateWindow(settings.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     settings.width, settings.height, flags);
    if (!w->h_->window) return false;
    w->h_->context = SDL_GL_CreateContext(w->h_->window);
    if (w->h_->context) return true;
    // The multisample setting is fixed when the window is created, so a retry needs a new window.
    // Clearing the handle keeps the destructor from destroying this one again.
    SDL_DestroyWindow(w->h_->window);
    w->h_->window = nullptr;
    return false;
  };
  const int samples = settings.multisamples;
  // With 4 samples refused, this tries once more with 0. A first attempt with 0 or 1 already asked
  // for none, so repeating it would change nothing.
  if (!tryOpen(samples) && samples > 1) tryOpen(0);
  if (!w->h_->window || !w->h_->context) {
    *error = std::string("cannot open an ") + kContextName + " window: " + SDL_GetError();
    w.reset();  // the destructor quits the subsystem
    return nullptr;
  }
  SDL_GL_MakeCurrent(w->h_->window, w->h_->context);
  // Resizable, but never so small that the portrait UI collapses.
  SDL_SetWindowMinimumSize(w->h_->window, 180, 320);
  // The swap interval belongs to the current context, so this has to follow SDL_GL_MakeCurrent.
  SDL_GL_SetSwapInterval(settings.vsync && !offscreen ? 1 : 0);
  return w;
}

// Tears down in reverse order of creation: the ImGui backend uses the window, the context was made
// from it, and both need the video subsystem. The null checks cover a window that Open gave up on
// halfway.
Window::~Window() {
  if (imgui_) DetachImGui();
  if (h_) {
    if (h_->context) SDL_GL_DeleteContext(h_->context);
    if (h_->window) SDL_DestroyWindow(h_->window);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Empties SDL's queue and returns the translated events in arrival order. Events with no
// WindowEvent counterpart still update the tracked state where they matter, such as a Ctrl release
// or the pointer leaving.
std::vector<WindowEvent> Window::PollEvents() {
  std::vector<WindowEvent> out;
  SDL_Event e;
  const float w = static_cast<float>(width());
  const float h = static_cast<float>(height());
  while (SDL_PollEvent(&e)) {
    // ImGui gets the event before any filtering below, so it also sees key releases and repeats,
    // which produce no WindowEvent.
    if (imgui_) ImGui_ImplSDL2_ProcessEvent(&e);
    WindowEvent ev;
    // SDL_PushEvent does not touch SDL's modifier state, so a synthetic Ctrl shows only in
    // ctrlHeld.
    const bool ctrl = h_->ctrlHeld || (SDL_GetModState() & KMOD_CTRL) != 0;
    ev.ctrl = ctrl;
    switch (e.type) {
      case SDL_QUIT:
        ev.kind = WindowEvent::Kind::Quit;
        out.push_back(ev);
        break;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
          ev.kind = WindowEvent::Kind::Quit;
          out.push_back(ev);
        } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          ev.kind = WindowEvent::Kind::Resized;
          out.push_back(ev);
        } else if (e.window.event == SDL_WINDOWEVENT_LEAVE) {
          // Negative coordinates mean the pointer is outside; BeginImGuiFrame then leaves the
          // backend's position alone.
          mouse_ = {-1, -1};
        }
        break;
      case SDL_MOUSEMOTION:
        mouse_ = {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
        ev.kind = WindowEvent::Kind::MouseMove;
        ev.position = mouse_;
        out.push_back(ev);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const bool down = e.type == SDL_MOUSEBUTTONDOWN;
        mouse_ = {static_cast<float>(e.button.x), static_cast<float>(e.button.y)};
        int b = ImGuiButton(e.button.button);
        if (b >= 0) h_->buttonHeld[b] = down;
        ev.kind = down ? WindowEvent::Kind::MouseDown : WindowEvent::Kind::MouseUp;
        // Keeps SDL's numbering (left 1, middle 2, right 3), unlike buttonHeld, which is indexed
        // ImGui's way. PushEvent expects the same numbering back.
        ev.button = e.button.button;
        ev.position = mouse_;
        out.push_back(ev);
        break;
      }
      case SDL_MOUSEWHEEL:
        ev.kind = WindowEvent::Kind::MouseWheel;
        // preciseY carries fractions of a step; the whole-step count is used when it is zero.
        ev.wheel = e.wheel.preciseY != 0 ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
        // A flipped event reports the opposite sign, so negating it gives both directions one
        // meaning.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) ev.wheel = -ev.wheel;
        ev.position = mouse_;
        out.push_back(ev);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        ev.kind = e.type == SDL_FINGERDOWN   ? WindowEvent::Kind::FingerDown
                  : e.type == SDL_FINGERUP ? WindowEvent::Kind::FingerUp
                                           : WindowEvent::Kind::FingerMove;
        ev.fingerId = static_cast<int64_t>(e.tfinger.fingerId);
        // SDL gives touches as fractions of the window: x 0.5 in a window 360 wide becomes 180.
        // PushEvent divides by the same size to go back.
        ev.position = {e.tfinger.x * w, e.tfinger.y * h};
        out.push_back(ev);
        break;
      case SDL_TEXTINPUT:
        ev.kind = WindowEvent::Kind::Text;
        ev.text = e.text.text;
        out.push_back(ev);
        break;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (IsCtrl(e.key.keysym.sym)) h_->ctrlHeld = e.type == SDL_KEYDOWN;
        if (e.type == SDL_KEYDOWN && !e.key.repeat) {
          ev.kind = WindowEvent::Kind::KeyDown;
          ev.key = KeyOf(e.key.keysym.scancode);
          // Worked out again because `ctrl` was read before ctrlHeld took in this very event:
          // pressing Ctrl itself reports ctrl as true.
          ev.ctrl = h_->ctrlHeld || (e.key.keysym.mod & KMOD_CTRL) != 0;
          out.push_back(ev);
        }
        break;
      default:
        break;
    }
  }
  return out;
}

// Only queues the event; mouse_ and the held flags change when PollEvents reaches it. Mouse
// positions are cut to whole units, so 10.7 arrives as 10.
void Window::PushEvent(const WindowEvent& ev) {
  SDL_Event e;
  SDL_zero(e);
  const Uint32 id = SDL_GetWindowID(h_->window);
  const Uint32 now = SDL_GetTicks();
  const int x = static_cast<int>(ev.position.x);
  const int y = static_cast<int>(ev.position.y);
  // Builds its own event, since the wheel case sends a Ctrl press while `e` is still being filled.
  // The modifier field stays zero, so PollEvents learns of Ctrl from the order of these events.
  auto pushKey = [&](Uint32 type, SDL_Scancode code, SDL_Keycode sym) {
    SDL_Event k;
    SDL_zero(k);
    k.type = type;
    k.key.timestamp = now;
    k.key.windowID = id;
    k.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    k.key.keysym.scancode = code;
    k.key.keysym.sym = sym;
    SDL_PushEvent(&k);
  };
  switch (ev.kind) {
    case WindowEvent::Kind::Quit:
      e.type = SDL_QUIT;
      break;
    case WindowEvent::Kind::Resized:
      e.type = SDL_WINDOWEVENT;
      e.window.windowID = id;
      e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
      e.window.data1 = width();
      e.window.data2 = height();
      break;
    case WindowEvent::Kind::MouseMove:
      e.type = SDL_MOUSEMOTION;
      e.motion.windowID = id;
      e.motion.x = x;
      e.motion.y = y;
      e.motion.xrel = x - static_cast<int>(mouse_.x);
      e.motion.yrel = y - static_cast<int>(mouse_.y);
      break;
    case WindowEvent::Kind::MouseDown:
    case WindowEvent::Kind::MouseUp:
      e.type = ev.kind == WindowEvent::Kind::MouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = id;
      // Button 0 counts as left; other values are already SDL numbers.
      e.button.button = static_cast<Uint8>(ev.button == 0 ? SDL_BUTTON_LEFT : ev.button);
      e.button.state = ev.kind == WindowEvent::Kind::MouseDown ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      break;
    case WindowEvent::Kind::MouseWheel:
      // The wheel event carries no modifiers; a Ctrl press around it does.
      if (ev.ctrl) pushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
      e.type = SDL_MOUSEWHEEL;
      e.wheel.windowID = id;
      // A wheel of 0.5 truncates to 0 here, but PollEvents looks at preciseY first, so the
      // fraction survives.
      e.wheel.y = static_cast<Sint32>(ev.wheel);
      e.wheel.preciseY = ev.wheel;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    case WindowEvent::Kind::FingerDown:
    case WindowEvent::Kind::FingerMove:
    case WindowEvent::Kind::FingerUp:
      e.type = ev.kind == WindowEvent::Kind::FingerDown ? SDL_FINGERDOWN
               : ev.kind == WindowEvent::Kind::FingerUp ? SDL_FINGERUP
                                                        : SDL_FINGERMOTION;
      e.tfinger.touchId = 1;
      e.tfinger.fingerId = static_cast<SDL_FingerID>(ev.fingerId);
      e.tfinger.x = ev.position.x / static_cast<float>(width());
      e.tfinger.y = ev.position.y / static_cast<float>(height());
      e.tfinger.pressure = 1;
      e.tfinger.windowID = id;
      break;
    case WindowEvent::Kind::Text:
      e.type = SDL_TEXTINPUT;
      e.text.windowID = id;
      // The event holds a fixed-size buffer, so longer text is cut to fit with its terminator.
      SDL_strlcpy(e.text.text, ev.text.c_str(), sizeof e.text.text);
      break;
    case WindowEvent::Kind::KeyDown:
      if (ev.ctrl) pushKey(SDL_KEYDOWN, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
      pushKey(SDL_KEYDOWN, ScancodeOf(ev.key), SDL_GetKeyFromScancode(ScancodeOf(ev.key)));
      pushKey(SDL_KEYUP, ScancodeOf(ev.key), SDL_GetKeyFromScancode(ScancodeOf(ev.key)));
      if (ev.ctrl) pushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
      // The presses and releases are already queued and `e` was never given a type, so the common
      // push below must not run.
      return;
  }
  e.common.timestamp = now;
  SDL_PushEvent(&e);
  // Released only after the wheel event is queued; any earlier and PollEvents would clear ctrlHeld
  // before reading the wheel.
  if (ev.kind == WindowEvent::Kind::MouseWheel && ev.ctrl) pushKey(SDL_KEYUP, SDL_SCANCODE_LCTRL, SDLK_LCTRL);
}

// Needs an existing ImGui context, since the backend stores its state there. Repeated calls do
// nothing.
void Window::AttachImGui() {
  if (imgui_) return;
  ImGui_ImplSDL2_InitForOpenGL(h_->window, h_->context);
  imgui_ = true;
}

// Call before the ImGui context is destroyed; the destructor does it otherwise, so that context
// must then outlive the window.
void Window::DetachImGui() {
  if (!imgui_) return;
  ImGui_ImplSDL2_Shutdown();
  imgui_ = false;
}

// Belongs before ImGui::NewFrame, which consumes the input set here.
void Window::BeginImGuiFrame() {
  if (!imgui_) return;
  ImGui_ImplSDL2_NewFrame();
  // The backend asks SDL for the pointer, which knows nothing of synthetic
  // events and reads nothing offscreen; the events this window saw are the
  // truth for both.
  ImGuiIO& io = ImGui::GetIO();
  if (mouse_.x >= 0 && mouse_.y >= 0) io.MousePos = ImVec2(mouse_.x, mouse_.y);
  // Or-ing only adds presses: a button the backend reports as down stays down even if buttonHeld
  // is already false.
  for (int b = 0; b < 3; ++b) io.MouseDown[b] = io.MouseDown[b] || h_->buttonHeld[b];
}

const char* Window::GlslVersion() {
#ifdef __EMSCRIPTEN__
  return "#version 300 es";
#else
  return "#version 330 core";
#endif
}

// GLSL wants the version directive ahead of all other code, so this text must start the shader
// source. Unlike GlslVersion, it ends in a newline and can be joined directly to what follows.
const char* Window::ShaderPrelude() {
#ifdef __EMSCRIPTEN__
  // GLSL ES has no default float precision in fragment shaders.
  return "#version 300 es\nprecision highp float;\nprecision highp int;\n";
#else
  return "#version 330 core\n";
#endif
}

void Window::SwapBuffers() { SDL_GL_SwapWindow(h_->window); }

void* Window::GetProcAddress(const char* name) const { return SDL_GL_GetProcAddress(name); }

// In window units, the same as mouse positions, not pixels.
int Window::width() const {
  int w = 0;
  SDL_GetWindowSize(h_->window, &w, nullptr);
  return w;
}

int Window::height() const {
  int h = 0;
  SDL_GetWindowSize(h_->window, nullptr, &h);
  return h;
}

// In pixels, for viewports: a window 360 units wide on a display scaled by two gives 720.
int Window::drawableWidth() const {
  int w = 0;
  SDL_GL_GetDrawableSize(h_->window, &w, nullptr);
  return w;
}

int Window::drawableHeight() const {
  int h = 0;
  SDL_GL_GetDrawableSize(h_->window, nullptr, &h);
  return h;
}

// SDL returns null when no video driver is running, which becomes an empty string.
std::string Window::videoDriver() const {
  const char* d = SDL_GetCurrentVideoDriver();
  return d ? d : "";
}

double Window::Seconds() {
  using Clock = std::chrono::steady_clock;
  // Set on the first call, so times count from then, and the steady clock keeps them from jumping
  // when the system time changes.
  static const Clock::time_point start = Clock::now();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace platform
