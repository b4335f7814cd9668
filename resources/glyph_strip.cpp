// Makes glyphs.png, the strip the value fields are painted from: each character a field shows, drawn
// by hand as pixel art in the skin's manner, with what placing them needs (advances, the pairs that
// kern) kept in the PNG's text chunks. The fields draw it at the window's scale, each pixel a solid
// block. Run it after changing a glyph:
//
//     cmake --build build --target glyph_strip && ./build/glyph_strip resources/glyphs.png
//
// The fields' font at 96 dots per inch renders the digits 4 to 5 pixels wide with no room between
// them: D ran into the next glyph and read as I, 9 read as 3. Drawn here, every glyph keeps a blank
// column after it, and the tool refuses a set in which two glyphs differ in fewer than MinDifference
// pixels, so none can be taken for another at any scale.

#include "FieldGlyphs.h"

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {
// The strip is for the fields' font at this size (7 points at 96 dots per inch); the fields ask for it
// by name and size.
const char* const Font = "Times New Roman";
constexpr int PixelSize = resources::FieldGlyphPixels;
constexpr int Pad = 3; // blank pixels round each glyph in its cell
constexpr int Top = resources::FieldGlyphTop;
constexpr int Rows = resources::FieldGlyphRows;
constexpr int Height = 10; // the line's height
constexpr int MinDifference = 4;

using Glyph = resources::FieldGlyph;
const auto& Glyphs = resources::FieldGlyphs;

int Width(const Glyph& g) { return static_cast<int>(std::strlen(g.rows[0])); }

bool Ink(const Glyph& g, int x, int y) { return y >= 0 && y < Rows && x >= 0 && x < Width(g) && g.rows[y][x] == '#'; }

// Pixels in which two glyphs differ, each at the left of its cell as the fields place them.
int Difference(const Glyph& a, const Glyph& b)
{
    int n = 0;
    for (int y = 0; y < Rows; ++y)
        for (int x = 0; x < 6; ++x)
            n += Ink(a, x, y) != Ink(b, x, y);
    return n;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glyph_strip OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    int widest = 0;
    for (const Glyph& g : Glyphs) {
        for (const char* row : g.rows)
            if (!row || static_cast<int>(std::strlen(row)) != Width(g)) {
                std::fprintf(stderr, "glyph_strip: the rows of '%c' differ in width\n", g.c);
                return 1;
            }
        widest = std::max(widest, Width(g));
    }
    bool alike = false;
    for (std::size_t a = 0; a < std::size(Glyphs); ++a)
        for (std::size_t b = a + 1; b < std::size(Glyphs); ++b)
            if (const int d = Difference(Glyphs[a], Glyphs[b]); d < MinDifference) {
                std::fprintf(stderr, "glyph_strip: '%c' and '%c' differ in only %d pixels\n", Glyphs[a].c, Glyphs[b].c,
                             d);
                alike = true;
            }
    if (alike)
        return 1;

    const int cell = widest + 2 * Pad;
    QImage strip(cell * static_cast<int>(std::size(Glyphs)), Height + 2 * Pad, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QString chars;
    QStringList advances;
    for (std::size_t i = 0; i < std::size(Glyphs); ++i) {
        const Glyph& g = Glyphs[i];
        for (int y = 0; y < Rows; ++y)
            for (int x = 0; x < Width(g); ++x)
                if (Ink(g, x, y))
                    strip.setPixel(static_cast<int>(i) * cell + Pad + x, Pad + Top + y, qRgba(0, 0, 0, 255));
        chars.push_back(QLatin1Char(g.c));
        advances.push_back(QString::number(Width(g) + 1)); // a blank column after each
    }
    strip.setText(QStringLiteral("Font"), QString::fromLatin1(Font));
    strip.setText(QStringLiteral("PixelSize"), QString::number(PixelSize));
    strip.setText(QStringLiteral("Chars"), chars);
    strip.setText(QStringLiteral("Pad"), QString::number(Pad));
    strip.setText(QStringLiteral("Advances"), advances.join(QLatin1Char(' ')));
    strip.setText(QStringLiteral("Kerning"), QString());
    if (!strip.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "glyph_strip: cannot write %s\n", argv[1]);
        return 1;
    }
    std::printf("%s: %lld characters, advances %s\n", argv[1], static_cast<long long>(chars.size()),
                qPrintable(advances.join(QLatin1Char(' '))));
    return 0;
}
