#include "toolkit/qt/screen/KWin.h"

#include "SwatchlyIdentity.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QImage>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace toolkit::qt {

namespace {

constexpr const char* kService = "org.kde.KWin";
constexpr const char* kPath = "/org/kde/KWin/ScreenShot2";
constexpr const char* kInterface = "org.kde.KWin.ScreenShot2";
constexpr int kCallTimeoutMs = 2000;
// The largest area read is the zoom view's square, at most a few hundred device pixels a side.
constexpr std::size_t kLargestArea = std::size_t{64} << 20;
// Device pixels to an X pixel, a side, at the most: the largest scale a desktop offers.
constexpr int kLargestScale = 16;

// Reads the pipe KWin writes the picture into, to its end, for at most the call's time.
bool ReadPipe(int fd, std::size_t want, QByteArray& bytes)
{
    bytes.clear();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kCallTimeoutMs);
    char chunk[65536];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return bytes.size() >= static_cast<qsizetype>(want);
        bytes.append(chunk, n);
        if (static_cast<std::size_t>(bytes.size()) > kLargestArea)
            return false;
    }
}

class KWinSource final : public PixelSource {
public:
    KWinSource(QDBusConnection connection, int xWidth, int xHeight)
        : connection_(std::move(connection)), xWidth_(xWidth), xHeight_(xHeight)
    {
    }
    ~KWinSource() override
    {
        if (QCoreApplication::instance())
            QDBusConnection::disconnectFromBus(connection_.name());
    }

    const char* Name() const override { return "KWin"; }
    std::string Why() const override { return why_; }
    // KWin refuses a program its desktop entry does not allow: the chooser takes the next source.
    bool Refused() const override { return refused_; }

    bool Read(int x, int y, int w, int h, COLORREF* out) override
    {
        if (w <= 0 || h <= 0)
            return false;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            why_ = "no pipe for KWin's picture";
            return false;
        }
        QDBusMessage call =
            QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                           QString::fromLatin1(kInterface), QStringLiteral("CaptureArea"));
        QVariantMap options;
        options.insert(QStringLiteral("include-cursor"), false);
        options.insert(QStringLiteral("native-resolution"), true);
        {
            const QDBusUnixFileDescriptor pipe(fds[1]); // a copy of the write end travels with the call
            call << x << y << static_cast<uint>(w) << static_cast<uint>(h) << options << QVariant::fromValue(pipe);
        }
        ::close(fds[1]);
        const QDBusMessage reply = connection_.call(call, QDBus::Block, kCallTimeoutMs);
        call = QDBusMessage(); // drops the call's copy of the write end, so the pipe ends with KWin's
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            ::close(fds[0]);
            why_ = "KWin refused the screenshot: " + reply.errorMessage().simplified().toStdString();
            refused_ = reply.errorName().endsWith(QStringLiteral("NoAuthorized"));
            return false;
        }
        const QVariantMap results = qdbus_cast<QVariantMap>(reply.arguments().first());
        const int width = results.value(QStringLiteral("width")).toInt();
        const int height = results.value(QStringLiteral("height")).toInt();
        const int stride = results.value(QStringLiteral("stride")).toInt();
        const int format = results.value(QStringLiteral("format")).toInt();
        QByteArray bytes;
        ScreenFrame frame;
        // The pipe is read only for an answer that names a picture at all, and no more than it says.
        const bool complete = width > 0 && height > 0 && stride > 0 &&
                              results.value(QStringLiteral("type")).toString() == QStringLiteral("raw") &&
                              std::int64_t{stride} * height <= std::int64_t{kLargestArea} &&
                              ReadPipe(fds[0], static_cast<std::size_t>(stride) * height, bytes) &&
                              KWinFrame(x, y, w, h, width, height, stride, format, bytes, frame);
        ::close(fds[0]);
        if (!complete) {
            why_ = "KWin's picture did not arrive whole";
            return false;
        }
        if (ReadFrame(frame, x, y, w, h, out))
            return true;
        why_ = "KWin's picture does not cover the area";
        return false;
    }

private:
    QDBusConnection connection_;
    int xWidth_, xHeight_;
    bool refused_ = false;
    std::string why_ = "nothing read yet";
};

} // namespace

bool KWinFrame(int x, int y, int w, int h, int width, int height, int stride, int format, const QByteArray& bytes,
               ScreenFrame& frame)
{
    // Native resolution: the output's device pixels, at most as many a side as the largest whole scale.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0 || width > kLargestScale * std::int64_t{w} ||
        height > kLargestScale * std::int64_t{h} || std::int64_t{stride} < std::int64_t{width} * 4 ||
        std::int64_t{stride} * height > bytes.size() || format <= QImage::Format_Invalid ||
        format >= QImage::NImageFormats)
        return false;
    // Null where a row of the format needs more than the stride holds (a deeper format than 32 bits).
    const QImage image = QImage(reinterpret_cast<const uchar*>(bytes.constData()), width, height, stride,
                                static_cast<QImage::Format>(format))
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

std::unique_ptr<PixelSource> MakeKWinSource(int xWidth, int xHeight)
{
    QDBusConnection connection =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral(SWATCHLY_COMMAND "-kwin"));
    if (!connection.isConnected())
        return nullptr;
    QDBusMessage get =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("Version");
    const QDBusMessage reply = connection.call(get, QDBus::Block, kCallTimeoutMs);
    // CaptureArea came with the second version.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toUInt() < 2) {
        QDBusConnection::disconnectFromBus(connection.name());
        return nullptr;
    }
    return std::make_unique<KWinSource>(std::move(connection), xWidth, xHeight);
}

} // namespace toolkit::qt
