// Drives GNOME's pointer and keyboard as a remote desktop does (Mutter's RemoteDesktop, bound to a
// screen cast of the monitor so absolute positions mean its pixels). Commands on standard input, one
// a line: "move X Y", "down", "up" (the left button), "key KEYSYM" (pressed and released); each is
// answered "ok" once Mutter has taken it, or "error TEXT".
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// The static connects on the first call, which main makes only after the QCoreApplication exists.
// Every later call shares this connection, so the sessions and their input stay with one D-Bus
// client.
QDBusConnection& Bus()
{
    static QDBusConnection bus = QDBusConnection::sessionBus();
    return bus;
}

// Blocks for at most 5000 ms. A timeout or a missing bus comes back as an error message, not an
// exception, so the reply's type must be checked before its arguments are used. QtDBus derives the
// D-Bus signature from each QVariant's type: an int, an unsigned and a double are sent as
// different types.
QDBusMessage Call(const QString& service, const QString& path, const QString& interface, const QString& method,
                  const QList<QVariant>& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return Bus().call(call, QDBus::Block, 5000);
}

// Prints the "error" line itself, so a caller that gets true must not answer again.
bool Failed(const QDBusMessage& reply)
{
    if (reply.type() == QDBusMessage::ReplyMessage)
        return false;
    std::printf("error %s\n", qPrintable(reply.errorMessage()));
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString connector = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Meta-0");
    const QString rd = QStringLiteral("org.gnome.Mutter.RemoteDesktop");
    const QString sc = QStringLiteral("org.gnome.Mutter.ScreenCast");
    QDBusMessage r =
        Call(rd, QStringLiteral("/org/gnome/Mutter/RemoteDesktop"), rd, QStringLiteral("CreateSession"), {});
    if (Failed(r))
        return 1;
    const QString session = qvariant_cast<QDBusObjectPath>(r.arguments().first()).path();
    r = Call(rd, session, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {rd + QStringLiteral(".Session"), QStringLiteral("SessionId")});
    if (Failed(r))
        return 1;
    // Properties.Get wraps its value in a D-Bus variant, so the text is unwrapped twice.
    const QString id = qvariant_cast<QDBusVariant>(r.arguments().first()).variant().toString();
    // This id ties the screen cast to the remote desktop session. The monitor is recorded before
    // Start, and the stream path that gives back goes with each absolute move.
    QVariantMap properties;
    properties.insert(QStringLiteral("remote-desktop-session-id"), id);
    r = Call(sc, QStringLiteral("/org/gnome/Mutter/ScreenCast"), sc, QStringLiteral("CreateSession"), {properties});
    if (Failed(r))
        return 1;
    const QString cast = qvariant_cast<QDBusObjectPath>(r.arguments().first()).path();
    r = Call(sc, cast, sc + QStringLiteral(".Session"), QStringLiteral("RecordMonitor"), {connector, QVariantMap{}});
    if (Failed(r))
        return 1;
    const QString stream = qvariant_cast<QDBusObjectPath>(r.arguments().first()).path();
    if (Failed(Call(rd, session, rd + QStringLiteral(".Session"), QStringLiteral("Start"), {})))
        return 1;
    std::printf("ready\n");
    std::fflush(stdout);

    const QString input = rd + QStringLiteral(".Session");
    std::string line;
    while (std::getline(std::cin, line)) {
        char word[16] = {};
        double x = 0, y = 0;
        unsigned keysym = 0;
        QDBusMessage reply;
        // The coordinates stay doubles, so "move 10.5 20" keeps its half pixel.
        if (std::sscanf(line.c_str(), "move %lf %lf", &x, &y) == 2)
            reply = Call(rd, session, input, QStringLiteral("NotifyPointerMotionAbsolute"), {stream, x, y});
        else if (std::sscanf(line.c_str(), "key %u", &keysym) == 1) {
            // The keysym is read as decimal: "key 65307" is Escape. The release is sent only when
            // the press was taken; whichever reply came last decides the single answer below.
            reply = Call(rd, session, input, QStringLiteral("NotifyKeyboardKeysym"), {keysym, true});
            if (reply.type() == QDBusMessage::ReplyMessage)
                reply = Call(rd, session, input, QStringLiteral("NotifyKeyboardKeysym"), {keysym, false});
        } else if (std::sscanf(line.c_str(), "%15s", word) == 1 && (line == "down" || line == "up"))
            reply = Call(rd, session, input, QStringLiteral("NotifyPointerButton"), {272, line == "down"});
        else {
            std::printf("error unknown command\n");
            std::fflush(stdout);
            continue;
        }
        // A refused command has had its error line by now, and the loop goes on to the next one.
        if (!Failed(reply)) {
            std::printf("ok\n");
            std::fflush(stdout);
        }
    }
    // Reached at the end of the input; nobody waits for an answer, so the reply is dropped.
    Call(rd, session, input, QStringLiteral("Stop"), {});
    return 0;
}
