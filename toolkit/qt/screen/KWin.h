// KDE Plasma's screen: KWin captures an area for programs that its installed desktop entry names
// (X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2). Each capture is asked for on the bus
// and its picture read from a pipe as it comes, from the event loop: a read is served from the newest
// picture that covers it, and asks for the next. KWin is outside input: it may answer late, never,
// wrongly or hugely, and none of that holds up the window.
#pragma once

#include "toolkit/qt/screen/PixelSource.h"
#include "toolkit/wayland/ScreenFrame.h"

#include <QByteArray>

#include <functional>
#include <memory>

namespace toolkit::qt {

// Nothing when there is no session bus or no KWin on it. Whether KWin lets this program capture
// shows in its first answers: until then reads fail with nothing to say (Waiting), and once KWin has
// refused, or is too old to capture an area, Refused() says so and the source never asks again.
// arrived runs on the window's thread when a picture comes for a read that could not be served, or
// during a pick for the square read last, so its owner may read again.
std::unique_ptr<PixelSource> MakeKWinSource(int xWidth, int xHeight, std::function<void()> arrived = {});

// The picture KWin wrote for an area of w x h X pixels at (x, y), as its answer describes it (width,
// height, stride in bytes, a QImage format number), into a frame. False when the answer does not
// describe the bytes that came, a picture of that area, or true colours (a palette's indices or a
// grey level are not the screen's colour).
bool KWinFrame(int x, int y, int w, int h, int width, int height, int stride, int format, const QByteArray& bytes,
               ScreenFrame& frame);

} // namespace toolkit::qt
