#include "readout/ColorForms.h"
#include "readout/ColorScience.h"
#include "settings/Conversions.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

namespace {
using Matrix = std::array<std::array<double, 3>, 3>;
using Vector = std::array<double, 3>;

Vector Times(const Matrix& m, const Vector& v)
{
    Vector out{};
    for (int i = 0; i < 3; ++i)
        out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    return out;
}
// OKLab back to sRGB by its own road, step by step as CSS's colour module does it, with the inverse
// matrices it publishes: OKLab to cone responses, those to CIE XYZ, XYZ to linear sRGB.
Vector SrgbOfOklab(double L, double a, double b)
{
    static const Matrix labToLms{{{1.0000000000000000, 0.3963377773761749, 0.2158037573099136},
                                  {1.0000000000000000, -0.1055613458156586, -0.0638541728258133},
                                  {1.0000000000000000, -0.0894841775298119, -1.2914855480194092}}};
    static const Matrix lmsToXyz{{{1.2268798758459243, -0.5578149944602171, 0.2813910456659647},
                                  {-0.0405757452148008, 1.1122868032803170, -0.0717110580655164},
                                  {-0.0763729366746601, -0.4214933324022432, 1.5869240198367816}}};
    static const Matrix xyzToSrgb{{{12831.0 / 3959, -329.0 / 214, -1974.0 / 3959},
                                   {-851781.0 / 878810, 1648619.0 / 878810, 36519.0 / 878810},
                                   {705.0 / 12673, -2585.0 / 12673, 705.0 / 667}}};
    Vector lms = Times(labToLms, {L, a, b});
    for (double& x : lms)
        x = x * x * x;
    Vector rgb = Times(xyzToSrgb, Times(lmsToXyz, lms));
    for (double& x : rgb)
        x = 255 * (x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055);
    return rgb;
}

// hsl() back to sRGB the textbook way, each channel from the hue a third of a turn apart.
Vector SrgbOfHsl(double h, double s, double l)
{
    const double q = l < 0.5 ? l * (1 + s) : l + s - l * s, p = 2 * l - q;
    const auto channel = [&](double t) {
        t -= std::floor(t);
        if (t < 1.0 / 6)
            return p + (q - p) * 6 * t;
        if (t < 0.5)
            return q;
        if (t < 2.0 / 3)
            return p + (q - p) * (2.0 / 3 - t) * 6;
        return p;
    };
    const double t = h / 360;
    return {255 * channel(t + 1.0 / 3), 255 * channel(t), 255 * channel(t - 1.0 / 3)};
}

// The text's figures as numbers, the whole text used up; false when it is not the form.
bool Read(const std::string& text, const char* format, double& x, double& y, double& z)
{
    char rest = 0;
    return std::sscanf(text.c_str(), format, &x, &y, &z, &rest) == 3;
}

void ExpectSameColour(COLORREF c, const Vector& back, const std::string& text)
{
    const int bytes[3] = {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                          static_cast<int>((c >> 16) & 0xFF)};
    for (int i = 0; i < 3; ++i)
        if (!(std::fabs(back[i] - bytes[i]) < 0.5)) {
            ADD_FAILURE() << text << " gives " << back[0] << " " << back[1] << " " << back[2];
            return;
        }
}
} // namespace

// Values CSS itself publishes: the examples of its colour module and the colours of its conformance
// tests, to the figures they give.
TEST(ColorScience, CssFormsAgreeWithPublishedValues)
{
    struct Published {
        COLORREF colour;
        double L, a, b, C, h; // L in percent
        double places;        // how finely the source gives them
    };
    const Published table[] = {
        {RGB(255, 0, 0), 62.8, 0.2249, 0.1258, 0.2577, 29.23, 1e-4},
        {RGB(0, 128, 0), 51.975, -0.1403, 0.10768, 0.17686, 142.495, 1e-4},
        {RGB(0, 0, 255), 45.2, -0.0325, -0.3115, 0.3132, 264.05, 1e-3},
        {RGB(255, 255, 255), 100, 0, 0, 0, 0, 1e-4},
        {RGB(0, 0, 0), 0, 0, 0, 0, 0, 1e-4},
    };
    for (const Published& p : table) {
        const std::string lab = ColorText(p.colour, cfOklab), lch = ColorText(p.colour, cfOklch);
        SCOPED_TRACE(lab + " " + lch);
        double L, a, b, C, h;
        ASSERT_TRUE(Read(lab, "oklab(%lf%% %lf %lf)%c", L, a, b));
        ASSERT_TRUE(Read(lch, "oklch(%lf%% %lf %lf)%c", L, C, h));
        EXPECT_NEAR(L, p.L, 0.06);
        EXPECT_NEAR(a, p.a, 6 * p.places);
        EXPECT_NEAR(b, p.b, 6 * p.places);
        EXPECT_NEAR(C, p.C, 6 * p.places);
        EXPECT_NEAR(h, p.h, 0.06);
    }
    // As CSS's own example writes red, figure for figure.
    EXPECT_EQ(ColorText(RGB(255, 0, 0), cfOklch), "oklch(62.8% 0.2577 29.23)");
    EXPECT_EQ(ColorText(RGB(255, 0, 0), cfOklab), "oklab(62.8% 0.2249 0.1258)");
    EXPECT_EQ(ColorText(RGB(64, 128, 255), cfCssRgb), "rgb(64 128 255)");
    EXPECT_EQ(ColorText(RGB(255, 0, 0), cfCssHsl), "hsl(0 100% 50%)");
    // Whole percents would give 66 back for 64: the lightness takes the decimal it needs.
    EXPECT_EQ(ColorText(RGB(64, 128, 255), cfCssHsl), "hsl(219.9 100% 62.5%)");
    EXPECT_EQ(ColorText(RGB(128, 128, 128), cfOklch), "oklch(60% 0 0)") << "a grey has no hue";
    EXPECT_EQ(ColorText(RGB(64, 128, 255), cfHexAlpha), "#4080FFFF");
    EXPECT_EQ(ColorText(RGB(64, 128, 255), cfArgb), "0xFF4080FF");
    EXPECT_EQ(ColorText(RGB(10, 0, 255), cfArgb), "0xFF0A00FF");
}

