// KDE Plasma's screen: KWin captures an area for programs that its installed desktop entry names
// (X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2). Where KWin refuses, the desktop portal
// takes over.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"

#include <memory>

namespace toolkit::qt {

// Nothing when the session's compositor is not KWin, or its ScreenShot2 is too old to capture an area.
std::unique_ptr<PixelSource> MakeKWinSource(int xWidth, int xHeight);

} // namespace toolkit::qt
