#include "app/Form1.h"

using namespace toolkit;

void Form1::Blito()
{
    const int side = 2 * ZFact + 1;
    StretchBlt(picEnlarge.hDC(), 0, 0, 58, 58, ScreenDC, CursorPt.x - ZFact, CursorPt.y - ZFact, side, side, SRCCOPY);
    picEnlarge.Line(0, 0, 58, 58);
    picEnlarge.Line(58, 0, 0, 58);
}

void Form1::ZoomBut_Click(int Index)
{
    // Out shows more of the screen, in shows less; the next tick draws the new enlargement.
    if (Index == 0) {
        ZFact = static_cast<std::int16_t>(ZFact + 5);
        if (ZFact > 15)
            ZFact = 15;
    } else if (Index == 1) {
        ZFact = static_cast<std::int16_t>(ZFact - 5);
        if (ZFact < 5)
            ZFact = 5;
    }
}

void Form1::ZoomTime_Timer()
{
    ScreenDC = GetDC(nullptr);
    // A tick runs only with the view shown; a nudge reads the point through here with it hidden too.
    if (Zoom == True)
        Blito();
    PixelColor = GetPixel(ScreenDC, CursorPt.x, CursorPt.y);
    DoVal();
    Picture2.BackColor = PixelColor;
    Shape2.FillColor = PixelColor;
    ReleaseDC(nullptr, ScreenDC);
    ScreenDC = nullptr;
}