// Every 13th colour (so every value of every channel, in many mixtures) and every grey: the text read
// back by another road gives the same 8-bit colour.
TEST(ColorScience, CssFormsGiveTheSameColourBack)
{
    std::vector<COLORREF> colours;
    for (COLORREF c = 0; c < 0x1000000; c += 13)
        colours.push_back(c);
    for (int v = 0; v < 256; ++v)
        colours.push_back(RGB(v, v, v));
    for (const COLORREF c : colours) {
        double x, y, z;
        std::string text = CssOklab(c);
        if (!Read(text, "oklab(%lf%% %lf %lf)%c", x, y, z))
            ADD_FAILURE() << text;
        ExpectSameColour(c, SrgbOfOklab(x / 100, y, z), text);

        text = CssOklch(c);
        if (!Read(text, "oklch(%lf%% %lf %lf)%c", x, y, z) || z < 0 || z >= 360 || y < 0)
            ADD_FAILURE() << text;
        constexpr double degree = 3.14159265358979323846 / 180;
        ExpectSameColour(c, SrgbOfOklab(x / 100, y * std::cos(z * degree), y * std::sin(z * degree)), text);

        text = CssHsl(c);
        if (!Read(text, "hsl(%lf %lf%% %lf%%)%c", x, y, z) || x < 0 || x >= 360)
            ADD_FAILURE() << text;
        ExpectSameColour(c, SrgbOfHsl(x, y / 100, z / 100), text);
        if (HasFailure())
            return; // one colour says enough
    }
}

TEST(ColorScience, StoredCopyFormWordsKeepTheirForms)
{
    // The words settings files hold today mean what they meant; the new forms have words of their own.
    const std::pair<const char*, int> words[] = {
        {"readout", cfReadout}, {"hex", cfHex},         {"hexdigits", cfHexDigits}, {"rgb", cfRgb},
        {"rgblist", cfRgbList}, {"hsl", cfHsl},         {"hsv", cfHsv},             {"cmyk", cfCmyk},
        {"float", cfFloat},     {"colorref", cfColorref}, {"cssrgb", cfCssRgb},     {"csshsl", cfCssHsl},
        {"oklch", cfOklch},     {"oklab", cfOklab},     {"hexalpha", cfHexAlpha},   {"argb", cfArgb},
    };
    std::set<int> forms;
    for (const auto& [word, form] : words) {
        EXPECT_EQ(CopyFormatFromText(word), form) << word;
        EXPECT_EQ(CopyFormatToText(static_cast<std::int16_t>(form)), word);
        forms.insert(form);
    }
    EXPECT_EQ(forms.size(), static_cast<std::size_t>(LastCopyFormat + 1)) << "every form has a word";
    // The menu's groups hold each form once.
    std::multiset<int> grouped;
    for (const FormatGroup& g : FormatGroups())
        grouped.insert(g.Formats.begin(), g.Formats.end());
    EXPECT_EQ(grouped.size(), static_cast<std::size_t>(LastCopyFormat));
    EXPECT_EQ(std::set<int>(grouped.begin(), grouped.end()).size(), grouped.size());
    EXPECT_EQ(grouped.count(cfReadout), 0u);
}

TEST(ColorScience, TheNamedColoursAreCss4s148)
{
    const auto& names = NamedColors();
    EXPECT_EQ(names.size(), 148u);
    std::set<COLORREF> colours;
    std::set<std::string> spelled;
    for (const NamedColor& n : names) {
        colours.insert(n.Color);
        spelled.insert(n.Name);
        EXPECT_EQ(NearestName(n.Color).Exact, true) << n.Name;
    }
    EXPECT_EQ(spelled.size(), 148u);
    EXPECT_EQ(colours.size(), 139u) << "gray and grey seven times, aqua and cyan, fuchsia and magenta";
}

