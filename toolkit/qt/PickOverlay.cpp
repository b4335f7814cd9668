#include "toolkit/qt/PickOverlay.h"

#include "toolkit/Shortcut.h"
#include "toolkit/core/Backend.h"

#include "toolkit/core/Gdi.h"
#include "toolkit/core/Loupe.h"
#include "toolkit/qt/Screen.h"
#include "toolkit/qt/screen/Choose.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QElapsedTimer>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

namespace toolkit::qt {

namespace {

COLORREF ToColorref(QRgb p) { return (qRed(p)) | (qGreen(p) << 8) | (qBlue(p) << 16); }

class Overlay final : public QWidget {
public:
    // ended runs once the pick is over, picked or not.
    Overlay(QImage picture, std::vector<loupe::Rect> monitors, std::function<std::string(COLORREF)> text, int zfact,
            int scale, std::function<void()> ended)
        : picture_(std::move(picture)), monitors_(std::move(monitors)), text_(std::move(text)), zfact_(zfact),
          scale_(scale), ended_(std::move(ended))
    {
        frozen_.pixels = reinterpret_cast<const std::uint32_t*>(picture_.constBits());
        frozen_.width = picture_.width();
        frozen_.height = picture_.height();
        frozen_.monitors = &monitors_;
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

    std::optional<PickedPoint> Picked() const { return picked_; }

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
    std::vector<loupe::Rect> monitors_;
    loupe::Picture frozen_;
    std::function<std::string(COLORREF)> text_;
    int zfact_, scale_;
    std::function<void()> ended_;
    QPoint point_;
    QRect loupe_;
    QImage loupeImage_;
    QFont font_;
    QTimer grabs_;
    bool pointerHeld_ = false, keyboardHeld_ = false;
    std::optional<PickedPoint> picked_;

    bool Shown(QPoint p) const { return frozen_.Shown(p.x(), p.y()); }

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
        End(PickedPoint{POINT{point_.x(), point_.y()}, ToColorref(picture_.pixel(point_))});
    }

    void End(std::optional<PickedPoint> picked)
    {
        if (!isVisible())
            return;
        picked_ = picked;
        grabs_.stop();
        if (QWindow* w = windowHandle()) {
            w->setMouseGrabEnabled(false);
            w->setKeyboardGrabEnabled(false);
        }
        hide();
        ended_();
    }

    // The enlarged square with its cross, and below it the colour's swatch and text; as wide as the
    // square, or as its text where that is wider, the square in the middle.
    void DrawLoupe()
    {
        const int side = loupe::ViewSide * scale_, border = scale_, strip = loupe::TextStrip * scale_;
        const bool shown = Shown(point_);
        const QString text = shown ? QString::fromStdString(text_(ToColorref(picture_.pixel(point_))))
                                   : QStringLiteral("--");
        const int width = loupe::Width(QFontMetrics(font_).horizontalAdvance(text), scale_);
        const int height = loupe::Height(scale_);
        if (loupeImage_.width() != width || loupeImage_.height() != height)
            loupeImage_ = QImage(width, height, QImage::Format_RGB32);
        loupeImage_.fill(Qt::black);
        loupe::DrawSquare(reinterpret_cast<std::uint32_t*>(loupeImage_.bits()), width, (width - side) / 2, border,
                          scale_, frozen_, point_.x(), point_.y(), zfact_, 0xFF000000u);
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
        const loupe::Rect r = loupe::Place(point_.x(), point_.y(), width, height, loupe::Gap * scale_, monitors_);
        loupe_ = QRect(r.x, r.y, r.w, r.h);
        // Two rectangles, not the one round both: a long move would repaint all between them.
        update(QRegion(old) + QRegion(loupe_));
    }
};

// One picture of every monitor, each read whole through the screen's source; nothing when one could
// not be read (said on stderr).
std::optional<QImage> Freeze(const std::vector<loupe::Rect>& monitors)
{
    XScreen& screen = TheScreen();
    QImage picture(screen.Width(), screen.Height(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    std::vector<COLORREF> pixels;
    screen.BeginPick();
    bool read = true;
    for (const loupe::Rect& m : monitors) {
        const QRect r = QRect(m.x, m.y, m.w, m.h).intersected(picture.rect());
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

namespace {
// The picture of every monitor through the screen's source, and the overlay that shows it.
std::unique_ptr<Overlay> StartPick(std::function<std::string(COLORREF)> text, int zfact, std::function<void()> ended)
{
    std::vector<loupe::Rect> monitors;
    for (const backend::ScreenSource::Rect& m : TheScreen().Monitors())
        monitors.push_back(loupe::Rect{m.x, m.y, m.width, m.height});
    std::optional<QImage> picture = Freeze(monitors);
    if (!picture)
        return nullptr;
    auto overlay = std::make_unique<Overlay>(std::move(*picture), monitors, std::move(text), zfact,
                                             std::max(1, WindowScale()), std::move(ended));
    overlay->show();
    return overlay;
}
} // namespace

int PickAnywhereNow(const PickAnywhere& program, const Options& options)
{
    gdi::SayOfFailedReads("nothing is picked");
    if (!ChoosePixelSource() && !AwaitPixels(5000))
        return 2; // said why
    const int form = options.form >= 0 ? options.form : program.Default;
    const int zfact = program.ZoomFactor ? program.ZoomFactor() : 10;
    std::unique_ptr<Overlay> overlay = StartPick([&](COLORREF c) { return program.Text(c, form); }, zfact,
                                                 [] { QCoreApplication::exit(0); });
    if (!overlay)
        return 2;
    QApplication::exec();
    const std::optional<PickedPoint> picked = overlay->Picked();
    if (!picked)
        return 1;
    const std::string text = program.Text(picked->Color, form);
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    if (options.copy)
        QGuiApplication::clipboard()->setText(QString::fromStdString(text), QClipboard::Clipboard);
    if (program.Keep)
        program.Keep(picked->Color);
    return 0;
}

} // namespace toolkit::qt

namespace toolkit {

void StartPickAnywhere(Form&, std::function<std::string(COLORREF)> text,
                       std::function<void(std::optional<PickedPoint>)> picked)
{
    // One pick at a time; its overlay goes once it is over, while Qt still runs.
    static qt::Overlay* running = nullptr;
    if (running)
        return;
    std::unique_ptr<qt::Overlay> made = qt::StartPick(std::move(text), 10, [picked] {
        const std::optional<PickedPoint> result = running->Picked();
        running->deleteLater();
        running = nullptr;
        // After the overlay's own event: the window's handlers run as an event of their own.
        QTimer::singleShot(0, [picked, result] { Dispatch([&] { picked(result); }); });
    });
    if (!made) {
        Dispatch([&] { picked(std::nullopt); }); // the failed read was said
        return;
    }
    running = made.release();
}

} // namespace toolkit
