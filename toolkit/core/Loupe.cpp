/*
 * Computes the loupe's size and place and paints its enlarged square into a caller's pixel buffer.
 * DrawSquare reads the frozen screen through Picture::At, which relies on Shown to turn away
 * points outside the picture or off the monitors, so the square may reach past the screen's edge.
 * Nothing is kept between calls.
 */
#include "toolkit/core/Loupe.h"

#include <algorithm>

namespace toolkit::loupe {

namespace {
constexpr std::uint32_t CrossPen = 0x00FFA858u; // (255, 168, 88), the window's cross
}

bool OnSome(const std::vector<Rect>& monitors, int x, int y)
{
    return std::any_of(monitors.begin(), monitors.end(), [x, y](const Rect& m) { return m.Contains(x, y); });
}

Rect Place(int x, int y, int w, int h, int gap, const std::vector<Rect>& monitors)
{
    // With no monitors at all, this one-pixel rectangle makes the loupe start at the point itself.
    Rect monitor{x, y, 1, 1};
    bool found = false;
    for (const Rect& m : monitors)
        if (m.Contains(x, y)) {
            monitor = m;
            found = true;
            break;
        }
    if (!found && !monitors.empty()) { // off every monitor: their bounds
        int x0 = monitors[0].x, y0 = monitors[0].y, x1 = x0 + monitors[0].w, y1 = y0 + monitors[0].h;
        for (const Rect& m : monitors) {
            x0 = std::min(x0, m.x);
            y0 = std::min(y0, m.y);
            x1 = std::max(x1, m.x + m.w);
            y1 = std::max(y1, m.y + m.h);
        }
        monitor = Rect{x0, y0, x1 - x0, y1 - y0};
    }
    // Beside the point where it fits, else on the other side; on a monitor too small for either, at
    // its edge.
    const auto along = [gap](int p, int length, int first, int end) {
        // On a monitor from 0 to 1920 with gap 20 and length 118, point 1900 would end at 2038, so
        // the loupe goes to 1762. The outer max comes last, so a loupe longer than the monitor
        // starts at its first edge.
        int at = p + gap;
        if (at + length > end)
            at = p - gap - length;
        return std::max(first, std::min(at, end - length));
    };
    return Rect{along(x, w, monitor.x, monitor.x + monitor.w), along(y, h, monitor.y, monitor.y + monitor.h), w, h};
}

int Width(int textWidth, int scale)
{
    // textWidth is not multiplied by scale, so it must already be in final pixels. At scale 1, a
    // text of 100 gives 124 + 2 = 126.
    return std::max(ViewSide * scale, TextStrip * scale + 6 * scale + textWidth) + 2 * scale;
}

int Height(int scale) { return (ViewSide + TextStrip + 2) * scale; }

bool Picture::Shown(int x, int y) const
{
    return x >= left && y >= top && x < left + width && y < top + height && monitors && OnSome(*monitors, x, y);
}

std::uint32_t Picture::At(int x, int y) const
{
    if (!Shown(x, y))
        return 0;
    // Shown has passed, so neither offset is negative.
    return pixels[static_cast<std::size_t>(y - top) * width + (x - left)] & 0x00FFFFFFu;
}

void DrawSquare(std::uint32_t* out, int stride, int left, int top, int scale, const Picture& picture, int x, int y,
                int zfact, std::uint32_t opaque)
{
    const int side = ViewSide * scale, n = 2 * zfact + 1;
    std::vector<int> columns(static_cast<std::size_t>(side));
    // Integer division spreads n source pixels over the side: with zfact 7 and side 116, blocks
    // are 7 or 8 wide, from x - 7 to x + 7.
    for (int v = 0; v < side; ++v)
        columns[static_cast<std::size_t>(v)] = x - zfact + v * n / side;
    for (int v = 0; v < side; ++v) {
        const int sy = y - zfact + v * n / side;
        std::uint32_t* row = out + static_cast<std::ptrdiff_t>(top + v) * stride + left;
        for (int u = 0; u < side; ++u)
            row[u] = picture.At(columns[static_cast<std::size_t>(u)], sy) | opaque;
    }
    // The cross, a pixel of the window's view wide.
    const auto mark = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= side || py >= side)
            return;
        std::uint32_t& p = out[static_cast<std::ptrdiff_t>(top + py) * stride + left + px];
        // Reads the pixel already painted, so the square must be drawn first. White becomes the
        // pen's colour, black becomes white.
        p = ((CrossPen | ~p) & 0x00FFFFFFu) | opaque;
    };
    for (int t = 0; t < ViewSide; ++t)
        for (int i = 0; i < scale; ++i)
            for (int j = 0; j < scale; ++j) {
                mark(t * scale + i, t * scale + j);
                // At t = 0 this lies just past the right edge, and mark drops it.
                mark((ViewSide - t) * scale + i, t * scale + j);
            }
}

} // namespace toolkit::loupe
