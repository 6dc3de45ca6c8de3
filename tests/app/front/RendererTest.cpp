// The scene renderer on a small demo scene: placement from the main camera,
// what is not drawn, labels, particle bursts, field of view, screenshots.
#include <stb_image.h>

#include <algorithm>
#include <memory>

#include "platform/Rendering.h"
#include "platform/Scene.h"
#include "tests/app/front/FrontTestSupport.h"
#include "tests/platform/ScratchFolder.h"

using namespace platform;
using namespace front_test;

namespace {

constexpr Color kRed{0.9f, 0.1f, 0.1f};
constexpr Color kGreen{0.1f, 0.8f, 0.15f};
constexpr Color kBlue{0.1f, 0.2f, 0.9f};
constexpr Color kYellow{0.95f, 0.85f, 0.1f};
constexpr Color kMagenta{0.85f, 0.1f, 0.8f};
// Each channel is about 51 of 255, under the 90 that the colour tests below ask of their main
// channels, so bare background counts as none of the shapes' colours.
constexpr Color kBackground{0.2f, 0.2f, 0.2f};

// Adds an object with one renderer and a material of its own, so a test can rename or recolour one
// shape without touching the others. The position is local to `parent` when one is given. The
// renderer is returned so that callers can set its size or switch it off.
MeshRenderer* Shape(World& w, const char* name, Vector3 at, MeshShape shape, Color color, Transform* parent = nullptr) {
  GameObject* g = w.CreateObject(name, parent);
  g->transform().SetLocalPosition(at);
  auto* r = g->AddComponent<MeshRenderer>();
  r->shape = shape;
  r->material = std::make_shared<Material>();
  r->material->color = color;
  return r;
}

// These tests compare channels by ratio because shading darkens a face but largely keeps its hue;
// the fixed floor keeps out near-black pixels, where ratios mean little. Full kYellow, about (242,
// 217, 26), is not reddish, since 242 is less than twice 217.
bool Reddish(const uint8_t* p) { return p[0] > 90 && p[0] > p[1] * 2 && p[0] > p[2] * 2; }
bool Greenish(const uint8_t* p) { return p[1] > 90 && p[1] > p[0] * 2 && p[1] > p[2] * 2; }
bool Bluish(const uint8_t* p) { return p[2] > 90 && p[2] > p[0] * 2 && p[2] > p[1] * 2; }
bool Yellowish(const uint8_t* p) { return p[0] > 110 && p[1] > 100 && p[2] < p[1] / 2; }
bool Magentaish(const uint8_t* p) { return p[0] > 90 && p[2] > 90 && p[1] < p[0] / 2; }

class RendererTest : public ::testing::Test {
 protected:
  // A fatal failure here makes googletest skip the test body, so the tests can use `front` without
  // checking it.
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

