/*
 * Joins the toolkit's controls to Qt widgets in both directions. A control's change reaches its
 * peer as a mask of Change bits, which the peer applies to its widget; a widget's mouse event is
 * turned into the control's units and codes and handed to its handler through Dispatch. Work that
 * several changes in one event would repeat, such as converting a drawing or moving the window, is
 * only noted at first, and FinishEvent does it once. While a button is held, repaints are offered
 * to HeldPaint before Qt, and the pointer's motion can come from HeldPointer. FormPeer::Attach
 * builds the peers, and needs a container to come before its contents.
 */
#include "toolkit/qt/Peers.h"

#include "toolkit/core/Backend.h"
#include "toolkit/qt/ValueField.h"
#include "toolkit/qt/XScreen.h"

#include <QBitmap>
#include <QCloseEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <map>

namespace toolkit::qt {

namespace {
// Entered by FormPeer's constructor and erased by its destructor, so a pointer found here is to a
// live peer. The map does not own the peers.
std::map<Form*, FormPeer*>& FormPeers()
{
    static std::map<Form*, FormPeer*> peers;
    return peers;
}

using backend::Px;

// Keyed by resource name, so pictures of one name share one decoded pixmap. ReleaseResources
// empties it; a QPixmap needs the application object, and a static left full would keep its
// pixmaps until the process exits.
std::map<std::string, QPixmap>& PixmapCache()
{
    static std::map<std::string, QPixmap> cache;
    return cache;
}

std::map<std::string, QCursor>& CursorCache()
{
    static std::map<std::string, QCursor> cache;
    return cache;
}

// One bit for each button, so that ButtonsCode can add them up: left and middle held together give
// 1 | 4 = 5. Other buttons give 0.
std::int16_t ButtonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

std::int16_t ButtonsCode(Qt::MouseButtons b)
{
    return static_cast<std::int16_t>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                                     ((b & Qt::MiddleButton) ? 4 : 0));
}

class TimerPeer final : public Peer {
public:
    explicit TimerPeer(Timer& timer) : timer_(timer)
    {
        QObject::connect(&qtimer_, &QTimer::timeout, [this] { Dispatch(timer_.Tick); });
    }
    void Changed(Control&, unsigned) override
    {
        // An interval of 0 stops the timer; QTimer would take it as "fire whenever the loop is
        // idle". A running timer with the same interval is left alone, because start() would begin
        // its countdown again and put off the next tick.
        if (timer_.Enabled != False && timer_.Interval > 0) {
            if (!qtimer_.isActive() || qtimer_.interval() != timer_.Interval)
                qtimer_.start(timer_.Interval);
        } else {
            qtimer_.stop();
        }
    }

private:
    Timer& timer_;
    QTimer qtimer_;
};

// Drawings that changed during the event being handled, shown when it is done.
std::vector<QPointer<PictureWidget>>& ChangedDrawings()
{
    // QPointers, since a widget may be deleted between the change and FinishEvent; its entry then
    // reads as null and is skipped there.
    static std::vector<QPointer<PictureWidget>> widgets;
    return widgets;
}

// A changed surface is only noted here. However often a handler draws during one event, the pixels
// are converted and compared once, in ShowDrawing, unless a paint needs them sooner.
class PicturePeer final : public WidgetPeer {
public:
    PicturePeer(PictureBox& box, QWidget* parent) : WidgetPeer(box, new PictureWidget(box, parent)) {}
    void Changed(Control& control, unsigned what) override
    {
        if (what & ChangeSurface) {
            auto* picture = static_cast<PictureWidget*>(widget_);
            picture->DrawingChanged();
            auto& changed = ChangedDrawings();
            if (std::find(changed.begin(), changed.end(), picture) == changed.end())
                changed.emplace_back(picture);
            // Taken out of the mask so that the base class does not ask for a repaint at once. The
            // other bits still go through it.
            what &= ~static_cast<unsigned>(ChangeSurface);
        }
        WidgetPeer::Changed(control, what);
    }
};

// The pointer as the mouse event being handled reports it, which the server sent with the event: a
// pick's GetCursorPos then needs no round trip of its own.
class EventPointer {
public:
    // Must stay in scope for the whole Dispatch: the destructor withdraws the position, and a
    // later reader must not get an old one. Floor rather than a cast keeps pixels left of or above
    // the origin right: -0.5 belongs to pixel -1, where a cast would give 0.
    explicit EventPointer(QPointF global)
    {
        TheScreen().SetEventPointer(
            POINT{static_cast<LONG>(std::floor(global.x())), static_cast<LONG>(std::floor(global.y()))});
    }
    ~EventPointer() { TheScreen().SetEventPointer(std::nullopt); }
    // A copy's destructor would withdraw the position while the original still needs it.
    EventPointer(const EventPointer&) = delete;
    EventPointer& operator=(const EventPointer&) = delete;
};

// Shapes and lines are painted by the window itself, under every other control.
class GraphicPeer final : public Peer {
public:
    explicit GraphicPeer(QWidget* form) : form_(form) {}
    // There is no widget to update, and the old place of a moved shape must be cleared too, so the
    // whole form is repainted.
    void Changed(Control&, unsigned) override { form_->update(); }

private:
    QWidget* form_;
};
} // namespace

