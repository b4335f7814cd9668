#include "toolkit/qt/screen/PortalBus.h"
#include "SwatchlyIdentity.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <map>
#include <vector>

namespace toolkit::qt {

namespace {

// A method reply comes in milliseconds; one that takes longer than this is not coming.
constexpr int kCallTimeoutMs = 5000;
// How often the connection is looked at: a bus that went away says so only there.
constexpr int kHealthMs = 1000;
// Connecting again to a bus that went away: soon, then less and less often.
constexpr int kFirstRetryMs = 500, kLongestRetryMs = 30000;
// Stop waits this long for the bus thread; one held in a call to a bus that does not answer is left.
constexpr unsigned long kStopWaitMs = 1000;

const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Hears one request's Response. QtDBus delivers only a signal of the portal's own name, with the
// arguments the slot takes (ua{sv}); anything else never reaches it.
class Listener : public QObject {
    Q_OBJECT
public:
    Listener(std::function<void(uint, const QVariantMap&)> heard, QObject* parent)
        : QObject(parent), heard_(std::move(heard))
    {
    }
public slots:
    void Response(uint code, const QVariantMap& results)
    {
        if (auto heard = std::move(heard_)) {
            heard_ = nullptr; // a request answers once
            heard(code, results);
        }
    }

private:
    std::function<void(uint, const QVariantMap&)> heard_;
};

// Hears a signal of the portal's, whatever its arguments.
class SignalListener : public QObject {
    Q_OBJECT
public:
    SignalListener(std::function<void()> heard, QObject* parent) : QObject(parent), heard_(std::move(heard)) {}
public slots:
    void Heard(const QDBusMessage&) { heard_(); }

private:
    std::function<void()> heard_;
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

struct PortalBus::Impl {
    QObject* home = nullptr; // lives on the bus thread: the work, the timers and the listeners run there
    std::atomic<bool> stopped{false};
    const QString name = QStringLiteral(SWATCHLY_COMMAND "-screen");
    QDBusConnection connection{QString()};
    bool connected = false, everConnected = false;
    std::atomic<bool> absent{false};
    int retryMs = kFirstRetryMs;
    QDBusServiceWatcher* watcher = nullptr;
    std::vector<std::function<void()>> onLink;
    std::map<QString, QObject*> watches; // the listener of each watched path; deleting one stops it

    struct Out {
        QStringList paths; // the one asked for, and the handle the portal named if it differs
        Listener* listener = nullptr;
        QTimer* timer = nullptr;
        std::function<void(const PortalAnswer&)> done;
    };
    std::map<quint64, Out> out;
    quint64 serial = 0;

    mutable std::mutex mutex;
    std::string linkWhy = "the session bus is not connected yet";

    void SetWhy(const std::string& why)
    {
        std::lock_guard lock(mutex);
        linkWhy = why;
    }

    void Connect()
    {
        if (stopped)
            return;
        QDBusConnection c = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
        if (!c.isConnected()) {
            QDBusConnection::disconnectFromBus(name);
            if (!everConnected)
                absent = true;
            SetWhy(everConnected ? "the session bus went away; connecting again" : "there is no session bus");
            QTimer::singleShot(retryMs, home, [this] { Connect(); });
            retryMs = std::min(retryMs * 2, kLongestRetryMs);
            return;
        }
        connection = c;
        connected = everConnected = true;
        absent = false;
        retryMs = kFirstRetryMs;
        SetWhy("");
        // A portal that ends (it crashed, or was restarted) takes the requests it was answering with it.
        watcher = new QDBusServiceWatcher(QString::fromLatin1(kPortalService), connection,
                                          QDBusServiceWatcher::WatchForOwnerChange, home);
        // A portal that comes (started, or started again) is asked anew what it offers.
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, home,
                         [this](const QString&, const QString& oldOwner, const QString& newOwner) {
                             if (!oldOwner.isEmpty())
                                 Lose(QStringLiteral("the desktop portal ended"));
                             if (!newOwner.isEmpty())
                                 for (const auto& work : std::vector(onLink))
                                     work();
                         });
        for (const auto& work : std::vector(onLink))
            work();
    }

