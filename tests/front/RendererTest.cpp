// The scene renderer on a small demo scene: placement from the main camera,
// what is not drawn, labels, particle bursts, field of view, screenshots.
#include <stb_image.h>

#include <memory>

#include "platform/rendering.h"
#include "platform/scene.h"
#include "tests/front/FrontTestSupport.h"
#include "tests/platform/scratch_folder.h"

using namespace platform;
using namespace front_test;

namespace {

// The cases build small scenes in a World, draw them through an offscreen FrontEnd and judge the
// picture by counting pixels of one hue inside a region. Shape adds coloured meshes, the hue
// predicates recognise their pixels after shading, and the fixture supplies the camera, the
// regions and Render, which advances one frame. Changes to the scene show only in a frame drawn
// after them, so a case edits the world, renders, and takes its counts before rendering again.
// Some cases also check the renderer's stats, which tell what was drawn apart from how it looks.
constexpr Color kRed{0.9f, 0.1f, 0.1f};
constexpr Color kGreen{0.1f, 0.8f, 0.15f};
constexpr Color kBlue{0.1f, 0.2f, 0.9f};
constexpr Color kYellow{0.95f, 0.85f, 0.1f};
constexpr Color kMagenta{0.85f, 0.1f, 0.8f};
// Grey at 0.2 is about 51 in each channel, below the floors of all the hue predicates, so bare
// background is never counted as a shape.
constexpr Color kBackground{0.2f, 0.2f, 0.2f};

// The position is local, so under a parent it is an offset from it. Each shape gets its own
// Material, so a colour belongs to one object, and the renderer is returned for callers to set its
// size, turn it or disable it.
MeshRenderer* Shape(World& w, const char* name, Vector3 at, MeshShape shape, Color color, Transform* parent = nullptr) {
  GameObject* g = w.CreateObject(name, parent);
  g->transform().SetLocalPosition(at);
  auto* r = g->AddComponent<MeshRenderer>();
  r->shape = shape;
  r->material = std::make_shared<Material>();
  r->material->color = color;
  return r;
}

// Comparing channels by ratio lets a face pass when shading darkens it evenly: kRed is about (230,
// 26, 26), and at half the light (115, 13, 13) still counts. The floor of 90 drops pixels too dark
// to tell.
bool Reddish(const uint8_t* p) { return p[0] > 90 && p[0] > p[1] * 2 && p[0] > p[2] * 2; }
bool Greenish(const uint8_t* p) { return p[1] > 90 && p[1] > p[0] * 2 && p[1] > p[2] * 2; }
bool Bluish(const uint8_t* p) { return p[2] > 90 && p[2] > p[0] * 2 && p[2] > p[1] * 2; }
// Yellow needs red and green together, so the predicates stay apart: kYellow, about (242, 217,
// 26), is not Reddish because its red is not twice its green.
bool Yellowish(const uint8_t* p) { return p[0] > 110 && p[1] > 100 && p[2] < p[1] / 2; }
bool Magentaish(const uint8_t* p) { return p[0] > 90 && p[2] > 90 && p[1] < p[0] / 2; }

class RendererTest : public ::testing::Test {
 protected:
  void SetUp() override {
    front = OpenOffscreen(320, 480);
    ASSERT_NE(front, nullptr);
    front->Attach(world);
    // A camera 10 units behind the origin looking along +z.
    GameObject* cam = world.CreateObject("Main Camera");
    cam->transform().SetLocalPosition({0, 0, -10});
    camera = cam->AddComponent<Camera>();
    camera->background = kBackground;
  }
  void TearDown() override { front.reset(); }

  // Returns a reference to the front end's picture, not a copy, so finish reading it before the
  // next frame.
  const Picture& Render() {
    front->Frame(kFrame);
    return front->lastFrame();
  }
  // The regions leave the middle fifth out of both sides: at 320 pixels wide, Left ends at 128 and
  // Right starts at 192. The rectangles give two corners, not a corner and a size, with y counted
  // down from the top.
  UiRect Left(const Picture& p) const { return {0, 0, p.width * 0.4f, static_cast<float>(p.height)}; }
  UiRect Right(const Picture& p) const { return {p.width * 0.6f, 0, static_cast<float>(p.width), static_cast<float>(p.height)}; }
  UiRect Top(const Picture& p) const { return {0, 0, static_cast<float>(p.width), p.height * 0.4f}; }
  UiRect Centre(const Picture& p) const { return {p.width * 0.4f, p.height * 0.4f, p.width * 0.6f, p.height * 0.6f}; }