std::int16_t ShiftCode(Qt::KeyboardModifiers m)
{
    return static_cast<std::int16_t>(((m & Qt::ShiftModifier) ? vbShiftMask : 0) |
                                     ((m & Qt::ControlModifier) ? vbCtrlMask : 0) |
                                     ((m & Qt::AltModifier) ? vbAltMask : 0));
}

QString Latin1(const std::string& s) { return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size())); }

// Red is in the low byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor ColourOf(COLORREF c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF));
}

QImage LoadPng(const QString& path)
{
    // As PNG and nothing else: left to guess, or even told the format, the reader loads every image
    // plugin there is (gif, ico, jpeg ...) to ask each whether it knows the file.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

// A null reference gives a null pixmap. A picture that fails to load is cached as a null pixmap
// too, so it is not tried again until ReleaseResources.
QPixmap PixmapFor(const PictureRef& picture)
{
    auto& cache = PixmapCache();
    if (!picture)
        return {};
    auto it = cache.find(picture->Name);
    if (it == cache.end())
        it = cache
                 .emplace(picture->Name,
                          QPixmap::fromImage(LoadPng(QStringLiteral(":/resources/%1.png").arg(Latin1(picture->Name)))))
                 .first;
    return it->second;
}

// Only vbCustom with an icon builds a cursor; any other setting, or vbCustom without an icon,
// gives the arrow.
QCursor CursorFor(const Control& control)
{
    if (control.MousePointer == vbArrow)
        return QCursor(Qt::ArrowCursor);
    const PictureRef& icon = control.MouseIcon;
    if (control.MousePointer != vbCustom || !icon)
        return QCursor(Qt::ArrowCursor);
    auto& cache = CursorCache();
    auto it = cache.find(icon->Name);
    if (it == cache.end()) {
        // A monochrome cursor: black ink, white outline, the rest see-through.
        const QImage image = PixmapFor(icon).toImage().convertToFormat(QImage::Format_ARGB32);
        QImage ink(image.size(), QImage::Format_MonoLSB), mask(image.size(), QImage::Format_MonoLSB);
        // A new QImage's pixels are uninitialised, and a bit not set below must read as
        // see-through.
        ink.fill(0);
        mask.fill(0);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // Mask 0 with ink 0 is see-through, mask 1 with ink 1 black, mask 1 with ink 0
                // white. An opaque pixel of grey 100 becomes black, one of grey 200 white. Ink is
                // set only where the mask is, since ink without mask would ask for an inverting
                // pixel, which not every platform has.
                if (qAlpha(p) < 128)
                    continue;
                mask.setPixel(x, y, 1);
                if (qGray(p) < 128)
                    ink.setPixel(x, y, 1);
            }
        it =
            cache
                .emplace(icon->Name, QCursor(QBitmap::fromImage(ink), QBitmap::fromImage(mask), icon->HotX, icon->HotY))
                .first;
    }
    return it->second;
}

