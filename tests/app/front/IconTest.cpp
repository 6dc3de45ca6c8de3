// The CPU rasteriser of draw lists, and the app's icon drawn with it: the
// picture in memory and the borer_icon tool run as a program.
#include <gtest/gtest.h>
#include <imgui.h>
#include <stb_image.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/front/AppIcon.h"
#include "app/front/CpuRaster.h"
#include "app/front/Icons.h"

using borer::front::CpuRaster;
using borer::front::RgbaImage;

namespace {

/// One draw list in a context of its own, rasterised without a texture.
RgbaImage Rasterise(int width, int height, const std::function<void(ImDrawList&)>& draw,
                    ImDrawListFlags flags = ImDrawListFlags_None) {
  // ImGui makes a new context current when no other is, so the calls below reach this one as long
  // as none is left alive. The list is built on the context's shared data, so the context goes
  // after the raster has read the list.
  ImGuiContext* context = ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  ImDrawList list(ImGui::GetDrawListSharedData());
  // The reset gives the list its first draw command, which the pushes below write into, and puts
  // the context's default flags in place. It has to come before both the pushes and the caller's
  // `flags`.
  list._ResetForNewFrame();
  list.Flags = flags;
  list.PushClipRect(ImVec2(0, 0), ImVec2(static_cast<float>(width), static_cast<float>(height)));
  list.PushTextureID(nullptr);
  draw(list);
  CpuRaster raster(width, height);
  raster.Draw(list);
  ImGui::DestroyContext(context);
  return raster.Image();
}

// A pixel and its colour from 0 to 255, not multiplied by alpha: blue at half coverage is 0, 0,
// 255, 128.
struct Expect {
  int x, y;
  int r, g, b, a;
};

struct RasterCase {
  const char* name;
  std::function<void(ImDrawList&)> draw;
  std::vector<Expect> pixels;
};

TEST(CpuRasterTest, DrawsTrianglesAsARendererWould) {
  const std::vector<RasterCase> cases = {
      {"an opaque rectangle covers exactly its pixels",
       [](ImDrawList& l) { l.AddRectFilled(ImVec2(2, 3), ImVec2(6, 7), IM_COL32(255, 0, 0, 255)); },
       {{2, 3, 255, 0, 0, 255}, {5, 6, 255, 0, 0, 255}, {1, 3, 0, 0, 0, 0}, {6, 6, 0, 0, 0, 0}, {2, 7, 0, 0, 0, 0}}},
      {"a translucent quad's shared diagonal is drawn once, with no gap",
       [](ImDrawList& l) {
         // The two triangles meet along (0,0)-(10,10), where four of the pixels below lie.
         // Blending both there would give alpha 128 + 128 * 127/255, about 192; a gap would give
         // 0.
         l.AddQuadFilled(ImVec2(0, 0), ImVec2(10, 0), ImVec2(10, 10), ImVec2(0, 10), IM_COL32(0, 0, 255, 128));
       },
       {{0, 0, 0, 0, 255, 128}, {5, 5, 0, 0, 255, 128}, {4, 4, 0, 0, 255, 128}, {9, 9, 0, 0, 255, 128},
        {3, 6, 0, 0, 255, 128}}},
      {"half-transparent white over opaque red blends source-over",
       [](ImDrawList& l) {
         l.AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(255, 0, 0, 255));
         // Green and blue rise to 255 * 128/255 = 128, within the tolerance of 127, while red
         // stays at 255. This rectangle ends at x = 2, so pixel 3 keeps the plain red.
         l.AddRectFilled(ImVec2(0, 0), ImVec2(2, 4), IM_COL32(255, 255, 255, 128));
       },
       {{0, 1, 255, 127, 127, 255}, {3, 1, 255, 0, 0, 255}}},
      {"translucent over clear keeps the colour and the coverage",
       [](ImDrawList& l) {
         l.AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(0, 255, 0, 64));
         // The second layer covers 64/255 of what the first left open: 64 + 64 * 191/255 = 112.
         // Green stays 255, as low coverage must not darken the colour.
         l.AddRectFilled(ImVec2(0, 0), ImVec2(4, 4), IM_COL32(0, 255, 0, 64));
       },
       {{1, 1, 0, 255, 0, 112}}},
      {"the clip rectangle bounds what is drawn",
       [](ImDrawList& l) {
         // The right edge is exclusive: column 2 is drawn and column 3 stays clear, though the
         // rectangle runs on to 10.
         l.PushClipRect(ImVec2(0, 0), ImVec2(3, 10));
         l.AddRectFilled(ImVec2(0, 0), ImVec2(10, 10), IM_COL32(255, 255, 255, 255));
         l.PopClipRect();
       },
       {{2, 5, 255, 255, 255, 255}, {3, 5, 0, 0, 0, 0}}},
      {"a vertex colour gradient is interpolated",
       [](ImDrawList& l) {
         // Colours are taken at pixel centres: 250 * 0.5/10 = 12.5 in column 0 and 250 * 9.5/10 =
         // 237.5 in column 9, hence 13 and 238 below.
         l.AddRectFilledMultiColor(ImVec2(0, 0), ImVec2(10, 2), IM_COL32(0, 0, 0, 255), IM_COL32(250, 0, 0, 255),
                                   IM_COL32(250, 0, 0, 255), IM_COL32(0, 0, 0, 255));
       },
       {{0, 0, 13, 0, 0, 255}, {9, 1, 238, 0, 0, 255}}},
  };
  for (const RasterCase& c : cases) {
    SCOPED_TRACE(c.name);
    const RgbaImage image = Rasterise(10, 10, c.draw);
    for (const Expect& e : c.pixels) {
      const uint8_t* p = image.At(e.x, e.y);
      SCOPED_TRACE("pixel " + std::to_string(e.x) + "," + std::to_string(e.y));
      EXPECT_NEAR(p[3], e.a, 1);
      // A clear pixel has no meaningful colour, so its alpha alone is compared.
      if (e.a > 0) {
        EXPECT_NEAR(p[0], e.r, 2);
        EXPECT_NEAR(p[1], e.g, 2);
        EXPECT_NEAR(p[2], e.b, 2);
      }
    }
  }
}

