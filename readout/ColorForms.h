// A colour in the forms other programs take it in, and the list of colours kept lately.
#pragma once

#include "toolkit/Win32.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The forms a colour can be copied in; cfReadout is the readout's own ("64 128 255" or "#4080FF").
enum CopyFormats : std::int16_t {
    cfReadout = 0,
    cfHex = 1,       // #4080FF
    cfHexDigits = 2, // 4080FF
    cfRgb = 3,       // rgb(64, 128, 255)
    cfRgbList = 4,   // 64, 128, 255
    cfHsl = 5,       // hsl(220, 100%, 63%)
    cfHsv = 6,       // hsv(220, 75%, 100%)
    cfCmyk = 7,      // cmyk(75%, 50%, 0%, 0%)
    cfFloat = 8,     // 0.251, 0.502, 1.000
    cfColorref = 9,  // 16744512, the COLORREF 0x00FF8040 in decimal
    cfCssRgb = 10,   // rgb(64 128 255)
    cfCssHsl = 11,   // hsl(219.9 100% 62.5%)
    cfOklch = 12,    // oklch(62.7% 0.2005 262.18)
    cfOklab = 13,    // oklab(62.7% -0.0273 -0.1987)
    cfHexAlpha = 14, // #4080FFFF
    cfArgb = 15,     // 0xFF4080FF, for code that takes alpha, red, green, blue
};
constexpr int FirstCopyFormat = cfHex;
constexpr int LastCopyFormat = cfArgb;

// The colour's red, green and blue bytes in one of the forms cfHex to cfArgb; empty for any other.
// The forms of cfHsl to cfCmyk round each figure to the nearest, halves up, from the exact value, as
// design tools show them: hue in whole degrees (0 to 359), the rest in whole percents. CSS's space
// forms (cfCssHsl, cfOklch, cfOklab) take the fewest decimals that give the same colour back.
std::string ColorText(COLORREF colour, int format);
// What the form is called beside its text in the menu ("Hex", "HSL" ...).
const char* FormatName(int format);

// The forms in the groups the menu shows them in, each group in its order.
struct FormatGroup {
    const char* Caption; // with its access key
    std::vector<int> Formats;
};
const std::vector<FormatGroup>& FormatGroups();

// The colours kept lately, the newest first: no two alike in a row, at most RecentLimit.
constexpr std::size_t RecentLimit = 16;
void KeepRecent(std::vector<COLORREF>& recent, COLORREF colour);