void ReleaseResources()
{
    CursorCache().clear();
    PixmapCache().clear();
}

void WidgetPeer::Changed(Control& c, unsigned what)
{
    if (what & ChangeGeometry)
        widget_->setGeometry(c.PixelLeft(), c.PixelTop(), c.PixelWidth(), c.PixelHeight());
    if (what & ChangeVisible) {
        widget_->setVisible(c.Visible != False);
        // Enabled has no bit of its own here; its change must arrive as ChangeVisible.
        widget_->setEnabled(c.Enabled != False);
    }
    if (what & ChangeToolTip)
        widget_->setToolTip(Latin1(c.ToolTipText));
    if (what & ChangePointer)
        widget_->setCursor(CursorFor(c));
    if (what & (ChangeLook | ChangeText | ChangeSurface)) {
        // Look runs before the repaint is asked for. Qt is asked only when HeldPaint declines,
        // otherwise the widget would be painted twice.
        Look(what);
        if (!HeldPaint::Take(*widget_))
            widget_->update();
    }
}

PointerWidget::PointerWidget(Control& control, QWidget* parent) : QWidget(parent), control_(control)
{
    setMouseTracking(true); // moves without a button reach the program too
}

// The handler given to HeldPointer captures this widget, so a hold that outlived it would call
// into freed memory. Drop does nothing when another owner has the hold.
PointerWidget::~PointerWidget() { HeldPointer::Drop(this); }

// Floored before scaling, so handlers see whole pixels: 10.6 becomes 10 for a picture box in pixel
// mode, and 10 * TwipsPerPixel otherwise. The global position is there for FormWidget's override.
void PointerWidget::Scaled(QPointF local, QPointF, float& x, float& y) const
{
    const bool pixels = control_.kind == Kind::PictureBox && static_cast<PictureBox&>(control_).ScaleMode == vbPixels;
    const float k = pixels ? 1.0f : static_cast<float>(TwipsPerPixel);
    x = static_cast<float>(std::floor(local.x())) * k;
    y = static_cast<float>(std::floor(local.y())) * k;
}

void PointerWidget::mousePressEvent(QMouseEvent* event)
{
    // The handler runs before the pointer is taken, as HeldPointer::Take requires. With a second
    // button already down, event->buttons() is more than the left one and Qt keeps the pointer.
    HeldMoves::Press();
    const EventPointer pointer(event->globalPosition());
    float x, y;
    Scaled(event->position(), event->globalPosition(), x, y);
    const std::int16_t button = ButtonCode(event->button()), shift = ShiftCode(event->modifiers());
    Dispatch([&] {
        if (control_.MouseDown)
            control_.MouseDown(button, shift, x, y);
    });
    // A press from the server that starts a drag: its moves come the short way (HeldPointer.h).
    if (control_.MouseMove && event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        event->spontaneous() && window()->windowHandle())
        HeldPointer::Take(*window()->windowHandle(), this, event->globalPosition().toPoint(),
                          static_cast<std::uint32_t>(event->timestamp()),
                          [this](const HeldPointer::Motion& m) { HeldMove(m); });
}

// Both routes end here, Qt's moves and the held ones, so a handler cannot tell them apart. The
// handler is looked up inside Dispatch, at the moment of the call.
void PointerWidget::Moved(QPointF local, QPointF global, std::int16_t buttons, std::int16_t shift)
{
    const EventPointer pointer(global);
    float x, y;
    Scaled(local, global, x, y);
    Dispatch([&] {
        if (control_.MouseMove)
            control_.MouseMove(buttons, shift, x, y);
    });
}

void PointerWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Qt's moves of a held gesture are older than the hold, which has shown where the pointer is since.
    if (HeldPointer::TakenBy(this))
        return;
    Moved(event->position(), event->globalPosition(), ButtonsCode(event->buttons()), ShiftCode(event->modifiers()));
}

