/*
 * Checks the text that ColorText gives for a colour in each copy form against worked-out answers.
 * The table holds the forms that need arithmetic, while the hex and decimal forms are printed from
 * the channels inside the loop. Its rows lean towards edges: black, white, greys, pure hues,
 * near-full turns and exact halves.
 */
#include "readout/ColorForms.h"

#include <gtest/gtest.h>

namespace {
struct Known {
    int r, g, b;
    // Greys have hue and saturation 0. Saturation comes from the unrounded lightness: (1, 0, 0) is
    // 100% saturated although its lightness prints as 0%.
    const char* hsl;
    // Saturation here is the spread over the largest channel, so (9, 7, 7) gives 2/9, or 22%,
    // where the HSL form gives 2/16, or 13%.
    const char* hsv;
    // Black is what the largest channel lacks of 255, and the inks are shares of that channel:
    // (64, 128, 255) has no black and 191/255, or 75%, cyan. Pure black, where that division would
    // be by zero, has inks of 0%.
    const char* cmyk;
    // Each channel over 255 to three decimals: 64/255 is 0.251.
    const char* unit;
    // The packed value in decimal, red in the lowest byte: (255, 0, 1) is 255 + 1 * 65536 = 65791.
    const char* colorref;
};

// Each figure rounded from the exact value, halves up, as style sheets and design tools show them.
const Known Table[] = {
    {64, 128, 255, "hsl(220, 100%, 63%)", "hsv(220, 75%, 100%)", "cmyk(75%, 50%, 0%, 0%)", "0.251, 0.502, 1.000",
     "16744512"},
    {0, 0, 0, "hsl(0, 0%, 0%)", "hsv(0, 0%, 0%)", "cmyk(0%, 0%, 0%, 100%)", "0.000, 0.000, 0.000", "0"},
    {1, 1, 1, "hsl(0, 0%, 0%)", "hsv(0, 0%, 0%)", "cmyk(0%, 0%, 0%, 100%)", "0.004, 0.004, 0.004", "65793"},
    {1, 0, 0, "hsl(0, 100%, 0%)", "hsv(0, 100%, 0%)", "cmyk(0%, 100%, 100%, 100%)", "0.004, 0.000, 0.000", "1"},
    {255, 255, 255, "hsl(0, 0%, 100%)", "hsv(0, 0%, 100%)", "cmyk(0%, 0%, 0%, 0%)", "1.000, 1.000, 1.000", "16777215"},
    {254, 254, 254, "hsl(0, 0%, 100%)", "hsv(0, 0%, 100%)", "cmyk(0%, 0%, 0%, 0%)", "0.996, 0.996, 0.996", "16711422"},
    {255, 0, 0, "hsl(0, 100%, 50%)", "hsv(0, 100%, 100%)", "cmyk(0%, 100%, 100%, 0%)", "1.000, 0.000, 0.000", "255"},
    {254, 0, 0, "hsl(0, 100%, 50%)", "hsv(0, 100%, 100%)", "cmyk(0%, 100%, 100%, 0%)", "0.996, 0.000, 0.000", "254"},
    // 359.8 degrees: a full turn is 0.
    {255, 0, 1, "hsl(0, 100%, 50%)", "hsv(0, 100%, 100%)", "cmyk(0%, 100%, 100%, 0%)", "1.000, 0.000, 0.004", "65791"},
    {0, 255, 0, "hsl(120, 100%, 50%)", "hsv(120, 100%, 100%)", "cmyk(100%, 0%, 100%, 0%)", "0.000, 1.000, 0.000",
     "65280"},
    {0, 255, 1, "hsl(120, 100%, 50%)", "hsv(120, 100%, 100%)", "cmyk(100%, 0%, 100%, 0%)", "0.000, 1.000, 0.004",
     "130816"},
    {0, 0, 255, "hsl(240, 100%, 50%)", "hsv(240, 100%, 100%)", "cmyk(100%, 100%, 0%, 0%)", "0.000, 0.000, 1.000",
     "16711680"},
    {255, 255, 0, "hsl(60, 100%, 50%)", "hsv(60, 100%, 100%)", "cmyk(0%, 0%, 100%, 0%)", "1.000, 1.000, 0.000",
     "65535"},
    {0, 255, 255, "hsl(180, 100%, 50%)", "hsv(180, 100%, 100%)", "cmyk(100%, 0%, 0%, 0%)", "0.000, 1.000, 1.000",
     "16776960"},
    {255, 0, 255, "hsl(300, 100%, 50%)", "hsv(300, 100%, 100%)", "cmyk(0%, 100%, 0%, 0%)", "1.000, 0.000, 1.000",
     "16711935"},
    {128, 128, 128, "hsl(0, 0%, 50%)", "hsv(0, 0%, 50%)", "cmyk(0%, 0%, 0%, 50%)", "0.502, 0.502, 0.502", "8421504"},
    {127, 127, 127, "hsl(0, 0%, 50%)", "hsv(0, 0%, 50%)", "cmyk(0%, 0%, 0%, 50%)", "0.498, 0.498, 0.498", "8355711"},
    // Exact halves go up: a saturation of 12.5 % and a hue of 0.5 degrees.
    {9, 7, 7, "hsl(0, 13%, 3%)", "hsv(0, 22%, 4%)", "cmyk(0%, 22%, 22%, 96%)", "0.035, 0.027, 0.027", "460553"},
    {120, 1, 0, "hsl(1, 100%, 24%)", "hsv(1, 100%, 47%)", "cmyk(0%, 99%, 100%, 53%)", "0.471, 0.004, 0.000", "376"},
};
} // namespace

TEST(ColorForms, KnownValuesInEveryForm)
{
    for (const Known& k : Table) {
        const COLORREF c = RGB(k.r, k.g, k.b);
        // "#RRGGBB" and its NUL fill hex exactly, so channels must stay within 0 to 255.
        char hex[8], rgb[32], list[32];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", k.r, k.g, k.b);
        std::snprintf(rgb, sizeof rgb, "rgb(%d, %d, %d)", k.r, k.g, k.b);
        std::snprintf(list, sizeof list, "%d, %d, %d", k.r, k.g, k.b);
        SCOPED_TRACE(hex);
        EXPECT_EQ(ColorText(c, cfHex), hex);
        // One past the '#': the same six digits without it.
        EXPECT_EQ(ColorText(c, cfHexDigits), hex + 1);
        EXPECT_EQ(ColorText(c, cfRgb), rgb);
        EXPECT_EQ(ColorText(c, cfRgbList), list);
        EXPECT_EQ(ColorText(c, cfHsl), k.hsl);
        EXPECT_EQ(ColorText(c, cfHsv), k.hsv);
        EXPECT_EQ(ColorText(c, cfCmyk), k.cmyk);
        EXPECT_EQ(ColorText(c, cfFloat), k.unit);
        EXPECT_EQ(ColorText(c, cfColorref), k.colorref);
    }
    EXPECT_EQ(ColorText(RGB(10, 11, 12), cfHex), "#0A0B0C") << "two digits each, upper case";
    EXPECT_EQ(ColorText(RGB(1, 2, 3), cfReadout), "") << "the readout's own form is the readout's";
}
