/*
 * Runs the frame loop's work for one window: collects input, steps the world, draws scene and
 * overlay, then optionally copies the pixels out before presenting. Open builds the pieces in
 * dependency order (window, GL table, ImGui, scene renderer) and the destructor takes them down
 * again, also after a failed Open. With a world attached, drawing is reached through the callback
 * that Attach installs; without one, Frame calls Render itself. WritePng stands apart and turns a
 * captured picture into a file.
 */
#include "app/front/FrontEnd.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "game/economy/Console.h"

namespace borer::front {

using platform::WindowEvent;

namespace {

// The UI and label font: a bold sans face from the system when there is one,
// else ImGui's own. One large size, scaled down when drawn.
constexpr float kFontPixels = 64.0f;
// Tried in this order; a file that is absent or that ImGui cannot load passes the turn to the
// next.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/TTF/DejaVuSans-Bold.ttf",
    "/usr/share/fonts/dejavu/DejaVuSans-Bold.ttf",
};

// The user pointer must be the Window that Open hands to Gl::Load together with this function.
void* LookupGl(const char* name, void* user) { return static_cast<platform::Window*>(user)->GetProcAddress(name); }

// Appending means the encoder may deliver its output in any number of pieces.
void AppendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

}  // namespace

// The PNG is encoded in memory before the file is opened, so a failed encoding leaves an existing
// file at the path untouched. The error pointer is written without a check and must not be null.
bool WritePng(const Picture& picture, const std::string& path, std::string* error) {
  if (picture.empty()) {
    *error = "no frame has been rendered";
    return false;
  }
  std::string png;
  if (!stbi_write_png_to_func(AppendBytes, &png, picture.width, picture.height, 4, picture.rgba.data(),
                              picture.width * 4)) {
    *error = "cannot encode the picture as PNG";
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  out.write(png.data(), static_cast<std::streamsize>(png.size()));
  // Closing flushes what the stream still buffers, so a write that fails only then, on a full disk
  // for instance, is caught by the check that follows.
  out.close();
  if (!out) {
    *error = "cannot write " + path;
    return false;
  }
  return true;
}

// Any early return destroys the half-built object, so the destructor has to cope with every stage
// reached here. The window comes first because the GL functions are looked up through it.
std::unique_ptr<FrontEnd> FrontEnd::Open(const platform::WindowSettings& settings, std::string* error) {
  std::unique_ptr<FrontEnd> f(new FrontEnd());
  f->window_ = platform::Window::Open(settings, error);
  if (!f->window_) return nullptr;
  std::string missing;
  if (!f->gl_.Load(LookupGl, f->window_.get(), &missing)) {
    *error = "the OpenGL context lacks " + missing;
    return nullptr;
  }

  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  // Set as soon as the context exists, so a failure in a later step still destroys it.
  f->imguiContext_ = true;
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // the front end keeps no files of its own
  io.LogFilename = nullptr;
  ImGui::StyleColorsLight();
  for (const char* file : kFontFiles) {
    if (!std::filesystem::exists(file)) continue;
    ImFontConfig config;
    config.OversampleH = 2;
    f->font_ = io.Fonts->AddFontFromFileTTF(file, kFontPixels, &config);
    if (f->font_) break;
  }
  // Reached when no listed file gave a font; font_ is used unchecked by the banner, so it needs a
  // value here.
  if (!f->font_) {
    ImFontConfig config;
    config.SizePixels = kFontPixels;
    f->font_ = io.Fonts->AddFontDefault(&config);
  }
  f->window_->AttachImGui();
  if (!ImGui_ImplOpenGL3_Init(platform::Window::GlslVersion())) {
    *error = "cannot set up ImGui's OpenGL renderer";
    return nullptr;
  }
  f->imguiRenderer_ = true;

  f->renderer_ = std::make_unique<SceneRenderer>(f->gl_);
  if (!f->renderer_->Init(error)) return nullptr;
  // The lambda keeps a raw pointer, which stays valid because the object lives on the heap, cannot
  // be copied, and owns the overlay that holds the lambda.
  FrontEnd* self = f.get();
  f->ui_.SetDrawScale([self](const platform::GameObject* g) { return self->moments_.DrawScale(g); });
  return f;
}

// The order matters: the world loses its callback first, then the GL users go while the window and
// its context still exist. ImGui's two backends shut down before the ImGui context they are
// registered with, and the window goes last.
FrontEnd::~FrontEnd() {
  Detach();
  renderer_.reset();
  if (imguiRenderer_) ImGui_ImplOpenGL3_Shutdown();
  if (window_) window_->DetachImGui();
  if (imguiContext_) ImGui::DestroyContext();
  window_.reset();
}

// Detaching first keeps a previously attached world from calling back into this front end.
void FrontEnd::Attach(platform::World& world) {
  Detach();
  world_ = &world;
  world.SetOnRender([this] { Render(); });
}

void FrontEnd::Detach() {
  if (world_) world_->SetOnRender(nullptr);
  world_ = nullptr;
}

// Selection starts from the step the renderer has now, so switching it on causes no jump by
// itself.
void FrontEnd::ChooseQualityFromFrameTimes(double budgetSeconds) {
  quality_ = std::make_unique<QualityStep>(budgetSeconds, renderer_->qualityStep());
}

// Dropping quality_ stops Frame from overriding the fixed step. The particle detail is set here
// too, since Frame updates it only while quality_ exists.
void FrontEnd::FixQualityStep(int step) {
  quality_.reset();
  renderer_->SetQualityStep(std::clamp(step, 0, kTopQualityStep));
  moments_.SetDetail(QualityOf(renderer_->qualityStep()).particles);
}

bool FrontEnd::Frame(float seconds) {
  if (quality_) {
    renderer_->SetQualityStep(quality_->Record(seconds));
    moments_.SetDetail(QualityOf(renderer_->qualityStep()).particles);
  }
  for (const WindowEvent& e : window_->PollEvents()) HandleEvent(e);
  if (world_) {
    // Touches go in after the events are handled and before the step, so the world sees this
    // frame's input rather than the last one's.
    touches_.Fill(world_->input());
    world_->Step(seconds);
  } else {
    Render();
  }
  // Read before the swap, because the back buffer's contents are undefined afterwards.
  if (capture_) ReadFrame();
  window_->SwapBuffers();
  return !quit_;
}

// The touch feed gets every event, even those the UI also takes; the UI itself follows button 1
// alone.
void FrontEnd::HandleEvent(const WindowEvent& e) {
  touches_.OnEvent(e, static_cast<float>(window_->height()));
  switch (e.kind) {
    case WindowEvent::Kind::Quit:
      quit_ = true;
      break;
    case WindowEvent::Kind::MouseDown:
      if (e.button == 1) ui_.PointerDown(e.position);
      break;
    case WindowEvent::Kind::MouseMove:
      ui_.PointerMove(e.position);
      break;
    case WindowEvent::Kind::MouseUp:
      if (e.button == 1) ui_.PointerUp(e.position);
      break;
    case WindowEvent::Kind::KeyDown:
      // The console key types into a focused text field instead.
      if (e.key == platform::Key::Console && !ImGui::GetIO().WantTextInput) ToggleConsole();
      break;
    default:
      break;
  }
}

// Only the first active object with a Console is toggled. Each child flips its own state, so
// children that differ stay different.
void FrontEnd::ToggleConsole() {
  if (!world_) return;
  // The console's object stays on (its component resolves the game state
  // before the first frame); its panel, the children, is what shows.
  for (platform::GameObject* g : world_->Objects()) {
    if (!g->GetComponent<Console>() || !g->activeInHierarchy()) continue;
    for (platform::Transform* child : g->transform().children())
      child->gameObject()->SetActive(!child->gameObject()->activeSelf());
    return;
  }
}

// The end starts one past the lead byte, so each pass consumes at least a byte and malformed input
// still terminates. For the bytes 61 C3 A9 the first event carries 61 and the second C3 A9.
void FrontEnd::TypeText(const std::string& utf8) {
  size_t at = 0;
  while (at < utf8.size()) {
    // One UTF-8 sequence: a lead byte and the continuation bytes after it.
    size_t end = at + 1;
    while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
    platform::WindowEvent e;
    e.kind = platform::WindowEvent::Kind::Text;
    e.text = utf8.substr(at, end - at);
    window_->PushEvent(e);
    at = end;
  }
}

// The scene reaches the framebuffer at once, while ImGui shapes are only collected until the draw
// data is rendered at the end; that is what puts the overlay on top. The overlay calls must fall
// between NewFrame and ImGui::Render.
void FrontEnd::Render() {
  ImGui_ImplOpenGL3_NewFrame();
  window_->BeginImGuiFrame();
  ImGui::NewFrame();

  LabelFont labels;
  labels.font = font_;
  labels.texture = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ImGui::GetIO().Fonts->TexID));
  // Two sizes are in use: GL viewports take the drawable size, while the overlay and moments are
  // laid out in the window's own size.
  const int dw = window_->drawableWidth(), dh = window_->drawableHeight();
  if (world_) {
    renderer_->Render(*world_, dw, dh, labels);
    const float w = static_cast<float>(window_->width()), h = static_cast<float>(window_->height());
    ui_.Draw(*world_, w, h, font_, insets_);
    moments_.Update(*world_, ui_, renderer_->viewProjection(), w, h, ImGui::GetBackgroundDrawList());
  } else {
    gl_.Viewport(0, 0, dw, dh);
    gl_.ClearColor(0, 0, 0, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  }
  DrawBanner();

  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// Text size follows the window height with a floor: a height of 900 gives 20 with padding 8, and
// anything below 630 gives 14.
void FrontEnd::DrawBanner() {
  if (banner_.empty()) return;
  // Over everything, HUD included: a dark red strip with white text, wrapped
  // to the window's width; the strip runs up under a notch, its text below it.
  const float w = static_cast<float>(window_->width());
  // Negative insets count as zero, so they cannot push the text off the edge.
  const float left = std::max(0.0f, insets_.left), top = std::max(0.0f, insets_.top);
  const float textWidth = std::max(1.0f, w - left - std::max(0.0f, insets_.right));
  const float size = std::max(14.0f, static_cast<float>(window_->height()) / 45.0f);
  const float pad = size * 0.4f;
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 text = font_->CalcTextSizeA(size, FLT_MAX, textWidth - 2 * pad, banner_.c_str());
  draw->AddRectFilled(ImVec2(0, 0), ImVec2(w, top + text.y + 2 * pad), IM_COL32(150, 20, 20, 235));
  draw->AddText(font_, size, ImVec2(left + pad, top + pad), IM_COL32(255, 255, 255, 255), banner_.c_str(), nullptr,
                textWidth - 2 * pad);
}

// GL returns rows from the bottom, so they are copied in reverse: with three rows, picture row 0
// comes from GL row 2. A window without area leaves the previous capture as it was.
void FrontEnd::ReadFrame() {
  const int w = window_->drawableWidth(), h = window_->drawableHeight();
  if (w <= 0 || h <= 0) return;
  std::vector<uint8_t> bottomUp(static_cast<size_t>(w) * h * 4);
  // Asks for rows without padding, which the buffer size and the row arithmetic below rely on.
  gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
  gl_.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  lastFrame_.width = w;
  lastFrame_.height = h;
  lastFrame_.rgba.resize(bottomUp.size());
  const size_t row = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::copy_n(&bottomUp[static_cast<size_t>(h - 1 - y) * row], row, &lastFrame_.rgba[static_cast<size_t>(y) * row]);
  // A window frame keeps its alpha for the compositor; the picture is opaque.
  for (size_t i = 3; i < lastFrame_.rgba.size(); i += 4) lastFrame_.rgba[i] = 255;
  // Cleared each time so that depth from an earlier capture never accompanies newer colours.
  lastFrame_.depth.clear();
  if (captureDepth_) {
    std::vector<float> depth(static_cast<size_t>(w) * h);
    gl_.ReadPixels(0, 0, w, h, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    lastFrame_.depth.resize(depth.size());
    for (int y = 0; y < h; ++y)
      std::copy_n(&depth[static_cast<size_t>(h - 1 - y) * w], w, &lastFrame_.depth[static_cast<size_t>(y) * w]);
  }
}

}  // namespace borer::front
