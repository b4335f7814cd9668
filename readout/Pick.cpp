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
    PickMoved = false;
    BeforePick = Shown{CursorPt, Sampled, Picture2.BackColor, tR.Text,
                       tG.Text,  tB.Text, ClipText,           Zoom == True ? picEnlarge.CopyDrawing() : Surface{}};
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
    if (Picking != True || PickButton == 0)
        return; // a pick from the keys follows the keys, not the pointer
    GetCursorPos(&CursorPt);
    PickHere();
}

void Form1::Picture2_KeyDown(std::int16_t KeyCode, std::int16_t Shift)
{
    if ((KeyCode == vbKeyReturn || KeyCode == vbKeySpace) && Picking == 0 && About.Visible == False) {
        Picture2_MouseDown(0, Shift, 0, 0); // a pick held by no button
        PickHere();
        return;
    }
    Form_KeyDown(KeyCode, Shift);
}

void Form1::PickHere()
{
    PickMoved = true;
    Sampled.Follow(); // the screen speaks again
    if (Sample())
        Picture2.BackColor = Sampled.PixelColor();
    DoVal();
    // Beside the pointer, 20 pixels right of and below it at a scale of 1: 300 twips, a gap that grows
    // with the window. Where that would run off the pointer's monitor, the window goes to the other
    // side of the pointer in that direction: still in sight, and still clear of the picked point.
    constexpr float Beside = 300;
    const float x = CursorPt.x * TwipsPerPixel, y = CursorPt.y * TwipsPerPixel;
    const MonitorArea m = NearestMonitor(x, y, TwipsPerPixel, TwipsPerPixel);
    float left = x + Beside;
    float top = y + Beside;
    if (left + Width > m.Left + m.Width)
        left = x - Beside - Width;
    if (top + Height > m.Top + m.Height)
        top = y - Beside - Height;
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
    if (!Sampled.Unread())
        Shape2.FillColor = Sampled.PixelColor(); // a pick that ends where nothing could be read keeps the last one
    ZoomTime.Enabled = Zoom;
    Picture2.MousePointer = vbCustom;
    ReleaseKeyboard(*this);
    // A right click on the swatch, with no move to pick with, asks for the menu.
    if (Button == vbRightButton && !PickMoved)
        ShowMenu(true);
    else
        KeepColor();
}

// Escape ends a held pick as if it never happened: the window goes back, the readout, the swatches,
// the point and the view show what they showed before the press, and the release that comes later
// finds no pick to end.
void Form1::CancelPick()
{
    ReleaseDC(nullptr, ScreenDC);
    ScreenDC = nullptr;
    Picking = 0;
    Left = SavedLeft;
    Top = static_cast<float>(SavedTop);
    CursorPt = BeforePick.point;
    Sampled = BeforePick.sampled;
    tR.Text = BeforePick.red;
    tG.Text = BeforePick.green;
    tB.Text = BeforePick.blue;
    ClipText = BeforePick.clip;
    Picture2.BackColor = BeforePick.preview;
    if (Zoom == True)
        picEnlarge.PutDrawing(BeforePick.view);
    ZoomTime.Enabled = Zoom;
    Picture2.MousePointer = vbCustom;
    ReleaseKeyboard(*this);
}
