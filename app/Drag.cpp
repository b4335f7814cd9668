#include "app/Form1.h"
#include "readout/ColorForms.h"

#include <cmath>

using namespace toolkit;

void Form1::Form_MouseDown(std::int16_t, std::int16_t, float X, float Y)
{
    Dragging = True;
    DragMoved = false;
    DragX = X;
    DragY = static_cast<std::int32_t>(std::lround(Y));
}

void Form1::Form_MouseMove(std::int16_t, std::int16_t, float X, float Y)
{
    if (Dragging == 0)
        return;
    // The grab point stays under the pointer.
    if (X != DragX || Y != static_cast<float>(DragY))
        DragMoved = true;
    Left = Left + X - DragX;
    Top = Top + Y - static_cast<float>(DragY);
}

void Form1::Form_MouseUp(std::int16_t Button, std::int16_t, float, float)
{
    Dragging = 0;
    // A right click that did not move the window asks for the menu, and copies nothing.
    if (Button == vbRightButton && !DragMoved) {
        ShowMenu(true);
        return;
    }
    if (Dmode == True && !Sampled.Unread()) {
        // Not cleared first. The readout's own form is the field's text, as the user may have typed it.
        ClipboardSetText(CopyFormat == cfReadout ? tR.Text.Get() : ColorText(Sampled.PixelColor(), CopyFormat));
        KeepColor();
    }
}
