// Where the screen's pixels come from, chosen once at start.
#pragma once

namespace toolkit::qt {

// X's own read when a 1x1 probe of it reads; else, where a Wayland compositor can be reached (an X
// client under XWayland may open its socket too), the first of its screen interfaces whose own probe
// reads. False when none can: that is said in one line on stderr, and the X source stays, so every
// read fails and the program shows that nothing was read.
bool ChoosePixelSource();

} // namespace toolkit::qt
