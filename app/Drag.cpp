#include "app/Form1.h"

#include <cmath>

using namespace toolkit;

void Form1::Form_MouseDown(std::int16_t, std::int16_t, float X, float Y)
{
    Dragging = True;
    DragX = X;
    DragY = static_cast<std::int32_t>(std::lround(Y));
}

void Form1::Form_MouseMove(std::int16_t, std::int16_t, float X, float Y)
{
    if (Dragging == 0)
        return;
    // The grab point stays under the pointer.
    Left = Left + X - DragX;
    Top = Top + Y - static_cast<float>(DragY);
}

void Form1::Form_MouseUp(std::int16_t, std::int16_t, float, float)
{
    Dragging = 0;
    if (Dmode == True)
        ClipboardSetText(tR.Text); // not cleared first
}
