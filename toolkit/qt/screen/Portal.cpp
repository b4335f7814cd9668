#include "toolkit/qt/screen/Portal.h"

#include "toolkit/qt/screen/PortalBus.h"
#include "toolkit/qt/screen/PortalCast.h"
#include "toolkit/qt/screen/ScreenFrame.h"
#include "SwatchlyIdentity.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace toolkit::qt {

namespace {

constexpr const char* kSettingsKey = SWATCHLY_SETTINGS_KEY;
constexpr const char* kTokenValue = "ScreenCastToken";
// A shot takes 30 to 90 ms; the first one waits while the desktop asks the user.
constexpr int kShotWaitMs = 2000;
// A screen cast with a kept token starts in about a tenth of a second.
constexpr int kFirstFrameWaitMs = 500;
constexpr qint64 kLargestShot = qint64{256} << 20;

std::string StoredToken()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, 0x0001 /* query */, &key) != ERROR_SUCCESS)
        return {};
    std::string token;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, kTokenValue, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
        size > 0 && size < 4096) {
        std::string data(size, '\0');
        if (RegQueryValueExA(key, kTokenValue, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) ==
            ERROR_SUCCESS) {
            data.resize(std::min<std::size_t>(size, data.size()));
            token = data.c_str(); // up to its terminating NUL
        }
    }
    RegCloseKey(key);
    return token;
}

// Beside the five settings, as a value of its own.
void StoreToken(const std::string& token)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, &disposition) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, kTokenValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(token.c_str()),
                   static_cast<DWORD>(token.size() + 1));
    RegCloseKey(key); // the value reaches the file here
}

