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
};
// Runs the pick. 0: picked, the colour (0x00BBGGRR) in picked and its text, as text() gives it, on the
// clipboard when asked; 1: cancelled; 2: the screen could not be read, why in why.
int PickAnywhere(const std::function<std::string(Colour)>& text, const PickLook& look, Colour& picked,
                 std::string& why);

// The streams the program was given, or, where it was given none (started from a console, as a program
// with windows is), that console's.
void AttachStandardStreams();
void WriteOut(const std::string& text);
void WriteErr(const std::string& text);

} // namespace toolkit::win32::sys
