/*
 * Turns a COLORREF into the figures people read: CSS text, the nearest CSS colour name, and
 * contrast figures under two measures. Bytes are decoded to linear light through a table, carried
 * to OKLab by matrices, and can come back the same way to be checked. The CSS writers for hsl,
 * oklab and oklch share one scheme: print at a growing number of decimals, read the printed
 * figures back as a colour, and stop at the first text that matches. Names are found by distance
 * in OKLab against a list converted once. The tables, matrices and name lists are local statics
 * built on first use and only read afterwards, so callers need no set-up.
 */
#include "readout/ColorScience.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {
constexpr double Pi = 3.14159265358979323846;

// Not clamped either: RgbOfLab can give figures a little below 0 or above 255, and SameColour has
// to see them as they are.
struct Rgb {
    double r, g, b; // 0 to 255, not rounded
};

// A COLORREF keeps red in the low byte: 0x00FF8040 gives red 0x40 = 64, green 128, blue 255. The
// masks drop the top byte, so it cannot disturb a channel.
int Red(COLORREF c) { return static_cast<int>(c & 0xFF); }
int Green(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
int Blue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

// sRGB's transfer curve, each 8-bit value once.
const std::array<double, 256>& LinearTable()
{
    static const std::array<double, 256> table = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            // The curve is straight near black and a power above: 0.04045 * 255 is about 10.3, so
            // bytes 0 to 10 take the straight part and 11 upwards the power.
            t[static_cast<std::size_t>(i)] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return table;
}
double Linear(int byte) { return LinearTable()[static_cast<std::size_t>(byte)]; }
double Encoded(double linear) // back to 0 to 255, unclamped
{
    // Figures from RgbOfLab can be slightly negative, and a fractional power of a negative number
    // is NaN. So the power is taken of the size and the sign put back, which leaves a small miss
    // measurable as a small miss.
    const double v = std::fabs(linear) <= 0.0031308 ? 12.92 * linear
                                                    : std::copysign(1.055 * std::pow(std::fabs(linear), 1 / 2.4) - 0.055, linear);
    return 255 * v;
}

int Byte(double v) // the nearest byte, halves up, clamped
{
    // Clamped as a double, before the cast, because casting a double that int cannot hold is
    // undefined. 127.5 gives 128, and 255.7 rounds to 256 and is clamped to 255.
    return static_cast<int>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// OKLab as CSS computes it, so a browser reads back what is written here: linear sRGB to CIE XYZ (from
// sRGB's primaries and white), XYZ to cone responses and their cube roots to OKLab (OKLab's matrices as
// CSS recalculated them for that white). Composed once, and inverted once for the way back.
using Matrix = std::array<std::array<double, 3>, 3>;
// The order counts: applying Product(a, b) to a vector is the same as applying b first and then a.
Matrix Product(const Matrix& a, const Matrix& b)
{
    Matrix p{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            p[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return p;
}
// Cofactors over the determinant. The determinant is divided by unchecked, so m must be
// invertible, as both matrices passed here are.
Matrix Inverse(const Matrix& m)
{
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix inv{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // Rows and columns are swapped here (r from j, c from i), which does the transpose.
            // Taking the indices in a cycle also gives each cofactor its sign: for i = 0, j = 1
            // the rows are 2, 0 and the columns 1, 2, which yields m21 * m02 - m22 * m01, already
            // negated.
            const int r1 = (j + 1) % 3, r2 = (j + 2) % 3, c1 = (i + 1) % 3, c2 = (i + 2) % 3;
            inv[i][j] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return inv;
}
std::array<double, 3> Apply(const Matrix& m, double x, double y, double z)
{
    return {m[0][0] * x + m[0][1] * y + m[0][2] * z, m[1][0] * x + m[1][1] * y + m[1][2] * z,
            m[2][0] * x + m[2][1] * y + m[2][2] * z};
}
// toLab works on the cube roots of the cone responses, not on the responses, so fromLab gives
// roots back and they must be cubed before fromLms.
struct OklabMatrices {
    Matrix toLms, toLab, fromLab, fromLms;
};
const OklabMatrices& Matrices()
{
    static const OklabMatrices m = [] {
        // Each row's entries add up to one coordinate of white; the middle row adds up to 1, so
        // white has a luminance of 1.
        const Matrix srgbToXyz{{{506752.0 / 1228815, 87881.0 / 245763, 12673.0 / 70218},
                                {87098.0 / 409605, 175762.0 / 245763, 12673.0 / 175545},
                                {7918.0 / 409605, 87881.0 / 737289, 1001167.0 / 1053270}}};
        const Matrix xyzToLms{{{0.8190224379967030, 0.3619062600528904, -0.1288737815209879},
                               {0.0329836539323885, 0.9292868615863434, 0.0361446663506424},
                               {0.0481771893596242, 0.2642395317527308, 0.6335478284694309}}};
        const Matrix lmsToLab{{{0.2104542683093140, 0.7936177747023054, -0.0040720430116193},
                               {1.9779985324311684, -2.4285922420485799, 0.4505937096174110},
                               {0.0259040424655478, 0.7827717124575296, -0.8086757549230774}}};
        const Matrix toLms = Product(xyzToLms, srgbToXyz);
        // The way back is inverted from the very matrices used forwards, so the two directions
        // agree to double precision. Inverses typed in as rounded constants would add an error of
        // their own to each round trip.
        return OklabMatrices{toLms, lmsToLab, Inverse(lmsToLab), Inverse(toLms)};
    }();
    return m;
}

// Takes linear light from 0 to 1, not bytes; callers go through Linear first.
Oklab LabOfLinear(double r, double g, double b)
{
    const OklabMatrices& m = Matrices();
    const auto lms = Apply(m.toLms, r, g, b);
    const auto lab = Apply(m.toLab, std::cbrt(lms[0]), std::cbrt(lms[1]), std::cbrt(lms[2]));
    return {lab[0], lab[1], lab[2]};
}
// LabOfLinear undone in reverse order: matrix, cube, matrix, curve. Nothing is clamped, since an
// L, a, b that was rounded for print may lie just outside sRGB.
Rgb RgbOfLab(const Oklab& lab)
{
    const OklabMatrices& m = Matrices();
    const auto roots = Apply(m.fromLab, lab.L, lab.a, lab.b);
    const auto rgb = Apply(m.fromLms, roots[0] * roots[0] * roots[0], roots[1] * roots[1] * roots[1],
                           roots[2] * roots[2] * roots[2]);
    return {Encoded(rgb[0]), Encoded(rgb[1]), Encoded(rgb[2])};
}

// CSS's hsl() to sRGB: hue in degrees, saturation and lightness 0 to 1.
Rgb RgbOfHsl(double h, double s, double l)
{
    const double a = s * std::min(l, 1 - l);
    // One formula serves the three channels, each offset around a circle of 12 steps of 30
    // degrees. For h = 220, s = 1, l = 0.625, a is 0.375; red has k = 7.33 and gets 255 * 0.25 =
    // 63.75, green has k = 3.33 and gets 127.5, blue has k = 11.33 and gets 255.
    const auto f = [&](double n) {
        const double k = std::fmod(n + h / 30, 12);
        return 255 * (l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0})));
    };
    return {f(0), f(8), f(4)};
}

// Compares the unrounded channels one by one, so what counts is how far each lies from its byte
// and not merely which byte it would round to.
bool SameColour(const Rgb& back, COLORREF c)
{
    return std::fabs(back.r - Red(c)) <= RoundTripSlack && std::fabs(back.g - Green(c)) <= RoundTripSlack &&
           std::fabs(back.b - Blue(c)) <= RoundTripSlack;
}

// A figure with so many decimals, trailing zeros dropped, in the C locale whatever the program's is.
// value: what the text reads back as.
struct Figure {
    std::string text;
    double value;
};
// The text is parsed again so that value holds exactly what a reader of the text gets; the
// round-trip checks would prove nothing if they used v itself. The buffer has ample room for the
// figures written here, at most 360 with up to 15 decimals.
Figure Fixed(double v, int decimals)
{
    char buffer[48];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, decimals).ptr;
    std::string text(buffer, end);
    // Zeros are trimmed only behind a decimal point; without this test "100" at no decimals would
    // shrink to "1".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0')
            text.pop_back();
        if (text.back() == '.')
            text.pop_back();
    }
    // A tiny negative figure prints as "-0.000" and is trimmed to "-0", so this test has to come
    // after the trimming.
    if (text == "-0")
        text = "0";
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    return {text, back};
}
// A hue as text: a hue that rounds to a full turn is 0.
Figure Hue(double degrees, int decimals)
{
    Figure f = Fixed(degrees, decimals);
    // Tested on the printed value, because rounding is what creates the case: 359.97 at one
    // decimal prints as 360.
    if (f.value >= 360)
        f = Fixed(0, decimals);
    return f;
}