  World world;  // declared first: it outlives the front end attached to it
  std::unique_ptr<FrontEnd> front;
  Camera* camera = nullptr;
};

TEST_F(RendererTest, PlacesObjectsAsTheMainCameraSeesThem) {
  Shape(world, "Centre", {0, 0, 0}, MeshShape::Box, kRed);
  Shape(world, "Right", {2.5f, 0, 0}, MeshShape::Sphere, kGreen);  // +x is the camera's right
  Shape(world, "Up", {0, 3, 0}, MeshShape::Cylinder, kBlue);        // +y is up
  const Picture& p = Render();
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.width, 320);
  EXPECT_EQ(p.height, 480);
  EXPECT_GT(CountPixels(p, Centre(p), Reddish), 500);
  // No red at either side shows that the box is centred and has not spread beyond the middle
  // fifth.
  EXPECT_EQ(CountPixels(p, Left(p), Reddish) + CountPixels(p, Right(p), Reddish), 0);
  EXPECT_GT(CountPixels(p, Right(p), Greenish), 300);
  EXPECT_EQ(CountPixels(p, Left(p), Greenish), 0);
  EXPECT_GT(CountPixels(p, Top(p), Bluish), 300);
  // The clear colour is the camera's background.
  EXPECT_LT(Distance(p.at(2, p.height - 3), kBackground), 0.02f);
}

TEST_F(RendererTest, ShadesFacesByTheirTurnToTheLight) {
  // A box turned 45°: its two visible sides face the light differently.
  MeshRenderer* box = Shape(world, "Box", {0, 0, 0}, MeshShape::Box, Color{0.8f, 0.8f, 0.8f});
  box->transform().SetEulerAngles({0, 45, 0});
  box->size = {3, 3, 3};
  const Picture& p = Render();
  // The turned box has a vertical edge towards the camera at the middle of the picture, so 30
  // pixels to each side land on different faces.
  const uint8_t* left = p.at(p.width / 2 - 30, p.height / 2);
  const uint8_t* right = p.at(p.width / 2 + 30, p.height / 2);
  // The box is grey, so the red channel alone stands for brightness.
  EXPECT_GT(std::abs(static_cast<int>(left[0]) - static_cast<int>(right[0])), 10);
}

TEST_F(RendererTest, SkipsInactiveObjectsAndDisabledRenderers) {
  MeshRenderer* parent = Shape(world, "Parent", {-2, 0, 0}, MeshShape::Box, kRed);
  // The offset of 4 from a parent at x = -2 puts the child at x = 2, well clear of the parent's
  // own box.
  Shape(world, "Child", {4, 0, 0}, MeshShape::Box, kYellow, &parent->transform());
  MeshRenderer* off = Shape(world, "Off", {0, 2, 0}, MeshShape::Box, kMagenta);
  off->SetEnabled(false);
  const Picture& before = Render();
  EXPECT_GT(CountPixels(before, Whole(before), Yellowish), 200) << "the child is drawn while its parent is active";
  EXPECT_EQ(CountPixels(before, Whole(before), Magentaish), 0);

  parent->gameObject()->SetActive(false);
  const Picture& after = Render();
  EXPECT_EQ(CountPixels(after, Whole(after), Reddish), 0);
  EXPECT_EQ(CountPixels(after, Whole(after), Yellowish), 0) << "an inactive parent hides its children";
  // The disabled renderer is still in the world, so zero means that neither it nor the hidden pair
  // was drawn, even out of sight.
  EXPECT_EQ(front->renderer().stats().meshes, 0);
}

TEST_F(RendererTest, NarrowerFieldOfViewShowsObjectsLarger) {
  Shape(world, "Box", {0, 0, 0}, MeshShape::Box, kRed);
  camera->fieldOfView = 60;
  const Picture& wide = Render();
  // Counted now and kept as a number, because the next Render may change the picture behind the
  // reference.
  const int wideCount = CountPixels(wide, Whole(wide), Reddish);
  camera->fieldOfView = 30;
  const Picture& narrow = Render();
  // At a given depth the scale grows by tan(30°) / tan(15°), about 2.15, so the area grows about
  // 4.6 times. The factor of 3 below leaves room for pixel edges.
  const int narrowCount = CountPixels(narrow, Whole(narrow), Reddish);
  // Halving the angle roughly doubles the apparent width, four times the area.
  EXPECT_GT(narrowCount, wideCount * 3);
}

TEST_F(RendererTest, RoundShapesRunAlongTheirOddSizeAxis) {
  // A long cylinder along x (4 × 0.6 × 0.6) covers a wide, flat band.
  MeshRenderer* c = Shape(world, "Bar", {0, 0, 0}, MeshShape::Cylinder, kGreen);
  c->size = {4, 0.6f, 0.6f};
  const Picture& p = Render();
  // The bounds start inverted so that the first green pixel sets them all. If none is found, minX
  // stays at the width and maxX at 0, and the ASSERT_LT stops the test.
  int minX = p.width, maxX = 0, minY = p.height, maxY = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (Greenish(p.at(x, y))) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  ASSERT_LT(minX, maxX);
  // The bar's sides are 4 / 0.6, about 6.7 to 1, so a ratio of 4 allows for perspective yet fails
  // if the cylinder runs along another axis.
  EXPECT_GT(maxX - minX, 4 * (maxY - minY));
}

