// Starting the program on a backend: creates the window, runs Load, shows it and runs its events
// until the program ends. Returns the program's exit status.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/Win32.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace toolkit {

// What the program makes of a colour picked from anywhere on the screen, without its window (the
// command line's one-shot pick).
struct PickAnywhere {
    // The forms a colour can be given in, each by its word, the form's number its place in the list;
    // Default is the one given when none is asked for.
    std::vector<std::string> Forms;
    int Default = 0;
    std::function<std::string(COLORREF colour, int form)> Text;
    // The colour was picked: kept among the recent colours.
    std::function<void(COLORREF colour)> Keep;
    // Half the side of the square the loupe enlarges, to begin with.
    std::function<int()> ZoomFactor;
};

int RunApplication(int argc, char** argv, const std::function<std::unique_ptr<Form>()>& makeMainWindow,
                   const PickAnywhere& pick = {});

} // namespace toolkit