// The fewest decimals that bring the colour back; form(decimals) gives the text, or nothing when the
// figures at that precision do not.
template <class Form>
std::string Fewest(Form form)
{
    // An empty string is the only sign of failure, so form must return text whenever its figures
    // pass.
    for (int decimals = 0; decimals < 8; ++decimals)
        if (std::string text = form(decimals); !text.empty())
            return text;
    // A negative count tells the forms to print with 12 decimals and skip their check, so this
    // call does return text.
    return form(-1); // unreachable at double precision; the most exact form
}

// Cuts instead of rounding, so a ratio of 4.499 shows as 4.49 and does not seem to reach 4.5. The
// small addition makes up for binary fractions: 4.35 * 100 comes out just under 435 and would
// otherwise be cut to 434.
int Hundredths(double v) { return static_cast<int>(std::floor(v * 100 + 1e-6)); }
} // namespace

Oklab ToOklab(COLORREF c) { return LabOfLinear(Linear(Red(c)), Linear(Green(c)), Linear(Blue(c))); }

// A colour outside sRGB is clamped channel by channel in Byte, so it comes back as some colour
// inside and not as an error.
COLORREF FromOklab(const Oklab& lab)
{
    const Rgb c = RgbOfLab(lab);
    return RGB(Byte(c.r), Byte(c.g), Byte(c.b));
}

