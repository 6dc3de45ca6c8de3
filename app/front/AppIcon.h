#pragma once
// The app's icon as image files, drawn on the CPU from the icon drawing the
// HUD uses (DrawAppIcon in Icons.h): no GPU, display or window needed, so the
// browser build (its manifest's icons) and the desktop package (its menu
// icon) render it on the build machine.
//
// The command line tool borer_icon writes one PNG per call:
//
//   borer_icon SIZE OUT.png
//
// SIZE is the width and height in pixels (16 to 4096); the image is RGBA.
// Exit status 0 when the file is written, 1 when it cannot be written, 2 for
// a bad command line; the reason goes to standard error.
#include <string>

#include "app/front/CpuRaster.h"

namespace borer::front {

/// The icon at `size` × `size` pixels.
RgbaImage RenderAppIcon(int size);

/// Renders the icon and writes it as a PNG; false with `error` set when the
/// file cannot be written.
bool WriteAppIconPng(int size, const std::string& path, std::string* error);

/// borer_icon's command line (see above); returns the exit status.
int RunIconTool(int argc, const char* const* argv);

}  // namespace borer::front