void PointerWidget::HeldMove(const HeldPointer::Motion& m)
{
    // The server's mask as Qt would have reported it, for the same codes as Qt's moves.
    const std::uint16_t s = m.state;
    // X numbers the middle button 2 and the right one 3, while the program's codes are 4 and 2.
    // Going through Qt's flags and ButtonsCode keeps the two from being swapped.
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, s & XCB_BUTTON_MASK_1);
    buttons.setFlag(Qt::MiddleButton, s & XCB_BUTTON_MASK_2);
    buttons.setFlag(Qt::RightButton, s & XCB_BUTTON_MASK_3);
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, s & XCB_MOD_MASK_SHIFT);
    modifiers.setFlag(Qt::ControlModifier, s & XCB_MOD_MASK_CONTROL);
    modifiers.setFlag(Qt::AltModifier, s & XCB_MOD_MASK_1);
    // The motion is relative to the window, and the handler wants it relative to this widget: with
    // the widget at (100, 50), a motion at (120, 80) becomes (20, 30).
    Moved(QPointF(m.window - mapTo(window(), QPoint(0, 0))), QPointF(m.root), ButtonsCode(buttons),
          ShiftCode(modifiers));
}

void PointerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // On a release, Qt's buttons() no longer holds the button that came up, so NoButton means that
    // this was the last one. The Drop below is for a hold that has not already ended by itself.
    HeldMoves::Release(event->buttons() == Qt::NoButton);
    if (event->buttons() == Qt::NoButton)
        HeldPointer::Drop(this);
    const EventPointer pointer(event->globalPosition());
    float x, y;
    Scaled(event->position(), event->globalPosition(), x, y);
    const std::int16_t button = ButtonCode(event->button()), shift = ShiftCode(event->modifiers());
    // A click needs the left button, no other button still down and the pointer inside the widget;
    // let go outside, the control gets MouseUp alone. Click follows MouseUp, in a Dispatch of its
    // own.
    const bool click = event->button() == Qt::LeftButton && event->buttons() == Qt::NoButton &&
                       rect().contains(event->position().toPoint());
    Dispatch([&] {
        if (control_.MouseUp)
            control_.MouseUp(button, shift, x, y);
    });
    if (click)
        Dispatch(control_.Click);
}

PictureWidget::PictureWidget(PictureBox& box, QWidget* parent) : PointerWidget(box, parent), box_(box)
{
    setFocusPolicy(Qt::ClickFocus);        // a press takes the caret from a value field, so the keys go to the window
    setAttribute(Qt::WA_OpaquePaintEvent); // it paints its whole rectangle: the window need not paint under it
}

// Brings frame_ up to the box's drawing and tells whether the picture on screen changes by it. A
// removed drawing returns true once, so that the background is painted in its place, and false
// from then on.
bool PictureWidget::TakeDrawing()
{
    drawingChanged_ = false;
    if (!box_.HasDrawing()) {
        const bool had = !frame_.isNull();
        frame_ = QImage();
        shown_.clear();
        return had;
    }
    const Surface& s = box_.Drawing();
    // A still screen gives the same drawing tick after tick: compared as it is, it costs no conversion
    // and no repaint.
    if (!frame_.isNull() && frame_.width() == s.Width && frame_.height() == s.Height && s.Pixels == shown_)
        return false;
    // Kept both for the next comparison and as the source of the loop below, which reads Width *
    // Height pixels, row after row with no padding.
    shown_ = s.Pixels;
    if (frame_.width() != s.Width || frame_.height() != s.Height)
        frame_ = QImage(s.Width, s.Height, QImage::Format_RGB32);
    // COLORREF is 0x00BBGGRR, the image's pixel 0xFFRRGGBB.
    const COLORREF* from = shown_.data();
    uchar* const bits = frame_.bits(); // one detach, not one a row
    // In locals: the stores could alias the surface's fields, which would keep the loop from vectorising.
    const int width = s.Width, height = s.Height;
    const qsizetype stride = frame_.bytesPerLine();
    for (int y = 0; y < height; ++y, from += width) {
        QRgb* __restrict line = reinterpret_cast<QRgb*>(bits + static_cast<qsizetype>(y) * stride);
        const COLORREF* __restrict in = from;
        for (int x = 0; x < width; ++x) {
            const COLORREF c = in[x];
            // Red and blue change places, green stays and alpha is set: 0x00102030 becomes
            // 0xFF302010.
            line[x] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
        }
    }
    return true;
}