Oklch ToOklch(const Oklab& lab)
{
    // atan2 answers from -180 to 180 degrees, and the negative half is moved up by a turn. A tiny
    // negative angle can become exactly 360 in the addition, which Hue later writes as 0. For a
    // grey the angle is only rounding noise.
    double h = std::atan2(lab.b, lab.a) * 180 / Pi;
    if (h < 0)
        h += 360;
    return {lab.L, std::hypot(lab.a, lab.b), h};
}

Oklab FromOklch(const Oklch& lch)
{
    const double h = lch.h * Pi / 180;
    return {lch.L, lch.C * std::cos(h), lch.C * std::sin(h)};
}

// Averages the stored bytes as they are, not linear light. colours must hold count entries; a
// count of 0 or less gives black.
COLORREF MeanColor(const COLORREF* colours, int count)
{
    if (count <= 0)
        return 0;
    // long has 32 bits on Windows, so 2 * sum + count below stays in range up to about 4.2 million
    // colours.
    long r = 0, g = 0, b = 0;
    for (int i = 0; i < count; ++i) {
        r += Red(colours[i]);
        g += Green(colours[i]);
        b += Blue(colours[i]);
    }
    // In integers: a half is exactly a half.
    const auto mean = [count](long sum) { return static_cast<int>((2 * sum + count) / (2L * count)); };
    return RGB(mean(r), mean(g), mean(b));
}

std::string CssRgb(COLORREF c)
{
    return "rgb(" + std::to_string(Red(c)) + " " + std::to_string(Green(c)) + " " + std::to_string(Blue(c)) + ")";
}

