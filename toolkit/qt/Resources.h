// The program's pictures and cursors as Qt shows them, and the conversions every widget uses.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/core/Backend.h"

#include <QColor>
#include <QCursor>
#include <QImage>
#include <QPixmap>

#include <string>

namespace toolkit::qt {

// One of the program's pictures, read as the PNG it is.
QImage LoadPng(const QString& path);
QPixmap PixmapFor(const PictureRef& picture);
// The picture at the window's scale, each of its pixels a solid block: pixel art stays crisp.
QPixmap ScaledPixmapFor(const PictureRef& picture);
// Drops the pictures and cursors made so far, while the application object still exists.
void ReleaseResources();
QCursor CursorFor(const Control& control);
QColor ColourOf(COLORREF colour);
// The Shift argument of pointer and key events, from Qt's modifiers.
std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers);
// The program's text is in its ANSI code page, Latin-1 here.
QString Latin1(const std::string& text);
using backend::FontPixels;

} // namespace toolkit::qt