    void Health()
    {
        if (!connected || connection.isConnected())
            return;
        connected = false;
        delete watcher;
        watcher = nullptr;
        Lose(QStringLiteral("the session bus went away"));
        QDBusConnection::disconnectFromBus(name);
        connection = QDBusConnection(QString());
        SetWhy("the session bus went away; connecting again");
        QTimer::singleShot(kFirstRetryMs, home, [this] { Connect(); });
    }

    void Finish(quint64 id, const PortalAnswer& answer)
    {
        const auto it = out.find(id);
        if (it == out.end())
            return;
        Out request = std::move(it->second);
        out.erase(it);
        for (const QString& path : request.paths)
            connection.disconnect(QString::fromLatin1(kPortalService), path, kRequestInterface,
                                  QStringLiteral("Response"), request.listener, SLOT(Response(uint, QVariantMap)));
        request.listener->deleteLater(); // its slot may be what called this
        delete request.timer;
        if (request.done)
            request.done(answer);
    }

    void Lose(const QString& why)
    {
        std::vector<quint64> ids;
        for (const auto& [id, request] : out)
            ids.push_back(id);
        for (const quint64 id : ids)
            Finish(id, PortalAnswer{PortalAnswer::Lost, {}, why});
    }

    void Close(const QString& path)
    {
        if (!connected)
            return;
        connection.send(QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), path, kRequestInterface,
                                                       QStringLiteral("Close")));
    }
};

PortalBus::PortalBus() : thread_(std::make_unique<QThread>()), impl_(std::make_shared<Impl>())
{
    thread_->setObjectName(QStringLiteral(SWATCHLY_COMMAND "-portal"));
    impl_->home = new QObject;
    impl_->home->moveToThread(thread_.get());
    thread_->start();
    Impl* impl = impl_.get();
    Post([impl] {
        auto* health = new QTimer(impl->home);
        QObject::connect(health, &QTimer::timeout, impl->home, [impl] { impl->Health(); });
        health->start(kHealthMs);
        impl->Connect();
    });
}

PortalBus::~PortalBus() { Stop(); }

void PortalBus::Stop()
{
    if (!thread_ || impl_->stopped.exchange(true))
        return;
    Impl* impl = impl_.get();
    QMetaObject::invokeMethod(
        impl->home,
        [impl] {
            impl->out.clear(); // nobody hears them any more; their listeners go with home
            delete impl->watcher;
            impl->watcher = nullptr;
            if (impl->connected)
                QDBusConnection::disconnectFromBus(impl->name);
            impl->connected = false;
            // Deleted on its own thread as that ends, while QtDBus still runs.
            impl->home->deleteLater();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (!thread_->wait(kStopWaitMs)) {
        (void)thread_.release();
        new std::shared_ptr<Impl>(impl_); // kept for the thread until the process ends
    }
}

void PortalBus::Post(std::function<void()> work)
{
    if (impl_->stopped)
        return;
    QMetaObject::invokeMethod(impl_->home, std::move(work), Qt::QueuedConnection);
}

void PortalBus::OnLink(std::function<void()> work)
{
    Impl* impl = impl_.get();
    Post([impl, work] {
        impl->onLink.push_back(work);
        if (impl->connected)
            work();
    });
}

std::string PortalBus::LinkWhy() const
{
    std::lock_guard lock(impl_->mutex);
    return impl_->linkWhy;
}

bool PortalBus::Absent() const { return impl_->absent; }

bool PortalBus::Connected() const { return impl_->connected; }

QDBusConnection& PortalBus::Connection() { return impl_->connection; }

void PortalBus::Call(const QString& path, const QString& interface, const QString& method,
                     const QList<QVariant>& arguments, std::function<void(const QDBusMessage&)> reply)
{
    Impl& impl = *impl_;
    if (!impl.connected) {
        reply(QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                        QString::fromStdString(LinkWhy())));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kPortalService), path, interface, method);
    call.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(impl.connection.asyncCall(call, kCallTimeoutMs), impl.home);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, impl.home, [watcher, reply] {
        reply(watcher->reply());
        watcher->deleteLater();
    });
}

