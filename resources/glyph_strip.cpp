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

#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <string>
#include <vector>

namespace {
// The strip is for the fields' font at this size (7 points at 96 dots per inch); the fields ask for it
// by name and size.
const char* const Font = "Times New Roman";
constexpr int PixelSize = 9;
constexpr int Pad = 3;     // blank pixels round each glyph in its cell
constexpr int Top = 1;     // the glyphs' first row below the line's top, as the font's capitals stand
constexpr int Rows = 7;    // capitals' and digits' height
constexpr int Height = 10; // the line's height
constexpr int MinDifference = 4;

struct Glyph {
    char c;
    std::vector<std::string> rows; // '#' is ink; the width is the rows' length
};

// Digits 4 pixels wide, so "255" fits the decimal fields; letters and '#' 5, with the font's serifs
// where they tell the letters from the digits (B from 8, D from 0).
const std::vector<Glyph> Glyphs = {
    {'0', {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {'1', {"..#.", ".##.", "..#.", "..#.", "..#.", "..#.", ".###"}},
    {'2', {".##.", "#..#", "...#", "..#.", ".#..", "#...", "####"}},
    {'3', {"###.", "...#", "...#", ".##.", "...#", "...#", "###."}},
    {'4', {"..#.", ".##.", ".##.", "#.#.", "####", "..#.", "..#."}},
    {'5', {"####", "#...", "#...", "###.", "...#", "...#", "###."}},
    {'6', {"..#.", ".#..", "#...", "###.", "#..#", "#..#", ".##."}},
    {'7', {"####", "...#", "..#.", "..#.", ".#..", ".#..", ".#.."}},
    {'8', {".##.", "#..#", "#..#", ".##.", "#..#", "#..#", ".##."}},
    {'9', {".##.", "#..#", "#..#", ".###", "...#", "..#.", ".#.."}},
    {'A', {"..#..", ".#.#.", ".#.#.", "#...#", "#####", "#...#", "#...#"}},
    {'B', {"####.", ".#..#", ".#..#", ".###.", ".#..#", ".#..#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"###..", ".#.#.", ".#..#", ".#..#", ".#..#", ".#.#.", "###.."}},
    {'E', {"#####", ".#...", ".#...", ".###.", ".#...", ".#...", "#####"}},
    {'F', {"#####", ".#...", ".#...", ".##..", ".#...", ".#...", "##..."}},
    {'#', {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    // What a field shows for a value that could not be read.
    {'-', {"...", "...", "...", "###", "...", "...", "..."}},
};

bool Ink(const Glyph& g, int x, int y)
{
    return y >= 0 && y < Rows && x >= 0 && x < static_cast<int>(g.rows[y].size()) && g.rows[y][x] == '#';
}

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
        if (g.rows.size() != Rows) {
            std::fprintf(stderr, "glyph_strip: '%c' has %zu rows, not %d\n", g.c, g.rows.size(), Rows);
            return 1;
        }
        for (const std::string& row : g.rows)
            if (row.size() != g.rows[0].size()) {
                std::fprintf(stderr, "glyph_strip: the rows of '%c' differ in width\n", g.c);
                return 1;
            }
        widest = std::max(widest, static_cast<int>(g.rows[0].size()));
    }
    bool alike = false;
    for (std::size_t a = 0; a < Glyphs.size(); ++a)
        for (std::size_t b = a + 1; b < Glyphs.size(); ++b)
            if (const int d = Difference(Glyphs[a], Glyphs[b]); d < MinDifference) {
                std::fprintf(stderr, "glyph_strip: '%c' and '%c' differ in only %d pixels\n", Glyphs[a].c, Glyphs[b].c,
                             d);
                alike = true;
            }
    if (alike)
        return 1;

    const int cell = widest + 2 * Pad;
    QImage strip(cell * static_cast<int>(Glyphs.size()), Height + 2 * Pad, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QString chars;
    QStringList advances;
    for (std::size_t i = 0; i < Glyphs.size(); ++i) {
        const Glyph& g = Glyphs[i];
        for (int y = 0; y < Rows; ++y)
            for (int x = 0; x < static_cast<int>(g.rows[y].size()); ++x)
                if (Ink(g, x, y))
                    strip.setPixel(static_cast<int>(i) * cell + Pad + x, Pad + Top + y, qRgba(0, 0, 0, 255));
        chars.push_back(QLatin1Char(g.c));
        advances.push_back(QString::number(g.rows[0].size() + 1)); // a blank column after each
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