  // Runs one frame and returns the front end's own last picture, not a copy. Tests that compare
  // two frames take their counts before rendering again, or copy the result into a Picture.
  const Picture& Render() {
    front->Frame(kFrame);
    return front->lastFrame();
  }
  // Row 0 is the top of the picture. At 320 by 480, Left is columns 0 to 128, Centre 128 to 192
  // and Right 192 to 320, so they meet without a gap, and a shape that is too wide for the middle
  // shows up in a side region.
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
  // None on either side means the red box stays within the middle 64 columns.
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
  // The turn brings a vertical edge of the box to face the camera, so the picture's middle column
  // divides the two visible sides.
  box->transform().SetEulerAngles({0, 45, 0});
  box->size = {3, 3, 3};
  const Picture& p = Render();
  // Thirty pixels either side of that edge lands on one face each. The box is grey, so the red
  // channel alone stands for brightness.
  const uint8_t* left = p.at(p.width / 2 - 30, p.height / 2);
  const uint8_t* right = p.at(p.width / 2 + 30, p.height / 2);
  EXPECT_GT(std::abs(static_cast<int>(left[0]) - static_cast<int>(right[0])), 10);
}

TEST_F(RendererTest, SkipsInactiveObjectsAndDisabledRenderers) {
  MeshRenderer* parent = Shape(world, "Parent", {-2, 0, 0}, MeshShape::Box, kRed);
  // Local x 4 under a parent at x -2 puts the child at world x 2, clear of its parent in the
  // picture.
  Shape(world, "Child", {4, 0, 0}, MeshShape::Box, kYellow, &parent->transform());
  MeshRenderer* off = Shape(world, "Off", {0, 2, 0}, MeshShape::Box, kMagenta);
  off->SetEnabled(false);
  const Picture& before = Render();
  EXPECT_GT(CountPixels(before, Whole(before), Yellowish), 200) << "the child is drawn while its parent is active";
  EXPECT_EQ(CountPixels(before, Whole(before), Magentaish), 0);

  // Only the parent is switched off; the child's own active flag is left alone, so its absence has
  // to come from the hierarchy.
  parent->gameObject()->SetActive(false);
  const Picture& after = Render();
  EXPECT_EQ(CountPixels(after, Whole(after), Reddish), 0);
  EXPECT_EQ(CountPixels(after, Whole(after), Yellowish), 0) << "an inactive parent hides its children";
  // Zero covers all three shapes: the parent, its child and the disabled one.
  EXPECT_EQ(front->renderer().stats().meshes, 0);
}

TEST_F(RendererTest, NarrowerFieldOfViewShowsObjectsLarger) {
  Shape(world, "Box", {0, 0, 0}, MeshShape::Box, kRed);
  camera->fieldOfView = 60;
  const Picture& wide = Render();
  // Counted before the next frame is rendered, because `wide` refers to the front end's last
  // picture.
  const int wideCount = CountPixels(wide, Whole(wide), Reddish);
  camera->fieldOfView = 30;
  const Picture& narrow = Render();
  const int narrowCount = CountPixels(narrow, Whole(narrow), Reddish);
  // Halving the angle roughly doubles the apparent width, four times the area.
  EXPECT_GT(narrowCount, wideCount * 3);
}

TEST_F(RendererTest, RoundShapesRunAlongTheirOddSizeAxis) {
  // A long cylinder along x (4 × 0.6 × 0.6) covers a wide, flat band.
  MeshRenderer* c = Shape(world, "Bar", {0, 0, 0}, MeshShape::Cylinder, kGreen);
  // The two equal sizes are the round section and the one that differs, 4, is the length.
  c->size = {4, 0.6f, 0.6f};
  const Picture& p = Render();
  // The bounds start inside out, so the first green pixel sets all four. With no green pixel minX
  // stays 320 and maxX 0, and the ASSERT_LT below fails.
  int minX = p.width, maxX = 0, minY = p.height, maxY = 0;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      if (Greenish(p.at(x, y))) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
      }
  ASSERT_LT(minX, maxX);
  // The true proportion is 4 / 0.6, about 6.7; the looser 4 allows for perspective.
  EXPECT_GT(maxX - minX, 4 * (maxY - minY));
}

TEST_F(RendererTest, ACylinderSeenAlongItsBoreIsAnOpenPipe) {
  // A pipe along z whose near end is ahead of the camera, still around its
  // line of sight; a box beyond its far end.
  MeshRenderer* pipe = Shape(world, "Pipe", {0, 0, 10}, MeshShape::Cylinder, kGreen);
  // Centred on z 10 with length 30, the pipe runs from z -5 to 25. The camera at z -10 is 5 units
  // short of the near end and on its axis, inside the 2.5 radius.
  pipe->size = {5, 5, 30};
  Shape(world, "Beyond", {0, 0, 40}, MeshShape::Box, kRed)->size = {3, 3, 3};
  const Picture& inside = Render();
  EXPECT_EQ(front->renderer().stats().bores, 1);
  EXPECT_GT(CountPixels(inside, Centre(inside), Reddish), 50) << "seen through the open pipe";
  EXPECT_GT(CountPixels(inside, Left(inside), Greenish), 1000) << "the pipe's inner wall";

  // From beside it, the same cylinder is solid and closed.
  camera->transform().SetLocalPosition({8, 0, -10});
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

  // The label stays active with its component; only the text is emptied, and that alone must leave
  // nothing drawn.
  label->text.clear();
  const Picture& empty = Render();
  EXPECT_EQ(CountPixels(empty, Whole(empty), Yellowish), 0);
}

