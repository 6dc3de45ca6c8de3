#pragma once
// The icons of the HUD's sprites. A sprite is a name and a colour; the ones
// named here are drawn as small pictures of our own, made of plain shapes in
// the sprite's colour and shades of it, instead of a flat rounded square:
//
//   "Coin"        a gold coin: rim, face, inner ring and a star
//   "Speed"       a speed gauge: dial, coloured scale, needle
//   "Refine"      a cut gem: crown and pavilion facets
//   "Extraction"  a drill: steel body and a spiral conical bit
#include <string_view>

#include "app/front/Ui.h"
#include "platform/Types.h"

struct ImDrawList;

namespace borer::front {

/// Draws the icon of the sprite named `sprite` centred in `r` (the largest
/// square that fits), tinted by `color`. False, and nothing drawn, when the
/// sprite has no icon.
bool DrawIcon(ImDrawList* list, std::string_view sprite, const UiRect& r, platform::Color color);

/// The app's own icon (home screens, menus) filling the square `r` edge to
/// edge: the drill boring into a tunnel face, a coin beside it. Everything
/// that matters lies inside the central circle of 80% of the width, so a
/// launcher may cut it to a circle or a rounded square.
void DrawAppIcon(ImDrawList* list, const UiRect& r);

/// The icon's background colour (the page's theme colour): #2b2f3a.
constexpr platform::Color kAppIconBackground{0x2b / 255.0f, 0x2f / 255.0f, 0x3a / 255.0f, 1};

}  // namespace borer::front