TEST_F(RendererTest, ACylinderSeenAlongItsBoreIsAnOpenPipe) {
  // A pipe along z whose near end is ahead of the camera, still around its
  // line of sight; a box beyond its far end.
  MeshRenderer* pipe = Shape(world, "Pipe", {0, 0, 10}, MeshShape::Cylinder, kGreen);
  // The pipe is 30 long around z = 10, so it runs from -5 to 25 and starts 5 units ahead of the
  // camera. Its far opening is 2.5 / 35, about 0.07, to each side of the line of sight. The box
  // beyond takes only 1.5 / 48.5, about 0.03, so it fits inside the opening.
  pipe->size = {5, 5, 30};
  Shape(world, "Beyond", {0, 0, 40}, MeshShape::Box, kRed)->size = {3, 3, 3};
  const Picture& inside = Render();
  EXPECT_EQ(front->renderer().stats().bores, 1);
  EXPECT_GT(CountPixels(inside, Centre(inside), Reddish), 50) << "seen through the open pipe";
  EXPECT_GT(CountPixels(inside, Left(inside), Greenish), 1000) << "the pipe's inner wall";

  // From beside it, the same cylinder is solid and closed.
  camera->transform().SetLocalPosition({8, 0, -10});
  // The camera still looks along z but now stands 8 units from the pipe's axis, far outside its
  // radius of 2.5, so the cylinder no longer counts as a bore.
  const Picture& outside = Render();
  EXPECT_EQ(front->renderer().stats().bores, 0);
  EXPECT_GT(CountPixels(outside, Whole(outside), Greenish), 1000);
}

TEST_F(RendererTest, DrawsTextLabels) {
  GameObject* g = world.CreateObject("Label");
  auto* label = g->AddComponent<TextMesh>();
  label->text = "+100";
  label->color = kYellow;
  label->characterSize = 1.5f;
  const Picture& p = Render();
  EXPECT_GT(CountPixels(p, Centre(p), Yellowish), 100);
  EXPECT_EQ(front->renderer().stats().labels, 1);

  // Only the text goes; the component stays enabled with its colour, so this covers a label that
  // has nothing to draw.
  label->text.clear();
  const Picture& empty = Render();
  EXPECT_EQ(CountPixels(empty, Whole(empty), Yellowish), 0);
}

TEST_F(RendererTest, ShowsAParticleBurstWhilePlaying) {
  GameObject* g = world.CreateObject("Burst");
  auto* burst = g->AddComponent<ParticleSystem>();
  burst->color = kMagenta;
  burst->duration = 0.5f;
  // Drawn before Play, this shows that a burst which merely exists leaves no pixels.
  const Picture& idle = Render();
  EXPECT_EQ(CountPixels(idle, Whole(idle), Magentaish), 0);

  burst->Play();
  RunFrames(*front, 6);  // a tenth of a second in: the chips fly out
  const Picture& playing = front->lastFrame();
  EXPECT_GT(CountPixels(playing, Whole(playing), Magentaish), 20);
  EXPECT_GT(front->renderer().stats().particles, 0);

  // With the 6 frames before, 46 have passed, about 0.77 seconds against a duration of 0.5.
  RunFrames(*front, 40);  // past its duration
  const Picture& done = front->lastFrame();
  EXPECT_FALSE(burst->isPlaying());
  EXPECT_EQ(CountPixels(done, Whole(done), Magentaish), 0);
}

TEST_F(RendererTest, NoCameraDrawsOnlyTheUiBackground) {
  Shape(world, "Box", {0, 0, 0}, MeshShape::Box, kRed);
  world.Destroy(camera->gameObject());
  // The picture checked is the second one, so a removal that takes effect only at the end of a
  // frame is covered too. The camera pointer must not be used from here on.
  RunFrames(*front, 2);
  const Picture& p = front->lastFrame();
  EXPECT_EQ(CountPixels(p, Whole(p), Reddish), 0);
  EXPECT_FALSE(front->renderer().stats().camera);
}

TEST_F(RendererTest, ScreenshotIsThePngOfTheLastFrame) {
  Shape(world, "Box", {0, 0, 0}, MeshShape::Box, kRed);
  const Picture& p = Render();
  borer_test::ScratchFolder folder;
  std::string error;
  ASSERT_TRUE(borer::front::WritePng(p, folder / "shot.png", &error)) << error;
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load((folder / "shot.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, p.width);
  EXPECT_EQ(h, p.height);
  // PNG is lossless, so all 320 * 480 * 4 = 614400 bytes, alpha included, have to match exactly
  // and need no tolerance.
  EXPECT_TRUE(std::equal(data, data + static_cast<size_t>(w) * h * 4, p.rgba.begin()));
  stbi_image_free(data);

  EXPECT_FALSE(borer::front::WritePng(p, folder / "missing-folder/shot.png", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  // The folder exists this time, so it is the empty picture itself that is refused.
  EXPECT_FALSE(borer::front::WritePng(Picture{}, folder / "none.png", &error));
}

}  // namespace
