// Qt's own connection to the X server, which the held moves, the held pointer and the held paint all
// write to directly.
#pragma once

struct xcb_connection_t;

namespace toolkit::qt {

// Qt's own connection to the X server; null when Qt does not run on X.
xcb_connection_t* QtConnection();

} // namespace toolkit::qt
