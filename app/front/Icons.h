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
#include "platform/types.h"

struct ImDrawList;

namespace borer::front {

/// Draws the icon of the sprite named `sprite` centred in `r` (the largest
/// square that fits), tinted by `color`. False, and nothing drawn, when the
/// sprite has no icon.
bool DrawIcon(ImDrawList* list, std::string_view sprite, const UiRect& r, platform::Color color);

}  // namespace borer::front
