#include "app/Form1.h"

#include <cmath>

using namespace toolkit;

// One press per gesture: the press takes the screen context and saves the window position, and only
// the release of that same gesture gives them back. A further button pressed meanwhile is ignored.

void Form1::Picture2_MouseDown(std::int16_t Button, std::int16_t, float, float)
{
    if (Picking != 0)
        return;
    PickButton = Button;
    Picture2.MousePointer = vbArrow;
    ZoomTime.Enabled = False;
    Picking = True;
    SavedLeft = Left;
    SavedTop = static_cast<std::int32_t>(std::lround(Top.Get()));
    ScreenDC = GetDC(nullptr);
    TakeKeyboard(*this); // the pointer goes over other windows, and the arrow keys must still come here
}

void Form1::Picture2_MouseMove(std::int16_t, std::int16_t, float, float)
{
    if (Picking != True)
        return;
    GetCursorPos(&CursorPt);
    if (Zoom == True)
        Blito();
    PixelColor = GetPixel(ScreenDC, CursorPt.x, CursorPt.y);
    DoVal();
    Picture2.BackColor = PixelColor;
    // Beside the pointer, 20 pixels right of and below it. Where that would run off the pointer's
    // monitor, the window goes to the other side of the pointer in that direction: still in sight,
    // and still clear of the picked point.
    const MonitorArea m = NearestMonitor(static_cast<float>(CursorPt.x * TwipsPerPixel),
                                         static_cast<float>(CursorPt.y * TwipsPerPixel), TwipsPerPixel, TwipsPerPixel);
    float left = static_cast<float>((CursorPt.x + 20) * TwipsPerPixel);
    float top = static_cast<float>((CursorPt.y + 20) * TwipsPerPixel);
    if (left + Width > m.Left + m.Width)
        left = static_cast<float>((CursorPt.x - 20) * TwipsPerPixel) - Width;
    if (top + Height > m.Top + m.Height)
        top = static_cast<float>((CursorPt.y - 20) * TwipsPerPixel) - Height;
    Left = left;
    Top = top;
}

void Form1::Picture2_MouseUp(std::int16_t Button, std::int16_t, float, float)
{
    if (Picking == 0 || Button != PickButton)
        return; // the release of a button pressed during the pick; the gesture goes on
    ReleaseDC(nullptr, ScreenDC);
    ScreenDC = nullptr;
    Picking = 0;
    Left = SavedLeft;
    Top = static_cast<float>(SavedTop);
    Shape2.FillColor = PixelColor;
    ZoomTime.Enabled = Zoom;
    Picture2.MousePointer = vbCustom;
    ReleaseKeyboard(*this);
}
