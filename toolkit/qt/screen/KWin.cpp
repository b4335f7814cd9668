#include "toolkit/qt/screen/KWin.h"

#include "SwatchlyIdentity.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QPixelFormat>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <vector>
#include <unistd.h>

namespace toolkit::qt {

namespace {

constexpr const char* kService = "org.kde.KWin";
constexpr const char* kPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kInterface = "org.kde.KWin.ScreenShot2";
// From the call to the picture's last byte; KWin answers a small area in one display frame.
constexpr int kAnswerMs = 2000;
// The largest area read is the zoom view's square and its margin, a few hundred device pixels a side.
constexpr std::int64_t kLargestPicture = std::int64_t{64} << 20;
// What is taken from the pipe before the answer says how much it holds; the rest waits in the pipe.
constexpr qsizetype kBeforeAnswer = qsizetype{16} << 20;
// Device pixels to an X pixel, a side, at the most: the largest scale a desktop offers.
constexpr int kLargestScale = 16;
// X pixels round the square read that a capture also takes, so the next moves and nudges near it are
// served from the picture at once.
constexpr int kMargin = 32;
// How long before the refresh's next read its picture is asked for: a small area takes KWin a display
// frame or two.
constexpr qint64 kLeadMs = 50;

// KWin's answers that mean it never will capture for this program.
bool Refusal(const QString& error)
{
    static const char* const names[] = {
        "org.kde.KWin.ScreenShot2.Error.NoAuthorized",  "org.freedesktop.DBus.Error.ServiceUnknown",
        "org.freedesktop.DBus.Error.NameHasNoOwner",    "org.freedesktop.DBus.Error.UnknownMethod",
        "org.freedesktop.DBus.Error.UnknownObject",     "org.freedesktop.DBus.Error.UnknownInterface",
        "org.freedesktop.DBus.Error.AccessDenied",      "org.freedesktop.DBus.Error.Disconnected",
    };
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return error == QLatin1String(name); });
}

