// Any bytes as the text of the "CopyFormat" and "Recent" values: the reads must neither crash nor leak,
// take only what the rules allow (a form there is, at most RecentLimit colours, none twice in a row,
// the first good code the newest), write out as text that reads back as the same, and every colour
// kept must show in each copy form as the nearest figures of its exact value, halves up, or, in CSS's
// space forms, as figures that give the same colour back.
#include "readout/ColorForms.h"
#include "readout/ColorScience.h"
#include "settings/Conversions.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {
[[noreturn]] void Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

bool HexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The recent list as a reader would make it from the words by hand: the good codes, newest first,
// none twice in a row, the first RecentLimit of them.
std::vector<std::uint32_t> ExpectedRecent(std::string_view text)
{
    std::vector<std::uint32_t> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = text.find_first_of(" \t,", i);
        const std::string_view word = text.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i);
        i = end == std::string_view::npos ? text.size() : end + 1;
        if (word.size() != 7 || word[0] != '#')
            continue;
        bool good = true;
        for (std::size_t k = 1; k < 7; ++k)
            good = good && HexDigit(word[k]);
        if (!good)
            continue;
        const unsigned long rgb = std::stoul(std::string(word.substr(1)), nullptr, 16);
        const std::uint32_t colour =
            RGB(static_cast<int>(rgb >> 16), static_cast<int>(rgb >> 8), static_cast<int>(rgb));
        if (!out.empty() && out.back() == colour)
            continue;
        if (out.size() < RecentLimit)
            out.push_back(colour);
    }
    return out;
}

// A printed figure against its exact value: the nearest whole number, a half rounded up.
void Near(const char* what, const std::string& text, double printed, double exact, double modulo = 0)
{
    double off = exact - printed;
    if (modulo != 0) // the hue: 359.5 shows as 0
        off = std::remainder(off, modulo);
    if (off > 0.5 - 1e-9 || off < -0.5 - 1e-9)
        Fail(what, text + " is not the nearest figure of " + std::to_string(exact));
}

