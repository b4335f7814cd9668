/*
 * Turns pixels of the screen back into characters and compares the shapes of what was drawn. The
 * glyph strip is read once through ImageMagick's tools and cut into cells; a field's picture is
 * then cut at its blank columns and each piece looked up among the strip's glyphs, enlarged to the
 * window's scale. Text in other fonts takes a second path that only splits it into dark runs, with
 * no lookup. Both paths have a pixel count to tell two shapes apart.
 */
#include "Glyphs.h"

#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <sstream>

namespace xtest {

namespace {
// The strip's glyphs at a scale of 1: each the ink of its cell's rows, trimmed to its own columns.
struct Strip {
    std::string chars;
    // Pixels of the strip: the columns in a cell before the pen's place, the width of one cell,
    // and the height of the whole picture.
    int pad = 0, cell = 0, height = 0;
    std::vector<ReadGlyph> glyphs;
    int top = 0, rows = 0; // the rows any glyph inks, from the cell's top
};

// Loads the strip on the first call and keeps it for the rest of the process. If loading throws,
// the next call tries again.
const Strip& TheStrip()
{
    static const Strip strip = [] {
        const std::string png = SWATCHLY_SOURCE_DIR "/resources/glyphs.png";
        Strip s;
        // Run and not Sh, as reading a file needs no X server. The values come one to a line and
        // are read up to white space, so the characters must hold none.
        std::istringstream info(Run("identify -format '%[Chars]\\n%[Pad]\\n%w\\n%h\\n' '" + png + "'"));
        int width = 0;
        info >> s.chars >> s.pad >> width >> s.height;
        // One byte of opacity for each pixel, row by row. The size check below also catches a tool
        // that failed and printed nothing.
        const std::string alpha = Run("convert '" + png + "' -alpha extract -depth 8 gray:-");
        if (s.chars.empty() || alpha.size() != static_cast<std::size_t>(width) * s.height)
            throw std::runtime_error("cannot read the glyph strip");
        // The cells are equally wide: a strip of 130 pixels with 13 characters has cells of 10.
        s.cell = width / static_cast<int>(s.chars.size());
        // Starts with the bounds crossed, so the first inked pixel sets both. The rows are shared
        // by all glyphs: ink from row 2 to row 8 anywhere in the strip gives every glyph 7 rows.
        int first = s.height, last = -1;
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < width; ++x)
                if (static_cast<unsigned char>(alpha[y * width + x]) >= 128) {
                    first = std::min(first, y);
                    last = std::max(last, y);
                }
        s.top = first;
        s.rows = last - first + 1;
        for (std::size_t i = 0; i < s.chars.size(); ++i) {
            int left = s.cell, right = -1;
            for (int y = first; y <= last; ++y)
                for (int x = 0; x < s.cell; ++x)
                    if (static_cast<unsigned char>(alpha[y * width + static_cast<int>(i) * s.cell + x]) >= 128) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
            ReadGlyph g;
            g.c = s.chars[i];
            // With ink from column 3 of the cell and a pad of 1, x is 2; ink that starts inside
            // the pad gives a negative x.
            g.x = left - s.pad; // where its ink starts from the pen's place
            g.width = right - left + 1;
            // Blank rows above and below a low or short glyph are kept, because a field's pieces
            // are cut to the whole text line too.
            g.height = s.rows;
            for (int y = first; y <= last; ++y)
                for (int x = left; x <= right; ++x)
                    g.ink.push_back(static_cast<unsigned char>(alpha[y * width + static_cast<int>(i) * s.cell + x]) >=
                                    128);
            s.glyphs.push_back(g);
        }
        return s;
    }();
    return strip;
}

// Enlarges a glyph by repeating each pixel k times both ways: at k = 2, column 5 of the result
// comes from column 2. The character and x stay as they were.
ReadGlyph Scaled(const ReadGlyph& g, int k)
{
    ReadGlyph out = g;
    out.width = g.width * k;
    out.height = g.height * k;
    out.ink.assign(static_cast<std::size_t>(out.width) * out.height, false);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            out.ink[y * out.width + x] = g.ink[(y / k) * g.width + x / k];
    return out;
}
} // namespace

