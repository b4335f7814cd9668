#include "app/Form1.h"

#include <cstdio>

using namespace toolkit;

namespace {
// The platform's Long arithmetic: signed, dividing towards zero. Blue is not masked, so a failed read
// (all bits set) shows as 255 0 0.
struct Components {
    std::int32_t red, green, blue;
};
Components Split(COLORREF colour)
{
    const auto value = static_cast<std::int32_t>(colour);
    return {value & 255, (value / 256) & 255, value / 65536};
}
} // namespace

void Form1::DoVal()
{
    const Components c = Split(PixelColor);
    if (Dmode != 0) {
        // Two digits each: the low byte, as the zero-padded two-digit form of the platform gives it.
        char code[8];
        std::snprintf(code, sizeof code, "#%02X%02X%02X", static_cast<unsigned>(c.red) & 0xFFu,
                      static_cast<unsigned>(c.green) & 0xFFu, static_cast<unsigned>(c.blue) & 0xFFu);
        tR.Text = code;
        ClipText = tR.Text;
    } else {
        tR.Text = std::to_string(c.red);
        tG.Text = std::to_string(c.green);
        tB.Text = std::to_string(c.blue);
        ClipText = tR.Text.Get() + " " + tG.Text.Get() + " " + tB.Text.Get();
    }
}

void Form1::Copy_Click()
{
    ClipboardClear();
    ClipboardSetText(ClipText);
}
