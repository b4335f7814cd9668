#include "app/Form1.h"
#include "readout/ColorForms.h"
#include "readout/ColorScience.h"

using namespace toolkit;

namespace {
constexpr const char* PreviewTip = "Click and Hold Me to find a Color";
} // namespace

// The preview's tooltip carries the figures the window has no room for: the colour's name, and its
// contrast with the colour kept before it. Worked out only when one of them changed.
void Form1::ShowFigures()
{
    const std::optional<COLORREF> other = ContrastColor();
    const Figured now{Sampled.Known(), Sampled.PixelColor() & 0xFFFFFF, other, SampleSize, Sampled.Taken(),
                      AlterationAt(CursorPt.x, CursorPt.y)};
    if (now == Figures)
        return;
    Figures = now;
    std::string tip = PreviewTip;
    if (now.read) {
        tip += "\n" + NameText(NearestName(now.color));
        if (other) {
            const double ratio = ContrastRatio(now.color, *other);
            tip += "\nWith " + ColorText(*other, cfHex) + ": " + RatioText(ratio) + " " + LevelsText(ratio) +
                   ", APCA " + ApcaText(ApcaContrast(now.color, *other));
        }
        if (now.size > 1) {
            const std::string side = std::to_string(now.size), all = std::to_string(now.size * now.size);
            tip += now.taken == now.size * now.size
                       ? "\nThe mean of " + side + " \xD7 " + side + " pixels"
                       : "\nThe mean of the " + std::to_string(now.taken) + " of " + all +
                             " pixels that could be read: the rest lie where no monitor shows";
        }
        if (now.altered.Shown)
            tip += "\nThe screen's gamma ramp shows it as " + ColorText(AsShown(*now.altered.Shown, now.color), cfHex) +
                   "; the value is what was drawn";
        if (now.altered.Profile)
            tip += "\nA colour profile is set for the screen: it may show this colour otherwise; the value is what was "
                   "drawn";
    }
    Picture2.ToolTipText = tip;
}

COLORREF Form1::ReadSample(int& taken)
{
    // With the zoom view hidden nothing has read the square round the point: one read of it serves its
    // pixels below, where a read each would cost a round trip (or a compositor's capture) apiece. The
    // hidden view takes it; showing the view draws it afresh.
    const int reach = SampleSize / 2;
    if (SampleSize > 1 && Zoom != True)
        StretchBlt(picEnlarge.hDC(), 0, 0, SampleSize, SampleSize, ScreenDC, CursorPt.x - reach, CursorPt.y - reach,
                   SampleSize, SampleSize, SRCCOPY);
    const COLORREF centre = GetPixel(ScreenDC, CursorPt.x, CursorPt.y);
    taken = 1;
    if (SampleSize <= 1 || centre == CLR_INVALID)
        return centre;
    // Only pixels some monitor shows are asked for: a pixel beside the screen is no read that failed,
    // and no colour either. A mean holds only what was read.
    COLORREF read[25];
    int count = 0;
    const float tpp = TwipsPerPixel;
    for (int dy = -reach; dy <= reach; ++dy)
        for (int dx = -reach; dx <= reach; ++dx) {
            const int x = CursorPt.x + dx, y = CursorPt.y + dy;
            if (dx == 0 && dy == 0) {
                read[count++] = centre;
                continue;
            }
            if (!OnSomeScreen(x * tpp, y * tpp, tpp, tpp))
                continue;
            if (const COLORREF pixel = GetPixel(ScreenDC, x, y); pixel != CLR_INVALID)
                read[count++] = pixel;
        }
    taken = count;
    return MeanColor(read, count);
}

// The colour kept before the current one: the newest recent colour that is not the current colour.
std::optional<COLORREF> Form1::ContrastColor() const
{
    if (Sampled.Unread())
        return std::nullopt;
    for (const COLORREF c : RecentColors)
        if (c != (Sampled.PixelColor() & 0xFFFFFF))
            return c;
    return std::nullopt;
}