// A count of the answer: an unsigned (as KWin sends them) or a non-negative int that fits an int.
std::optional<int> Count(const QVariantMap& answer, const char* key)
{
    const auto it = answer.constFind(QLatin1String(key));
    if (it == answer.constEnd())
        return std::nullopt;
    switch (it->metaType().id()) {
    case QMetaType::UInt: {
        const uint v = it->toUInt();
        return v <= INT_MAX ? std::optional<int>(static_cast<int>(v)) : std::nullopt;
    }
    case QMetaType::Int: {
        const int v = it->toInt();
        return v >= 0 ? std::optional<int>(v) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

struct Area {
    int x = 0, y = 0, w = 0, h = 0;
    bool Covers(int ox, int oy, int ow, int oh) const
    {
        return ox >= x && oy >= y && std::int64_t{ox} + ow <= std::int64_t{x} + w &&
               std::int64_t{oy} + oh <= std::int64_t{y} + h;
    }
};

// What KWin's answer says its picture is.
struct Picture {
    int width, height, stride, format;
    qsizetype Bytes() const { return static_cast<qsizetype>(stride) * height; }
};

class KWinSource final : public PixelSource {
public:
    KWinSource(QDBusConnection connection, int xWidth, int xHeight, std::function<void()> arrived)
        : connection_(std::move(connection)), xWidth_(std::max(xWidth, 1)), xHeight_(std::max(xHeight, 1)),
          arrived_(std::move(arrived))
    {
        next_.setSingleShot(true);
        QObject::connect(&next_, &QTimer::timeout, [this] {
            if (!out_ && !refused_)
                Ask();
        });
    }
    ~KWinSource() override
    {
        Drop();
        if (QCoreApplication::instance())
            QDBusConnection::disconnectFromBus(connection_.name());
    }

    const char* Name() const override { return "KWin"; }
    std::string Why() const override
    {
        // Nothing to say while the first picture is on its way: it comes in a display frame or two.
        return failure_;
    }
    bool Refused() const override { return refused_; }
    bool Waiting() const override { return !refused_ && (!whole_ || renewing_) && failure_.empty(); }
    // Meanwhile the reads are served from the pictures so far, as before.
    void Renew() override
    {
        if (refused_)
            return;
        renewing_ = true;
        failure_.clear();
        wanted_ = Area{0, 0, xWidth_, xHeight_};
        readSinceAsked_ = true;
        if (!out_) {
            next_.stop();
            Ask();
        }
    }
    void BeginPick() override
    {
        picking_ = true;
        last_ = Area{}; // the first read of a pick asks, wherever it is
    }
    void EndPick() override { picking_ = false; }

    // Served from the screen as the pictures so far show it, the newest over the older; each read asks
    // for a new picture round its square. A read before the first picture of the whole screen has come
    // is not served.
    bool Read(int x, int y, int w, int h, COLORREF* out) override
    {
        if (refused_ || w <= 0 || h <= 0)
            return false;
        const bool served = whole_ && Area{0, 0, xWidth_, xHeight_}.Covers(x, y, w, h);
        if (served)
            for (int row = 0; row < h; ++row)
                std::copy_n(screen_.data() + static_cast<std::size_t>(y + row) * xWidth_ + x, w, out + row * w);
        else
            missed_ = true;
        // A pick's read of the same square again (its picture came) asks for no new one: the pick
        // reads the screen where the pointer goes, and a pointer at rest costs KWin nothing.
        const bool again = picking_ && whole_ && last_.x == x && last_.y == y && last_.w == w && last_.h == h;
        last_ = Area{x, y, w, h};
        if (sinceRead_.isValid()) {
            readGap_ = sinceRead_.restart();
        } else {
            sinceRead_.start();
            readGap_ = -1;
        }
        if (again)
            return served;
        wanted_ = whole_ && !renewing_ ? Around(x, y, w, h) : Area{0, 0, xWidth_, xHeight_};
        readSinceAsked_ = true;
        if (!out_)
            AskInTime();
        return served;
    }

private:
    // One capture on its way: KWin's answer on the bus and its picture in the pipe, either first. Its
    // objects may end inside their own signals, so they are let go and deleted later.
    struct Request {
        Area area;
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
        QDBusPendingCallWatcher* watcher = nullptr;
        QTimer* deadline = nullptr;
        QByteArray bytes;
        std::optional<Picture> picture;
        bool ended = false; // the pipe's end came
    };

    Area Around(int x, int y, int w, int h) const
    {
        Area a;
        a.x = std::max(0, x - kMargin);
        a.y = std::max(0, y - kMargin);
        const int right = static_cast<int>(std::min<std::int64_t>(std::int64_t{x} + w + kMargin, xWidth_));
        const int bottom = static_cast<int>(std::min<std::int64_t>(std::int64_t{y} + h + kMargin, xHeight_));
        a.w = std::max(right - a.x, w);
        a.h = std::max(bottom - a.y, h);
        // A square that reaches past the screen's edge is still asked for as it is.
        if (!a.Covers(x, y, w, h))
            a = Area{x, y, w, h};
        return a;
    }

    // The refresh reads every few hundred milliseconds: its picture is asked for shortly before the
    // next read, so that read shows the screen as it was a moment before. A pick's reads, and any
    // that come seldom, ask at once.
    void AskInTime()
    {
        const qint64 wait = readGap_ - kLeadMs - sinceRead_.elapsed();
        if (!picking_ && whole_ && readGap_ >= 100 && readGap_ <= 1000 && wait > 0) {
            if (!next_.isActive())
                next_.start(static_cast<int>(wait));
            return;
        }
        next_.stop();
        Ask();
    }

    void Ask()
    {
        readSinceAsked_ = false;
        int fds[2];
        // Only this end waits for nobody: KWin's writes to its end block as a pipe's do.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            failure_ = "no pipe for KWin's picture";
            return;
        }
        if (::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK) != 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            failure_ = "no pipe for KWin's picture";
            return;
        }
        auto request = std::make_unique<Request>();
        request->area = wanted_;
        request->fd = fds[0];
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                           QString::fromLatin1(kInterface), QStringLiteral("CaptureArea"));
        // On a desktop without KWin the bus must not start one.
        call.setAutoStartService(false);
        QVariantMap options;
        options.insert(QStringLiteral("include-cursor"), false);
        options.insert(QStringLiteral("native-resolution"), true);
        {
            const QDBusUnixFileDescriptor pipe(fds[1]); // a copy of the write end travels with the call
            call << request->area.x << request->area.y << static_cast<uint>(request->area.w)
                 << static_cast<uint>(request->area.h) << options << QVariant::fromValue(pipe);
        }
        ::close(fds[1]);
        // The bus's own time limit comes after the request's, which gives it up first.
        const QDBusPendingCall pending = connection_.asyncCall(call, kAnswerMs + 1000);
        call = QDBusMessage(); // drops the call's copy of the write end, so the pipe ends with KWin's
        Request* r = request.get();
        r->watcher = new QDBusPendingCallWatcher(pending);
        QObject::connect(r->watcher, &QDBusPendingCallWatcher::finished, r->watcher, [this] { Answered(); });
        r->notifier = new QSocketNotifier(r->fd, QSocketNotifier::Read);
        QObject::connect(r->notifier, &QSocketNotifier::activated, r->notifier, [this] { Drain(); });
        r->deadline = new QTimer;
        r->deadline->setSingleShot(true);
        QObject::connect(r->deadline, &QTimer::timeout, r->deadline,
                         [this] { Fail("KWin did not hand over its picture within 2 s", false); });
        r->deadline->start(kAnswerMs);
        out_ = std::move(request);
    }

    void Answered()
    {
        Request& r = *out_;
        const QDBusMessage reply = r.watcher->reply();
        Let(r.watcher);
        if (reply.type() != QDBusMessage::ReplyMessage) {
            const QString name = reply.errorName();
            const bool refused = Refusal(name);
            Fail(std::string(refused ? "KWin refused the screenshot: " : "KWin did not capture the area: ") +
                     (reply.errorMessage().isEmpty() ? name : reply.errorMessage()).simplified().toStdString() +
                     (name.endsWith(QLatin1String("NoAuthorized"))
                          ? " (KWin lets a program capture only when its installed desktop entry names it)"
                          : ""),
                 refused);
            return;
        }
        // Every field is checked before it is used: the answer is outside input.
        if (reply.signature() != QLatin1String("a{sv}") || reply.arguments().size() != 1) {
            Fail("KWin's answer is not a picture's description", false);
            return;
        }
        const QVariantMap answer = qdbus_cast<QVariantMap>(reply.arguments().first());
        const auto width = Count(answer, "width"), height = Count(answer, "height"),
                   stride = Count(answer, "stride"), format = Count(answer, "format");
        const auto type = answer.constFind(QStringLiteral("type"));
        if (!width || !height || !stride || !format || type == answer.constEnd() ||
            type->metaType().id() != QMetaType::QString || type->toString() != QLatin1String("raw")) {
            Fail("KWin's answer does not describe a picture", false);
            return;
        }
        const Picture picture{*width, *height, *stride, *format};
        if (*width < r.area.w || *height < r.area.h || std::int64_t{*stride} * *height > kLargestPicture ||
            *width > std::int64_t{kLargestScale} * r.area.w || *height > std::int64_t{kLargestScale} * r.area.h) {
            Fail("KWin's answer describes no picture of the area", false);
            return;
        }
        if (r.bytes.size() > picture.Bytes()) {
            Fail("KWin sent more than the picture it describes", false);
            return;
        }
        r.picture = picture;
        if (r.notifier)
            r.notifier->setEnabled(true); // it may have paused for the answer
        Drain();
    }

    // Takes what the pipe holds: before the answer a bounded amount, after it no more than the picture.
    void Drain()
    {
        Request& r = *out_;
        for (;;) {
            const qsizetype limit = r.picture ? r.picture->Bytes() : kBeforeAnswer;
            if (r.bytes.size() >= limit) {
                if (!r.picture && r.notifier)
                    r.notifier->setEnabled(false); // the rest waits in the pipe until the answer says how much
                break;
            }
            const qsizetype had = r.bytes.size();
            const qsizetype chunk = std::min<qsizetype>(limit - had, 1 << 16);
            r.bytes.resize(had + chunk);
            const ssize_t n = ::read(r.fd, r.bytes.data() + had, static_cast<size_t>(chunk));
            const int error = errno;
            r.bytes.resize(had + std::max<ssize_t>(n, 0));
            if (n > 0)
                continue;
            if (n < 0 && error == EINTR)
                continue;
            if (n < 0 && error == EAGAIN)
                break;
            r.ended = true; // its end, or an error that ends it as well
            if (r.notifier)
                r.notifier->setEnabled(false);
            break;
        }
        if (!r.picture)
            return; // the answer, a refusal maybe, is still to come
        if (r.bytes.size() == r.picture->Bytes()) {
            Complete();
            return;
        }
        if (r.ended)
            Fail("KWin's picture did not arrive whole", false);
    }

    void Complete()
    {
        Request& r = *out_;
        const Picture& p = *r.picture;
        auto frame = std::make_unique<ScreenFrame>();
        if (!KWinFrame(r.area.x, r.area.y, r.area.w, r.area.h, p.width, p.height, p.stride, p.format, r.bytes,
                       *frame)) {
            Fail("KWin's picture is not one of true colours of the area", false);
            return;
        }
        // Each X pixel keeps the device pixel at its top-left corner, as it is read.
        std::vector<COLORREF> pixels(static_cast<std::size_t>(r.area.w) * r.area.h);
        if (!ReadFrame(*frame, r.area.x, r.area.y, r.area.w, r.area.h, pixels.data())) {
            Fail("KWin's picture does not cover the area", false);
            return;
        }
        if (screen_.empty())
            screen_.resize(static_cast<std::size_t>(xWidth_) * xHeight_);
        const Area area = r.area;
        for (int row = 0; row < area.h; ++row)
            std::copy_n(pixels.data() + static_cast<std::size_t>(row) * area.w, area.w,
                        screen_.data() + static_cast<std::size_t>(area.y + row) * xWidth_ + area.x);
        const bool first = !whole_;
        if (area.w == xWidth_ && area.h == xHeight_ && area.x == 0 && area.y == 0) {
            whole_ = true;
            renewing_ = false;
            // The reads that came meanwhile want their own squares now, not the whole again.
            if (last_.w > 0)
                wanted_ = Around(last_.x, last_.y, last_.w, last_.h);
        }
        failure_.clear();
        End();
        // The first picture of the screen serves the reads that missed it; during a pick, one round the
        // last read serves it anew, now that the window has gone from under the pointer.
        if (arrived_ && whole_ &&
            ((first && missed_) || (picking_ && area.Covers(last_.x, last_.y, last_.w, last_.h)))) {
            missed_ = false;
            arrived_();
        }
    }

    void Fail(std::string why, bool refused)
    {
        failure_ = std::move(why);
        refused_ = refused_ || refused;
        End();
    }

    // The request is over; the next one goes out when a read came since it was asked.
    void End()
    {
        Drop();
        if (!refused_ && readSinceAsked_)
            AskInTime();
    }

    // Forgets the request: a late answer or byte of it finds nobody.
    void Drop()
    {
        if (!out_)
            return;
        if (out_->notifier)
            out_->notifier->setEnabled(false);
        Let(out_->notifier);
        Let(out_->watcher);
        Let(out_->deadline);
        if (out_->fd >= 0)
            ::close(out_->fd);
        out_.reset();
    }

    template <class T> static void Let(T*& object)
    {
        if (!object)
            return;
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        object->deleteLater();
        object = nullptr;
    }

    QDBusConnection connection_;
    int xWidth_, xHeight_;
    std::function<void()> arrived_;
    std::unique_ptr<Request> out_;
    QTimer next_;             // the refresh's next picture
    QElapsedTimer sinceRead_; // since the last read
    qint64 readGap_ = -1;     // between the last two reads
    Area wanted_, last_;
    bool readSinceAsked_ = false;
    bool missed_ = false;           // a read came before the first picture of the whole screen
    std::vector<COLORREF> screen_;  // the X screen's pixels as the pictures showed them
    bool whole_ = false;            // since a picture of the whole screen came
    bool renewing_ = false;         // until the next picture of the whole screen comes (Renew)
    bool picking_ = false;
    bool refused_ = false;
    std::string failure_; // of the last request, until one brings a picture
};

} // namespace

