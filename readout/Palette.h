// The recent colours as a palette other programs read: a GIMP palette (which GIMP, Inkscape and Krita
// read), CSS custom properties, or plain text.
#pragma once

#include "toolkit/Files.h"
#include "toolkit/Win32.h"

#include <string>
#include <vector>

enum PaletteKinds : int { pkGimp = 0, pkCss = 1, pkText = 2 };

// The kinds as the save dialog offers them, in PaletteKinds order.
const std::vector<toolkit::FileType>& PaletteTypes();
// The file's text: the colours in their order (the newest first), one line each.
std::string PaletteText(const std::vector<COLORREF>& colours, int kind);
// The kind a file name says by its extension (in any case), else the one chosen in the dialog; and
// the name with that kind's extension added when it has none of the three.
struct PaletteFile {
    std::string path;
    int kind;
};
PaletteFile PaletteFileFor(const std::string& path, int chosenKind);
