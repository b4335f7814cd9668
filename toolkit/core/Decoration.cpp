/*
 * Paints a filled shape as one rectangle, an upright or level line as a rectangle too, and a
 * slanted line with the painter's pen. Line ends are rounded to pixels first and multiplied by the
 * window scale afterwards, for painting and bounds alike, so the two agree on where a line lies.
 */
#include "toolkit/core/Decoration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace toolkit {

namespace {
// A line's end points and width in pixels at a scale of 1.
struct Path {
    int x1, y1, x2, y2, w;
};
Path PathOf(const toolkit::Line& l)
{
    const auto one = [](float twips) { return static_cast<int>(std::lround(twips / 15.0f)); };
    return Path{one(l.X1), one(l.Y1), one(l.X2), one(l.Y2), std::max(1, l.BorderWidth.Get())};
}
} // namespace

void PaintDecoration(const Control& c, DecorationPainter& p)
{
    if (c.kind == Kind::Shape) {
        const auto& s = static_cast<const Shape&>(c);
        if (s.FillStyle == 0)
            p.Fill(PixelRect{s.PixelLeft(), s.PixelTop(), s.PixelWidth(), s.PixelHeight()}, s.FillColor);
    } else if (c.kind == Kind::Line) {
        const auto& l = static_cast<const toolkit::Line&>(c);
        const int k = WindowScale();
        const auto [x1, y1, x2, y2, w] = PathOf(l);
        if (x1 == x2)
            p.Fill(PixelRect{k * (x1 - w / 2), k * std::min(y1, y2), k * w, k * (std::abs(y2 - y1) + 1)},
                   l.BorderColor);
        else if (y1 == y2)
            p.Fill(PixelRect{k * std::min(x1, x2), k * (y1 - w / 2), k * (std::abs(x2 - x1) + 1), k * w},
                   l.BorderColor);
        else
            p.Line(k * x1, k * y1, k * x2, k * y2, l.BorderColor, k * w);
    }
}

PixelRect DecorationBounds(const Control& c)
{
    if (c.kind != Kind::Line)
        return PixelRect{c.PixelLeft(), c.PixelTop(), c.PixelWidth(), c.PixelHeight()};
    const int k = WindowScale();
    const auto [x1, y1, x2, y2, w] = PathOf(static_cast<const toolkit::Line&>(c));
    // A full line width of room on each side: from x 10 to 20 with a width of 3, the bounds start
    // at 7 and are 17 wide.
    return PixelRect{k * (std::min(x1, x2) - w), k * (std::min(y1, y2) - w), k * (std::abs(x2 - x1) + 2 * w + 1),
                     k * (std::abs(y2 - y1) + 2 * w + 1)};
}

} // namespace toolkit
