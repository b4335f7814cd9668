// Reads back what a value field shows, from the screen's pixels: the field's ink split into glyphs at
// the blank columns between them, each glyph matched against the strip the fields are drawn from
// (resources/glyphs.png) at the window's scale. For the Linux program's fields as the user sees them.
#pragma once

#include <string>
#include <vector>

namespace xtest {

struct ReadGlyph {
    char c = '?'; // '?' when it matches no glyph of the strip
    int x = 0;    // its first column, in the field
    int width = 0, height = 0;
    std::vector<bool> ink; // width * height, row by row, from the text line's top
    bool operator==(const ReadGlyph&) const = default;
};

// The glyphs shown in a field at (x, y), w * h screen pixels, drawn at the window's scale: ink is
// any pixel darker than the field's grey. The rows read are the text line's, from its first inked row.
std::vector<ReadGlyph> ReadFieldGlyphs(int x, int y, int w, int h, int scale);
// Their characters, '?' for a glyph the strip does not hold.
std::string ReadField(int x, int y, int w, int h, int scale);
// Pixels in which two glyphs read from the screen differ, each laid at its left edge.
int Difference(const ReadGlyph& a, const ReadGlyph& b);

} // namespace xtest
