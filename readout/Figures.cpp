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
    const Figured now{ColorRead() && EverRead, PixelColor & 0xFFFFFF, other}; // the start's black is no pick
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
    }
    Picture2.ToolTipText = tip;
}
