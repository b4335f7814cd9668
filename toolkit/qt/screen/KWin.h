// KDE Plasma's screen: KWin captures an area for programs that its installed desktop entry names
// (X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2). Where KWin refuses, it says so, and the
// chooser takes the next source (the desktop portal).
#pragma once

#include "toolkit/qt/screen/PixelSource.h"
#include "toolkit/qt/screen/ScreenFrame.h"

#include <QByteArray>

#include <memory>

namespace toolkit::qt {

// Nothing when the session's compositor is not KWin, or its ScreenShot2 is too old to capture an area.
std::unique_ptr<PixelSource> MakeKWinSource(int xWidth, int xHeight);

// The picture KWin wrote for an area of w x h X pixels at (x, y), as its answer describes it (width,
// height, stride in bytes, a QImage format number), into a frame. False when the answer does not
// describe the bytes that came, or a picture of that area (the answer is outside input).
bool KWinFrame(int x, int y, int w, int h, int width, int height, int stride, int format, const QByteArray& bytes,
               ScreenFrame& frame);

} // namespace toolkit::qt