// The file a Screenshot answer names, read and removed. Only a local, regular file of this user's,
// made since the shot was asked for and linked nowhere else: the portal's own, and no other.
bool TakeShotFile(const QString& uri, std::time_t asked, QByteArray& bytes, std::string& why)
{
    const QUrl url(uri);
    if (!url.isLocalFile()) {
        why = "the portal's screenshot is not a local file";
        return false;
    }
    const QByteArray path = QFile::encodeName(url.toLocalFile());
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
        if (fd >= 0)
            ::close(fd);
        why = "the portal's screenshot cannot be opened";
        return false;
    }
    if (!S_ISREG(opened.st_mode) || opened.st_uid != ::geteuid() || opened.st_nlink != 1 ||
        opened.st_mtime + 2 < asked || opened.st_size > kLargestShot) {
        ::close(fd);
        why = "the portal's answer names a file it did not make";
        return false;
    }
    QFile file;
    const bool read = file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle);
    if (read)
        bytes = file.readAll();
    else
        ::close(fd);
    file.close();
    // Removed only if the name still leads to the file just read.
    struct stat now {};
    if (::lstat(path.constData(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
        ::unlink(path.constData());
    if (!read || bytes.isEmpty()) {
        why = "the portal's screenshot cannot be read";
        return false;
    }
    return true;
}

// One Screenshot request, answered on the bus thread.
struct Shot {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool waited = false; // someone still waits for it; an answer nobody waits for is thrown away
    unsigned code = 2;
    QString uri;
    std::time_t asked = 0;
};

class PortalSource final : public PixelSource {
public:
    PortalSource(std::unique_ptr<PortalBus> bus, int xWidth, int xHeight, bool cast)
        : bus_(std::move(bus)), xWidth_(xWidth), xHeight_(xHeight)
    {
        if (cast) {
            const std::string token = StoredToken();
            castAsks_ = token.empty();
            cast_ = std::make_unique<PortalCast>(*bus_, xWidth, xHeight, token, StoreToken);
        }
        // The cast and the bus thread end with the event loop, while Qt still runs.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &guard_, [this] { Stop(); });
    }
    ~PortalSource() override
    {
        Stop();
        if (pending_) {
            std::lock_guard lock(pending_->mutex);
            pending_->waited = false;
        }
    }

    const char* Name() const override { return "portal"; }
    std::string Why() const override { return why_; }

    bool Read(int x, int y, int w, int h, COLORREF* out) override
    {
        if (stopped_) {
            why_ = "the program is ending";
            return false;
        }
        if (picking_) {
            if (!haveFrozen_)
                return false; // why_ says what the press met
            if (ReadFrame(frozen_, x, y, w, h, out))
                return true;
            why_ = "the point lies outside the screenshot";
            return false;
        }
        if (cast_) {
            // A first cast asks the user which monitor to share; GNOME holds every screenshot while that
            // dialog is up, so a first screenshot, which may ask a question of its own, goes first.
            if ((!castAsks_ || shotAnswered_) && cast_->Current() == PortalCast::State::Idle) {
                cast_->Start();
                castStarted_ = std::chrono::steady_clock::now();
            }
            if (cast_->Read(x, y, w, h, out))
                return true;
            // A frame is due: the cast has just started (it may be asking, though), or it resumed after a pick.
            const PortalCast::State state = cast_->Current();
            const bool due = state == PortalCast::State::Streaming ||
                             (state == PortalCast::State::Starting &&
                              std::chrono::steady_clock::now() - castStarted_ < std::chrono::seconds(2));
            if (due && cast_->WaitForFrame(kFirstFrameWaitMs) && cast_->Read(x, y, w, h, out))
                return true;
        }
        // Until the stream has a frame (or where the desktop has no screen cast), a shot of its own; a
        // tick does not wait again for one the desktop has left unanswered (it may be asking the user).
        ScreenFrame frame;
        if (!TakeShot(frame, false))
            return false;
        if (ReadFrame(frame, x, y, w, h, out))
            return true;
        why_ = "the point lies outside the screenshot";
        return false;
    }

    void BeginPick() override
    {
        picking_ = true;
        haveFrozen_ = TakeShot(frozen_, true);
        // Where the desktop refuses the shot, the screen cast's newest frame is the screen as it is.
        if (!haveFrozen_ && cast_ && cast_->Newest(frozen_))
            haveFrozen_ = true;
        if (cast_)
            cast_->Pause(true);
    }
    void EndPick() override
    {
        if (cast_)
            cast_->Pause(false);
        picking_ = false;
        haveFrozen_ = false;
        frozen_ = ScreenFrame{};
    }

private:
    void Stop()
    {
        stopped_ = true;
        cast_.reset();
        bus_->Stop();
    }

    // patient: waits the whole time even for a request already left unanswered once.
    bool TakeShot(ScreenFrame& frame, bool patient)
    {
        std::shared_ptr<Shot> shot = pending_;
        int waitMs = kShotWaitMs;
        if (shot) {
            std::lock_guard lock(shot->mutex);
            if (shot->done)
                shot.reset(); // answered while nobody waited: taken too long ago, and already thrown away
            else if (!patient)
                waitMs = 0;
        }
        if (!shot) {
            shot = std::make_shared<Shot>();
            shot->asked = std::time(nullptr);
            std::weak_ptr<Shot> weak = shot;
            QVariantMap options;
            options.insert(QStringLiteral("interactive"), false);
            options.insert(QStringLiteral("modal"), false);
            QString failure;
            shot->waited = true;
            const bool sent = bus_->Request(
                QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"), {QString(), options},
                [weak](unsigned code, const QVariantMap& results) {
                    const QString uri = results.value(QStringLiteral("uri")).toString();
                    std::shared_ptr<Shot> s = weak.lock();
                    std::time_t asked = 0;
                    if (s) {
                        std::lock_guard lock(s->mutex);
                        s->done = true;
                        s->code = code;
                        s->uri = uri;
                        asked = s->asked;
                        if (s->waited) {
                            s->answered.notify_all();
                            return;
                        }
                    }
                    // Nobody wants this shot any more; its file goes all the same.
                    if (code == 0 && !uri.isEmpty()) {
                        QByteArray ignored;
                        std::string whyNot;
                        TakeShotFile(uri, asked, ignored, whyNot);
                    }
                },
                &failure);
            if (!sent) {
                why_ = failure.toStdString();
                return false;
            }
            pending_ = shot;
        }
        std::unique_lock lock(shot->mutex);
        shot->waited = true;
        if (!shot->answered.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return shot->done; })) {
            shot->waited = false; // still asked for; a later press waits for it again
            why_ = "the desktop has not answered the request for a screenshot (is it asking for permission?)";
            return false;
        }
        pending_.reset();
        shotAnswered_ = true;
        const unsigned code = shot->code;
        const QString uri = shot->uri;
        const std::time_t asked = shot->asked;
        lock.unlock();
        if (code != 0) {
            why_ = code == 1 ? "the desktop did not allow a screenshot" : "the desktop's screenshot failed";
            return false;
        }
        QByteArray bytes;
        if (!TakeShotFile(uri, asked, bytes, why_))
            return false;
        QImage image;
        if (!image.loadFromData(bytes, "PNG") && !image.loadFromData(bytes)) {
            why_ = "the portal's screenshot is not a picture";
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
        frame.logicalWidth = xWidth_;
        frame.logicalHeight = xHeight_;
        return true;
    }

    std::unique_ptr<PortalBus> bus_;
    QObject guard_; // ends the connection to the event loop's end with the source
    bool stopped_ = false;
    int xWidth_, xHeight_;
    std::unique_ptr<PortalCast> cast_;
    std::shared_ptr<Shot> pending_;
    bool picking_ = false, haveFrozen_ = false;
    bool castAsks_ = false, shotAnswered_ = false;
    std::chrono::steady_clock::time_point castStarted_;
    ScreenFrame frozen_;
    std::string why_ = "nothing read yet";
};

} // namespace

std::unique_ptr<PixelSource> MakePortalSource(int xWidth, int xHeight)
{
    if (xWidth <= 0 || xHeight <= 0)
        return nullptr;
    auto bus = std::make_unique<PortalBus>();
    if (!bus->Connected() || !bus->Offers(QStringLiteral("org.freedesktop.portal.Screenshot"), 1))
        return nullptr;
    // Restore tokens came with version 4.
    const bool cast = bus->Offers(QStringLiteral("org.freedesktop.portal.ScreenCast"), 4);
    return std::make_unique<PortalSource>(std::move(bus), xWidth, xHeight, cast);
}

} // namespace toolkit::qt