TEST(ColorScience, TheNearestNameAndGreysAmongGreys)
{
    struct Case {
        COLORREF colour;
        const char* text;
        const char* copied;
    };
    const Case cases[] = {
        {RGB(100, 149, 237), "cornflowerblue, exactly", "cornflowerblue"},
        {RGB(101, 149, 237), "near cornflowerblue", "cornflowerblue"},
        {RGB(0, 255, 255), "aqua / cyan, exactly", "aqua"},
        {RGB(128, 128, 128), "gray / grey, exactly", "gray"},
        {RGB(102, 51, 153), "rebeccapurple, exactly", "rebeccapurple"},
        {RGB(250, 0, 0), "near red", "red"},
        // A neutral dark grey is a grey, not the dark slate colour that lies nearer in OKLab.
        {RGB(51, 51, 51), "near dimgray / dimgrey", "dimgray"},
        {RGB(60, 60, 62), "near dimgray / dimgrey", "dimgray"},
        {RGB(1, 1, 1), "near black", "black"},
        {RGB(254, 254, 254), "near white", "white"},
        {RGB(255, 250, 251), "near snow", "snow"}, // a near-white names among the near-whites
        {RGB(112, 128, 145), "near slategray / slategrey", "slategray"},
    };
    for (const Case& c : cases) {
        const ColorName name = NearestName(c.colour);
        EXPECT_EQ(NameText(name), c.text) << ColorText(c.colour, cfHex);
        EXPECT_EQ(name.Name, c.copied);
    }
}

// WCAG 2's own figures: its extremes, and the grey of its understanding documents that just passes.
TEST(ColorScience, WcagContrastAndItsLevels)
{
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    EXPECT_DOUBLE_EQ(ContrastRatio(white, black), 21);
    EXPECT_DOUBLE_EQ(ContrastRatio(black, white), 21) << "either way round";
    EXPECT_DOUBLE_EQ(ContrastRatio(RGB(9, 90, 200), RGB(9, 90, 200)), 1);
    EXPECT_NEAR(RelativeLuminance(RGB(0x76, 0x76, 0x76)), 0.18116, 1e-5);
    struct Case {
        COLORREF a, b;
        const char* ratio;
        const char* levels;
    };
    const Case cases[] = {
        {white, black, "21.00:1", "AAA"},
        {RGB(0x76, 0x76, 0x76), white, "4.54:1", "AA, AAA large"},
        {RGB(0x77, 0x77, 0x77), white, "4.47:1", "AA large"},
        {RGB(0xFF, 0, 0), white, "3.99:1", "AA large"},
        {RGB(0, 0, 0xFF), white, "8.59:1", "AAA"},
        {white, white, "1.00:1", "fails AA"},
    };
    for (const Case& c : cases) {
        const double r = ContrastRatio(c.a, c.b);
        EXPECT_EQ(RatioText(r), c.ratio);
        EXPECT_EQ(LevelsText(r), c.levels) << c.ratio;
    }
    // A ratio just short of a threshold never reads as it: cut, not rounded.
    EXPECT_EQ(RatioText(4.4999), "4.49:1");
    EXPECT_EQ(LevelsText(4.4999), "AA large");
    EXPECT_EQ(LevelsText(6.9999), "AA, AAA large");
    EXPECT_EQ(LevelsText(2.9999), "fails AA");
    EXPECT_EQ(RatioText(7), "7.00:1");
}

// APCA's reference values for 0.0.98G-4g, text first, then background.
TEST(ColorScience, ApcaLightnessContrastMatchesItsReferenceValues)
{
    struct Case {
        COLORREF text, background;
        double lc;
    };
    const Case cases[] = {
        {RGB(0x88, 0x88, 0x88), RGB(0xFF, 0xFF, 0xFF), 63.056469930209424},
        {RGB(0xFF, 0xFF, 0xFF), RGB(0x88, 0x88, 0x88), -68.54146436644962},
        {RGB(0x00, 0x00, 0x00), RGB(0xAA, 0xAA, 0xAA), 58.146262578561334},
        {RGB(0xAA, 0xAA, 0xAA), RGB(0x00, 0x00, 0x00), -56.24113336839742},
        {RGB(0x11, 0x22, 0x33), RGB(0xDD, 0xEE, 0xFF), 91.66830811481631},
        {RGB(0xDD, 0xEE, 0xFF), RGB(0x11, 0x22, 0x33), -93.06770049484275},
        {RGB(0x11, 0x22, 0x33), RGB(0x44, 0x44, 0x44), 8.32326136957393},
        {RGB(0x44, 0x44, 0x44), RGB(0x11, 0x22, 0x33), -7.526878460278154},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ApcaContrast(c.text, c.background), c.lc, 1e-9) << ColorText(c.text, cfHex);
    EXPECT_EQ(ApcaContrast(RGB(100, 100, 100), RGB(101, 100, 100)), 0) << "too alike to tell";
    EXPECT_EQ(ApcaText(63.056469930209424), "Lc 63.1");
    EXPECT_EQ(ApcaText(-68.54146436644962), "Lc -68.5");
    EXPECT_EQ(ApcaText(-0.01), "Lc 0.0");
}
