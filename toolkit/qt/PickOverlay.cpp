#include "toolkit/qt/PickOverlay.h"

#include "toolkit/core/Gdi.h"
#include "toolkit/qt/XScreen.h"
#include "toolkit/qt/screen/Choose.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

namespace toolkit::qt {

QRect LoupePlace(QPoint point, QSize size, int gap, const std::vector<QRect>& monitors)
{
    QRect monitor;
    for (const QRect& m : monitors)
        if (m.contains(point)) {
            monitor = m;
            break;
        }
    if (monitor.isNull())
        for (const QRect& m : monitors)
            monitor = monitor.united(m);
    // Beside the point where it fits, else on the other side; on a monitor too small for either, at
    // its edge.
    auto along = [gap](int p, int length, int first, int end) {
        int at = p + gap;
        if (at + length > end)
            at = p - gap - length;
        return std::max(first, std::min(at, end - length));
    };
    return QRect(along(point.x(), size.width(), monitor.left(), monitor.left() + monitor.width()),
                 along(point.y(), size.height(), monitor.top(), monitor.top() + monitor.height()), size.width(),
                 size.height());
}

namespace {

constexpr int ViewSide = 116; // the loupe's enlarged square, at scale 1: twice the window's view
constexpr int TextStrip = 18; // the readout below it
constexpr int Gap = 20;       // between the point and the loupe, as the window keeps during a pick
constexpr QRgb CrossPen = 0xFFFFA858u; // the window's cross: (255, 168, 88), pen OR NOT what lies under it

COLORREF ToColorref(QRgb p) { return (qRed(p)) | (qGreen(p) << 8) | (qBlue(p) << 16); }

class Overlay final : public QWidget {
public:
    Overlay(QImage picture, std::vector<QRect> monitors, const PickAnywhere& program, int form, int zfact, int scale)
        : picture_(std::move(picture)), monitors_(std::move(monitors)), program_(program), form_(form),
          zfact_(zfact), scale_(scale)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        setWindowTitle(QStringLiteral("Swatchly pick"));
        setGeometry(0, 0, picture_.width(), picture_.height());
        font_.setPixelSize(11 * scale_);
        point_ = QCursor::pos();
        DrawLoupe();
        // The shortcut that started the pick may still hold the keyboard (and a button the pointer)
        // for a moment: the grabs are asked again until they are had, never waited for.
        connect(&grabs_, &QTimer::timeout, this, [this] { Grab(); });
        grabs_.start(20);
    }

    std::optional<COLORREF> Picked() const { return picked_; }

protected:
    void showEvent(QShowEvent*) override { Grab(); }

    void paintEvent(QPaintEvent* e) override
    {
        QPainter p(this);
        p.drawImage(e->rect(), picture_, e->rect());
        if (loupe_.intersects(e->rect()))
            p.drawImage(loupe_.topLeft(), loupeImage_);
    }

    void mouseMoveEvent(QMouseEvent* e) override { MoveTo(e->position().toPoint()); }

    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::RightButton)
            return End(std::nullopt);
        if (e->button() != Qt::LeftButton)
            return;
        MoveTo(e->position().toPoint());
        Take();
    }

    void wheelEvent(QWheelEvent* e) override
    {
        if (const int dy = e->angleDelta().y())
            Zoom(dy > 0 ? -5 : 5);
    }

    void keyPressEvent(QKeyEvent* e) override
    {
        const int step = (e->modifiers() & Qt::ShiftModifier) ? 10 : 1;
        switch (e->key()) {
        case Qt::Key_Escape:
            return End(std::nullopt);
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            return Take();
        case Qt::Key_Left:
            return Nudge(-step, 0);
        case Qt::Key_Right:
            return Nudge(step, 0);
        case Qt::Key_Up:
            return Nudge(0, -step);
        case Qt::Key_Down:
            return Nudge(0, step);
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            return Zoom(-5); // less of the screen, larger
        case Qt::Key_Minus:
        case Qt::Key_Underscore:
            return Zoom(5);
        default:
            break;
        }
    }