std::string CssHsl(COLORREF c)
{
    const int r = Red(c), g = Green(c), b = Blue(c);
    const int max = std::max({r, g, b}), min = std::min({r, g, b}), d = max - min;
    const double lightness = (max + min) / 510.0;
    // The divisor is 0 only for black and white, where max + min is 0 or 510; both have d = 0 and
    // are caught first. For 64, 128, 255 it is 255 - 64 = 191, the same as d, so the saturation is
    // 1.
    const double saturation = d == 0 ? 0 : d / (255.0 - std::abs(max + min - 255));
    double hue = 0;
    if (d != 0) {
        // When two channels share the maximum, either branch gives the same hue: yellow is 60 by
        // red's formula and -60 + 120 by green's.
        if (max == r)
            hue = 60.0 * (g - b) / d;
        else if (max == g)
            hue = 60.0 * (b - r) / d + 120;
        else
            hue = 60.0 * (r - g) / d + 240;
        // Only red's branch can go below 0: 255, 0, 64 gives about -15.1, which becomes 344.9.
        if (hue < 0)
            hue += 360;
    }
    return Fewest([&](int decimals) -> std::string {
        const int k = decimals < 0 ? 12 : decimals;
        const Figure h = Hue(hue, k), s = Fixed(100 * saturation, k), l = Fixed(100 * lightness, k);
        // The check uses the printed values. For 64, 128, 255 no decimals give hsl(220 100% 63%),
        // whose red reads back as 66.3 and not 64; one decimal gives hsl(219.9 100% 62.5%), with
        // red at 63.75.
        if (decimals >= 0 && !SameColour(RgbOfHsl(h.value, s.value / 100, l.value / 100), c))
            return {};
        return "hsl(" + h.text + " " + s.text + "% " + l.text + "%)";
    });
}

// Lightness in percent, as CSS's own examples write it; a and b, and the chroma, three places finer.
std::string CssOklab(COLORREF c)
{
    const Oklab lab = ToOklab(c);
    return Fewest([&](int decimals) -> std::string {
        const int k = decimals < 0 ? 12 : decimals;
        // a and b are small fractions while L is in percent, so they need more places for a like
        // precision: 62.7% goes with -0.0273.
        const Figure L = Fixed(100 * lab.L, k), a = Fixed(lab.a, k + 3), b = Fixed(lab.b, k + 3);
        if (decimals >= 0 && !SameColour(RgbOfLab({L.value / 100, a.value, b.value}), c))
            return {};
        return "oklab(" + L.text + "% " + a.text + " " + b.text + ")";
    });
}

std::string CssOklch(COLORREF c)
{
    const Oklch lch = ToOklch(ToOklab(c));
    return Fewest([&](int decimals) -> std::string {
        const int k = decimals < 0 ? 12 : decimals;
        const Figure L = Fixed(100 * lch.L, k), C = Fixed(lch.C, k + 3);
        // A grey has no hue: 0, as CSS reads a hue that does not matter.
        const Figure h = C.value == 0 ? Fixed(0, 0) : Hue(lch.h, k + 1);
        if (decimals >= 0 && !SameColour(RgbOfLab(FromOklch({L.value / 100, C.value, h.value})), c))
            return {};
        return "oklch(" + L.text + "% " + C.text + " " + h.text + ")";
    });
}

