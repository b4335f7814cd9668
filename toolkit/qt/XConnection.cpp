#include "toolkit/qt/XConnection.h"

#include <QGuiApplication>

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

} // namespace toolkit::qt
