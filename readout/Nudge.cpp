#include "app/Form1.h"

using namespace toolkit;

namespace {
// One pixel at a time, so a step that would leave the screen stops at its edge, whatever the shape
// of the monitors together.
POINT Nudged(POINT p, int dx, int dy, int pixels)
{
    for (int i = 0; i < pixels; ++i) {
        const POINT next{p.x + dx, p.y + dy};
        if (!OnSomeScreen(static_cast<float>(next.x * TwipsPerPixel), static_cast<float>(next.y * TwipsPerPixel),
                          TwipsPerPixel, TwipsPerPixel))
            break;
        p = next;
    }
    return p;
}
} // namespace

// A hand on a mouse cannot hold one pixel: the arrow keys move the point by one, or ten with Shift.
// During a pick the pointer itself moves, and its move does the reading as the mouse's would; after
// it the picked point moves and is read at once, and the ticks go on from there.
void Form1::Form_KeyDown(std::int16_t KeyCode, std::int16_t Shift)
{
    if (KeyCode == vbKeyEscape) {
        if (Picking != 0)
            CancelPick();
        else if (About.Visible != False)
            Label2_Click(2); // as its okay face
        return;
    }
    if (About.Visible != False)
        return;
    const bool keyPick = Picking != 0 && PickButton == 0;
    if (keyPick && (KeyCode == vbKeyReturn || KeyCode == vbKeySpace)) {
        Picture2_MouseUp(0, Shift, 0, 0); // takes the colour, as a release does
        return;
    }
    if (KeyCode == vbKeyApps || (KeyCode == vbKeyF10 && (Shift & vbShiftMask) != 0)) {
        ShowMenu(false);
        return;
    }
    if (Picking == 0 && MenuKey(KeyCode, Shift))
        return;
    int dx = 0, dy = 0;
    switch (KeyCode) {
    case vbKeyLeft:
        dx = -1;
        break;
    case vbKeyRight:
        dx = 1;
        break;
    case vbKeyUp:
        dy = -1;
        break;
    case vbKeyDown:
        dy = 1;
        break;
    default:
        return;
    }
    const int pixels = (Shift & vbShiftMask) != 0 ? 10 : 1;
    if (keyPick) {
        CursorPt = Nudged(CursorPt, dx, dy, pixels);
        PickHere();
        return;
    }
    if (Picking != 0) {
        POINT pointer;
        GetCursorPos(&pointer);
        const POINT to = Nudged(pointer, dx, dy, pixels);
        if (to.x != pointer.x || to.y != pointer.y)
            SetCursorPos(to.x, to.y);
        return;
    }
    const POINT from = CursorPt;
    CursorPt = Nudged(CursorPt, dx, dy, pixels);
    Sampled.Follow();
    // A point that moved under the window itself cannot be read: what lies beneath is hidden, and the
    // last values are another point's.
    if (UnderOwnWindow() && (CursorPt.x != from.x || CursorPt.y != from.y)) {
        Sampled.Lost();
        DoVal();
        return;
    }
    ZoomTime_Timer(); // read at once, as the next tick would
    KeepColor();
}
