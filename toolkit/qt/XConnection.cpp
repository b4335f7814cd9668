#include "toolkit/qt/XConnection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace toolkit::qt {

xcb_connection_t* QtConnection()
{
    // Asked for several times a move; Qt's lookup compares the interface's name each time.
    static const QGuiApplication* askedOf = nullptr;
    static xcb_connection_t* connection = nullptr;
    if (qGuiApp != askedOf) {
        askedOf = qGuiApp;
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        connection = x11 ? x11->connection() : nullptr;
        // A later application may come to the same address.
        if (qGuiApp)
            QObject::connect(qGuiApp, &QObject::destroyed, [] { askedOf = nullptr; });
    }
    return connection;
}

std::uint32_t Atom(xcb_connection_t* c, const char* name) { return Atoms(c, {name}).front(); }

std::vector<std::uint32_t> Atoms(xcb_connection_t* c, std::initializer_list<const char*> names)
{
    // Every question goes out before the first answer is awaited: one round trip, not one a name.
    std::vector<xcb_intern_atom_cookie_t> cookies;
    cookies.reserve(names.size());
    for (const char* name : names)
        cookies.push_back(xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name));
    std::vector<std::uint32_t> atoms;
    atoms.reserve(names.size());
    for (const xcb_intern_atom_cookie_t cookie : cookies) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, cookie, nullptr);
        atoms.push_back(r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
        std::free(r);
    }
    return atoms;
}

const xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < number && it.rem; ++i)
        xcb_screen_next(&it);
    return it.data;
}

} // namespace toolkit::qt
