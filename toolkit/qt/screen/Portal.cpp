#include "toolkit/qt/screen/Portal.h"

#include "toolkit/KeptValues.h"
#include "toolkit/qt/screen/PortalBus.h"
#include "toolkit/qt/screen/PortalCast.h"
#include "toolkit/wayland/ScreenFrame.h"
#include "SwatchlyIdentity.h"

#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace toolkit::qt {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kTokenValue = "ScreenCastToken";
// Restore tokens are a few dozen characters; a longer one is neither kept nor read back.
constexpr std::size_t kLongestToken = 1024;
// The window's thread waits this long at start (before the window shows) for the portal to say what
// it offers; a portal that answers later is still used.
constexpr int kProbeWaitMs = 1000;
// A shot takes 30 to 90 ms, more while the desktop asks the user whether screenshots are allowed.
constexpr int kShotAnswerMs = 60000;
// After a refusal the desktop is not asked again at once; after a failure, less and less often.
constexpr auto kAfterDecline = std::chrono::seconds(10);
constexpr auto kFirstRetry = std::chrono::seconds(2), kLongestRetry = std::chrono::seconds(300);
// A screenshot is the desktop in device pixels: at most this many for each X pixel across.
constexpr qint64 kLargestScale = 4;
// A screen cast with a kept token starts in about a tenth of a second; one that takes longer is asking.
constexpr auto kAskingAfter = std::chrono::seconds(1);

// The restore token is the portal source's, kept with the program's settings through the program.
std::string StoredToken()
{
    KeptValues* kept = ProgramKeptValues();
    std::string token = kept ? kept->Kept(kTokenValue) : std::string();
    return token.size() <= kLongestToken ? token : std::string();
}

void StoreToken(const std::string& token)
{
    if (token.size() > kLongestToken) {
        std::fprintf(stderr,
                     SWATCHLY_COMMAND ": the desktop's screen cast token is %zu bytes long; it is not kept, and the "
                                      "desktop will ask again at the next start.\n",
                     token.size());
        std::fflush(stderr);
        return;
    }
    if (KeptValues* kept = ProgramKeptValues())
        kept->Keep(kTokenValue, token);
}

// The real path of an open folder.
QString FolderOf(int dirfd)
{
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dirfd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? QFile::decodeName(QByteArray(target, static_cast<int>(n))) : QString();
}

// Where portals put their screenshots: the pictures folder, the home folder, the temporary ones.
bool ExpectedFolder(const QString& folder)
{
    const QStringList roots = {QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                               QDir::homePath(), QStandardPaths::writableLocation(QStandardPaths::TempLocation),
                               QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)};
    for (const QString& root : roots) {
        const QString real = root.isEmpty() ? QString() : QFileInfo(root).canonicalFilePath();
        if (real.isEmpty() || real == QLatin1String("/"))
            continue;
        if (folder == real || folder.startsWith(real + QLatin1Char('/')))
            return true;
    }
    return false;
}

// A PNG's width and height from its first bytes; false for anything else.
bool PngSize(const unsigned char* head, std::size_t n, quint32& width, quint32& height)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n < 24 || std::memcmp(head, signature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0)
        return false;
    const auto be = [&](std::size_t at) {
        return quint32{head[at]} << 24 | quint32{head[at + 1]} << 16 | quint32{head[at + 2]} << 8 | head[at + 3];
    };
    width = be(16);
    height = be(20);
    return be(8) == 13;
}