void PictureWidget::ShowDrawing()
{
    // The order matters: an unchanged drawing stops at the first or second test, and Qt is asked
    // for a repaint only when no gesture takes it.
    if (drawingChanged_ && TakeDrawing() && !HeldPaint::Take(*this))
        update();
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

// A picture or drawing could show other colours, so either rules out the single fill.
std::optional<QRgb> PictureWidget::Solid() const
{
    if (box_.Picture.Get() || box_.HasDrawing())
        return std::nullopt;
    return ColourOf(box_.BackColor).rgb();
}

// A paint can come before FinishEvent has called ShowDrawing, or find a frame of another size than
// the drawing. Taking the drawing here keeps such a paint from showing the old one.
void PictureWidget::CatchUp()
{
    if (drawingChanged_ || (box_.HasDrawing() && frame_.size() != QSize(box_.Drawing().Width, box_.Drawing().Height)))
        TakeDrawing();
}

// The pointer is to the widget's own frame, which the next TakeDrawing may overwrite or replace,
// so it must be used at once. A drawing smaller or larger than the widget goes through Paint
// instead.
const QImage* PictureWidget::Whole()
{
    CatchUp();
    // The drawing covers the box and no picture lies under it (the zoom view).
    if (box_.Picture.Get() || frame_.isNull() || frame_.size() != size())
        return nullptr;
    return &frame_;
}

void PictureWidget::Paint(QPainter& p)
{
    CatchUp();
    // The fill comes first because the widget is declared opaque: the picture and the drawing are
    // placed at the corner unscaled and may leave part of the rectangle bare. The drawing lies
    // over the picture.
    p.fillRect(rect(), ColourOf(box_.BackColor));
    if (const PictureRef& picture = box_.Picture; picture)
        p.drawPixmap(0, 0, PixmapFor(picture));
    if (!frame_.isNull())
        p.drawImage(0, 0, frame_);
}

FormWidget::FormWidget(Form& form) : PointerWidget(form, nullptr), form_(form)
{
    setWindowFlags(Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing the window must not make Qt quit by itself; closeEvent calls Quit with the result of
    // EndSession.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void FormWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColourOf(form_.BackColor));
    if (const PictureRef& picture = form_.Picture; picture)
        p.drawPixmap(0, 0, PixmapFor(picture));
    // Painted in the order of Controls(), so a later shape or line covers an earlier one. Kinds
    // with a widget of their own are passed over.
    for (Control* c : form_.Controls()) {
        if (c->Visible == False)
            continue;
        if (c->kind == Kind::Shape) {
            const auto& s = static_cast<Shape&>(*c);
            if (s.FillStyle == 0)
                p.fillRect(s.PixelLeft(), s.PixelTop(), s.PixelWidth(), s.PixelHeight(), ColourOf(s.FillColor));
        } else if (c->kind == Kind::Line) {
            const auto& l = static_cast<toolkit::Line&>(*c);
            const int w = std::max(1, l.BorderWidth.Get());
            // Upright and level lines are filled as rectangles that take in both end points, hence
            // the + 1. With x = 10, w = 3 and y from 5 to 8, the columns are 9 to 11 and the
            // height is 4.
            const int x1 = Px(l.X1), y1 = Px(l.Y1), x2 = Px(l.X2), y2 = Px(l.Y2);
            // A wide line is centred on its path, as the platform's pens are.
            if (x1 == x2)
                p.fillRect(x1 - w / 2, std::min(y1, y2), w, std::abs(y2 - y1) + 1, ColourOf(l.BorderColor));
            else if (y1 == y2)
                p.fillRect(std::min(x1, x2), y1 - w / 2, std::abs(x2 - x1) + 1, w, ColourOf(l.BorderColor));
            else {
                p.setPen(QPen(ColourOf(l.BorderColor), w));
                p.drawLine(x1, y1, x2, y2);
            }
        }
    }
}

// Taken from the screen position and the model's Left and Top, not from the local position: the
// window's move waits for FinishEvent, so the window may still be where the model no longer is.
// With the pointer at 500 and Left at pixel 480, x is 20 * TwipsPerPixel.
void FormWidget::Scaled(QPointF, QPointF global, float& x, float& y) const
{
    x = static_cast<float>((std::floor(global.x()) - Px(form_.Left)) * TwipsPerPixel);
    y = static_cast<float>((std::floor(global.y()) - Px(form_.Top)) * TwipsPerPixel);
}

void FormWidget::closeEvent(QCloseEvent* event)
{
    event->ignore(); // the unload path decides, and it always ends the program
    // From the window manager, at logout too: nobody may be there to answer a box.
    backend::Quit(EndSession(form_, vbFormControlMenu));
}

// Compared in whole pixels, so a Left or Top that falls between two pixels keeps its fraction when
// the window is where it was asked to be.
void FormWidget::moveEvent(QMoveEvent* event)
{
    // Keep the model's position where something else (a window manager) put the window.
    if (Px(form_.Left) != event->pos().x())
        form_.Left.SetQuietly(static_cast<float>(event->pos().x() * TwipsPerPixel));
    if (Px(form_.Top) != event->pos().y())
        form_.Top.SetQuietly(static_cast<float>(event->pos().y() * TwipsPerPixel));
}

bool FormWidget::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // Qt answers an exposure from its backing store, which lacks what a gesture painted itself.
    if (eventType == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F) == XCB_EXPOSE)
        HeldPaint::HandBack(*this);
    if (FormPeer* peer = PeerOf(form_); peer && eventType == "xcb_generic_event_t" &&
                                        peer->Moves().Swallow(message, static_cast<std::uint32_t>(winId())))
        return true;
    return PointerWidget::nativeEvent(eventType, message, result);
}

