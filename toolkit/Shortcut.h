// A key of the whole desktop that reaches the window while it runs, and the one-shot pick over the
// whole screen that the window starts with it.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/Win32.h"

#include <functional>
#include <optional>
#include <string>

namespace toolkit {

// Holds the shortcut named so ("Ctrl+Alt+P": Ctrl, Shift, Alt and Super, each or none, then a letter, a
// digit or F1 to F12) for the window, in place of the one it held; pressed then runs as an event of the
// program's, whichever window has the focus. An empty name holds none. False, with why in a sentence,
// where it cannot be held (another program holds it, or it names no key); the one held before is kept.
bool HoldShortcut(Form& form, const std::string& keys, std::function<void()> pressed, std::string& why);
// Where a shortcut reaches the program from only part of the desktop, what the user should know (a
// sentence); empty where it reaches it from everywhere.
std::string ShortcutReach();

// The one-shot pick: the screen frozen over every monitor and the loupe beside the pointer, shown at once;
// picked runs as an event of the program's with the point and its colour, or with nothing when the user
// cancelled or the screen could not be read (said on stderr). text gives the loupe's text of a colour.
struct PickedPoint {
    POINT Point;
    COLORREF Color;
};
void StartPickAnywhere(Form& form, std::function<std::string(COLORREF)> text,
                       std::function<void(std::optional<PickedPoint>)> picked);

} // namespace toolkit
