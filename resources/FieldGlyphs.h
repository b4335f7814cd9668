// The value fields' characters, drawn by hand as pixel art in the skin's manner, for the fields'
// font at 7 points (9 pixels at 96 dots per inch). resources/glyph_strip.cpp makes glyphs.png of them,
// from which the Linux fields are drawn; the Windows fields are drawn from this table itself. Each
// glyph is followed by one blank column, so none runs into the next.
#pragma once

namespace resources {

constexpr int FieldGlyphPixels = 9; // the font size in pixels the glyphs stand for
constexpr int FieldGlyphRows = 7;   // capitals' and digits' height
constexpr int FieldGlyphTop = 1;    // the glyphs' first row below the text line's top

struct FieldGlyph {
    char c;
    const char* rows[FieldGlyphRows]; // '#' is ink; the width is the rows' length
};

// Digits 4 pixels wide, so "255" fits the decimal fields; letters and '#' 5, with the font's serifs
// where they tell the letters from the digits (B from 8, D from 0).
inline constexpr FieldGlyph FieldGlyphs[] = {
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

} // namespace resources
