// What every backend tells assistive technology and the keyboard alike, from the controls themselves:
// which of them the user can reach, the order Tab visits them in, and what each is called.
#pragma once

#include "toolkit/Controls.h"

#include <string>
#include <vector>

namespace toolkit {

// The control's rectangle in the window's client pixels, through the controls that hold it.
struct PixelBox {
    int x = 0, y = 0, w = 0, h = 0;
};
PixelBox WindowBox(const Control& control);

// Whether the user can see and reach the control: it and what holds it shown and enabled, mostly inside
// the window (not clipped off with the zoom area of the compact layout) and not mostly under an
// opaque control that lies above it (the About panel over the window, the code's field over green and
// blue). Hotspots are see-through: only what paints all of itself hides what lies under it.
bool Reachable(const Form& form, const Control& control);
// The controls Tab visits now, lowest TabIndex first.
std::vector<Control*> TabStops(const Form& form);
// Where Tab (next) or Shift+Tab goes from the control that has the focus, round from the last stop to
// the first; from none, or one that is no stop now, to the first (the last); nullptr when there is none.
Control* NextStop(const Form& form, const Control* current, bool next);
// A press works what a click works; a control that takes keys instead (the preview swatch) hears
// Enter, as from the keyboard.
bool Pressable(const Control& control);
void Press(Control& control);
// What a screen reader says the control is: its own name, else its tooltip, else its caption.
std::string AccessibleNameOf(const Control& control);

// The focus mark, a ring on the edge of this rectangle: dashes of black and white, visible on any
// colour, two pixels long and one thick for each step k of the window's scale.
struct Dash {
    PixelBox box;
    COLORREF colour;
};
std::vector<Dash> FocusRing(const PixelBox& ring, int k);
// The ring of a control marked round it, a pixel's gap off its edge, so its glyph stays whole.
PixelBox AroundWithGap(const PixelBox& control, int k);

} // namespace toolkit