// The order of the entries carries meaning: where two names share a colour, NearestName reports
// the earlier one as the name and the later as an alias, so aqua comes before cyan and gray before
// grey.
const std::vector<NamedColor>& NamedColors()
{
    static const std::vector<NamedColor> names = [] {
        struct Entry {
            const char* name;
            std::uint32_t rgb; // 0xRRGGBB, as style sheets write it
        };
        static const Entry entries[] = {
            {"aliceblue", 0xF0F8FF},
            {"antiquewhite", 0xFAEBD7},
            {"aqua", 0x00FFFF},
            {"aquamarine", 0x7FFFD4},
            {"azure", 0xF0FFFF},
            {"beige", 0xF5F5DC},
            {"bisque", 0xFFE4C4},
            {"black", 0x000000},
            {"blanchedalmond", 0xFFEBCD},
            {"blue", 0x0000FF},
            {"blueviolet", 0x8A2BE2},
            {"brown", 0xA52A2A},
            {"burlywood", 0xDEB887},
            {"cadetblue", 0x5F9EA0},
            {"chartreuse", 0x7FFF00},
            {"chocolate", 0xD2691E},
            {"coral", 0xFF7F50},
            {"cornflowerblue", 0x6495ED},
            {"cornsilk", 0xFFF8DC},
            {"crimson", 0xDC143C},
            {"cyan", 0x00FFFF},
            {"darkblue", 0x00008B},
            {"darkcyan", 0x008B8B},
            {"darkgoldenrod", 0xB8860B},
            {"darkgray", 0xA9A9A9},
            {"darkgreen", 0x006400},
            {"darkgrey", 0xA9A9A9},
            {"darkkhaki", 0xBDB76B},
            {"darkmagenta", 0x8B008B},
            {"darkolivegreen", 0x556B2F},
            {"darkorange", 0xFF8C00},
            {"darkorchid", 0x9932CC},
            {"darkred", 0x8B0000},
            {"darksalmon", 0xE9967A},
            {"darkseagreen", 0x8FBC8F},
            {"darkslateblue", 0x483D8B},
            {"darkslategray", 0x2F4F4F},
            {"darkslategrey", 0x2F4F4F},
            {"darkturquoise", 0x00CED1},
            {"darkviolet", 0x9400D3},
            {"deeppink", 0xFF1493},
            {"deepskyblue", 0x00BFFF},
            {"dimgray", 0x696969},
            {"dimgrey", 0x696969},
            {"dodgerblue", 0x1E90FF},
            {"firebrick", 0xB22222},
            {"floralwhite", 0xFFFAF0},
            {"forestgreen", 0x228B22},
            {"fuchsia", 0xFF00FF},
            {"gainsboro", 0xDCDCDC},
            {"ghostwhite", 0xF8F8FF},
            {"gold", 0xFFD700},
            {"goldenrod", 0xDAA520},
            {"gray", 0x808080},
            {"green", 0x008000},
            {"greenyellow", 0xADFF2F},
            {"grey", 0x808080},
            {"honeydew", 0xF0FFF0},
            {"hotpink", 0xFF69B4},
            {"indianred", 0xCD5C5C},
            {"indigo", 0x4B0082},
            {"ivory", 0xFFFFF0},
            {"khaki", 0xF0E68C},
            {"lavender", 0xE6E6FA},
            {"lavenderblush", 0xFFF0F5},
            {"lawngreen", 0x7CFC00},
            {"lemonchiffon", 0xFFFACD},
            {"lightblue", 0xADD8E6},
            {"lightcoral", 0xF08080},
            {"lightcyan", 0xE0FFFF},
            {"lightgoldenrodyellow", 0xFAFAD2},
            {"lightgray", 0xD3D3D3},
            {"lightgreen", 0x90EE90},
            {"lightgrey", 0xD3D3D3},
            {"lightpink", 0xFFB6C1},
            {"lightsalmon", 0xFFA07A},
            {"lightseagreen", 0x20B2AA},
            {"lightskyblue", 0x87CEFA},
            {"lightslategray", 0x778899},
            {"lightslategrey", 0x778899},
            {"lightsteelblue", 0xB0C4DE},
            {"lightyellow", 0xFFFFE0},
            {"lime", 0x00FF00},
            {"limegreen", 0x32CD32},
            {"linen", 0xFAF0E6},
            {"magenta", 0xFF00FF},
            {"maroon", 0x800000},
            {"mediumaquamarine", 0x66CDAA},
            {"mediumblue", 0x0000CD},
            {"mediumorchid", 0xBA55D3},
            {"mediumpurple", 0x9370DB},
            {"mediumseagreen", 0x3CB371},
            {"mediumslateblue", 0x7B68EE},
            {"mediumspringgreen", 0x00FA9A},
            {"mediumturquoise", 0x48D1CC},
            {"mediumvioletred", 0xC71585},
            {"midnightblue", 0x191970},
            {"mintcream", 0xF5FFFA},
            {"mistyrose", 0xFFE4E1},
            {"moccasin", 0xFFE4B5},
            {"navajowhite", 0xFFDEAD},
            {"navy", 0x000080},
            {"oldlace", 0xFDF5E6},
            {"olive", 0x808000},
            {"olivedrab", 0x6B8E23},
            {"orange", 0xFFA500},
            {"orangered", 0xFF4500},
            {"orchid", 0xDA70D6},
            {"palegoldenrod", 0xEEE8AA},
            {"palegreen", 0x98FB98},
            {"paleturquoise", 0xAFEEEE},
            {"palevioletred", 0xDB7093},
            {"papayawhip", 0xFFEFD5},
            {"peachpuff", 0xFFDAB9},
            {"peru", 0xCD853F},
            {"pink", 0xFFC0CB},
            {"plum", 0xDDA0DD},
            {"powderblue", 0xB0E0E6},
            {"purple", 0x800080},
            {"rebeccapurple", 0x663399},
            {"red", 0xFF0000},
            {"rosybrown", 0xBC8F8F},
            {"royalblue", 0x4169E1},
            {"saddlebrown", 0x8B4513},
            {"salmon", 0xFA8072},
            {"sandybrown", 0xF4A460},
            {"seagreen", 0x2E8B57},
            {"seashell", 0xFFF5EE},
            {"sienna", 0xA0522D},
            {"silver", 0xC0C0C0},
            {"skyblue", 0x87CEEB},
            {"slateblue", 0x6A5ACD},
            {"slategray", 0x708090},
            {"slategrey", 0x708090},
            {"snow", 0xFFFAFA},
            {"springgreen", 0x00FF7F},
            {"steelblue", 0x4682B4},
            {"tan", 0xD2B48C},
            {"teal", 0x008080},
            {"thistle", 0xD8BFD8},
            {"tomato", 0xFF6347},
            {"turquoise", 0x40E0D0},
            {"violet", 0xEE82EE},
            {"wheat", 0xF5DEB3},
            {"white", 0xFFFFFF},
            {"whitesmoke", 0xF5F5F5},
            {"yellow", 0xFFFF00},
            {"yellowgreen", 0x9ACD32},
        };
        std::vector<NamedColor> out;
        // RGB swaps the byte order: 0xF0F8FF in the table becomes the COLORREF 0x00FFF8F0.
        for (const Entry& e : entries)
            out.push_back({e.name, RGB(static_cast<int>(e.rgb >> 16), static_cast<int>((e.rgb >> 8) & 0xFF),
                                       static_cast<int>(e.rgb & 0xFF))});
        return out;
    }();
    return names;
}