std::vector<ReadGlyph> ReadFieldGlyphs(int x, int y, int w, int h, int scale)
{
    const Strip& strip = TheStrip();
    const std::vector<Rgb> pixels = ReadScreen(x, y, w, h);
    // Ink: darker than the field's grey by far (the text is black on it).
    const auto inked = [&](int col, int row) {
        const Rgb& p = pixels[row * w + col];
        // The three channels must add up to less than 288, an average below 96.
        return p.r + p.g + p.b < 3 * 96;
    };
    // The text's rows: from the first inked row, as many as the strip's glyphs have (a field that shows
    // nothing but hyphens, which start lower, does not read).
    int first = -1;
    // The break leaves only the inner loop; the outer one ends because first is set.
    for (int row = 0; row < h && first < 0; ++row)
        for (int col = 0; col < w; ++col)
            if (inked(col, row)) {
                first = row;
                break;
            }
    std::vector<ReadGlyph> glyphs;
    // A field without ink reads as no glyphs at all, and ReadField makes an empty string of it.
    if (first < 0)
        return glyphs;
    // Stops at the field's bottom edge. Pieces cut short that way hold fewer pixels than any
    // scaled glyph of their width, so they stay '?'.
    const int rows = std::min(h - first, strip.rows * scale);
    std::vector<bool> column(w, false);
    for (int col = 0; col < w; ++col)
        for (int row = first; row < first + rows; ++row)
            column[col] = column[col] || inked(col, row);
    // The body moves col on, either over one blank column or over a whole run of inked ones.
    // Glyphs that touch come out as one piece.
    for (int col = 0; col < w;) {
        if (!column[col]) {
            ++col;
            continue;
        }
        ReadGlyph g;
        g.x = col;
        while (col < w && column[col])
            ++col;
        g.width = col - g.x;
        g.height = rows;
        for (int row = first; row < first + rows; ++row)
            for (int c = g.x; c < g.x + g.width; ++c)
                g.ink.push_back(inked(c, row));
        glyphs.push_back(g);
    }
    // The match is exact, pixel for pixel. Ink is a flat list, so the width is compared as well; a
    // piece that equals no glyph keeps its '?'.
    for (ReadGlyph& g : glyphs)
        for (const ReadGlyph& one : strip.glyphs)
            if (const ReadGlyph want = Scaled(one, scale); want.width == g.width && want.ink == g.ink)
                g.c = one.c;
    return glyphs;
}

std::string ReadField(int x, int y, int w, int h, int scale)
{
    std::string text;
    for (const ReadGlyph& g : ReadFieldGlyphs(x, y, w, h, scale))
        text.push_back(g.c);
    return text;
}

// Lays both glyphs at the same top left corner and counts over the larger width and height, where
// the smaller one is blank outside its own box. Solid bars of 2 by 1 and 3 by 1 differ by 1.
int Difference(const ReadGlyph& a, const ReadGlyph& b)
{
    const int width = std::max(a.width, b.width), height = std::max(a.height, b.height);
    const auto at = [](const ReadGlyph& g, int x, int y) {
        return x < g.width && y < g.height && g.ink[y * g.width + x];
    };
    int n = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            n += at(a, x, y) != at(b, x, y);
    return n;
}

void ExpectEachReadAndNoTwoAlike(const std::map<char, ReadGlyph>& seen, const std::string& characters, int atLeast)
{
    for (char c : characters)
        EXPECT_TRUE(seen.contains(c)) << "never read '" << c << "'";
    // Takes each pair once. A character never read is left out, since at() would throw for it and
    // the loop above has already reported it.
    for (std::size_t a = 0; a < characters.size(); ++a)
        for (std::size_t b = a + 1; b < characters.size(); ++b)
            if (seen.contains(characters[a]) && seen.contains(characters[b])) {
                EXPECT_GE(Difference(seen.at(characters[a]), seen.at(characters[b])), atLeast)
                    << characters[a] << " and " << characters[b];
            }
}

// Splits at blank columns as ReadFieldGlyphs does, but keeps every row of the rectangle, so a run
// also tells how high its ink lies.
std::vector<Ink> InkRuns(int x, int y, int w, int h)
{
    const std::vector<Rgb> px = ReadScreen(x, y, w, h);
    const auto dark = [&](int c, int r) {
        const Rgb p = px[static_cast<std::size_t>(r) * w + c];
        // A sum below 384, an average under 128: lighter greys count here than in the strip's
        // fields.
        return p.r + p.g + p.b < 3 * 128;
    };
    const auto inked = [&](int c) {
        for (int r = 0; r < h; ++r)
            if (dark(c, r))
                return true;
        return false;
    };
    std::vector<Ink> runs;
    for (int c = 0; c < w;) {
        if (!inked(c)) {
            ++c;
            continue;
        }
        const int first = c;
        while (c < w && inked(c))
            ++c;
        Ink run{c - first, h, {}};
        for (int r = 0; r < h; ++r)
            for (int col = first; col < c; ++col)
                run.dark.push_back(dark(col, r));
        // Goes by width alone, so a character drawn one pixel wide is dropped as well.
        if (run.width > 1)
            runs.push_back(run);
    }
    return runs;
}

// Counts as Difference does: a pixel outside one run's box is light, so extra width or height adds
// only its dark pixels.
int InkDifference(const Ink& a, const Ink& b)
{
    const auto at = [](const Ink& i, int c, int r) {
        return r < i.height && c < i.width && i.dark[static_cast<std::size_t>(r) * i.width + c];
    };
    int n = 0;
    for (int r = 0; r < std::max(a.height, b.height); ++r)
        for (int c = 0; c < std::max(a.width, b.width); ++c)
            n += at(a, c, r) != at(b, c, r);
    return n;
}

} // namespace xtest