bool FormWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Dispatch(form_.Activate);
    return PointerWidget::event(event);
}

FormPeer::FormPeer(Form& form) : WidgetPeer(form, new FormWidget(form)), form_(form) { FormPeers()[&form] = this; }

// The controls are told first, so that a later change does not reach a peer that is gone. Deleting
// the form's widget deletes its child widgets with it.
FormPeer::~FormPeer()
{
    for (Control* c : form_.Controls())
        c->SetPeer(nullptr);
    form_.SetPeer(nullptr);
    FormPeers().erase(&form_);
    delete widget_;
}

FormPeer* PeerOf(Form& form)
{
    auto it = FormPeers().find(&form);
    return it == FormPeers().end() ? nullptr : it->second;
}

void FormPeer::Attach()
{
    // Holds the controls met so far that have a widget. A container that comes after its contents,
    // or has no widget (a timer, a shape), makes at() throw.
    std::map<Control*, QWidget*> widgets;
    for (Control* c : form_.Controls()) {
        QWidget* parent = c->Container ? widgets.at(c->Container) : widget_;
        std::unique_ptr<Peer> peer;
        QWidget* w = nullptr;
        switch (c->kind) {
        case Kind::PictureBox: {
            auto picture = std::make_unique<PicturePeer>(static_cast<PictureBox&>(*c), parent);
            w = picture->Widget();
            peer = std::move(picture);
            break;
        }
        case Kind::TextBox: {
            auto text = MakeTextPeer(static_cast<TextBox&>(*c), parent);
            w = text->Widget();
            peer = std::move(text);
            break;
        }
        case Kind::Image:
        case Kind::Label:
            w = new PointerWidget(*c, parent);
            peer = std::make_unique<WidgetPeer>(*c, w);
            break;
        case Kind::Timer:
            peer = std::make_unique<TimerPeer>(static_cast<Timer&>(*c));
            break;
        case Kind::Shape:
        case Kind::Line:
            peer = std::make_unique<GraphicPeer>(widget_);
            break;
        case Kind::Form:
            break;
        }
        if (w)
            widgets[c] = w;
        if (peer) {
            c->SetPeer(peer.get());
            // With every bit set, the new widget takes on the control's whole present state. The
            // control itself keeps only a plain pointer; peers_ owns the peer.
            peer->Changed(*c, ~0u);
            peers_.push_back(std::move(peer));
        }
    }
    // The form comes last because Changed may show the window, and its controls should be in place
    // by then. ApplyGeometry is for a form that stays hidden; if the window was shown, the
    // geometry has normally been applied already.
    form_.SetPeer(this);
    Changed(form_, ~0u);
    ApplyGeometry();
}

