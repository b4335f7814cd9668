// The shapes and lines: painted by the window that holds them, under its other controls, alike on
// every backend. A backend supplies the two ways of painting them.
#pragma once

#include "toolkit/Controls.h"

namespace toolkit {

// Pixels of the holder's client area.
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const PixelRect&) const = default;
};

class DecorationPainter {
public:
    virtual ~DecorationPainter() = default;
    virtual void Fill(const PixelRect& rect, COLORREF colour) = 0;
    // A slanted line, with a pen of this width.
    virtual void Line(int x1, int y1, int x2, int y2, COLORREF colour, int width) = 0;
};

// A filled shape, or a line; nothing for any other control or a shape that is not filled. A wide line
// is centred on its path, its end points included, as the platforms' pens draw it. Laid out as at a
// scale of 1, then each pixel a block of the window's scale, as the skin under it.
void PaintDecoration(const Control& control, DecorationPainter& painter);
// Where a control paints, with room for a line's pen: what to repaint when it changes.
PixelRect DecorationBounds(const Control& control);

} // namespace toolkit