// The file a Screenshot answer names, read and removed. Only a local, regular PNG of this user's in
// a folder where portals put them, made while the request was out, linked nowhere else, and no larger
// than its picture needs: the portal's own, and no other. It is checked and read through one open
// descriptor, and removed only if its name still names that file.
bool TakeShotFile(const QString& uri, std::time_t asked, int xWidth, int xHeight, QByteArray& bytes, std::string& why)
{
    const std::time_t answered = std::time(nullptr);
    // A NUL would cut the name short: another file's.
    if (uri.contains(QLatin1String("%00")) || uri.contains(QChar(0))) {
        why = "the portal's answer names a file with a NUL in its name";
        return false;
    }
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile()) {
        why = "the portal's screenshot is not a local file";
        return false;
    }
    const QFileInfo named(url.toLocalFile());
    const QByteArray folderName = QFile::encodeName(named.path()), base = QFile::encodeName(named.fileName());
    if (!named.isAbsolute() || base.isEmpty() || base == "." || base == "..") {
        why = "the portal's screenshot is not a local file";
        return false;
    }
    const int dirfd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) {
        why = "the portal's screenshot cannot be opened";
        return false;
    }
    const int fd = ExpectedFolder(FolderOf(dirfd))
                       ? ::openat(dirfd, base.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)
                       : -1;
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
        if (fd >= 0)
            ::close(fd);
        ::close(dirfd);
        why = "the portal's screenshot cannot be opened where portals put them";
        return false;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::getuid() || opened.st_nlink != 1 ||
        opened.st_mtime + 2 < asked || opened.st_mtime > answered + 2) {
        ::close(fd);
        ::close(dirfd);
        why = "the portal's answer names a file it did not make";
        return false;
    }
    // The portal made it: whatever it holds, it goes once read.
    unsigned char head[24];
    quint32 width = 0, height = 0;
    const bool png = ::pread(fd, head, sizeof head, 0) == static_cast<ssize_t>(sizeof head) &&
                     PngSize(head, sizeof head, width, height);
    // Even at 16 bits a channel, compression only makes it smaller; the chunks besides are small.
    const qint64 raw = qint64{height} * (1 + qint64{width} * 8);
    const bool fits = width > 0 && height > 0 && width <= kLargestScale * xWidth && height <= kLargestScale * xHeight &&
                      opened.st_size <= raw + raw / 8 + (qint64{1} << 20);
    if (!png)
        why = "the portal's screenshot is not a PNG";
    else if (!fits)
        why = "the portal's screenshot is larger than the screen";
    else {
        bytes.resize(static_cast<qsizetype>(opened.st_size));
        qint64 got = 0;
        while (got < opened.st_size) {
            const ssize_t n = ::pread(fd, bytes.data() + got, static_cast<std::size_t>(opened.st_size - got), got);
            if (n <= 0)
                break;
            got += n;
        }
        bytes.resize(static_cast<qsizetype>(got));
        if (got != opened.st_size)
            why = "the portal's screenshot cannot be read";
    }
    struct stat now {};
    if (::fstatat(dirfd, base.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_dev == opened.st_dev &&
        now.st_ino == opened.st_ino)
        ::unlinkat(dirfd, base.constData(), 0);
    ::close(fd);
    ::close(dirfd);
    return png && fits && bytes.size() == opened.st_size;
}

// A Screenshot's picture as a frame of the whole desktop.
bool ShotFrame(const QByteArray& bytes, int xWidth, int xHeight, ScreenFrame& frame, std::string& why)
{
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer, "png");
    QImage image;
    if (!reader.read(&image)) {
        why = "the portal's screenshot is not a picture";
        return false;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    frame.width = image.width();
    frame.height = image.height();
    frame.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height);
    for (int row = 0; row < frame.height; ++row) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(image.constScanLine(row));
        std::uint32_t* to = frame.pixels.data() + static_cast<std::size_t>(row) * frame.width;
        for (int col = 0; col < frame.width; ++col)
            to[col] = line[col] & 0xFFFFFFu;
    }
    // The shot is the whole desktop, which the X screen covers.
    frame.left = 0;
    frame.top = 0;
    frame.logicalWidth = xWidth;
    frame.logicalHeight = xHeight;
    return true;
}

// What the bus thread learns, for the window's thread to take.
struct Shared {
    std::mutex mutex;
    std::condition_variable probed;
    bool probeDone = false;
    unsigned links = 0; // connections to the bus so far
    bool screenshot = false, cast = false, hideCursor = false;
    bool probeSilent = false; // the portal gave no answer at all: it is asked again at a press
    std::string probeWhy = "the desktop portal has not answered yet";

    bool shotOut = false;
    std::shared_ptr<const ScreenFrame> shot; // a new one, not taken yet
    bool shotFailed = false;
    unsigned shotCode = 0;
    std::string shotWhy;
};

