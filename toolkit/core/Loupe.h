// The loupe of the one-shot pick, as every backend draws it over its frozen picture of the screen: where
// it goes beside the point, and its enlarged square with the cross.
#pragma once

#include <cstdint>
#include <vector>

namespace toolkit::loupe {

constexpr int ViewSide = 116; // the enlarged square at scale 1: twice the window's zoom view
constexpr int TextStrip = 18; // the colour's swatch and text below it
constexpr int Gap = 20;       // between the point and the loupe, as the window keeps during a pick

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

bool OnSome(const std::vector<Rect>& monitors, int x, int y);

// Where a loupe of w x h goes for the point: gap pixels right of and below it, or left of or above it
// where the monitor that shows the point ends first, and always wholly on that monitor.
Rect Place(int x, int y, int w, int h, int gap, const std::vector<Rect>& monitors);

// The loupe's size at this scale for a text of this width.
int Width(int textWidth, int scale);
int Height(int scale);

// A frozen picture of the screen: pixels 0x00RRGGBB (the top byte is ignored) row by row, its top-left
// corner at (left, top) of the screen, and the monitors that show it.
struct Picture {
    const std::uint32_t* pixels = nullptr;
    int left = 0, top = 0, width = 0, height = 0;
    const std::vector<Rect>* monitors = nullptr;
    bool Shown(int x, int y) const;
    std::uint32_t At(int x, int y) const; // 0x00RRGGBB; black for what no monitor shows
};

// Draws the square of side ViewSide * scale into out (a row is stride pixels) at (left, top): the
// 2 * zfact + 1 pixels round the point, each a solid block, what no monitor shows black, and the cross
// over it (pen OR NOT what lies under it, as the window's view draws it). opaque is or'ed into each
// pixel (0xFF000000 where the format wants its alpha set).
void DrawSquare(std::uint32_t* out, int stride, int left, int top, int scale, const Picture& picture, int x, int y,
                int zfact, std::uint32_t opaque);

} // namespace toolkit::loupe
