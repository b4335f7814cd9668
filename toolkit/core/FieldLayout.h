// Where a value field's text stands, alike on every backend: in the glyphs' pixels at a scale of 1,
// as the line edit places it (two pixels in from each side, centred on the width the text uses, or
// ending by the right edge); a text wider than the field starts at its left margin.
#pragma once

namespace toolkit {

constexpr int FieldMargin = 2;

// The text's first column in a field fieldWidth wide, for a text used columns wide (its glyphs and
// the blank column after each).
int FieldTextLeft(int fieldWidth, int used, int alignment);

} // namespace toolkit