// The flag has to be passed in, because Rasterise otherwise turns the fringe off and the rim would
// have no partly covered pixels to count.
TEST(CpuRasterTest, AntiAliasedEdgesFadeOut) {
  // ImGui's fringe: a circle's rim pixels are partly covered, none outside it.
  const RgbaImage image = Rasterise(
      40, 40, [](ImDrawList& l) { l.AddCircleFilled(ImVec2(20, 20), 12, IM_COL32(255, 255, 255, 255), 48); },
      ImDrawListFlags_AntiAliasedFill);
  EXPECT_EQ(image.At(20, 20)[3], 255);
  EXPECT_EQ(image.At(2, 2)[3], 0);
  int partial = 0;
  // Row 20 passes through the centre, so it crosses the rim near x = 8 and x = 32.
  for (int x = 0; x < 40; ++x)
    if (image.At(x, 20)[3] > 0 && image.At(x, 20)[3] < 255) ++partial;
  EXPECT_GE(partial, 2);  // one on each side
}

// ---- the app's icon -----------------------------------------------------------

uint8_t Byte(float v) { return static_cast<uint8_t>(std::lround(v * 255)); }

// The constant's channels are fractions scaled to bytes by Byte. One step of slack per channel
// allows for rounding; alpha must be exactly 255.
bool IsBackground(const uint8_t* p) {
  const auto bg = borer::front::kAppIconBackground;
  return std::abs(p[0] - Byte(bg.r)) <= 1 && std::abs(p[1] - Byte(bg.g)) <= 1 && std::abs(p[2] - Byte(bg.b)) <= 1 &&
         p[3] == 255;
}

TEST(AppIconTest, FullBleedWithItsPictureInsideTheLaunchersCircle) {
  for (int size : {48, 192, 512}) {
    SCOPED_TRACE(size);
    const RgbaImage icon = borer::front::RenderAppIcon(size);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    // Opaque everywhere, so a launcher's mask never shows through it.
    int drawn = 0, outsideCircle = 0;
    const float half = static_cast<float>(size) / 2;
    for (int y = 0; y < size; ++y) {
      for (int x = 0; x < size; ++x) {
        const uint8_t* p = icon.At(x, y);
        ASSERT_EQ(p[3], 255) << x << "," << y;
        const float dx = static_cast<float>(x) + 0.5f - half, dy = static_cast<float>(y) + 0.5f - half;
        // Distances run from the icon's middle to pixel centres. At size 192 `half` is 96, so a
        // pixel centre more than 76.8 away must show plain background.
        const bool outside = std::sqrt(dx * dx + dy * dy) > 0.8f * half;
        if (!IsBackground(p)) {
          ++drawn;
          if (outside) ++outsideCircle;
        }
      }
    }
    EXPECT_EQ(outsideCircle, 0);
    // A circle of 0.8 * half covers about half the square, so with nothing outside it the picture
    // fills between a quarter and a half of the icon.
    EXPECT_GT(drawn, size * size / 4);
    // The drill's orange and the coin's gold are both in it.
    bool orange = false, gold = false;
    for (size_t i = 0; i < icon.pixels.size(); i += 4) {
      const uint8_t* p = &icon.pixels[i];
      // The ranges are loose and one matching pixel is enough, but it has to be found at each
      // size, 48 included.
      if (p[0] > 220 && p[1] > 90 && p[1] < 130 && p[2] < 90) orange = true;
      if (p[0] > 230 && p[1] > 190 && p[2] < 40) gold = true;
    }
    EXPECT_TRUE(orange);
    EXPECT_TRUE(gold);
  }
}

