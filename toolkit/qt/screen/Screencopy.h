// The screen's pixels on a wlroots compositor, through wlr-screencopy-unstable-v1, for an X client
// under XWayland whose root window cannot be read.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

#include <memory>

namespace toolkit::qt {

// xWidth, xHeight: the X screen's size, in the compositor's logical pixels. Null when there is no
// Wayland display to reach or it offers no screencopy.
std::unique_ptr<PixelSource> MakeScreencopySource(int xWidth, int xHeight);

} // namespace toolkit::qt