// A property of the portal's, as a number; ok is false for an answer of another type, or none, and
// silent when no answer came at all.
void AskNumber(PortalBus& bus, const QString& interface, const QString& name,
               std::function<void(bool, unsigned, bool)> take)
{
    bus.Call(QString::fromLatin1(kPortalPath), QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
             {interface, name}, [take](const QDBusMessage& reply) {
                 bool ok = reply.type() == QDBusMessage::ReplyMessage && reply.signature() == QLatin1String("v");
                 unsigned value = 0;
                 if (ok) {
                     const QVariant v = qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
                     ok = v.metaType() == QMetaType::fromType<uint>();
                     value = v.toUInt();
                 }
                 const bool silent = reply.type() == QDBusMessage::ErrorMessage &&
                                     (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                                      reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"));
                 take(ok, value, silent);
             });
}

// What the portal offers, asked on the bus thread one after the other.
void Probe(PortalBus& bus, const std::shared_ptr<Shared>& shared)
{
    const QString screenshot = QStringLiteral("org.freedesktop.portal.Screenshot");
    const QString cast = QStringLiteral("org.freedesktop.portal.ScreenCast");
    PortalBus* b = &bus;
    AskNumber(bus, screenshot, QStringLiteral("version"), [b, shared, cast](bool ok, unsigned version, bool silent) {
        {
            std::lock_guard lock(shared->mutex);
            shared->screenshot = ok && version >= 1;
            shared->probeSilent = silent;
        }
        // Restore tokens came with version 4.
        AskNumber(*b, cast, QStringLiteral("version"), [b, shared, cast](bool ok, unsigned version, bool) {
            const bool offered = ok && version >= 4;
            const auto done = [shared, offered](bool hide) {
                std::lock_guard lock(shared->mutex);
                shared->cast = offered;
                shared->hideCursor = hide;
                shared->probeDone = true;
                shared->probeWhy = shared->screenshot || shared->cast ? ""
                                   : shared->probeSilent
                                       ? "the desktop portal does not answer; a press on the swatch asks again"
                                       : "the session has no desktop portal that hands out the screen";
                shared->probed.notify_all();
            };
            if (!offered) {
                done(false);
                return;
            }
            AskNumber(*b, cast, QStringLiteral("AvailableCursorModes"),
                      [done](bool ok, unsigned modes, bool) { done(ok && (modes & 1u)); });
        });
    });
}

class PortalSource final : public PixelSource {
public:
    PortalSource(std::unique_ptr<PortalBus> bus, std::shared_ptr<Shared> shared, int xWidth, int xHeight,
                 std::function<void()> arrived)
        : bus_(std::move(bus)), shared_(std::move(shared)), xWidth_(xWidth), xHeight_(xHeight),
          arrived_(std::move(arrived))
    {
        // The cast and the bus thread end with the event loop, while Qt still runs.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &guard_, [this] { Stop(); });
    }
    ~PortalSource() override { Stop(); }

    const char* Name() const override { return "portal"; }
    // A cast that has not started within a moment waits for the user: with a kept token it starts at once.
    // A picture is on its way, or the desktop is about to say what it offers: nothing to say yet.
    bool Waiting() const override
    {
        if (stopped_ || !bus_->LinkWhy().empty())
            return false;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->probeDone || shared_->shotOut)
                return true;
        }
        return cast_ && cast_->Current() == PortalCast::State::Starting && !AsksUser();
    }
    bool AsksUser() const override
    {
        return cast_ && cast_->Current() == PortalCast::State::Starting && Clock::now() - castMade_ > kAskingAfter;
    }
    std::string Why() const override { return why_; }

    bool Read(int x, int y, int w, int h, COLORREF* out) override
    {
        if (stopped_) {
            why_ = "the program is ending";
            return false;
        }
        Adopt();
        if (picking_) {
            if (frozen_ && ReadFrame(*frozen_, x, y, w, h, out))
                return true;
            why_ = frozen_ ? "the point lies outside the screenshot" : WhyNothing();
            return false;
        }
        Tend();
        if (cast_ && cast_->Read(x, y, w, h, out))
            return true;
        // Without a cast the refresh keeps to the last press's shot: a shot is taken only when asked for.
        if (last_ && ReadFrame(*last_, x, y, w, h, out))
            return true;
        why_ = WhyNothing();
        return false;
    }

    void BeginPick() override
    {
        picking_ = true;
        frozen_.reset();
        // A press is the user asking: a cast that ran and ended, or that the desktop closed, is opened
        // again now, and the pick reads its first frame; no screenshot is taken for it.
        if (castOnPress_ || (castEnding_ && cast_ && cast_->Streamed())) {
            cast_.reset();
            castEnding_ = false;
            castOnPress_ = false;
            castNotBefore_ = {};
        }
        ProbeAgain();
        Adopt();
        Tend();
        // The cast's newest frame is the screen as it is: no shot, so no flash and no sound.
        auto frame = std::make_shared<ScreenFrame>();
        // The cast goes on meanwhile: a stream paused for the pick misses a change the desktop made
        // before it was running again, and the desktop sends no frame of a still screen after it.
        if (cast_ && cast_->Newest(*frame)) {
            frozen_ = std::move(frame);
            return;
        }
        // While the desktop asks the user to share the screen, it holds its shots too: nothing is taken.
        if (cast_ && cast_->Current() == PortalCast::State::Starting)
            return;
        RequestShot();
    }
    void EndPick() override
    {
        picking_ = false;
        shotForPick_ = false; // a shot still out serves the refresh, not the next pick
        frozen_.reset();
    }