TEST_F(RendererTest, ShowsAParticleBurstWhilePlaying) {
  GameObject* g = world.CreateObject("Burst");
  auto* burst = g->AddComponent<ParticleSystem>();
  burst->color = kMagenta;
  burst->duration = 0.5f;
  // A system that has been added but not played must draw nothing.
  const Picture& idle = Render();
  EXPECT_EQ(CountPixels(idle, Whole(idle), Magentaish), 0);

  burst->Play();
  RunFrames(*front, 6);  // a tenth of a second in: the chips fly out
  const Picture& playing = front->lastFrame();
  EXPECT_GT(CountPixels(playing, Whole(playing), Magentaish), 20);
  EXPECT_GT(front->renderer().stats().particles, 0);

  // With the 6 frames before, 46 have run, about 0.77 seconds against a duration of 0.5. No chip
  // may linger after the system stops.
  RunFrames(*front, 40);  // past its duration
  const Picture& done = front->lastFrame();
  EXPECT_FALSE(burst->isPlaying());
  EXPECT_EQ(CountPixels(done, Whole(done), Magentaish), 0);
}

TEST_F(RendererTest, NoCameraDrawsOnlyTheUiBackground) {
  Shape(world, "Box", {0, 0, 0}, MeshShape::Box, kRed);
  // `camera` must not be used after this, as its object is destroyed. Two frames follow, so the
  // picture checked does not depend on the frame right after the removal.
  world.Destroy(camera->gameObject());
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
  // Asking for 4 channels gives RGBA whatever the file holds, so the bytes can be compared with
  // the picture's. PNG is lossless, hence the exact comparison.
  unsigned char* data = stbi_load((folder / "shot.png").c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, p.width);
  EXPECT_EQ(h, p.height);
  EXPECT_TRUE(std::equal(data, data + static_cast<size_t>(w) * h * 4, p.rgba.begin()));
  stbi_image_free(data);

  // WritePng does not create the missing folder: it returns false and puts the reason in `error`.
  // An empty picture is refused as well.
  EXPECT_FALSE(borer::front::WritePng(p, folder / "missing-folder/shot.png", &error));
  EXPECT_NE(error.find("cannot write"), std::string::npos);
  EXPECT_FALSE(borer::front::WritePng(Picture{}, folder / "none.png", &error));
}

}  // namespace

// ---- light and materials ---------------------------------------------------------

namespace {

// The weights add up to 1, so the result stays on the 0 to 255 scale, and the brightness margins
// in the tests below are in those units.
float Luma(const uint8_t* p) { return 0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]; }

// Mean difference of neighbouring pixels' brightness over `r`: near nothing
// on a smoothly lit face, large on a textured one.
float Grain(const Picture& p, const UiRect& r) {
  double sum = 0;
  int n = 0;
  // The right and bottom bounds are exclusive, and x + 1 is tested so that both pixels of a pair
  // lie inside. Only horizontal neighbours are compared. A region less than two pixels wide has no
  // pairs and gives 0.
  for (int y = static_cast<int>(r.y0); y < static_cast<int>(r.y1); ++y)
    for (int x = static_cast<int>(r.x0); x + 1 < static_cast<int>(r.x1); ++x) {
      sum += std::fabs(Luma(p.at(x, y)) - Luma(p.at(x + 1, y)));
      ++n;
    }
  return n ? static_cast<float>(sum / n) : 0;
}

}  // namespace

class LightTest : public RendererTest {
 protected:
  // A camera above and in front, looking down at a grey floor; a block on
  // posts over the floor's middle, out of the line of sight to where its
  // shadow falls.
  void SetUp() override {
    // The base goes first: it creates the front end and the camera that the next lines move.
    RendererTest::SetUp();
    camera->transform().SetLocalPosition({0, 6, -9});
    // From height 6, a view 32° downwards meets the floor 6 / tan 32°, about 9.6, units ahead, at
    // z 0.6, close to the floor's middle.
    camera->transform().SetLocalEulerAngles({32, 0, 0});
    // Centred at y -0.1 and 0.2 thick, so the top face lies at y 0, the height that ShadowSpot and
    // the projected floor points assume.
    floor = Shape(world, "Floor", {0, -0.1f, 0}, MeshShape::Box, Color{0.7f, 0.7f, 0.7f});
    floor->size = {14, 0.2f, 14};
    block = Shape(world, "Block", {0, 2.5f, 1.5f}, MeshShape::Box, Color{0.2f, 0.3f, 0.9f});
    block->size = {1.6f, 0.4f, 1.6f};
  }

