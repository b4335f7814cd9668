// A picture of the screen as a compositor hands it out, and its reads in X pixels: what the portal's
// and KWin's sources share.
#pragma once

#include "toolkit/Win32.h"

#include <cstdint>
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

} // namespace toolkit::qt
