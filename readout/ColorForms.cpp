#include "readout/ColorForms.h"
#include "readout/ColorScience.h"

#include <algorithm>
#include <cstdio>

namespace {
struct Bytes {
    int r, g, b;
};
Bytes Split(COLORREF c)
{
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

// numerator / denominator to the nearest whole number, halves up; both not negative, the denominator
// not 0. In integers, so a half is a half and no rounding of binary fractions moves it.
int Rounded(long numerator, long denominator)
{
    return static_cast<int>((2 * numerator + denominator) / (2 * denominator));
}
int Percent(long part, long whole) { return whole == 0 ? 0 : Rounded(100 * part, whole); }

// The hue in whole degrees, 0 for greys; a hue that rounds to 360 is 0.
int Hue(Bytes c)
{
    const int max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b}), d = max - min;
    if (d == 0)
        return 0;
    // Sixths of the circle, offset so that the numerator is never negative: 60 * (x / d + base).
    long numerator;
    if (max == c.r)
        numerator = 60L * (c.g - c.b) + 360L * d;
    else if (max == c.g)
        numerator = 60L * (c.b - c.r) + 120L * d;
    else
        numerator = 60L * (c.r - c.g) + 240L * d;
    return Rounded(numerator, d) % 360;
}

std::string Printed(const char* format, int a, int b, int c, int d = 0)
{
    char text[64];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

std::string Unit(int value) // a byte as a fraction of 255, to three places
{
    const int thousandths = Rounded(1000L * value, 255);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%03d", thousandths / 1000, thousandths % 1000);
    return text;
}
} // namespace

std::string ColorText(COLORREF colour, int format)
{
    const Bytes c = Split(colour);
    const int max = std::max({c.r, c.g, c.b}), min = std::min({c.r, c.g, c.b}), d = max - min;
    switch (format) {
    case cfHex:
        return Printed("#%02X%02X%02X", c.r, c.g, c.b);
    case cfHexDigits:
        return Printed("%02X%02X%02X", c.r, c.g, c.b);
    case cfRgb:
        return Printed("rgb(%d, %d, %d)", c.r, c.g, c.b);
    case cfRgbList:
        return Printed("%d, %d, %d", c.r, c.g, c.b);
    case cfHsl: {
        // Lightness (max + min) / 2; saturation d / (1 - |2L - 1|), all over 255.
        const int lightness = Percent(max + min, 510);
        const int saturation = Percent(d, 255 - std::abs(max + min - 255));
        return Printed("hsl(%d, %d%%, %d%%)", Hue(c), saturation, lightness);
    }
    case cfHsv:
        return Printed("hsv(%d, %d%%, %d%%)", Hue(c), Percent(d, max), Percent(max, 255));
    case cfCmyk:
        // K = 1 - max; each of C, M and Y is (max - its byte) / max. Black is all K.
        if (max == 0)
            return "cmyk(0%, 0%, 0%, 100%)";
        return Printed("cmyk(%d%%, %d%%, %d%%, %d%%)", Percent(max - c.r, max), Percent(max - c.g, max),
                       Percent(max - c.b, max), Percent(255 - max, 255));
    case cfFloat:
        return Unit(c.r) + ", " + Unit(c.g) + ", " + Unit(c.b);
    case cfColorref:
        return std::to_string(static_cast<unsigned long>(RGB(c.r, c.g, c.b)));
    case cfCssRgb:
        return CssRgb(RGB(c.r, c.g, c.b));
    case cfCssHsl:
        return CssHsl(RGB(c.r, c.g, c.b));
    case cfOklch:
        return CssOklch(RGB(c.r, c.g, c.b));
    case cfOklab:
        return CssOklab(RGB(c.r, c.g, c.b));
    case cfHexAlpha:
        return Printed("#%02X%02X%02XFF", c.r, c.g, c.b);
    case cfArgb:
        return Printed("0xFF%02X%02X%02X", c.r, c.g, c.b);
    default:
        return {};
    }
}

const char* FormatName(int format)
{
    switch (format) {
    case cfReadout:
        return "Readout";
    case cfHex:
        return "Hex";
    case cfHexDigits:
        return "Hex digits";
    case cfRgb:
        return "CSS rgb, commas";
    case cfRgbList:
        return "RGB";
    case cfHsl:
        return "HSL";
    case cfHsv:
        return "HSV";
    case cfCmyk:
        return "CMYK";
    case cfFloat:
        return "RGB 0 to 1";
    case cfColorref:
        return "COLORREF";
    case cfCssRgb:
        return "CSS rgb";
    case cfCssHsl:
        return "CSS hsl";
    case cfOklch:
        return "OKLCH";
    case cfOklab:
        return "OKLab";
    case cfHexAlpha:
        return "Hex with alpha";
    case cfArgb:
        return "ARGB";
    default:
        return "";
    }
}

const std::vector<FormatGroup>& FormatGroups()
{
    static const std::vector<FormatGroup> groups{
        {"&Hex", {cfHex, cfHexDigits, cfHexAlpha}},
        {"C&SS", {cfCssRgb, cfCssHsl, cfOklch, cfOklab, cfRgb, cfHsl}},
        {"&Numbers", {cfRgbList, cfFloat, cfHsv, cfCmyk}},
        {"C&ode", {cfArgb, cfColorref}},
    };
    return groups;
}

void KeepRecent(std::vector<COLORREF>& recent, COLORREF colour)
{
    colour &= 0xFFFFFF;
    if (!recent.empty() && recent.front() == colour)
        return;
    recent.insert(recent.begin(), colour);
    if (recent.size() > RecentLimit)
        recent.resize(RecentLimit);
}