void FormPeer::Changed(Control&, unsigned what)
{
    // A pick move sets Left and then Top: the window moves once, when the event is done.
    if (what & ChangeGeometry)
        geometryPending_ = true;
    if (what & ChangeText)
        widget_->setWindowTitle(Latin1(form_.Caption));
    if (what & ChangeLook) {
        if (const PictureRef& icon = form_.Icon; icon)
            widget_->setWindowIcon(QIcon(PixmapFor(icon)));
        widget_->update();
    }
    if (what & ChangeToolTip)
        widget_->setToolTip(Latin1(form_.ToolTipText));
    if (what & ChangePointer)
        widget_->setCursor(CursorFor(form_));
    if (what & ChangeVisible) {
        if (form_.Visible != False && !widget_->isVisible()) {
            // Size and place are set before show(), so the window does not appear elsewhere first.
            // winId() creates the native window if there is none yet, which lets it be marked
            // before it is mapped.
            ApplyGeometry();
            TheScreen().MarkUtilityWindow(static_cast<std::uint32_t>(widget_->winId()));
            widget_->show();
            widget_->raise();
            widget_->activateWindow();
        } else if (form_.Visible == False && widget_->isVisible()) {
            widget_->hide();
        }
    }
}

void FormPeer::ApplyGeometry(bool flush)
{
    // Moves made during a hold may need settling once it is over, even when the model has not
    // changed since; without this test the early return would skip that.
    const bool settle = moves_.Unsettled() && !HeldMoves::Held();
    if (!geometryPending_ && !settle)
        return;
    geometryPending_ = false;
    // At least one pixel each way, since X has no window of zero width or height.
    const QSize size(std::max(1, form_.PixelWidth()), std::max(1, form_.PixelHeight()));
    if (widget_->size() != size)
        widget_->setFixedSize(size);
    const QPoint place(Px(form_.Left), Px(form_.Top));
    // The client's own position: moving the widget would ask the server three times for the frame a
    // borderless window does not have.
    if (QWindow* window = widget_->windowHandle(); window && widget_->isVisible()) {
        // Three ways for a visible window: the short one while held, one settling move after it,
        // and otherwise Qt's own, skipped when the window is already there. A hidden window only
        // has its widget's position set.
        if (HeldMoves::Held())
            moves_.Move(*window, place);
        else if (settle)
            moves_.Settle(*window, place);
        else if (window->position() != place)
            window->setPosition(place);
    } else if (widget_->pos() != place) {
        widget_->move(place);
    }
    if (flush)
        HeldPaint::Flush();
}

// Drawings come first, because ShowDrawing is what offers them to HeldPaint; the Paint below can
// then send them in this same event rather than the next. Widgets deleted meanwhile are skipped.
void FinishEvent()
{
    auto& changed = ChangedDrawings();
    for (const QPointer<PictureWidget>& picture : changed)
        if (picture)
            picture->ShowDrawing();
    changed.clear();
    // A held gesture's paint and move are queued, then sent together.
    for (auto& [form, peer] : FormPeers()) {
        peer->ApplyGeometry(false);
        HeldPaint::Paint(*peer->Widget());
    }
    HeldPaint::Flush();
}

// Without show, a hidden window stays hidden: it is raised among Qt's widgets, but the server is
// not asked to put it above the others.
void FormPeer::RaiseTopMost(bool show)
{
    if (show && !widget_->isVisible())
        widget_->show();
    widget_->raise();
    if (widget_->isVisible())
        TheScreen().AssertAbove(static_cast<std::uint32_t>(widget_->winId()));
}

} // namespace toolkit::qt
