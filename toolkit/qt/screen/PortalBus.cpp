/*
 * Sends requests to the desktop portal over a bus connection of its own and passes each answer to
 * the caller's callback on a second thread, so the caller may block until it comes. Request
 * subscribes an Answer object to the request's path and then makes the call; the Answer runs the
 * callback and deletes itself. The mutex guards the set of living Answers, which both threads
 * change. Stop ends the thread before it deletes the Answers still unheard.
 */
#include "toolkit/qt/screen/PortalBus.h"
#include "SwatchlyIdentity.h"

#include <QCoreApplication>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QThread>

#include <atomic>

namespace toolkit::qt {

namespace {

constexpr int kCallTimeoutMs = 5000;

// Hears one request's answer. It lives on the bus thread, which delivers the signal while the
// window's thread may be waiting for it.
class Answer : public QObject {
    Q_OBJECT
public:
    Answer(PortalBus& bus, std::function<void(unsigned, const QVariantMap&)> done) : bus_(bus), done_(std::move(done))
    {
        bus_.Own(this);
    }
    ~Answer() override { bus_.Disown(this); }
public slots:
    void Response(uint code, const QVariantMap& results)
    {
        // A second Response queued before the deletion runs finds no callback and does nothing.
        if (done_)
            done_(code, results);
        done_ = nullptr; // a request answers once
        deleteLater();
    }

private:
    PortalBus& bus_;
    std::function<void(unsigned, const QVariantMap&)> done_;
};

QString SenderPart(const QDBusConnection& c)
{
    QString name = c.baseService(); // ":1.42" -> "1_42", as the portal names its requests
    if (name.startsWith(':'))
        name.remove(0, 1);
    // An element of a D-Bus object path may not hold a dot.
    name.replace('.', '_');
    return name;
}

} // namespace

QString ErrorText(const QDBusMessage& reply)
{
    // An error may come with a name and no message; simplified() then keeps the text on one line.
    QString text = reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
    return text.simplified();
}

PortalBus::PortalBus()
    : connection_(
          QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral(SWATCHLY_COMMAND "-screen"))),
      thread_(std::make_unique<QThread>())
{
    thread_->setObjectName(QStringLiteral(SWATCHLY_COMMAND "-portal"));
    thread_->start();
}

PortalBus::~PortalBus()
{
    Stop();
    if (connection_.isConnected() && QCoreApplication::instance())
        QDBusConnection::disconnectFromBus(connection_.name());
}

void PortalBus::Stop()
{
    // Makes a second call harmless: the source stops the bus when the event loop ends, and the
    // destructors do so again.
    if (!thread_->isRunning())
        return;
    thread_->quit();
    // Waits out a callback still running, so Stop must be called from another thread than the bus
    // thread.
    thread_->wait();
    // Its thread has ended: nothing else touches these now.
    std::set<QObject*> left;
    {
        // The set is emptied under the lock but its objects are deleted after it: each destructor
        // calls Disown, which takes the same mutex.
        std::lock_guard lock(mutex_);
        left.swap(owned_);
    }
    for (QObject* object : left)
        delete object;
}

void PortalBus::Own(QObject* object)
{
    std::lock_guard lock(mutex_);
    owned_.insert(object);
}

void PortalBus::Disown(QObject* object)
{
    std::lock_guard lock(mutex_);
    owned_.erase(object);
}

bool PortalBus::Connected() const { return connection_.isConnected(); }

bool PortalBus::Offers(const QString& interface, unsigned minVersion) const
{
    if (!connection_.isConnected())
        return false;
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << interface << QStringLiteral("version");
    const QDBusMessage reply = connection_.call(get, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant version = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    // A value that is no number converts to 0 and so fails a minimum of 1 or more.
    return version.toUInt() >= minVersion;
}

// True means only that the portal took the request; the answer comes later through done, on the
// bus thread. On failure the reason is written to why, which must not be null.
bool PortalBus::Request(const QString& interface, const QString& method, QList<QVariant> arguments,
                        std::function<void(unsigned, const QVariantMap&)> done, QString* why)
{
    if (!connection_.isConnected()) {
        *why = QStringLiteral("no session bus");
        return false;
    }
    // Shared by all buses in the process, so no two requests listen on the same path. For the
    // sender ":1.42" the first path ends in "request/1_42/", the command and "1".
    static std::atomic<unsigned> serial{0};
    const QString token = QStringLiteral(SWATCHLY_COMMAND "%1").arg(++serial);
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(SenderPart(connection_), token);

    // Listening before the call: the answer may come before the call's own reply.
    auto* answer = new Answer(*this, std::move(done));
    answer->moveToThread(thread_.get());
    if (!connection_.connect(QString::fromLatin1(kPortalService), path,
                             QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), answer,
                             SLOT(Response(uint, QVariantMap)))) {
        // The object belongs to the bus thread by now, so its deletion is left to that thread's
        // loop.
        answer->deleteLater();
        *why = QStringLiteral("cannot listen to the portal's answers");
        return false;
    }
    // The last argument must be the options map, since the token that fixes the answer's path is
    // added to it; anything else there is replaced by a map with the token alone.
    QVariantMap options = arguments.isEmpty() ? QVariantMap{} : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);

    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService),
                                                       QString::fromLatin1(kPortalPath), interface, method);
    call.setArguments(arguments);
    const QDBusMessage reply = connection_.call(call, QDBus::Block, kCallTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        // A call that timed out also ends here, so a late Response must find no listener.
        connection_.disconnect(QString::fromLatin1(kPortalService), path,
                               QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"), answer,
                               SLOT(Response(uint, QVariantMap)));
        answer->deleteLater();
        *why = QStringLiteral("the portal refused %1: %2").arg(method, ErrorText(reply));
        return false;
    }
    return true;
}

} // namespace toolkit::qt

#include "PortalBus.moc"
