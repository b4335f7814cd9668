// The one entry of the module that holds the Wayland desktops' screen sources (wlr-screencopy, KWin,
// the desktop portal), which the chooser loads only when it comes to one of them.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

namespace toolkit::qt {

// The entry's name in the module, and its type: a new source of the kind (a SourceKind, Choose.h) for
// an X screen of xWidth x xHeight, or null where the desktop does not offer it. The caller owns it.
// arrived runs on the window's thread when a picture comes later than the read that asked for it
// (KWin's and the portal's do), so the program may read again.
constexpr const char* MakeDesktopSourceName = "swatchly_make_desktop_source";
using MakeDesktopSource = PixelSource* (*)(int kind, int xWidth, int xHeight, void (*arrived)());

} // namespace toolkit::qt