namespace {
// Below this chroma a colour reads as grey: a grey is named only among the names that are grey too.
constexpr double GreyChroma = 0.02;

// A named colour's position in OKLab, with its chroma kept beside it so a search need not work it
// out again.
struct Place {
    Oklab lab;
    double chroma;
};
// Entry i belongs to entry i of NamedColors; NearestName walks both lists with one index, so
// neither may be filtered or sorted alone.
const std::vector<Place>& NamedPlaces()
{
    static const std::vector<Place> places = [] {
        std::vector<Place> out;
        for (const NamedColor& n : NamedColors()) {
            const Oklab lab = ToOklab(n.Color);
            out.push_back({lab, std::hypot(lab.a, lab.b)});
        }
        return out;
    }();
    return places;
}
} // namespace

ColorName NearestName(COLORREF colour)
{
    // Without the mask a stray top byte would make the comparison for Exact fail even on a listed
    // colour.
    colour &= 0xFFFFFF;
    const std::vector<NamedColor>& names = NamedColors();
    const std::vector<Place>& places = NamedPlaces();
    const Oklab lab = ToOklab(colour);
    const bool grey = std::hypot(lab.a, lab.b) < GreyChroma;
    std::size_t best = 0;
    // Starting at infinity lets the first candidate in, whatever its distance. Black, white and
    // the greys pass the filter below, so there is a candidate for a grey too.
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The filter works one way only: a grey skips the tinted names, but a tinted colour may
        // still be given a grey one.
        if (grey && places[i].chroma >= GreyChroma)
            continue;
        const double dL = places[i].lab.L - lab.L, da = places[i].lab.a - lab.a, db = places[i].lab.b - lab.b;
        // The square of the distance orders the names just as the distance would, so no root is
        // taken.
        const double distance = dL * dL + da * da + db * db;
        if (distance < bestDistance) { // the first spelling wins a tie
            bestDistance = distance;
            best = i;
        }
    }
    ColorName name;
    name.Name = names[best].Name;
    name.Color = names[best].Color;
    name.Exact = name.Color == colour;
    // Names with the same colour have the same distance and the first of them won, so the others
    // can only come after best. For 0x808080 the name is gray and the alias grey.
    for (std::size_t i = best + 1; i < names.size(); ++i)
        if (names[i].Color == name.Color)
            name.Aliases += (name.Aliases.empty() ? "" : " / ") + std::string(names[i].Name);
    return name;
}

// 0x808080 reads "gray / grey, exactly", while 0x818181 reads "near gray / grey".
std::string NameText(const ColorName& name)
{
    const std::string names = name.Aliases.empty() ? name.Name : name.Name + " / " + name.Aliases;
    return name.Exact ? names + ", exactly" : "near " + names;
}

