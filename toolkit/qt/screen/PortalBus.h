// The session bus as the screen sources use it: one connection of their own, and a thread of their
// own that hears the portal's answers, so the window's thread can wait for one without running its
// event loop (a move or a tick must not run inside another).
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <mutex>
#include <set>

class QThread;

namespace toolkit::qt {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

class PortalBus {
public:
    PortalBus();
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // Ends the bus thread; the answers still awaited go with it. Nothing is heard after.
    void Stop();
    bool Connected() const;
    QDBusConnection& Connection() { return connection_; }
    // The thread the answers are heard on; objects that take them live there.
    QThread* Thread() const { return thread_.get(); }
    // Whether the portal offers this interface (its "version" property is at least minVersion).
    bool Offers(const QString& interface, unsigned minVersion) const;

    // A portal call answered later by a Response signal on a request object of its own. The last
    // argument is the call's options; a handle token naming the request is added to them. done runs
    // on the bus thread with the response's code (0: done, 1: the user declined, 2: failed) and results.
    // False, with why, when the call itself failed.
    bool Request(const QString& interface, const QString& method, QList<QVariant> arguments,
                 std::function<void(unsigned, const QVariantMap&)> done, QString* why);

    // The objects living on the bus thread, owned here: deleted once it has ended.
    void Own(QObject* object);
    void Disown(QObject* object);

private:
    QDBusConnection connection_;
    std::unique_ptr<QThread> thread_;
    std::mutex mutex_;
    std::set<QObject*> owned_;
};

// A D-Bus error reply's text in one line.
QString ErrorText(const QDBusMessage& reply);

} // namespace toolkit::qt
