// The figures a designer asks of a colour: its OKLab and OKLCH coordinates, the CSS forms that give
// the same 8-bit colour back, the nearest CSS colour name, and the contrast of two colours by WCAG 2
// and by APCA.
#pragma once

#include "toolkit/Win32.h"

#include <string>
#include <vector>

struct Oklab {
    double L, a, b; // L from 0 (black) to 1 (white)
};
struct Oklch {
    double L, C, h; // h in degrees, 0 to 360; meaningless when C is 0
};

// From 8-bit sRGB, and back to the nearest 8-bit colour (each channel clamped, halves up).
Oklab ToOklab(COLORREF colour);
COLORREF FromOklab(const Oklab& lab);
Oklch ToOklch(const Oklab& lab);
Oklab FromOklch(const Oklch& lch);

// The mean of colours, each channel's sum divided by their count, halves up; black for none.
COLORREF MeanColor(const COLORREF* colours, int count);

// The colour in CSS's own syntax: rgb(64 128 255), hsl(220 100% 62.5%), oklab(...), oklch(...).
// Each figure has the fewest decimals with which the text converts back to the same 8-bit colour, with
// room to spare, so a browser that rounds its own way still gets this colour.
std::string CssRgb(COLORREF colour);
std::string CssHsl(COLORREF colour);
std::string CssOklab(COLORREF colour);
std::string CssOklch(COLORREF colour);

// How close the text's figures must bring each channel back: a share of one 8-bit step.
constexpr double RoundTripSlack = 0.25;

// The named colours of CSS, each name with its colour: 148 names, some of them spellings of one colour
// (gray and grey, aqua and cyan).
struct NamedColor {
    const char* Name;
    COLORREF Color;
};
const std::vector<NamedColor>& NamedColors();

struct ColorName {
    std::string Name;    // the first name of the nearest colour; what a copy takes
    std::string Aliases; // its other spellings parted by " / ", or empty
    COLORREF Color = 0;  // that named colour
    bool Exact = false;  // the colour is that named colour itself
};
// The nearest named colour by distance in OKLab. A grey or a near-grey is named after one of the
// near-grey names, so a neutral dark grey is never called "darkslategray".
ColorName NearestName(COLORREF colour);
// "cornflowerblue, exactly" or "near royalblue", with the other spellings ("gray / grey").
std::string NameText(const ColorName& name);

// WCAG 2: relative luminance, the contrast ratio (1 to 21) and what it passes.
double RelativeLuminance(COLORREF colour);
double ContrastRatio(COLORREF a, COLORREF b);
// "4.54:1" cut to two decimals, never rounded up past a threshold it does not reach.
std::string RatioText(double ratio);
// "AAA", "AA, AAA large", "AA large" or "fails AA" (large: 18 pt, or 14 pt bold).
std::string LevelsText(double ratio);

// APCA (0.0.98G-4g) lightness contrast of text on a background, about -108 to 106; negative for light
// text on a dark background. "Lc 63.1".
double ApcaContrast(COLORREF text, COLORREF background);
std::string ApcaText(double lc);
