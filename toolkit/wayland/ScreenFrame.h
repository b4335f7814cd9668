// A picture of the screen as a compositor hands it out, and the one mapping from X pixels to its
// device pixels that every source reads through.
#pragma once

#include "toolkit/Win32.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace toolkit::qt {

// An area of the X screen, in X pixels (logical under XWayland), and the device pixels that show it:
// at scale 2 twice as many a side, at 1.5 one and a half.
struct DeviceArea {
    int left = 0, top = 0, logicalWidth = 0, logicalHeight = 0; // X pixels
    int deviceWidth = 0, deviceHeight = 0;
};

struct DevicePoint {
    std::int64_t x = 0, y = 0;
};

// The device pixel at an X pixel's top-left corner, which is where a pointer at that X position is,
// counted from the area's first device pixel. Nothing for an X pixel outside the area: what lies beside
// it is not shown by it, and is never read as some colour.
std::optional<DevicePoint> ToDevice(const DeviceArea& area, std::int64_t x, std::int64_t y);

// A picture of (part of) an area as the compositor holds it.
struct ScreenFrame {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels; // 0x00RRGGBB, row by row
    // The area the picture's device pixels belong to, in X pixels.
    int left = 0, top = 0;
    int logicalWidth = 0, logicalHeight = 0;
    // Where a picture of only part of the area (a region of one output) lies among the area's device
    // pixels, and how many the area has; 0 for a picture of the whole area.
    int originX = 0, originY = 0;
    int areaWidth = 0, areaHeight = 0;

    DeviceArea Area() const
    {
        return {left, top, logicalWidth, logicalHeight, areaWidth ? areaWidth : width, areaHeight ? areaHeight : height};
    }
};

// Reads a rectangle of X pixels from the frame through ToDevice. False when any of it lies outside the
// frame; out then holds no colour.
bool ReadFrame(const ScreenFrame& frame, int x, int y, int w, int h, COLORREF* out);

} // namespace toolkit::qt