private:
    QImage picture_;
    std::vector<QRect> monitors_;
    const PickAnywhere& program_;
    int form_, zfact_, scale_;
    QPoint point_;
    QRect loupe_;
    QImage loupeImage_;
    QFont font_;
    std::vector<int> columns_; // the screen's column under each of the square's
    QTimer grabs_;
    bool pointerHeld_ = false, keyboardHeld_ = false;
    std::optional<COLORREF> picked_;

    bool Shown(QPoint p) const
    {
        return std::any_of(monitors_.begin(), monitors_.end(), [p](const QRect& m) { return m.contains(p); });
    }

    void Grab()
    {
        QWindow* w = windowHandle();
        if (!w || !isVisible())
            return;
        if (!pointerHeld_)
            pointerHeld_ = w->setMouseGrabEnabled(true);
        if (!keyboardHeld_)
            keyboardHeld_ = w->setKeyboardGrabEnabled(true);
        if (pointerHeld_ && keyboardHeld_)
            grabs_.stop();
    }

    void MoveTo(QPoint p)
    {
        if (p == point_)
            return;
        point_ = p;
        DrawLoupe();
    }

    // The point moves a pixel at a time, and stops where no monitor shows the next one.
    void Nudge(int dx, int dy)
    {
        QPoint p = point_;
        const int steps = std::max(std::abs(dx), std::abs(dy));
        const QPoint unit(dx > 0 ? 1 : dx < 0 ? -1 : 0, dy > 0 ? 1 : dy < 0 ? -1 : 0);
        for (int i = 0; i < steps && Shown(p + unit); ++i)
            p += unit;
        MoveTo(p);
        // The pointer goes with it, so a click takes what the loupe shows.
        QCursor::setPos(p);
    }

    void Zoom(int change)
    {
        const int z = std::clamp(zfact_ + change, 5, 15);
        if (z == zfact_)
            return;
        zfact_ = z;
        DrawLoupe();
    }

    void Take()
    {
        if (!Shown(point_))
            return; // no monitor shows it: there is no colour to give
        End(ToColorref(picture_.pixel(point_)));
    }

    void End(std::optional<COLORREF> colour)
    {
        picked_ = colour;
        grabs_.stop();
        if (QWindow* w = windowHandle()) {
            w->setMouseGrabEnabled(false);
            w->setKeyboardGrabEnabled(false);
        }
        hide();
        QCoreApplication::exit(colour ? 0 : 1);
    }

    // The enlarged square with its cross, and below it the colour's swatch and text; as wide as the
    // square, or as its text where that is wider, the square in the middle.
    void DrawLoupe()
    {
        const int side = ViewSide * scale_, border = scale_, strip = TextStrip * scale_;
        const bool shown = Shown(point_);
        const QString text = shown ? QString::fromStdString(program_.Text(ToColorref(picture_.pixel(point_)), form_))
                                   : QStringLiteral("--");
        const int textWidth = QFontMetrics(font_).horizontalAdvance(text);
        const int width = std::max(side, strip + 2 * scale_ + textWidth + 4 * scale_) + 2 * border;
        const int height = side + strip + 2 * border;
        if (loupeImage_.width() != width || loupeImage_.height() != height)
            loupeImage_ = QImage(width, height, QImage::Format_RGB32);
        loupeImage_.fill(Qt::black);
        const int viewLeft = (width - side) / 2;
        const int n = 2 * zfact_ + 1;
        const int left = point_.x() - zfact_, top = point_.y() - zfact_;
        // Each screen pixel a solid block; what no monitor shows stays black.
        columns_.resize(side);
        for (int v = 0; v < side; ++v)
            columns_[v] = left + v * n / side;
        for (int v = 0; v < side; ++v) {
            const int sy = top + v * n / side;
            QRgb* row = reinterpret_cast<QRgb*>(loupeImage_.scanLine(border + v)) + viewLeft;
            if (sy < 0 || sy >= picture_.height())
                continue;
            const QRgb* source = reinterpret_cast<const QRgb*>(picture_.constScanLine(sy));
            for (int u = 0; u < side; ++u) {
                const int sx = columns_[u];
                row[u] = sx >= 0 && sx < picture_.width() && Shown(QPoint(sx, sy)) ? source[sx] : 0xFF000000u;
            }
        }
        // The cross, a pixel of the window's view wide.
        auto mark = [&](int x, int y) {
            if (x < 0 || y < 0 || x >= side || y >= side)
                return;
            QRgb& p = reinterpret_cast<QRgb*>(loupeImage_.scanLine(border + y))[viewLeft + x];
            p = 0xFF000000u | ((CrossPen | ~p) & 0x00FFFFFFu);
        };
        for (int t = 0; t < ViewSide; ++t)
            for (int i = 0; i < scale_; ++i)
                for (int j = 0; j < scale_; ++j) {
                    mark(t * scale_ + i, t * scale_ + j);
                    mark((ViewSide - t) * scale_ + i, t * scale_ + j);
                }
        {
            QPainter p(&loupeImage_);
            if (shown)
                p.fillRect(QRect(border, side + 2 * border, strip - border, strip - 2 * border), QColor(picture_.pixel(point_)));
            p.setFont(font_);
            p.setPen(Qt::white);
            p.drawText(QRect(border + strip + 2 * scale_, side + border, width - strip - 2 * border, strip),
                       Qt::AlignLeft | Qt::AlignVCenter, text);
        }
        const QRect old = loupe_;
        loupe_ = LoupePlace(point_, loupeImage_.size(), Gap * scale_, monitors_);
        update(old.united(loupe_));
    }
};

