// The window's scale on X11: taken from the desktop once Qt runs, before the window is loaded, and
// applied to what Qt draws for the program beside the window (tooltips, message boxes).
#pragma once

#include <QMessageBox>
#include <QString>

namespace toolkit::qt {

// Sets the toolkit's window scale from the desktop's settings (DesktopScale.h) and the application's
// font to the same scale, so tooltips and message boxes grow in step with the window; and follows the
// desktop when it changes Xft.dpi while the program runs.
void ApplyDesktopScale();
// A message box at the window's scale, its icon included; returns when it is closed.
void ShowMessageBox(QMessageBox::Icon icon, const QString& text);

} // namespace toolkit::qt