bool KWinFrame(int x, int y, int w, int h, int width, int height, int stride, int format, const QByteArray& bytes,
               ScreenFrame& frame)
{
    // Native resolution: the output's device pixels, at least one and at most as many a side as the
    // largest whole scale for each X pixel.
    if (w <= 0 || h <= 0 || width < w || height < h || stride <= 0 || width > kLargestScale * std::int64_t{w} ||
        height > kLargestScale * std::int64_t{h} || std::int64_t{stride} * height > bytes.size() ||
        format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return false;
    const auto imageFormat = static_cast<QImage::Format>(format);
    // A palette's indices, a grey level or an alpha alone would read as a false colour.
    const QPixelFormat pixel = QImage::toPixelFormat(imageFormat);
    if (pixel.colorModel() != QPixelFormat::RGB && pixel.colorModel() != QPixelFormat::BGR)
        return false;
    if (std::int64_t{stride} * 8 < std::int64_t{width} * pixel.bitsPerPixel())
        return false;
    const QImage image =
        QImage(reinterpret_cast<const uchar*>(bytes.constData()), width, height, stride, imageFormat)
            .convertToFormat(QImage::Format_RGB32);
    if (image.isNull() || image.width() != width || image.height() != height)
        return false;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<std::size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(row));
        for (int col = 0; col < width; ++col)
            frame.pixels[static_cast<std::size_t>(row) * width + col] = line[col] & 0xFFFFFFu;
    }
    // KWin's area is in its logical pixels, as XWayland's are; the picture in the output's own.
    frame.left = x;
    frame.top = y;
    frame.logicalWidth = w;
    frame.logicalHeight = h;
    return true;
}

std::unique_ptr<PixelSource> MakeKWinSource(int xWidth, int xHeight, std::function<void()> arrived)
{
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral(SWATCHLY_COMMAND "-kwin"));
    // Whether KWin is there at all the bus itself says (at once, KWin's own answers come later): a
    // desktop without it is one that does not offer it.
    QDBusMessage owner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owner << QString::fromLatin1(kService);
    const QDBusMessage has = connection.isConnected() ? connection.call(owner, QDBus::Block, 1000) : QDBusMessage();
    if (has.type() != QDBusMessage::ReplyMessage || has.signature() != QLatin1String("b") ||
        !has.arguments().value(0).toBool()) {
        QDBusConnection::disconnectFromBus(connection.name());
        return nullptr;
    }
    return std::make_unique<KWinSource>(std::move(connection), xWidth, xHeight, std::move(arrived));
}

} // namespace toolkit::qt
