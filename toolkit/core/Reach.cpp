/*
 * Decides from visibility, containment and stacking which controls can be used, and builds
 * keyboard movement, presses, names and focus marks for them. Reachable measures a control with
 * WindowBox and checks it against its containers, the window and the controls above it. TabStops
 * filters the form's list through Reachable, and NextStop rebuilds that list on each call, so a
 * control hidden between two key presses is skipped without any notice. The order of
 * form.Controls() matters, since later entries count as lying on top.
 */
#include "toolkit/core/Reach.h"

#include "toolkit/core/Backend.h"

#include <algorithm>

namespace toolkit {

namespace {
// Half the area is enough: a 10 by 10 box with 5 columns inside overlaps by 50, and 2 * 50 >= 100
// holds. Both sides must be positive first, or two negative ones would multiply to a false
// overlap.
bool MostlyWithin(const PixelBox& inner, const PixelBox& outer)
{
    const int w = std::min(inner.x + inner.w, outer.x + outer.w) - std::max(inner.x, outer.x);
    const int h = std::min(inner.y + inner.h, outer.y + outer.h) - std::max(inner.y, outer.y);
    return w > 0 && h > 0 && 2LL * w * h >= 1LL * inner.w * inner.h;
}

// Starts at the container, so a control does not hold itself.
bool Holds(const Control& outer, const Control& inner)
{
    for (const Control* c = inner.Container; c; c = c->Container)
        if (c == &outer)
            return true;
    return false;
}

bool Shown(const Control& c)
{
    for (const Control* at = &c; at; at = at->Container)
        if (at->Visible == False || at->Enabled == False)
            return false;
    return true;
}
} // namespace

// Positions are relative to the container, so each level adds its own: a control at 5 in a box at
// 20 lies at 25.
PixelBox WindowBox(const Control& c)
{
    PixelBox box{c.PixelLeft(), c.PixelTop(), c.PixelWidth(), c.PixelHeight()};
    for (const Control* at = c.Container; at; at = at->Container) {
        box.x += at->PixelLeft();
        box.y += at->PixelTop();
    }
    return box;
}

bool Reachable(const Form& form, const Control& c)
{
    if (&c == &form)
        return form.Visible != False;
    const PixelBox box = WindowBox(c);
    if (!Shown(c) || box.w <= 0 || box.h <= 0 || !MostlyWithin(box, PixelBox{0, 0, form.PixelWidth(), form.PixelHeight()}))
        return false;
    const auto& controls = form.Controls();
    auto self = std::find(controls.begin(), controls.end(), &c);
    // The search starts just past the control, as earlier entries lie beneath it.
    for (auto above = self == controls.end() ? self : self + 1; above != controls.end(); ++above) {
        const Control& d = **above;
        // A container is left out, or it would hide its own children. Covers are weighed one at a
        // time: two that each hide 40 percent do not add up.
        if ((d.kind == Kind::PictureBox || d.kind == Kind::TextBox) && !Holds(d, c) && Shown(d) &&
            MostlyWithin(box, WindowBox(d)))
            return false;
    }
    return true;
}

std::vector<Control*> TabStops(const Form& form)
{
    std::vector<Control*> stops;
    for (Control* c : form.Controls())
        if (c->TabIndex >= 0 && Reachable(form, *c))
            stops.push_back(c);
    // Stable, so controls with equal TabIndex keep the form's order.
    std::stable_sort(stops.begin(), stops.end(),
                     [](const Control* a, const Control* b) { return a->TabIndex < b->TabIndex; });
    return stops;
}

Control* NextStop(const Form& form, const Control* current, bool next)
{
    const std::vector<Control*> stops = TabStops(form);
    if (stops.empty())
        return nullptr;
    auto at = std::find(stops.begin(), stops.end(), current);
    if (at == stops.end())
        return next ? stops.front() : stops.back();
    if (next)
        return at + 1 == stops.end() ? stops.front() : *(at + 1);
    return at == stops.begin() ? stops.back() : *(at - 1);
}

// A form's KeyDown does not count, only its Click.
bool Pressable(const Control& c) { return c.Click || (c.KeyDown && c.kind != Kind::Form); }

void Press(Control& c)
{
    if (c.Click)
        Dispatch(c.Click);
    else if (c.KeyDown)
        Dispatch([&c] { c.KeyDown(vbKeyReturn, 0); });
}

std::string AccessibleNameOf(const Control& c)
{
    if (!c.AccessibleName.Get().empty())
        return c.AccessibleName;
    if (!c.ToolTipText.Get().empty())
        return c.ToolTipText;
    if (c.kind == Kind::Label)
        return static_cast<const Label&>(c).Caption;
    if (c.kind == Kind::Form)
        return static_cast<const Form&>(c).Caption;
    return {};
}

std::vector<Dash> FocusRing(const PixelBox& r, int k)
{
    std::vector<Dash> dashes;
    if (k < 1 || r.w < 2 * k || r.h < 2 * k)
        return dashes;
    const int dash = 2 * k;
    // Each edge starts again with black, and its last dash is cut to fit: at k = 1 a length of 5
    // gives runs of 2, 2 and 1.
    auto edge = [&](int x, int y, int length, bool across) {
        for (int i = 0, n = 0; i < length; i += dash, ++n) {
            const int run = std::min(dash, length - i);
            const COLORREF colour = n % 2 ? RGB(255, 255, 255) : RGB(0, 0, 0);
            dashes.push_back(across ? Dash{{x + i, y, run, k}, colour} : Dash{{x, y + i, k, run}, colour});
        }
    };
    edge(r.x, r.y, r.w, true);
    edge(r.x, r.y + r.h - k, r.w, true);
    edge(r.x, r.y, r.h, false);
    edge(r.x + r.w - k, r.y, r.h, false);
    return dashes;
}

// At k = 1 a 10 by 10 box at 20, 20 becomes 14 by 14 at 18, 18: one pixel of gap and one of ring
// on each side.
PixelBox AroundWithGap(const PixelBox& c, int k) { return PixelBox{c.x - 2 * k, c.y - 2 * k, c.w + 4 * k, c.h + 4 * k}; }

} // namespace toolkit
