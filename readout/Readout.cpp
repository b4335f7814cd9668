#include "app/Form1.h"
#include "readout/ColorForms.h"

#include <charconv>

using namespace toolkit;

namespace {
// The platform's Long arithmetic: signed, dividing towards zero; blue is not masked.
struct Components {
    std::int32_t red, green, blue;
};
Components Split(COLORREF colour)
{
    const auto value = static_cast<std::int32_t>(colour);
    return {value & 255, (value / 256) & 255, value / 65536};
}

// The low byte in two upper-case hex digits, zero-padded, as the platform's two-digit form gives it.
char* Hex2(char* out, std::int32_t value)
{
    constexpr char digits[] = "0123456789ABCDEF";
    *out++ = digits[(value >> 4) & 0xF];
    *out++ = digits[value & 0xF];
    return out;
}
// What the fields show while the value could not be read.
constexpr const char* UnreadComponent = "--";
constexpr const char* UnreadCode = "#------";
} // namespace

// Every tick and every move of a pick comes through here: the texts are written into one buffer, and a
// field is told only when its text changed (the properties compare). The swatch that picks says the
// colour to a screen reader, which hears of it once for each change.
void Form1::DoVal()
{
    // Not digits: a number here would be a colour that was never read. All bits set is what a failed
    // read returns, never a colour.
    if (Sampled.Unread()) {
        if (Dmode != 0) {
            tR.Text = std::string(UnreadCode);
        } else {
            tR.Text = std::string(UnreadComponent);
            tG.Text = std::string(UnreadComponent);
            tB.Text = std::string(UnreadComponent);
        }
        ClipText.clear();
        Picture2.AccessibleDescription = std::string("not read");
        if (Picking == 0)
            ShowFigures();
        return;
    }
    const Components c = Split(Sampled.PixelColor());
    if (Dmode != 0) {
        char code[7] = {'#'};
        Hex2(Hex2(Hex2(code + 1, c.red), c.green), c.blue);
        tR.Text = std::string(code, sizeof code);
        ClipText.assign(code, sizeof code);
        Picture2.AccessibleDescription = ClipText;
    } else {
        // Three Longs of up to 11 characters each, each followed by a space or the end.
        constexpr int Long = 11;
        char text[3 * (Long + 1)];
        char* const red = std::to_chars(text, text + Long, c.red).ptr;
        *red = ' ';
        char* const green = std::to_chars(red + 1, red + 1 + Long, c.green).ptr;
        *green = ' ';
        char* const blue = std::to_chars(green + 1, green + 1 + Long, c.blue).ptr;
        tR.Text = std::string(text, red);
        tG.Text = std::string(red + 1, green);
        tB.Text = std::string(green + 1, blue);
        ClipText.assign(text, blue);
        Picture2.AccessibleDescription = "red " + tR.Text.Get() + ", green " + tG.Text.Get() + ", blue " + tB.Text.Get();
    }
    if (Picking == 0) // during a pick no tooltip shows, and a move must stay cheap
        ShowFigures();
}

void Form1::Copy_Click()
{
    if (Sampled.Unread())
        return;
    ClipboardClear();
    ClipboardSetText(CopyFormat == cfReadout ? ClipText : ColorText(Sampled.PixelColor(), CopyFormat));
    KeepColor();
}

// The pick, the arrow keys and each copy keep the colour they end with, when it is one worth keeping.
void Form1::KeepColor()
{
    if (Sampled.Known())
        KeepRecent(RecentColors, Sampled.PixelColor());
    ShowFigures();
}
