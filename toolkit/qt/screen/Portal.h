// The desktop portal's screen: a Screenshot taken at the press serves the whole drag, a ScreenCast
// stream the refresh. Desktops that keep their own screen to themselves (GNOME, and most that are not
// built on wlroots) offer these to every program, after asking the user once.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace toolkit::qt {

// A picture of (part of) the screen as the compositor holds it, in device pixels, and where it lies on
// the X screen, in X pixels (logical under XWayland: at scale 2 the picture is twice their size).
struct ScreenFrame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, row by row
    int left = 0, top = 0;             // X pixels
    int logicalWidth = 0, logicalHeight = 0;
};

// Reads a rectangle of X pixels from the frame: each X pixel is the device pixel at its top-left
// corner. False when any of it lies outside the frame.
bool ReadFrame(const ScreenFrame& frame, int x, int y, int w, int h, COLORREF* out);

// Nothing when the session has no portal that can take a screenshot.
std::unique_ptr<PixelSource> MakePortalSource(int xWidth, int xHeight);

} // namespace toolkit::qt
