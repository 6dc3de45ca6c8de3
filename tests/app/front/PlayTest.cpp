// `borer play` as a whole: a timed run writing its last frame, options it
// refuses, and closing the window, which keeps the progress and adds nothing.
#include <stb_image.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include "app/front/Play.h"
#include "game/economy/GameManager.h"
#include "platform/Preferences.h"
#include "tests/app/front/ProgramFrontTest.h"

using namespace platform;
using namespace front_test;

namespace {

// Options for a small run without a visible window. The variable has to be set before RunPlay
// starts SDL, and the 1 replaces a value already there. The data lies inside `folder`, which must
// outlive the run.
borer::PlayOptions Offscreen(const borer_test::ScratchFolder& folder) {
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  borer::PlayOptions o;
  o.dataDir = folder.path() + "/data";
  o.width = 270;
  o.height = 480;
  o.fps = 30;
  return o;
}

TEST(PlayTest, ATimedRunWritesItsLastFrame) {
  borer_test::ScratchFolder folder;
  borer::PlayOptions o = Offscreen(folder);
  o.seconds = 1;
  o.screenshot = folder / "shot.png";
  ASSERT_EQ(borer::RunPlay(o), 0);
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(o.screenshot.c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr);
  Picture p;
  p.width = w;
  p.height = h;
  // The pixels are copied, so stb's buffer can be freed before the picture is examined.
  p.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
  stbi_image_free(data);
  EXPECT_EQ(w, 270);
  EXPECT_EQ(h, 480);
  // A blank or single-coloured frame would have the right size too; the number of colours tells it
  // from a drawn scene.
  EXPECT_GT(DistinctColours(p, Whole(p)), 30) << "the game scene and its HUD";
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/data/prefs.db")) << "the run used the given data folder";
}

// A session whose progress cannot be saved says so across the top of the
// window for as long as it runs.
TEST(PlayTest, ASessionThatCannotSaveShowsABannerAllAlong) {
  // A picture that cannot be loaded is reported as a failure and then counts as having no banner,
  // so no null pointer is read.
  auto topLeftIsBanner = [](const std::string& png) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(png.c_str(), &w, &h, &n, 4);
    EXPECT_NE(data, nullptr) << png;
    if (!data) return false;
    // The strip's dark red, a few pixels in from the top left corner.
    const unsigned char* p = data + (static_cast<size_t>(4) * w + 2) * 4;
    const bool red = p[0] > 120 && p[1] < 60 && p[2] < 60;
    stbi_image_free(data);
    return red;
  };
  // The saving run is the control: the same corner must not be red there. Each round has a fresh
  // folder, so the blocked store does not carry over.
  for (bool canSave : {true, false}) {
    SCOPED_TRACE(canSave ? "saving" : "not saving");
    borer_test::ScratchFolder folder;
    borer::PlayOptions o = Offscreen(folder);
    // A folder where the store's file belongs: the store cannot be opened.
    if (!canSave) std::filesystem::create_directories(o.dataDir + "/prefs.db/inside");
    o.seconds = 0.5;
    o.screenshot = folder / "shot.png";
    ASSERT_EQ(borer::RunPlay(o), 0) << "a window session goes on without saving";
    EXPECT_EQ(topLeftIsBanner(o.screenshot), !canSave);
  }
}

// Code 2 stands for options refused as they are, 1 for a run that could not deliver its
// screenshot.
TEST(PlayTest, RefusesOptionsItCannotHonour) {
  borer_test::ScratchFolder folder;
  struct Case {
    const char* what;
    std::function<void(borer::PlayOptions&)> set;
    int code;
  };
  const Case cases[] = {
      {"a screenshot with no end", [&](borer::PlayOptions& o) { o.screenshot = folder / "x.png"; }, 2},
      {"negative seconds", [](borer::PlayOptions& o) { o.seconds = -1; }, 2},
      {"a negative frame rate", [](borer::PlayOptions& o) { o.fps = -5; }, 2},
      {"a tiny window", [](borer::PlayOptions& o) { o.width = 10; }, 2},
      {"an unknown configuration file", [&](borer::PlayOptions& o) { o.configFile = folder / "none.json"; }, 2},
      {"a screenshot into a missing folder",
       [&](borer::PlayOptions& o) {
         // With an end set, the screenshot is not refused for lacking one, and the missing folder
         // is what makes the run fail.
         o.seconds = 0.1;
         o.screenshot = folder / "missing/x.png";
       },
       1},
  };
  for (const Case& c : cases) {
    // Each case starts from options that work and changes what it names, so the code can be put
    // down to that change.
    borer::PlayOptions o = Offscreen(folder);
    c.set(o);
    EXPECT_EQ(borer::RunPlay(o), c.code) << c.what;
  }
}

class CloseTest : public ProgramFront {};

TEST_F(CloseTest, ClosingTheWindowKeepsTheProgressAndSavesNothingMore) {
  Start();
  ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 120));
  Frames(30);
  auto* gm = world().FindObjectOfType<GameManager>();
  ASSERT_NE(gm, nullptr);
  const int level = gm->speedLevel;
  ASSERT_TRUE(ClickNamed(*front, "SpeedButton"));
  Frames(2);
  ASSERT_EQ(gm->speedLevel, level + 1);
  // Sorts a copy by key, so the two lists can be compared entry by entry whatever order each store
  // returns them in.
  auto byKey = [](std::vector<PreferenceEntry> v) {
    std::sort(v.begin(), v.end(), [](const PreferenceEntry& a, const PreferenceEntry& b) { return a.key < b.key; });
    return v;
  };
  // Taken after the purchase and before the close request, so anything written while closing would
  // show up as a difference.
  const auto entriesBefore = byKey(world().preferences().Entries());

  WindowEvent close;
  close.kind = WindowEvent::Kind::Quit;
  front->window().PushEvent(close);
  EXPECT_FALSE(front->Frame(kFrame)) << "the close request ends the run";
  EXPECT_TRUE(front->quitRequested());
  // The front end goes before the world it draws. Both are gone before the file is opened again,
  // so what the program writes while shutting down is in the comparison too.
  front.reset();
  program.reset();

  // The store on disk holds what the game had saved, nothing more.
  auto store = SqlitePreferenceStore::Open(folder.path() + "/data/prefs.db", nullptr);
  const auto entriesAfter = byKey(store->Entries());
  // The loop below indexes both lists by the same number, so a difference in length has to stop
  // the test here.
  ASSERT_EQ(entriesAfter.size(), entriesBefore.size());
  for (size_t i = 0; i < entriesBefore.size(); ++i) {
    EXPECT_EQ(entriesAfter[i].key, entriesBefore[i].key);
    EXPECT_EQ(entriesAfter[i].value, entriesBefore[i].value) << entriesBefore[i].key;
  }
  // Closed before the second program opens the same file.
  store.reset();

  // The next run continues from there.
  Start();
  ASSERT_TRUE(RunUntil([&] { return world().activeSceneIndex() == borer::kGameScene; }, 120));
  Frames(2);
  // The earlier pointer died with the first program, so the manager is looked up again in the new
  // world.
  gm = world().FindObjectOfType<GameManager>();
  ASSERT_NE(gm, nullptr);
  EXPECT_EQ(gm->speedLevel, level + 1);
}

}  // namespace
