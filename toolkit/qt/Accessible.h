// What assistive technology sees of the program's controls: each drawn control as what it is (a
// button, a text, a panel), named as the user reads it, with its text and its press; the Tab order
// among them, and the focus mark a sighted keyboard user follows.
#pragma once

#include "toolkit/Controls.h"

class QAction;
class QPainter;
class QString;
class QWidget;

namespace toolkit::qt {

// Serves the controls' widgets to Qt's accessibility; once, before the first window is shown.
void InstallAccessibility();

// Whether the user can see and reach the control: shown, inside the window and not under an opaque
// control that lies above it (the About panel over the window, the code's field over green and blue).
bool Reachable(const Control& control);
// The control a widget stands for, or nullptr.
Control* ControlOf(const QWidget* widget);

// Moves the focus to the next (or previous) control Tab visits, as the form orders them; false when
// none can take it.
bool FocusNext(Form& form, bool next);
// After an event: the focus back on a control the user can reach, when what had it went away or was
// covered (the About panel opened or closed). Only once a control was shown, hidden, moved or sized
// (NoteLayoutChange), so a tick that changed nothing of it costs nothing here.
void NoteLayoutChange();
void KeepFocusReachable(Form& form);

// The focus mark shows once the keyboard is in use, and hides at a press of the pointer, so a click
// leaves no ring behind.
void KeysInUse(bool inUse);
bool FocusMarkShown(const QWidget& widget);
// The focus mark: a dashed ring of black and white, visible on any colour, one device pixel thick for
// each step of the window's scale. A picture box (the swatch, the zoom view) shows it on its own edge;
// a hotspot or a label, painted by what holds it, round it with a pixel's gap, so its glyph stays whole
// and the skin round a picture box is left as it is.
void PaintOwnFocusMark(QPainter& painter, const QWidget& widget);
void PaintChildFocusMark(QPainter& painter, const QWidget& holder);
// Repaints where a control's focus mark lies.
void UpdateFocusMark(QWidget& widget);

// What a screen reader says for a menu item, instead of its text with the tab and the column run
// together, and the key the column names when it names none (empty).
void SetSpokenName(QAction& action, const QString& name, const QString& key);

// A control's name or description changed: its event goes out once the event that changed it is
// done, one for all its changes.
void NoteAccessibleChange(QWidget* widget, bool name, bool description);
void SendAccessibleChanges();

} // namespace toolkit::qt
