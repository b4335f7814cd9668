#include "toolkit/qt/Scale.h"

#include "toolkit/core/Backend.h"
#include "toolkit/qt/DesktopScale.h"
#include "toolkit/qt/HeldMoves.h"
#include "toolkit/qt/Startup.h"
#include "toolkit/qt/XConnection.h"
#include "SwatchlyIdentity.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdlib>
#include <memory>

namespace toolkit::qt {

namespace {
// The server's resource database as xrdb leaves it on the first screen's root window.
std::string ResourceManager()
{
    xcb_connection_t* c = QtConnection();
    if (!c)
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return {};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 20);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr),
                                                                          &std::free);
    if (!reply || reply->format != 8)
        return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}
} // namespace

namespace {
// The application font's size as Qt first gave it, in points at the desktop's DPI.
double basePoints = 0;

int DesiredScale()
{
    DesktopSettings settings;
    for (const std::string& entry : StartingEnvironment())
        if (const std::size_t eq = entry.find('='); eq != std::string::npos)
            settings.environment.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    settings.xftDpi = XftDpi(ResourceManager());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        settings.screenName = screen->name().toStdString();
        settings.screenIndex = static_cast<int>(QGuiApplication::screens().indexOf(screen));
        const QSizeF mm = screen->physicalSize();
        if (mm.width() > 0)
            settings.physicalDpi = screen->geometry().width() / (mm.width() / 25.4);
    }
    return backend::WholeScale(DesktopScale(settings));
}

void Apply(int scale)
{
    backend::SetWindowScale(scale);
    // Qt sizes its own text by Xft.dpi alone, the program's window by the scale: the same factor for both.
    if (basePoints > 0) {
        QFont font = QApplication::font();
        font.setPixelSize(static_cast<int>(std::lround(basePoints * 96.0 / 72.0)) * scale);
        QApplication::setFont(font);
    }
}

// The desktop changes its scale while the program runs by rewriting the server's resources (Xft.dpi),
// as Qt itself follows them: the window follows too, once no button is held.
void Follow()
{
    if (HeldMoves::Held()) {
        QTimer::singleShot(200, Follow);
        return;
    }
    if (const int scale = DesiredScale(); scale != WindowScale())
        Dispatch([scale] { Apply(scale); });
}

class ResourceWatch final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == XCB_ATOM_RESOURCE_MANAGER)
            QTimer::singleShot(0, Follow);
        return false;
    }
};
} // namespace

void ApplyDesktopScale()
{
    basePoints = QApplication::font().pointSizeF();
    Apply(DesiredScale());
    static ResourceWatch watch;
    qApp->installNativeEventFilter(&watch);
}

void ShowMessageBox(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, QStringLiteral(SWATCHLY_NAME), text, QMessageBox::Ok);
    // The style's icons are 32 pixels whatever the DPI.
    const QStyle::StandardPixmap pixmaps[] = {QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxInformation,
                                              QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
                                              QStyle::SP_MessageBoxQuestion};
    if (icon != QMessageBox::NoIcon && static_cast<int>(icon) < 5) {
        const int side = 32 * WindowScale();
        // The icon's largest picture, brought to the size: an icon gives no picture larger than it has.
        QPixmap picture = box.style()->standardIcon(pixmaps[static_cast<int>(icon)], nullptr, &box).pixmap(128, 128);
        if (!picture.isNull() && picture.width() != side)
            picture = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        box.setIconPixmap(picture);
    }
    box.exec();
}

} // namespace toolkit::qt