double RelativeLuminance(COLORREF c)
{
    // 8-bit values fall on the same side of WCAG's 0.03928 as of sRGB's 0.04045.
    return 0.2126 * Linear(Red(c)) + 0.7152 * Linear(Green(c)) + 0.0722 * Linear(Blue(c));
}

// The lighter colour goes on top, so the order of the arguments does not matter. The 0.05 keeps
// black from dividing by 0: white against black is 1.05 / 0.05 = 21, and a colour against itself
// is 1.
double ContrastRatio(COLORREF a, COLORREF b)
{
    const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::string RatioText(double ratio)
{
    const int h = Hundredths(ratio);
    // The remainder loses its leading zero as a number: 4.05 gives 405 hundredths and a remainder
    // of "5", which needs the "0" put back.
    const std::string cents = std::to_string(h % 100);
    return std::to_string(h / 100) + "." + (cents.size() < 2 ? "0" : "") + cents + ":1";
}

std::string LevelsText(double ratio)
{
    // The thresholds hold for the ratio itself, unrounded: 4.499 is not 4.5.
    if (ratio >= 7)
        return "AAA";
    // The tests run from the highest threshold down, so each one may assume that those above it
    // failed.
    if (ratio >= 4.5)
        return "AA, AAA large";
    if (ratio >= 3)
        return "AA large";
    return "fails AA";
}

namespace {
// APCA's screen luminance: a plain 2.4 power, its own weights, and a soft clamp near black.
double ApcaY(COLORREF c)
{
    // Not Linear: this curve has no straight part near black, so the table's values would give
    // other figures.
    const auto channel = [](int byte) { return std::pow(byte / 255.0, 2.4); };
    const double y = 0.2126729 * channel(Red(c)) + 0.7151522 * channel(Green(c)) + 0.0721750 * channel(Blue(c));
    constexpr double blackThreshold = 0.022, blackClamp = 1.414;
    // The lift fades out towards the threshold, so the two branches meet there without a jump.
    // Black itself becomes about 0.0045 instead of 0.
    return y < blackThreshold ? y + std::pow(blackThreshold - y, blackClamp) : y;
}
} // namespace

// The arguments cannot be swapped, as they can in ContrastRatio: the sign tells which is lighter,
// and each direction has its own exponents. Black on white gives about 106.0, white on black about
// -107.9.
double ApcaContrast(COLORREF text, COLORREF background)
{
    constexpr double normBG = 0.56, normTXT = 0.57, revTXT = 0.62, revBG = 0.65;
    constexpr double scaleBoW = 1.14, scaleWoB = 1.14, loBoWoffset = 0.027, loWoBoffset = 0.027;
    constexpr double deltaYmin = 0.0005, loClip = 0.1;
    const double txtY = ApcaY(text), bgY = ApcaY(background);
    if (std::fabs(bgY - txtY) < deltaYmin)
        return 0;
    if (bgY > txtY) { // dark text on a light background
        const double sapc = (std::pow(bgY, normBG) - std::pow(txtY, normTXT)) * scaleBoW;
        // Contrast under the clip is reported as none, and the offset comes off only after that
        // test, so the smallest figure other than 0 is about (0.1 - 0.027) * 100 = 7.3.
        return sapc < loClip ? 0 : (sapc - loBoWoffset) * 100;
    }
    const double sapc = (std::pow(bgY, revBG) - std::pow(txtY, revTXT)) * scaleWoB;
    // The mirror of the case above: sapc is negative here, so the offset is added to bring it
    // towards 0.
    return sapc > -loClip ? 0 : (sapc + loWoBoffset) * 100;
}

std::string ApcaText(double lc)
{
    // The size is rounded first and the sign decided afterwards, so -0.04 shows as "Lc 0.0"
    // without a minus; -107.88 becomes 1079 tenths and shows as "Lc -107.9".
    const long tenths = std::lround(std::fabs(lc) * 10);
    return std::string("Lc ") + (lc < 0 && tenths != 0 ? "-" : "") + std::to_string(tenths / 10) + "." +
           std::to_string(tenths % 10);
}
