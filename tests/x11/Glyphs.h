// Reads back what a value field shows, from the screen's pixels: the field's ink split into glyphs at
// the blank columns between them, each glyph matched against the strip the fields are drawn from
// (resources/glyphs.png) at the window's scale. For the Linux program's fields as the user sees them.
#pragma once

#include "XSession.h"

#include <map>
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

// Each of the characters was read (seen holds it), and no two of them differ in fewer pixels than
// atLeast: a failure of the running test for each that does not hold.
void ExpectEachReadAndNoTwoAlike(const std::map<char, ReadGlyph>& seen, const std::string& characters, int atLeast);

// Text in a font of its own (a field the user edits): the runs of dark pixels between blank columns,
// each over the rectangle's whole height, runs one column wide (a caret) left out.
struct Ink {
    int width = 0, height = 0;
    std::vector<bool> dark; // width * height, row by row
};
std::vector<Ink> InkRuns(int x, int y, int w, int h);
// Pixels in which two runs differ, each laid at its left edge.
int InkDifference(const Ink& a, const Ink& b);
// Types each character alone into the edit that has the focus and reads it back from the field at
// (x, y), w * h pixels of the window; an empty run where it did not show as one.
template <class App> std::vector<Ink> EachTyped(const App& app, const std::string& chars, int x, int y, int w, int h)
{
    std::vector<Ink> drawn;
    for (char c : chars) {
        Sh(std::string("xdotool key ctrl+a type '") + c + "'");
        const Geometry g = app.WindowGeometry();
        std::vector<Ink> shown;
        WaitFor([&] { return (shown = InkRuns(g.x + x, g.y + y, w, h)).size() == 1; });
        drawn.push_back(shown.size() == 1 ? shown.front() : Ink{});
    }
    return drawn;
}

} // namespace xtest