// One picture of every monitor, each read whole through the screen's source; nothing when one could
// not be read (said on stderr).
std::optional<QImage> Freeze(const std::vector<QRect>& monitors)
{
    XScreen& screen = TheScreen();
    QImage picture(screen.Width(), screen.Height(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    std::vector<COLORREF> pixels;
    screen.BeginPick();
    bool read = true;
    for (const QRect& m : monitors) {
        const QRect r = m.intersected(picture.rect());
        if (r.isEmpty())
            continue;
        pixels.resize(static_cast<std::size_t>(r.width()) * r.height());
        if (!screen.Read(r.x(), r.y(), r.width(), r.height(), pixels.data())) {
            gdi::ReadFailed(screen.Why());
            read = false;
            break;
        }
        for (int y = 0; y < r.height(); ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(picture.scanLine(r.y() + y)) + r.x();
            const COLORREF* source = pixels.data() + static_cast<std::size_t>(y) * r.width();
            for (int x = 0; x < r.width(); ++x) {
                const COLORREF c = source[x];
                row[x] = qRgb(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
            }
        }
    }
    screen.EndPick();
    if (!read)
        return std::nullopt;
    return picture;
}

} // namespace

int PickAnywhereNow(const PickAnywhere& program, const Options& options)
{
    gdi::SayOfFailedReads("nothing is picked");
    if (!ChoosePixelSource())
        return 2; // said why
    std::vector<QRect> monitors;
    for (const backend::ScreenSource::Rect& m : TheScreen().Monitors())
        monitors.emplace_back(m.x, m.y, m.width, m.height);
    std::optional<QImage> picture = Freeze(monitors);
    if (!picture)
        return 2;
    const int form = options.form >= 0 ? options.form : program.Default;
    const int zfact = program.ZoomFactor ? program.ZoomFactor() : 10;
    Overlay overlay(std::move(*picture), monitors, program, form, zfact, std::max(1, WindowScale()));
    overlay.show();
    QApplication::exec();
    const std::optional<COLORREF> colour = overlay.Picked();
    if (!colour)
        return 1;
    const std::string text = program.Text(*colour, form);
    std::cout << text << '\n' << std::flush;
    if (options.copy)
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    if (program.Keep)
        program.Keep(*colour);
    return 0;
}

} // namespace toolkit::qt
