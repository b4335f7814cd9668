// Qt's own connection to the X server, which the held moves, the held pointer and the held paint all
// write to directly.
#pragma once

#include <cstdint>

struct xcb_connection_t;
struct xcb_screen_t;

namespace toolkit::qt {

// Qt's own connection to the X server; null when Qt does not run on X.
xcb_connection_t* QtConnection();

// An atom of the server, by name, on any connection: XCB_ATOM_NONE (0) when it cannot be had.
std::uint32_t Atom(xcb_connection_t* connection, const char* name);

// The screen of that number on the connection's server (the number xcb_connect gave).
const xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number);

} // namespace toolkit::qt
