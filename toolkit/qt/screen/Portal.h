// The desktop portal's screen: a Screenshot taken at the press serves the whole drag, a ScreenCast
// stream the refresh. Desktops that keep their own screen to themselves (GNOME, and most that are not
// built on wlroots) offer these to every program, after asking the user once.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

#include <memory>

namespace toolkit::qt {

// Nothing when the session has no portal that can take a screenshot.
std::unique_ptr<PixelSource> MakePortalSource(int xWidth, int xHeight);

} // namespace toolkit::qt