void PortalBus::Request(const QString& interface, const QString& method, QList<QVariant> arguments, int answerMs,
                        std::function<void(const PortalAnswer&)> done)
{
    Impl& impl = *impl_;
    if (!impl.connected) {
        done(PortalAnswer{PortalAnswer::Lost, {}, QString::fromStdString(LinkWhy())});
        return;
    }
    const quint64 id = ++impl.serial;
    const QString token = QStringLiteral(SWATCHLY_COMMAND "%1").arg(id);
    const QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(SenderPart(impl.connection), token);
    Impl* self = &impl;
    Impl::Out request;
    request.paths = {path};
    request.done = std::move(done);
    request.listener = new Listener(
        [self, id](uint code, const QVariantMap& results) {
            if (code <= PortalAnswer::Failed)
                self->Finish(id, PortalAnswer{code, results, code == PortalAnswer::Failed
                                                                 ? QStringLiteral("the desktop says it failed")
                                                                 : QString()});
            else
                self->Finish(id, PortalAnswer{PortalAnswer::Failed, {},
                                              QStringLiteral("the desktop answered with code %1").arg(code)});
        },
        impl.home);
    // Listening before the call: the answer may come before the call's own reply.
    if (!impl.connection.connect(QString::fromLatin1(kPortalService), path, kRequestInterface,
                                 QStringLiteral("Response"), request.listener, SLOT(Response(uint, QVariantMap)))) {
        delete request.listener;
        request.done(PortalAnswer{PortalAnswer::Failed, {}, QStringLiteral("cannot listen to the portal's answers")});
        return;
    }
    request.timer = new QTimer(impl.home);
    request.timer->setSingleShot(true);
    QObject::connect(request.timer, &QTimer::timeout, impl.home, [self, id] {
        const auto it = self->out.find(id);
        if (it == self->out.end())
            return;
        for (const QString& p : it->second.paths)
            self->Close(p); // a dialog it may have opened goes too
        self->Finish(id, PortalAnswer{PortalAnswer::Lost, {}, QStringLiteral("the desktop never answered")});
    });
    request.timer->start(answerMs);
    impl.out.emplace(id, std::move(request));

    QVariantMap options = arguments.isEmpty() ? QVariantMap{} : arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);
    Call(QString::fromLatin1(kPortalPath), interface, method, arguments, [self, id, path, method](const QDBusMessage& reply) {
        if (reply.type() != QDBusMessage::ReplyMessage) {
            self->Finish(id, PortalAnswer{PortalAnswer::Failed, {},
                                          QStringLiteral("the portal refused %1: %2").arg(method, ErrorText(reply))});
            return;
        }
        if (reply.signature() != QLatin1String("o")) {
            self->Finish(id, PortalAnswer{PortalAnswer::Failed, {},
                                          QStringLiteral("the portal answered %1 with '%2', not a request")
                                              .arg(method, reply.signature().left(32))});
            return;
        }
        // Portals older than handle tokens name a request object of their own.
        const QString handle = qvariant_cast<QDBusObjectPath>(reply.arguments().first()).path();
        const auto it = self->out.find(id);
        if (it == self->out.end() || handle == path || handle.isEmpty())
            return;
        if (self->connection.connect(QString::fromLatin1(kPortalService), handle, kRequestInterface,
                                     QStringLiteral("Response"), it->second.listener,
                                     SLOT(Response(uint, QVariantMap))))
            it->second.paths.append(handle);
    });
}

void PortalBus::Watch(const QString& path, const QString& interface, const QString& member, std::function<void()> heard)
{
    if (!impl_->connected)
        return;
    Unwatch(path);
    auto* listener = new SignalListener(std::move(heard), impl_->home);
    if (!impl_->connection.connect(QString::fromLatin1(kPortalService), path, interface, member, listener,
                                   SLOT(Heard(QDBusMessage))))
        delete listener;
    else
        impl_->watches[path] = listener;
}

void PortalBus::Unwatch(const QString& path)
{
    const auto it = impl_->watches.find(path);
    if (it == impl_->watches.end())
        return;
    delete it->second; // QtDBus drops a destroyed receiver's match
    impl_->watches.erase(it);
}

} // namespace toolkit::qt

#include "PortalBus.moc"
