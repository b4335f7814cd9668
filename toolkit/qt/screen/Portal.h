// The desktop portal's screen: a Screenshot taken at the press serves the whole drag, a ScreenCast
// stream the refresh. Desktops that keep their own screen to themselves (GNOME, and most that are not
// built on wlroots) offer these to every program, after asking the user once.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

#include <functional>
#include <memory>

namespace toolkit::qt {

// Nothing when the session has no portal that can take a screenshot. arrived runs on the window's
// thread when a picture came that a read before it could not have (a shot, the cast's first frame).
std::unique_ptr<PixelSource> MakePortalSource(int xWidth, int xHeight, std::function<void()> arrived = {});

} // namespace toolkit::qt