  // Where the block's shadow falls on the floor: the block's centre moved
  // down along the sun's rays, as the picture shows it.
  Vector2 ShadowSpot(const Picture& p) const {
    // Points towards the sun and has to agree with the renderer's own light. For the block at (0,
    // 2.5, 1.5) the shadow's centre is (0, 2.5, 1.5) - 2.5 × (-0.42, 1, 0.5) = (1.05, 0, 0.25).
    // The length cancels out, so normalizing does not move it.
    const Vector3 sun = Vector3(-0.42f, 1.0f, 0.5f).normalized();
    const Vector3 centre = block->transform().position();
    return Project(p, centre - sun * (centre.y / sun.y));
  }
  // Applies the last frame's matrix to a world point and divides by the fourth component; the
  // depth row is not needed. Clip y points up and picture rows go down, hence the flipped sign:
  // clip (0, 0) at 320 by 480 is pixel (160, 240). The point must be in front of the camera.
  Vector2 Project(const Picture& p, Vector3 w) const {
    const borer::front::Mat4& m = front->renderer().viewProjection();
    const float x = m.at(0, 0) * w.x + m.at(0, 1) * w.y + m.at(0, 2) * w.z + m.at(0, 3);
    const float y = m.at(1, 0) * w.x + m.at(1, 1) * w.y + m.at(1, 2) * w.z + m.at(1, 3);
    const float h = m.at(3, 0) * w.x + m.at(3, 1) * w.y + m.at(3, 2) * w.z + m.at(3, 3);
    return {(x / h * 0.5f + 0.5f) * p.width, (0.5f - y / h * 0.5f) * p.height};
  }
  static bool Inside(const Picture& p, Vector2 at) {
    return at.x >= 8 && at.y >= 8 && at.x < p.width - 8.0f && at.y < p.height - 8.0f;
  }
  // Averages a square of 2 × half + 1 pixels a side, 81 pixels by default. A point too near the
  // edge fails the test but does not stop it, so the clamp keeps the reads inside the picture;
  // that holds for `half` up to 8.
  float MeanLuma(const Picture& p, Vector2 at, int half = 4) const {
    EXPECT_TRUE(Inside(p, at)) << at.x << ", " << at.y;
    at = {std::clamp(at.x, 8.0f, p.width - 9.0f), std::clamp(at.y, 8.0f, p.height - 9.0f)};
    double sum = 0;
    int n = 0;
    for (int y = static_cast<int>(at.y) - half; y <= static_cast<int>(at.y) + half; ++y)
      for (int x = static_cast<int>(at.x) - half; x <= static_cast<int>(at.x) + half; ++x) {
        sum += Luma(p.at(x, y));
        ++n;
      }
    return static_cast<float>(sum / n);
  }

  MeshRenderer* floor = nullptr;
  MeshRenderer* block = nullptr;
};

TEST_F(LightTest, APartShadowsTheFloorUnderTheSun) {
  // A copy, because it is still measured after later frames in tests of this kind and must not
  // follow the renderer.
  const Picture shadowed = Render();
  const Vector2 spot = ShadowSpot(shadowed);
  ASSERT_TRUE(Inside(shadowed, spot));
  EXPECT_GT(front->renderer().stats().shadowCasters, 0);
  // At 320 wide this is 96 pixels to the left in the same row.
  const Vector2 open{spot.x - shadowed.width * 0.3f, spot.y};  // the same floor, off to the side
  ASSERT_TRUE(Inside(shadowed, open));
  const float inShadow = MeanLuma(shadowed, spot), inSun = MeanLuma(shadowed, open);

  // Comparing the same spot with and without the block rules out the floor's own shading as the
  // cause of the darkness.
  block->gameObject()->SetActive(false);
  const Picture clear = Render();
  EXPECT_LT(inShadow, MeanLuma(clear, spot) * 0.8f) << "the block takes the sun off the floor under it";
  EXPECT_LT(inShadow, inSun * 0.8f);
  EXPECT_NEAR(MeanLuma(clear, open), inSun, 3) << "the floor off to the side is lit the same";
}

TEST_F(LightTest, TheCheapestStepDrawsNoShadows) {
  struct Case {
    int step;
    bool shadows;
  };
  for (const Case& c : {Case{borer::front::kTopQualityStep, true}, Case{1, true}, Case{0, false}}) {
    // The front end gives out its renderer as const, and the step has to be forced here.
    const_cast<borer::front::SceneRenderer&>(front->renderer()).SetQualityStep(c.step);
    // The previous case left the block hidden.
    block->gameObject()->SetActive(true);
    const Picture withBlock = Render();
    const Vector2 spot = ShadowSpot(withBlock);
    block->gameObject()->SetActive(false);
    const Picture without = Render();
    // Both frames use the same step, so whatever else the step changes in the look largely cancels
    // out and the ratio shows the shadow alone.
    const float ratio = MeanLuma(withBlock, spot) / MeanLuma(without, spot);
    if (c.shadows) {
      EXPECT_LT(ratio, 0.8f) << "step " << c.step;
      // These counts belong to the frame without the block, so the floor by itself already counts
      // as a caster.
      EXPECT_GT(front->renderer().stats().shadowCasters, 0) << "step " << c.step;
    } else {
      EXPECT_GT(ratio, 0.97f) << "step " << c.step;
      EXPECT_EQ(front->renderer().stats().shadowCasters, 0) << "step " << c.step;
    }
  }
}