// ---- borer_icon as a program ----------------------------------------------------

struct ToolRun {
  int exitCode = -1;
  std::string err;
};

// Wraps `s` in single quotes for the shell. A quote inside closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'. An empty string becomes '' and still counts as
// an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

class IconToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // The random number keeps test processes running side by side out of each other's folders.
    dir = std::filesystem::path(::testing::TempDir()) / ("borer_icon_" + std::to_string(rd()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    // With an error code the removal does not throw, so a failed clean-up does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  ToolRun Run(const std::vector<std::string>& args) const {
    std::string command = Quote(BORER_ICON_EXE);
    for (const std::string& a : args) command += " " + Quote(a);
    const std::string err = (dir / "stderr.txt").string();
    // The redirection empties stderr.txt at the start of each run, so `err` holds the messages of
    // this run alone.
    command += " >/dev/null 2>" + Quote(err) + " </dev/null";
    const int status = std::system(command.c_str());
    ToolRun r;
    // system() returns a wait status, not the exit code: on Linux an exit with 2 arrives as 512.
    // If the shell did not exit normally the result is -1, which no case expects.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err);
    std::stringstream ss;
    ss << in.rdbuf();
    r.err = ss.str();
    return r;
  }
  std::filesystem::path dir;
};

TEST_F(IconToolTest, WritesThePngOfTheSizeAsked) {
  for (int size : {16, 192}) {
    const std::string out = (dir / ("icon-" + std::to_string(size) + ".png")).string();
    const ToolRun r = Run({std::to_string(size), out});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    int w = 0, h = 0, channels = 0;
    // The last argument makes stb expand the pixels to four channels, while `channels` still
    // reports what the file holds. That is how the check below proves the PNG has alpha.
    unsigned char* pixels = stbi_load(out.c_str(), &w, &h, &channels, 4);
    ASSERT_NE(pixels, nullptr) << out;
    EXPECT_EQ(w, size);
    EXPECT_EQ(h, size);
    EXPECT_EQ(channels, 4);
    // The very picture the program draws in memory.
    const RgbaImage expected = borer::front::RenderAppIcon(size);
    EXPECT_TRUE(std::equal(expected.pixels.begin(), expected.pixels.end(), pixels));
    stbi_image_free(pixels);
  }
}

// Exit code 2 stands for a command line the tool refuses and 1 for a file it cannot write. `says`
// need only occur somewhere in stderr. "64px" shows that a number with trailing characters is
// refused, not cut to 64.
TEST_F(IconToolTest, RefusesBadCommandLinesAndUnwritableFiles) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::string ok = (dir / "x.png").string();
  const std::string unwritable = (dir / "no-such-folder" / "x.png").string();
  const std::vector<Case> cases = {
      {{}, 2, "usage: borer_icon SIZE OUT.png"},
      {{"64"}, 2, "two arguments"},
      {{"64", ok, "extra"}, 2, "two arguments"},
      {{"big", ok}, 2, "'big'"},
      {{"64px", ok}, 2, "'64px'"},
      {{"8", ok}, 2, "out of range"},
      {{"5000", ok}, 2, "out of range"},
      {{"64", unwritable}, 1, "cannot write"},
  };
  for (const Case& c : cases) {
    const ToolRun r = Run(c.args);
    SCOPED_TRACE(c.says);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // Several refused runs named this path, so one check after the loop shows that none of them left
  // a file there.
  EXPECT_FALSE(std::filesystem::exists(ok));
}

}  // namespace
