// The command line's one-shot pick on the system's own windows: the screen frozen in one window over
// every monitor, a loupe beside the pointer; and the standard streams of a program started from a console.
#pragma once

#include "toolkit/win32/Sys.h"

#include <functional>
#include <string>

namespace toolkit::win32::sys {

struct PickLook {
    int zfact = 10; // half the side of the square the loupe enlarges
    int scale = 1;  // the loupe's size, a whole factor
    bool copy = false;
    Handle owner = nullptr; // the window that owns the pick and takes the keyboard back once it ends
};
struct PickPoint {
    int x = 0, y = 0;
};
// Runs the pick in a loop of its own, as a modal box does. 0: picked, the colour (0x00BBGGRR) in picked,
// its place in point, and its text, as text() gives it, on the clipboard when asked; 1: cancelled;
// 2: the screen could not be read, why in why.
int PickAnywhere(const std::function<std::string(Colour)>& text, const PickLook& look, Colour& picked,
                 PickPoint& point, std::string& why);

// A hot key of the whole system for the program (modifiers: 1 Shift, 2 Ctrl, 4 Alt, 8 Windows; key a
// virtual-key code, 0 for none), in place of the one it held; pressed runs from the window procedure.
// False, with why, where it cannot be held; the one held before stays.
bool HoldHotKey(unsigned modifiers, unsigned key, std::function<void()> pressed, std::string& why);

// The streams the program was given, or, where it was given none (started from a console, as a program
// with windows is), that console's.
void AttachStandardStreams();
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

} // namespace toolkit::win32::sys
