/*
 * Builds the game's canvas as a tree of objects with rect transforms, then hands the widgets that
 * change at run time to the components that drive them. Small helpers create a node, image, label,
 * button or input row, and one function per panel puts them together. CanvasManager, Level and
 * Console receive pointers to their widgets, while clicks go the other way through listeners that
 * hold a Ref and test it before calling. BuildHud runs the panels in turn, collects the main
 * objects in HudParts and applies the configuration last. The sprite paths have to be registered
 * before it runs, because images load their sprites while the tree is built.
 */
#include "app/scenes/HudBuilder.h"

#include <functional>
#include <string>

#include "app/config/GameConfig.h"
#include "game/economy/CanvasManager.h"
#include "game/economy/Console.h"
#include "game/economy/GameManager.h"
#include "game/economy/Level.h"
#include "platform/Log.h"
#include "platform/Resources.h"
#include "platform/Ui.h"

namespace borer {

using namespace platform;

namespace {

// Screen layout in the canvas's reference space (a portrait phone,
// 1080 × 1920); anchors are fractions of the parent, (0, 0) bottom left.
constexpr Vector2 kReference{1080, 1920};

// An alpha of 0.75 lets the scene show through the console's panel.
const Color kPanel{0.08f, 0.09f, 0.12f, 0.75f};
// The top bar is opaque: the tunnel's ceiling, its lamps the brightest of
// it, would otherwise show through behind the money and level texts.
const Color kBar{0.1f, 0.1f, 0.13f, 1};
const Color kButton{0.98f, 0.74f, 0.15f, 1};
const Color kBarBack{0.2f, 0.2f, 0.24f, 1};
const Color kBarFill{0.35f, 0.85f, 0.4f, 1};
const Color kDark{0.1f, 0.1f, 0.12f, 1};

// Base of the widgets here. `position` is an offset from the anchor point, and the layouts count
// on rects centred on it: the top bar, 200 high at y -100 from the top edge, covers exactly the
// top 200 units. A null parent is used for the canvas itself.
GameObject* Node(World& w, const std::string& name, Transform* parent, Vector2 anchor, Vector2 position,
                 Vector2 size) {
  GameObject* g = w.CreateObject(name, parent);
  auto* rect = g->AddComponent<RectTransform>();
  rect->anchor = anchor;
  rect->anchoredPosition = position;
  rect->sizeDelta = size;
  return g;
}

Text* AddText(GameObject* g, const std::string& text, int fontSize, Color color = Color::white()) {
  auto* t = g->AddComponent<Text>();
  t->text = text;
  t->fontSize = fontSize;
  t->color = color;
  return t;
}

// A null `sprite` skips the lookup and leaves the image with its colour alone, as the top bar uses
// it.
Image* AddImage(World& w, GameObject* g, const char* sprite, Color color) {
  auto* image = g->AddComponent<Image>();
  image->sprite = sprite ? w.resources().LoadSprite(sprite) : nullptr;
  image->color = color;
  return image;
}

Text* Label(World& w, const std::string& name, Transform* parent, Vector2 anchor, Vector2 position, Vector2 size,
            const std::string& text, int fontSize, Color color = Color::white()) {
  return AddText(Node(w, name, parent, anchor, position, size), text, fontSize, color);
}

/// A button with a caption; `onClick` is its one listener.
GameObject* ActionButton(World& w, const std::string& name, Transform* parent, Vector2 anchor, Vector2 position,
                         Vector2 size, const std::string& caption, std::function<void()> onClick) {
  GameObject* g = Node(w, name, parent, anchor, position, size);
  AddImage(w, g, "UI/Button", kButton);
  g->AddComponent<Button>()->onClick.AddListener(std::move(onClick));
  // The caption takes the button's own size and sits on its centre, so it follows any size the
  // caller picks.
  Label(w, "Label", &g->transform(), {0.5f, 0.5f}, {}, size, caption, 36, kDark);
  return g;
}

/// An upgrade button: "Title", "Icon", the "Level" and "Cost" texts the HUD
/// fills, and a coin beside the cost.
GameObject* UpgradeButton(World& w, const std::string& name, Transform* parent, float x, const std::string& title,
                          const char* icon, std::function<void()> upgrade) {
  // BuildHud's caller gets no pointer to the texts made here: just the button is kept, in
  // CanvasManager, so whatever fills the empty "Level" and "Cost" has to reach them through the
  // button's children. In the cost row the coin spans x -120 to -70 and the text -65 to 115,
  // leaving 5 units between them.
  const Vector2 size{320, 270};
  GameObject* g = Node(w, name, parent, {0.5f, 0.5f}, {x, 0}, size);
  AddImage(w, g, "UI/Button", kButton);
  g->AddComponent<Button>()->onClick.AddListener(std::move(upgrade));
  Transform* t = &g->transform();
  Label(w, "Title", t, {0.5f, 1}, {0, -35}, {300, 50}, title, 36, kDark);
  AddImage(w, Node(w, "Icon", t, {0.5f, 0.5f}, {-80, 15}, {100, 100}), icon, Color::white());
  Label(w, "Level", t, {0.5f, 0.5f}, {60, 15}, {140, 90}, "", 64, kDark);
  AddImage(w, Node(w, "CostIcon", t, {0.5f, 0}, {-95, 45}, {50, 50}), kCoinSprite, Color::white());
  Label(w, "Cost", t, {0.5f, 0}, {25, 45}, {180, 60}, "", 44, kDark);
  return g;
}

// `y` counts from the parent's top edge, so rows further down have more negative values. The
// InputField sits on the row object itself, beside its background image, and the caption is a
// child.
InputField* Field(World& w, const std::string& name, Transform* parent, float y, const std::string& caption) {
  GameObject* row = Node(w, name, parent, {0.5f, 1}, {0, y}, {640, 70});
  AddImage(w, row, "UI/Panel", kBarBack);
  Label(w, "Label", &row->transform(), {0, 0.5f}, {150, 0}, {280, 60}, caption, 28);
  return row->AddComponent<InputField>();
}

// ---- top bar: money, player level, level component -------------------------

void AddMoneyPanel(World& w, CanvasManager* hud, Transform* bar) {
  GameObject* moneyPanel = Node(w, "MoneyPanel", bar, {0, 0.5f}, {210, 0}, {380, 120});
  AddImage(w, Node(w, "CoinIcon", &moneyPanel->transform(), {0, 0.5f}, {55, 0}, {90, 90}), kCoinSprite,
           Color::white());
  hud->money = Label(w, "MoneyText", &moneyPanel->transform(), {0.5f, 0.5f}, {45, 0}, {280, 100}, "", 60);
}

void AddLevelPanel(World& w, CanvasManager* hud, Transform* bar) {
  GameObject* levelPanel = Node(w, "LevelPanel", bar, {0.5f, 0.5f}, {0, 0}, {300, 150});
  // The level text and bar get a parent of their own, beside the next-level button and not above
  // it, so the group can be switched off while the button is shown in the same place.
  GameObject* levelInfo = Node(w, "CurLevelInfo", &levelPanel->transform(), {0.5f, 0.5f}, {}, {300, 150});
  hud->curLevelInfo = levelInfo;
  hud->level = Label(w, "LevelText", &levelInfo->transform(), {0.5f, 1}, {0, -40}, {280, 70}, "", 48);
  AddImage(w, Node(w, "LevelBarBack", &levelInfo->transform(), {0.5f, 0}, {0, 35}, {260, 40}), "UI/BarBack", kBarBack);
  hud->levelBar = AddImage(w, Node(w, "LevelBar", &levelInfo->transform(), {0.5f, 0}, {0, 35}, {260, 40}),
                           "UI/BarFill", kBarFill);
  // Shown by the game state when enough experience is gathered; the game
  // gives it no action of its own.
  GameObject* nextLevel = Node(w, "NextLevelButton", &levelPanel->transform(), {0.5f, 0.5f}, {}, {280, 110});
  AddImage(w, nextLevel, "UI/Button", kButton);
  nextLevel->AddComponent<Button>();
  Label(w, "Label", &nextLevel->transform(), {0.5f, 0.5f}, {}, {280, 110}, "NEXT LEVEL", 40, kDark);
  nextLevel->SetActive(false);
  hud->nextLevelBtn = nextLevel;
}

// The level component: "LEVEL n", its experience bar, and its level-up button.
Level* AddExperiencePanel(World& w, Transform* bar, TextMesh* rewardLabel) {
  GameObject* xpPanel = Node(w, "XPPanel", bar, {1, 0.5f}, {-200, 0}, {340, 150});
  auto* level = xpPanel->AddComponent<Level>();
  Transform* x = &xpPanel->transform();
  level->levelText.push_back(Label(w, "LevelLabel", x, {0.5f, 1}, {0, -35}, {320, 60}, "", 40));
  GameObject* barBack = Node(w, "XPBarBack", x, {0.5f, 0}, {0, 45}, {260, 63});
  AddImage(w, barBack, "UI/BarBack", kBarBack);
  // The fill starts with no width at x 40 from the panel's left edge, which is where the back
  // begins: 340 / 2 - 260 / 2 = 40. Changing the width of the panel or of the back means changing
  // this 40 too.
  GameObject* xpBar = Node(w, "XPBar", x, {0, 0}, {40, 45}, {0, 63});
  AddImage(w, xpBar, "UI/BarFill", kBarFill);
  level->scale = xpBar->GetComponent<RectTransform>();
  // Both parts of the bar are listed together because the level-up button below sits on the same
  // spot, at {0, 45}; it starts inactive so that the two don't cover each other.
  level->levelExperienceObjs = {barBack, xpBar};
  const Ref<Level> levelRef(level);
  GameObject* levelUp = ActionButton(w, "LevelUpButton", x, {0.5f, 0}, {0, 45}, {260, 80}, "LEVEL UP!", [levelRef] {
    if (levelRef) levelRef->levelUp();
  });
  levelUp->SetActive(false);
  level->levelUpButton = levelUp;
  // The reward label is optional: with null the list gets no entry from here.
  if (rewardLabel) level->rewardLevelText.push_back(rewardLabel);
  return level;
}

// ---- upgrade panel ---------------------------------------------------------------

void AddUpgradePanel(World& w, CanvasManager* hud, Transform* canvas, const Ref<GameManager>& game) {
  // Buttons 320 wide at x -350, 0 and 350 leave gaps of 30 and reach ±510, which is 30 short of
  // the panel's edges at ±540.
  GameObject* panel = Node(w, "UpgradePanel", canvas, {0.5f, 0}, {0, 190}, {1080, 320});
  Transform* p = &panel->transform();
  // The listener copies the Ref, so it doesn't depend on the caller's variable. With an empty Ref
  // the button is still built and a click does nothing.
  hud->button1 = UpgradeButton(w, "SpeedButton", p, -350, "SPEED", "UI/Speed", [game] {
    if (game) game->UpgradeSpeed();
  });
  hud->button2 = UpgradeButton(w, "RefineButton", p, 0, "REFINE", "UI/Refine", [game] {
    if (game) game->UpgradeRefine();
  });
  hud->button3 = UpgradeButton(w, "ExtractionButton", p, 350, "EXTRACTION", "UI/Extraction", [game] {
    if (game) game->UpgradeExtraction();
  });
}

// ---- camera steps along its path (towards the far end, back towards the near end) ----

void AddCameraButtons(World& w, CanvasManager* hud, Transform* canvas, SplinePath* cameraPath) {
  const Ref<CanvasManager> hudRef(hud);
  // Set before the buttons exist, so no click can reach MoveCamera without the path having been
  // assigned.
  hud->cameraSpline = cameraPath;
  ActionButton(w, "CameraFartherButton", canvas, {1, 0.5f}, {-80, 90}, {120, 120}, "FAR", [hudRef] {
    if (hudRef) hudRef->MoveCamera(true);
  });
  ActionButton(w, "CameraCloserButton", canvas, {1, 0.5f}, {-80, -60}, {120, 120}, "NEAR", [hudRef] {
    if (hudRef) hudRef->MoveCamera(false);
  });
}

// ---- developer console: always present, its controls hidden until toggled ----

// The console's fields, top to bottom.
struct ConsoleField {
  // Also becomes the row object's name in the tree.
  const char* name;
  float y;
  const char* caption;
  Ref<InputField> Console::*field;
};
// Rows are 70 high and 80 apart. The last one ends 625 below the top of the 900-high panel, or 275
// above its bottom, and the upper buttons reach up to 245. An eighth row at -670 would span 195 to
// 265 above the bottom and run into them, so adding one needs a taller panel.
const ConsoleField kConsoleFields[] = {
    {"CoinsInput", -110, "coins", &Console::coinsInput},
    {"PriceInput", -190, "price multiplier", &Console::priceInput},
    {"TimeCamInput", -270, "camera time", &Console::timeCamInput},
    {"TimeDelayRocket", -350, "rocket delay", &Console::timeDelayRocket},
    {"TimeDelayShuttle", -430, "shuttle delay", &Console::timeDelayShuttle},
    {"VideoStartInput", -510, "video start", &Console::videoStartInput},
    {"VideoEndInput", -590, "video end", &Console::videoEndInput},
};

// The console's buttons, in two columns from the top row down.
struct ConsoleButton {
  const char* name;
  Vector2 position;
  const char* caption;
  void (Console::*action)();
};
// Positions count from the middle of the panel's bottom edge. With buttons of 300 by 90, x ±165
// leaves 30 between the columns, and y 90 and 200 leave 20 between the rows.
const ConsoleButton kConsoleButtons[] = {
    {"ResetButton", {-165, 200}, "RESET SAVES", &Console::resetStoredValues},
    {"CoinsButton", {165, 200}, "+100000", &Console::changeCoins},
    {"PriceButton", {-165, 90}, "SET PRICE", &Console::changePrice},
    {"ConsoleLevelUpButton", {165, 90}, "LEVEL UP", &Console::levelUp},
};

void AddConsole(World& w, Transform* canvas, HudParts& out) {
  GameObject* consoleObject = Node(w, "Console", canvas, {0.5f, 0.5f}, {}, {700, 900});
  auto* console = consoleObject->AddComponent<Console>();
  out.console = console;
  // The controls hang on a child and not on the Console's own object, so hiding them leaves the
  // component's object active.
  GameObject* consolePanel = Node(w, "ConsolePanel", &consoleObject->transform(), {0.5f, 0.5f}, {}, {700, 900});
  AddImage(w, consolePanel, "UI/Panel", kPanel);
  out.consolePanel = consolePanel;
  Transform* k = &consolePanel->transform();
  Label(w, "Title", k, {0.5f, 1}, {0, -40}, {600, 60}, "DEVELOPER CONSOLE", 36);
  // The member pointer in the table selects which Console field receives the new input, so a row
  // needs no code of its own.
  for (const ConsoleField& f : kConsoleFields) console->*f.field = Field(w, f.name, k, f.y, f.caption);
  const Ref<Console> consoleRef(console);
  for (const ConsoleButton& b : kConsoleButtons) {
    // `op` is a copy of the table's member pointer, so the listeners of this loop each keep their
    // own action.
    ActionButton(w, b.name, k, {0.5f, 0}, b.position, {300, 90}, b.caption, [consoleRef, op = b.action] {
      if (Console* target = consoleRef.get()) (target->*op)();
    });
  }
  consolePanel->SetActive(false);
  const Ref<GameObject> panelRef(consolePanel);
  // The parent is the canvas, not the panel: as a child of the panel this button would vanish with
  // it and could not bring it back.
  ActionButton(w, "DevButton", canvas, {1, 1}, {-70, -250}, {110, 80}, "DEV", [panelRef] {
    if (panelRef) panelRef->SetActive(!panelRef->activeSelf());
  });
}

}  // namespace

// "Coin", "Speed", "Refine" and "Extraction" are the icons' sprites: the
// window draws them as pictures of their own in their colour.
void RegisterHudSprites(World& w) {
  // Has to run before BuildHud, whose images look these paths up. The strings must match those
  // passed to AddImage.
  Resources& r = w.resources();
  r.RegisterSprite(kCoinSprite, {"Coin", {1.0f, 0.84f, 0.0f, 1}});
  r.RegisterSprite("UI/Panel", {"Panel", kPanel});
  r.RegisterSprite("UI/Button", {"Button", kButton});
  r.RegisterSprite("UI/BarBack", {"BarBack", kBarBack});
  r.RegisterSprite("UI/BarFill", {"BarFill", kBarFill});
  r.RegisterSprite("UI/Speed", {"Speed", {0.3f, 0.7f, 1.0f, 1}});
  r.RegisterSprite("UI/Refine", {"Refine", {0.85f, 0.45f, 0.95f, 1}});
  r.RegisterSprite("UI/Extraction", {"Extraction", {0.95f, 0.45f, 0.3f, 1}});
}

HudParts BuildHud(World& w, const Config& config, GameManager* gm, SplinePath* cameraPath, TextMesh* rewardLabel) {
  HudParts out;
  GameObject* canvasObject = Node(w, "Canvas", nullptr, {0.5f, 0.5f}, {}, kReference);
  canvasObject->AddComponent<Canvas>();
  auto* scaler = canvasObject->AddComponent<CanvasScaler>();
  scaler->referenceResolution = kReference;
  auto* hud = canvasObject->AddComponent<CanvasManager>();
  // The panel functions below write their widgets into `hud`, so the component has to exist before
  // they are called.
  out.canvas = hud;
  Transform* c = &canvasObject->transform();

  GameObject* top = Node(w, "TopBar", c, {0.5f, 1}, {0, -100}, {1080, 200});
  AddImage(w, top, nullptr, kBar);
  AddMoneyPanel(w, hud, &top->transform());
  AddLevelPanel(w, hud, &top->transform());
  // Fills `out.level`, which ApplyLevelConfig dereferences further down without a test.
  out.level = AddExperiencePanel(w, &top->transform(), rewardLabel);
  AddUpgradePanel(w, hud, c, Ref<GameManager>(gm));
  AddCameraButtons(w, hud, c, cameraPath);
  AddConsole(w, c, out);

  std::string error;
  // A section that fails to apply is logged and doesn't stop the build: the other section is still
  // tried and the HUD is returned either way.
  if (!ApplyCanvasManagerConfig(config, *hud, &error)) Debug::LogError("configuration: " + error);
  if (!ApplyLevelConfig(config, *out.level, &error)) Debug::LogError("configuration: " + error);
  return out;
}

}  // namespace borer
