// The session bus as the screen sources use it: one connection of their own, made and used on a
// thread of their own. The window's thread never waits on the bus: it posts work to that thread, and
// what comes back is state it reads under a lock. The desktop may answer late, never, or wrongly: every
// call has a bound, a request left unanswered is given up, and a bus that goes away is connected to
// again when it comes back.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class QThread;

namespace toolkit::qt {

inline constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";

// How a portal request ended.
struct PortalAnswer {
    enum Code : unsigned { Done = 0, Declined = 1, Failed = 2, Lost = 3 };
    unsigned code = Lost;
    QVariantMap results;
    QString why; // for Failed and Lost: what went wrong, in a few words
};

class PortalBus {
public:
    PortalBus();
    ~PortalBus();
    PortalBus(const PortalBus&) = delete;
    PortalBus& operator=(const PortalBus&) = delete;

    // Ends the bus thread; the requests still out go with it. Nothing is heard after. Waits a moment
    // at most: a thread held by a bus that does not answer is left to end with the process.
    void Stop();
    // Runs work on the bus thread, in order; nothing runs once stopped.
    void Post(std::function<void()> work);
    // Runs work on the bus thread once connected, and again on each new connection (after the bus
    // came back) and whenever the portal's name gets a new owner (the portal started, or restarted).
    void OnLink(std::function<void()> work);
    // Why the bus cannot be used now, for stderr; empty while connected. Any thread.
    std::string LinkWhy() const;
    // No session bus could be reached so far (there is none, or its address leads nowhere). Any thread.
    bool Absent() const;

    // On the bus thread only, from here on.
    bool Connected() const;
    QDBusConnection& Connection();
    // A method call of the portal's; reply runs on the bus thread with the reply, or with an error
    // message when none came in time or the bus is gone.
    void Call(const QString& path, const QString& interface, const QString& method, const QList<QVariant>& arguments,
              std::function<void(const QDBusMessage&)> reply);
    // A portal call answered later by a Response signal on a request object of its own. The last
    // argument is the call's options; a handle token naming the request is added to them. done runs
    // on the bus thread, once: with the response, or Lost when no answer came within answerMs, when
    // the portal restarted or the bus went away meanwhile (the request is closed then, so a dialog it
    // opened goes too).
    void Request(const QString& interface, const QString& method, QList<QVariant> arguments, int answerMs,
                 std::function<void(const PortalAnswer&)> done);
    // heard runs on the bus thread at each such signal of the portal's on path, until Unwatch(path)
    // (one watch a path: a second replaces the first).
    void Watch(const QString& path, const QString& interface, const QString& member, std::function<void()> heard);
    void Unwatch(const QString& path);

    struct Impl;

private:
    std::unique_ptr<QThread> thread_;
    std::shared_ptr<Impl> impl_;
};

// A D-Bus error reply's text in one line.
QString ErrorText(const QDBusMessage& reply);

} // namespace toolkit::qt
