// The text fields. A field that shows a number (digits, '#', 'A' to 'F') is painted from a strip of
// those characters that Qt rendered ahead of time in the fields' own font (resources/glyphs.png, made
// by resources/glyph_strip.cpp): showing a value then needs no font, no text layout and no shaping,
// so the fonts are never loaded unless something else asks for them, and a pick's move repaints three
// fields for the price of a few small copies. The first press in a field turns it into a real line
// edit for the user to type in, as does anything the strip cannot show.
#pragma once

#include "toolkit/Controls.h"

#include <QFont>

#include <memory>
#include <string>

class QWidget;

namespace toolkit::qt {

class WidgetPeer;

// The font of a field the user edits (the line edit that replaces the drawn glyphs).
QFont FieldFont(const std::string& name, float points);

std::unique_ptr<WidgetPeer> MakeTextPeer(TextBox& box, QWidget* parent);

} // namespace toolkit::qt