void CheckForms(std::uint32_t colour)
{
    const int r = static_cast<int>(colour & 0xFF), g = static_cast<int>(colour >> 8 & 0xFF),
              b = static_cast<int>(colour >> 16 & 0xFF);
    const double R = r / 255.0, G = g / 255.0, B = b / 255.0;
    const double max = std::fmax(R, std::fmax(G, B)), min = std::fmin(R, std::fmin(G, B)), d = max - min;
    double hue = 0;
    if (d > 0)
        hue = max == R   ? 60 * std::fmod((G - B) / d + 6, 6)
              : max == G ? 60 * ((B - R) / d + 2)
                         : 60 * ((R - G) / d + 4);

    char rest = 0;
    int a = -1, c = -1, e = -1, f = -1;
    std::string text = ColorText(colour, cfHex);
    unsigned x = 0, y = 0, z = 0;
    if (text.size() != 7 || std::sscanf(text.c_str(), "#%2X%2X%2X%c", &x, &y, &z, &rest) != 3 ||
        text != ColorText(colour, cfHex).substr(0, 1) + ColorText(colour, cfHexDigits) || static_cast<int>(x) != r ||
        static_cast<int>(y) != g || static_cast<int>(z) != b)
        Fail("hex", text);
    text = ColorText(colour, cfRgb);
    if (text != "rgb(" + ColorText(colour, cfRgbList) + ")" ||
        std::sscanf(text.c_str(), "rgb(%d, %d, %d)%c", &a, &c, &e, &rest) != 3 || a != r || c != g || e != b)
        Fail("rgb", text);

    text = ColorText(colour, cfHsl);
    if (std::sscanf(text.c_str(), "hsl(%d, %d%%, %d%%)%c", &a, &c, &e, &rest) != 3 || a < 0 || a > 359)
        Fail("hsl", text);
    const double lightness = (max + min) / 2;
    const double hslSaturation = d == 0 ? 0 : d / (1 - std::fabs(2 * lightness - 1));
    Near("hsl hue", text, a, hue, 360);
    Near("hsl saturation", text, c, 100 * hslSaturation);
    Near("hsl lightness", text, e, 100 * lightness);

    text = ColorText(colour, cfHsv);
    if (std::sscanf(text.c_str(), "hsv(%d, %d%%, %d%%)%c", &a, &c, &e, &rest) != 3 || a < 0 || a > 359)
        Fail("hsv", text);
    Near("hsv hue", text, a, hue, 360);
    Near("hsv saturation", text, c, max == 0 ? 0 : 100 * d / max);
    Near("hsv value", text, e, 100 * max);

    text = ColorText(colour, cfCmyk);
    if (std::sscanf(text.c_str(), "cmyk(%d%%, %d%%, %d%%, %d%%)%c", &a, &c, &e, &f, &rest) != 4)
        Fail("cmyk", text);
    Near("cmyk cyan", text, a, max == 0 ? 0 : 100 * (max - R) / max);
    Near("cmyk magenta", text, c, max == 0 ? 0 : 100 * (max - G) / max);
    Near("cmyk yellow", text, e, max == 0 ? 0 : 100 * (max - B) / max);
    Near("cmyk black", text, f, 100 * (1 - max));

    text = ColorText(colour, cfFloat);
    double u = -1, v = -1, w = -1;
    if (text.size() != 19 || std::sscanf(text.c_str(), "%lf, %lf, %lf%c", &u, &v, &w, &rest) != 3)
        Fail("float", text);
    Near("float red", text, 1000 * u, 1000 * R);
    Near("float green", text, 1000 * v, 1000 * G);
    Near("float blue", text, 1000 * w, 1000 * B);

    text = ColorText(colour, cfColorref);
    if (text != std::to_string(static_cast<unsigned long>(r | g << 8 | b << 16)))
        Fail("colorref", text);

    char code[16];
    std::snprintf(code, sizeof code, "%02X%02X%02X", r, g, b);
    if (ColorText(colour, cfHexAlpha) != "#" + std::string(code) + "FF")
        Fail("hex with alpha", ColorText(colour, cfHexAlpha));
    if (ColorText(colour, cfArgb) != "0xFF" + std::string(code))
        Fail("argb", ColorText(colour, cfArgb));
    text = ColorText(colour, cfCssRgb);
    if (std::sscanf(text.c_str(), "rgb(%d %d %d)%c", &a, &c, &e, &rest) != 3 || a != r || c != g || e != b)
        Fail("css rgb", text);
    // The space forms: figures that read, and that give this colour back.
    double p = -1, q = -1, s = -1;
    text = ColorText(colour, cfCssHsl);
    if (std::sscanf(text.c_str(), "hsl(%lf %lf%% %lf%%)%c", &p, &q, &s, &rest) != 3 || p < 0 || p >= 360 || q < 0 ||
        q > 100 || s < 0 || s > 100)
        Fail("css hsl", text);
    text = ColorText(colour, cfOklab);
    if (std::sscanf(text.c_str(), "oklab(%lf%% %lf %lf)%c", &p, &q, &s, &rest) != 3 ||
        FromOklab({p / 100, q, s}) != colour)
        Fail("oklab", text);
    text = ColorText(colour, cfOklch);
    if (std::sscanf(text.c_str(), "oklch(%lf%% %lf %lf)%c", &p, &q, &s, &rest) != 3 || q < 0 || s < 0 || s >= 360 ||
        FromOklab(FromOklch({p / 100, q, s})) != colour)
        Fail("oklch", text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    if (const auto format = CopyFormatFromText(text)) {
        if (*format < cfReadout || *format > LastCopyFormat)
            Fail("copy format out of range", std::to_string(*format));
        if (CopyFormatFromText(CopyFormatToText(*format)) != format)
            Fail("copy format does not read back", CopyFormatToText(*format));
    }

    if (const auto side = SampleSizeFromText(text); side && *side != 1 && *side != 3 && *side != 5)
        Fail("sample size out of range", std::to_string(*side));

    const std::vector<std::uint32_t> recent = RecentFromText(text);
    if (recent != ExpectedRecent(text))
        Fail("recent colours read otherwise than their words", RecentToText(recent));
    const std::string written = RecentToText(recent);
    if (RecentFromText(written) != recent || RecentToText(RecentFromText(written)) != written)
        Fail("recent colours do not read back", written);
    for (const std::uint32_t colour : recent)
        CheckForms(colour);
    // Any three bytes as a colour, so each form meets the whole colour space and not only listed codes.
    if (size >= 3)
        CheckForms(RGB(data[0], data[1], data[2]));
    return 0;
}
