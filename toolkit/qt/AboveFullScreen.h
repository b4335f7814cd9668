// Above a full-screen window of another program. Some window managers (openbox, xfwm4) put the focused
// full-screen window in a layer above every window that asks to stay on top, and the window is out of
// the task bar, so nothing would bring it back. While such a window is the active one, the window
// leaves the window manager's hands (override-redirect) and stays above it, without taking the focus;
// once no full-screen window is active it is managed again as before.
#pragma once

class QWidget;

namespace toolkit::qt {

// Watches the active window from now on, for this top-level window.
void KeepAboveFullScreen(QWidget& window);
// The watch ends with the window.
void StopKeepingAboveFullScreen();

} // namespace toolkit::qt
