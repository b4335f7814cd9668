// Qt's own connection to the X server, which the held moves, the held pointer and the held paint all
// write to directly.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

struct xcb_connection_t;
struct xcb_screen_t;

namespace toolkit::qt {

// Qt's own connection to the X server; null when Qt does not run on X.
xcb_connection_t* QtConnection();

// An atom of the server, by name, on any connection: XCB_ATOM_NONE (0) when it cannot be had.
std::uint32_t Atom(xcb_connection_t* connection, const char* name);
// Several atoms in one round trip, in the order named, each XCB_ATOM_NONE when it cannot be had.
std::vector<std::uint32_t> Atoms(xcb_connection_t* connection, std::initializer_list<const char*> names);

// The screen of that number on the connection's server (the number xcb_connect gave).
const xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number);

} // namespace toolkit::qt