TEST_F(LightTest, RockIsTexturedWherePaintIsSmooth) {
  floor->gameObject()->SetActive(false);
  block->gameObject()->SetActive(false);
  // Back to a level view straight at the wall, which then fills the Centre region, so no outline
  // adds to the grain.
  camera->transform().SetLocalPosition({0, 0, -10});
  camera->transform().SetLocalEulerAngles({0, 0, 0});
  MeshRenderer* wall = Shape(world, "Wall", {0, 0, 0}, MeshShape::Box, Color{0.55f, 0.42f, 0.3f});
  wall->size = {6, 6, 0.5f};
  struct Case {
    const char* material;
    bool textured;
  };
  // The material's name picks the surface. One material is renamed between frames, so the renderer
  // has to go by the current name.
  for (const Case& c : {Case{"Rock", true}, Case{"LayerSkinA", true}, Case{"MachinePaint", false}, Case{"", false}}) {
    wall->material->name = c.material;
    const Picture& p = Render();
    const float grain = Grain(p, Centre(p));
    if (c.textured)
      EXPECT_GT(grain, 1.2f) << c.material;
    else
      EXPECT_LT(grain, 0.6f) << c.material;
  }
}

TEST_F(LightTest, LampsLightWhatIsAroundThem) {
  // Hidden so that its shadow cannot fall on the floor being measured.
  block->gameObject()->SetActive(false);
  const Picture dark = Render();
  const Vector2 under = Project(dark, {3, 0, 0});
  const float before = MeanLuma(dark, under);
  EXPECT_EQ(front->renderer().stats().lamps, 0);
  MeshRenderer* lamp = Shape(world, "Bulb", {3, 0.6f, 0}, MeshShape::Sphere, Color{1, 0.9f, 0.6f});
  lamp->size = {0.2f, 0.2f, 0.2f};
  // The material's name makes it a lamp; the object itself is called Bulb.
  lamp->material->name = "Lamp";
  const Picture lit = Render();
  EXPECT_EQ(front->renderer().stats().lamps, 1);
  // Measured half a unit to the side, so that the bulb above does not cover the spot.
  EXPECT_GT(MeanLuma(lit, Project(lit, {3.5f, 0, 0})), before + 20) << "the floor by the lamp";
  // About 7.2 units from the lamp.
  const Vector2 far = Project(lit, {-3, 0, 4});
  ASSERT_TRUE(Inside(lit, far));
  EXPECT_NEAR(MeanLuma(lit, far), MeanLuma(dark, far), 3) << "far from it, as before";
}

TEST_F(LightTest, RoundedEdgesCatchTheLightAcrossAFace) {
  // A painted box seen face on: its rim shades differently from its middle
  // (the edge turns towards the sun); with the same box unnamed and square,
  // the face is even to its rim.
  floor->gameObject()->SetActive(false);
  block->gameObject()->SetActive(false);
  camera->transform().SetLocalPosition({0, 0, -10});
  camera->transform().SetLocalEulerAngles({0, 0, 0});
  MeshRenderer* box = Shape(world, "Box", {0, 0, 0}, MeshShape::Box, Color{0.8f, 0.6f, 0.1f});
  box->size = {3, 3, 3};
  box->material->name = "MachinePaint";
  const Picture& p = Render();
  // The top rim of the face, and the face's middle, in picture rows.
  const Vector2 top = Project(p, {0, 1.45f, -1.5f}), middle = Project(p, {0, 0, -1.5f});
  // The box's top edge is at y 1.5 and the rim sample only 0.05 below it, so a 3 by 3 patch is
  // used; the default 9 by 9 would take in more of what lies around the narrow rim. The rim may be
  // lighter or darker.
  EXPECT_GT(std::fabs(MeanLuma(p, top, 1) - MeanLuma(p, middle, 1)), 12);
}