private:
    void Stop()
    {
        if (stopped_)
            return;
        stopped_ = true;
        cast_.reset();
        bus_->Stop();
    }

    // A portal that gave no answer at all when asked what it offers is asked again: the user asks.
    void ProbeAgain()
    {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->probeDone || !shared_->probeSilent || shared_->screenshot || shared_->cast)
                return;
            shared_->probeDone = false;
            shared_->probeSilent = false;
            shared_->probeWhy = "the desktop portal has not answered yet";
        }
        PortalBus* bus = bus_.get();
        std::shared_ptr<Shared> shared = shared_;
        bus->Post([bus, shared] { Probe(*bus, shared); });
    }

    // Takes what the bus thread has learnt since.
    void Adopt()
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->shot) {
            last_ = std::move(shared_->shot);
            shared_->shot.reset();
            if (picking_ && !frozen_ && shotForPick_)
                frozen_ = last_;
            shotForPick_ = false;
            shotRetry_ = kFirstRetry;
        }
        if (shared_->shotFailed) {
            // Nothing read at the press: the refresh shows that too, not an older shot.
            last_.reset();
            shared_->shotFailed = false;
            shotForPick_ = false;
            shotWhy_ = shared_->shotWhy;
            // A refusal backs off; an answer that went astray or was not the portal's file does not:
            // the next press is the user asking again.
            if (shared_->shotCode == PortalAnswer::Declined) {
                shotNotBefore_ = Clock::now() + kAfterDecline;
            } else if (shared_->shotCode == PortalAnswer::Failed) {
                shotNotBefore_ = Clock::now() + shotRetry_;
                shotRetry_ = std::min<Clock::duration>(shotRetry_ * 2, kLongestRetry);
            }
        }
        // A bus that came back may have another portal, which refused nothing yet.
        if (shared_->links != links_) {
            links_ = shared_->links;
            shotNotBefore_ = castNotBefore_ = {};
            shotRetry_ = castRetry_ = kFirstRetry;
            castDeclined_ = false;
        }
    }

    // The screen cast: opened once the portal says it has one, opened again after a failure (less and
    // less often), never again this run after the user declined it.
    void Tend()
    {
        bool offered = false, hideCursor = false;
        {
            std::lock_guard lock(shared_->mutex);
            offered = shared_->cast;
            hideCursor = shared_->hideCursor;
        }
        if (cast_) {
            switch (cast_->Current()) {
            case PortalCast::State::Streaming:
                castRetry_ = kFirstRetry;
                return;
            case PortalCast::State::Starting:
                return;
            case PortalCast::State::Declined:
                castWhy_ = cast_->Why();
                castDeclined_ = true;
                cast_.reset();
                return;
            case PortalCast::State::Failed:
                if (!castEnding_) {
                    castEnding_ = true;
                    castWhy_ = cast_->Why();
                    castNotBefore_ = Clock::now() + castRetry_;
                    castRetry_ = std::min<Clock::duration>(castRetry_ * 2, kLongestRetry);
                }
                // Kept until the retry, so a Closed that follows the stream's end is heard: a cast the
                // desktop closed (the user stopped sharing) is opened again only when the user presses.
                if (Clock::now() < castNotBefore_)
                    return;
                castOnPress_ = cast_->ClosedByDesktop();
                castEnding_ = false;
                cast_.reset();
                break;
            }
        }
        if (!offered || castDeclined_ || castOnPress_ || Clock::now() < castNotBefore_ || stopped_)
            return;
        cast_ = std::make_unique<PortalCast>(*bus_, xWidth_, xHeight_, StoredToken(), hideCursor, StoreToken, arrived_);
        castMade_ = Clock::now();
    }

    void RequestShot()
    {
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->screenshot || shared_->shotOut || Clock::now() < shotNotBefore_)
                return;
            shared_->shotOut = true;
        }
        shotForPick_ = true;
        const std::time_t asked = std::time(nullptr);
        PortalBus* bus = bus_.get();
        std::shared_ptr<Shared> shared = shared_;
        const int xWidth = xWidth_, xHeight = xHeight_;
        std::function<void()> arrived = arrived_;
        bus->Post([bus, shared, asked, xWidth, xHeight, arrived] {
            QVariantMap options;
            options.insert(QStringLiteral("interactive"), false);
            options.insert(QStringLiteral("modal"), false);
            bus->Request(
                QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), {QString(), options},
                kShotAnswerMs, [shared, asked, xWidth, xHeight, arrived](const PortalAnswer& answer) {
                    std::string why;
                    auto frame = std::make_shared<ScreenFrame>();
                    bool taken = false;
                    if (answer.code == PortalAnswer::Done) {
                        const QVariant uri = answer.results.value(QStringLiteral("uri"));
                        QByteArray bytes;
                        if (uri.metaType() != QMetaType::fromType<QString>())
                            why = "the portal's screenshot answer names no file";
                        else
                            taken = TakeShotFile(uri.toString(), asked, xWidth, xHeight, bytes, why) &&
                                    ShotFrame(bytes, xWidth, xHeight, *frame, why);
                    } else if (answer.code == PortalAnswer::Declined) {
                        why = "the desktop did not allow a screenshot";
                    } else {
                        why = "the desktop's screenshot failed: " + answer.why.toStdString();
                    }
                    {
                        std::lock_guard lock(shared->mutex);
                        shared->shotOut = false;
                        if (taken) {
                            shared->shot = std::move(frame);
                        } else {
                            shared->shotFailed = true;
                            shared->shotCode = answer.code;
                            shared->shotWhy = why;
                        }
                    }
                    // The pick waiting for it reads again (a refusal it reads as nothing read).
                    if (arrived)
                        QMetaObject::invokeMethod(QCoreApplication::instance(), arrived, Qt::QueuedConnection);
                });
        });
    }

    // Why nothing could be read, as things stand.
    std::string WhyNothing() const
    {
        const std::string link = bus_->LinkWhy();
        if (!link.empty())
            return link;
        std::lock_guard lock(shared_->mutex);
        if (!shared_->probeDone)
            return shared_->probeWhy;
        if (shared_->shotOut)
            return "waiting for the desktop's screenshot (it may be asking the user)";
        if (cast_ && cast_->Current() == PortalCast::State::Starting)
            return "the desktop is waiting for the user to share the screen";
        if (cast_ && cast_->Current() == PortalCast::State::Streaming)
            return cast_->Why();
        if (!shotWhy_.empty())
            return shotWhy_;
        if (!castWhy_.empty())
            return castWhy_ + "; a press on the swatch takes a screenshot";
        if (!shared_->screenshot && !shared_->cast)
            return shared_->probeWhy;
        return "the desktop gives out its screen in screenshots only: a press on the swatch takes one";
    }

    std::unique_ptr<PortalBus> bus_;
    std::shared_ptr<Shared> shared_;
    QObject guard_; // ends the connection to the event loop's end with the source
    bool stopped_ = false;
    int xWidth_, xHeight_;
    std::function<void()> arrived_;
    std::unique_ptr<PortalCast> cast_;
    bool castDeclined_ = false;
    bool castEnding_ = false; // the cast failed; kept until its retry
    bool castOnPress_ = false; // the desktop closed the cast: opened again at the next press
    Clock::time_point castNotBefore_{}, castMade_{};
    Clock::duration castRetry_ = kFirstRetry;
    std::string castWhy_;
    bool picking_ = false, shotForPick_ = false;
    std::shared_ptr<const ScreenFrame> frozen_, last_;
    Clock::time_point shotNotBefore_{};
    Clock::duration shotRetry_ = kFirstRetry;
    std::string shotWhy_;
    unsigned links_ = 1;
    mutable std::string why_ = "nothing read yet";
};

} // namespace

std::unique_ptr<PixelSource> MakePortalSource(int xWidth, int xHeight, std::function<void()> arrived)
{
    if (xWidth <= 0 || xHeight <= 0)
        return nullptr;
    auto bus = std::make_unique<PortalBus>();
    auto shared = std::make_shared<Shared>();
    PortalBus* b = bus.get();
    // Asked again on each new connection: the bus may have come back with another portal.
    bus->OnLink([b, shared] {
        {
            std::lock_guard lock(shared->mutex);
            shared->probeDone = false;
            ++shared->links;
        }
        Probe(*b, shared);
    });
    // Looked at in short steps: a bus that cannot be reached says so only in Absent.
    for (int waited = 0; waited < kProbeWaitMs && !bus->Absent(); waited += 20) {
        std::unique_lock lock(shared->mutex);
        if (shared->probed.wait_for(lock, std::chrono::milliseconds(20), [&] { return shared->probeDone; })) {
            if (!shared->screenshot && !shared->cast)
                return nullptr;
            break;
        }
    }
    if (bus->Absent())
        return nullptr;
    return std::make_unique<PortalSource>(std::move(bus), std::move(shared), xWidth, xHeight, std::move(arrived));
}

} // namespace toolkit::qt
