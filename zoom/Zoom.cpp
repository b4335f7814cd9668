#include "app/Form1.h"

#include <cmath>

using namespace toolkit;

bool Form1::Blito()
{
    // The whole view, 58 pixels across at a scale of 1 and more as the window scales: the same screen
    // square, larger.
    const int side = 2 * ZFact + 1;
    const int w = static_cast<int>(picEnlarge.ScaleWidth()), h = static_cast<int>(picEnlarge.ScaleHeight());
    // Drawn again over a view that kept its last square, the cross would merge into itself.
    if (!StretchBlt(picEnlarge.hDC(), 0, 0, w, h, ScreenDC, CursorPt.x - ZFact, CursorPt.y - ZFact, side, side,
                    SRCCOPY))
        return false;
    picEnlarge.Line(0, 0, static_cast<float>(w), static_cast<float>(h));
    picEnlarge.Line(static_cast<float>(w), 0, 0, static_cast<float>(h));
    if (SampleSize > 1) { // the square the sample takes the mean of, outlined
        const int reach = SampleSize / 2;
        // From the square's first view pixel to its last, on each side.
        const float x0 = static_cast<float>((ZFact - reach) * w / side);
        const float x1 = static_cast<float>((ZFact + reach + 1) * w / side - 1);
        const float y0 = static_cast<float>((ZFact - reach) * h / side);
        const float y1 = static_cast<float>((ZFact + reach + 1) * h / side - 1);
        picEnlarge.Line(x0, y0, x1, y0);
        picEnlarge.Line(x1, y0, x1, y1);
        picEnlarge.Line(x1, y1, x0, y1);
        picEnlarge.Line(x0, y1, x0, y0);
    }
    return true;
}

// A read that fails is no colour: whatever could not be read leaves the last values as they were.
bool Form1::Sample()
{
    if (Zoom == True && !Blito()) {
        Sampled.Lost();
        return false;
    }
    int taken = 1;
    const COLORREF colour = ReadSample(taken);
    return Sampled.Read(colour, taken);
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

// Where the window itself covers the point, the screen there shows Swatchly, not what lies beneath.
bool Form1::UnderOwnWindow() const
{
    // In the pixels the window covers, rounded as its place is.
    const float tpp = TwipsPerPixel;
    const long left = std::lround(Left / tpp), top = std::lround(Top / tpp);
    const long right = left + std::lround(Width / tpp), bottom = top + std::lround(Height / tpp);
    return Visible != False && CursorPt.x >= left && CursorPt.x < right && CursorPt.y >= top && CursorPt.y < bottom;
}

void Form1::ZoomTime_Timer()
{
    // The user dragged the window over the point: the refresh keeps what it showed until it is clear.
    if (UnderOwnWindow())
        return;
    ScreenDC = GetDC(nullptr);
    // A tick runs only with the view shown; a nudge reads the point through here with it hidden too.
    // A recalled colour stays until the user reads the screen again; the view still shows the point.
    if (!Sampled.Recalled()) {
        if (Sample()) {
            Picture2.BackColor = Sampled.PixelColor();
            Shape2.FillColor = Sampled.PixelColor();
        }
        DoVal();
    } else if (Zoom == True) {
        Blito();
    }
    ReleaseDC(nullptr, ScreenDC);
    ScreenDC = nullptr;
}
