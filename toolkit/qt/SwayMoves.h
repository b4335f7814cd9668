// On sway, the window's moves asked of sway itself: sway places floating X windows on its own, and
// answers an X window's request to move by putting it back in the middle of its output, but moves one
// on a command through its IPC socket (SWAYSOCK). The commands leave without waiting: one is out at a time, and a move asked for meanwhile
// replaces the one waiting, so a slow or hung sway costs the window nothing.
#pragma once

#include <QPoint>

#include <cstdint>

namespace toolkit::qt {

// Whether sway places the window: its IPC can be reached. Its X requests to move must then not be made.
bool SwayPlaces();

// Asks sway to put the X window's top-left at place (X coordinates, which are sway's layout's under
// XWayland). Nothing where sway cannot be reached.
void SwayMove(std::uint32_t window, QPoint place);

} // namespace toolkit::qt
