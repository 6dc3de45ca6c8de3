// The app's icon as image files (see AppIcon.h).
#include "app/front/AppIcon.h"

#include <imgui.h>
#include <stb_image_write.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/front/Icons.h"

namespace borer::front {

namespace {

constexpr int kSmallest = 16, kLargest = 4096;

// A Dear ImGui context of its own for the one frame the icon takes, so the
// tool needs no window and leaves any other context alone.
class IconFrame {
 public:
  // The current context is saved before the new one is created. CreateContext makes the new
  // context current only if there was none, hence the explicit switch that follows.
  explicit IconFrame(int size) : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // Stops Dear ImGui from saving an imgui.ini file in the working directory.
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(static_cast<float>(size), static_cast<float>(size));
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    // Builds the font atlas, which has to exist before NewFrame. The pixels belong to the atlas,
    // so they last only as long as this context.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &textureWidth_, &textureHeight_);
    texture_ = pixels;
    ImGui::NewFrame();
  }
  ~IconFrame() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  IconFrame(const IconFrame&) = delete;
  IconFrame& operator=(const IconFrame&) = delete;

  // The background list needs no ImGui window to draw into.
  ImDrawList* list() const { return ImGui::GetBackgroundDrawList(); }
  RgbaImage Finish(int size) const {
    // Render closes the frame and produces the draw data, so all drawing must be done before this
    // call.
    ImGui::Render();
    CpuRaster raster(size, size, texture_, textureWidth_, textureHeight_);
    raster.Draw(*ImGui::GetDrawData());
    return raster.Image();
  }

 private:
  ImGuiContext* previous_;
  ImGuiContext* context_;
  const unsigned char* texture_ = nullptr;
  int textureWidth_ = 0, textureHeight_ = 0;
};

int Usage(const char* why) {
  std::fprintf(stderr, "borer_icon: %s\nusage: borer_icon SIZE OUT.png   (SIZE in pixels, %d to %d)\n", why,
               kSmallest, kLargest);
  return 2;
}

}  // namespace

RgbaImage RenderAppIcon(int size) {
  // The frame must outlive Finish, which still reads the atlas pixels. The size is not checked
  // here; RunIconTool checks it for the command line.
  IconFrame frame(size);
  const float s = static_cast<float>(size);
  DrawAppIcon(frame.list(), UiRect{0, 0, s, s});
  return frame.Finish(size);
}

bool WriteAppIconPng(int size, const std::string& path, std::string* error) {
  const RgbaImage image = RenderAppIcon(size);
  // Cleared first so that an error left by an earlier call is not reported as the cause.
  errno = 0;
  if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(), image.width * 4) == 0) {
    if (error) *error = "cannot write " + path + (errno ? std::string(": ") + std::strerror(errno) : std::string());
    return false;
  }
  return true;
}

int RunIconTool(int argc, const char* const* argv) {
  if (argc != 3) return Usage("expected two arguments, SIZE and OUT.png");
  const std::string_view text = argv[1];
  int size = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), size);
  // Requiring the parse to reach the end of the text refuses "64px", and a number too large for an
  // int also fails here.
  if (ec != std::errc() || end != text.data() + text.size())
    return Usage(("SIZE must be a whole number of pixels, not '" + std::string(text) + "'").c_str());
  if (size < kSmallest || size > kLargest)
    return Usage(("SIZE " + std::string(text) + " is out of range").c_str());
  std::string error;
  if (!WriteAppIconPng(size, argv[2], &error)) {
    std::fprintf(stderr, "borer_icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace borer::front
