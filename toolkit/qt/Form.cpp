#include "toolkit/qt/Form.h"

#include "toolkit/core/Attach.h"
#include "toolkit/core/Backend.h"
#include "toolkit/core/Decoration.h"
#include "toolkit/core/TimerPeer.h"
#include "toolkit/qt/AboveFullScreen.h"
#include "toolkit/qt/Accessible.h"
#include "toolkit/qt/HeldPaint.h"
#include "toolkit/qt/Picture.h"
#include "toolkit/qt/Resources.h"
#include "toolkit/qt/ValueField.h"
#include "toolkit/qt/Screen.h"

#include <QCloseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <map>

namespace toolkit::qt {

namespace {
// Owns nothing: a FormPeer enters itself when constructed and leaves in its destructor.
std::map<Form*, FormPeer*>& FormPeers()
{
    static std::map<Form*, FormPeer*> peers;
    return peers;
}

using backend::Px;

class TimerPeer final : public TimerPeerBase {
public:
    explicit TimerPeer(Timer& timer) : TimerPeerBase(timer)
    {
        // The lambda's this cannot outlive the connection, because qtimer_ is a member and takes
        // the connection with it.
        QObject::connect(&qtimer_, &QTimer::timeout, [this] { Dispatch(Owner().Tick); });
    }

private:
    void Start(unsigned milliseconds) override { qtimer_.start(static_cast<int>(milliseconds)); }
    void Stop() override { qtimer_.stop(); }
    QTimer qtimer_;
};

// Shapes and lines are painted by the window itself, under every other control.
class GraphicPeer final : public Peer {
public:
    explicit GraphicPeer(QWidget* form) : form_(form) {}
    // A shape or line has no widget of its own, so whatever changed, the whole form is repainted.
    void Changed(Control&, unsigned) override { form_->update(); }

private:
    QWidget* form_;
};
class QtDecorationPainter final : public DecorationPainter {
public:
    explicit QtDecorationPainter(QPainter& p) : p_(p) {}
    void Fill(const PixelRect& r, COLORREF colour) override { p_.fillRect(r.x, r.y, r.w, r.h, ColourOf(colour)); }
    void Line(int x1, int y1, int x2, int y2, COLORREF colour, int width) override
    {
        // The pen stays set on the shared painter; Fill is unaffected, since fillRect brings its
        // own colour.
        p_.setPen(QPen(ColourOf(colour), width));
        p_.drawLine(x1, y1, x2, y2);
    }

private:
    QPainter& p_;
};

// What the window makes for each kind of control; a control inside another goes into its widget.
class QtPeerMaker final : public PeerMaker {
public:
    explicit QtPeerMaker(QWidget* form) : form_(form) {}
    std::unique_ptr<Peer> MakePicture(PictureBox& box) override
    {
        auto picture = std::make_unique<PicturePeer>(box, ParentOf(box));
        widgets_[&box] = picture->Widget();
        return picture;
    }
    std::unique_ptr<Peer> MakeText(TextBox& box) override
    {
        auto text = MakeTextPeer(box, ParentOf(box));
        widgets_[&box] = text->Widget();
        return text;
    }
    std::unique_ptr<Peer> MakeLight(Control& c) override
    {
        QWidget* w = new PointerWidget(c, ParentOf(c));
        widgets_[&c] = w;
        return std::make_unique<WidgetPeer>(c, w);
    }
    std::unique_ptr<Peer> MakeGraphic(Control&) override { return std::make_unique<GraphicPeer>(form_); }
    std::unique_ptr<Peer> MakeTimer(Timer& timer) override { return std::make_unique<TimerPeer>(timer); }

private:
    // A container's widget must be in widgets_ before its children are made, or at() throws.
    // Graphics and timers are not entered there, so they cannot contain controls.
    QWidget* ParentOf(const Control& c) const { return c.Container ? widgets_.at(c.Container) : form_; }
    QWidget* form_;
    std::map<Control*, QWidget*> widgets_;
};
} // namespace

FormWidget::FormWidget(Form& form) : PointerWidget(form, nullptr), form_(form)
{
    setWindowFlags(Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Closing this window must not make Qt quit by itself; closeEvent does that with the exit code
    // from EndSession.
    setAttribute(Qt::WA_QuitOnClose, false);
}

void FormWidget::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Around the controls the paint's clip is many rectangles, and Qt splits a fill through such a clip
    // among threads it starts for the purpose, three more at every start. One
    // rectangle at a time, the colour and the skin are plain copies on this thread.
    const QColor back = ColourOf(form_.BackColor);
    const PictureRef& picture = form_.Picture;
    const QPixmap skin = picture ? ScaledPixmapFor(picture) : QPixmap();
    for (const QRect& r : event->region()) {
        p.setClipRect(r);
        p.fillRect(r, back);
        if (!skin.isNull())
            p.drawPixmap(0, 0, skin);
    }
    p.setClipping(false);
    QtDecorationPainter decorations(p);
    for (Control* c : form_.Controls())
        if (c->Visible != False)
            PaintDecoration(*c, decorations);
    PaintChildFocusMark(p, *this);
}

// With the pointer at global x 310.6 and Left at pixel 100, x is 310 - 100 = 210 pixels, turned
// into twips. The local position is ignored.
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

// The comparison is in pixels, so a Left or Top in twips that already falls on the reported pixel
// keeps its exact value.
void FormWidget::moveEvent(QMoveEvent* event)
{
    // Keep the model's position where something else (a window manager) put the window.
    if (Px(form_.Left) != event->pos().x())
        form_.Left.SetQuietly(static_cast<float>(event->pos().x() * TwipsPerPixel));
    if (Px(form_.Top) != event->pos().y())
        form_.Top.SetQuietly(static_cast<float>(event->pos().y() * TwipsPerPixel));
}

// The mask 0x7F drops the bit that marks an event sent by another client, so such an exposure
// counts too. The exposure still goes on to Qt after HandBack.
bool FormWidget::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    // Qt answers an exposure from its backing store, which lacks what a gesture painted itself.
    if (eventType == "xcb_generic_event_t" &&
        (static_cast<const xcb_generic_event_t*>(message)->response_type & 0x7F) == XCB_EXPOSE)
        HeldPaint::HandBack(*this);
    // The peer can be null, as the widget exists before its FormPeer is registered and is deleted
    // after it is erased.
    if (FormPeer* peer = PeerOf(form_); peer && eventType == "xcb_generic_event_t" &&
                                        peer->Moves().Swallow(message, static_cast<std::uint32_t>(winId())))
        return true;
    return PointerWidget::nativeEvent(eventType, message, result);
}

bool FormWidget::focusNextPrevChild(bool next) { return FocusNext(form_, next); }

bool FormWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        Dispatch(form_.Activate);
    return PointerWidget::event(event);
}

FormPeer::FormPeer(Form& form) : WidgetPeer(form, new FormWidget(form)), form_(form)
{
    InstallAccessibility();
    FormPeers()[&form] = this;
}

// Controls and form let go of their peers first. The members of peers_ are destroyed only after
// this body, when widget_ is gone, so their destructors must not touch the form's widget.
FormPeer::~FormPeer()
{
    for (Control* c : form_.Controls())
        c->SetPeer(nullptr);
    form_.SetPeer(nullptr);
    FormPeers().erase(&form_);
    StopKeepingAboveFullScreen();
    delete widget_;
}

FormPeer* PeerOf(Form& form)
{
    auto it = FormPeers().find(&form);
    return it == FormPeers().end() ? nullptr : it->second;
}

void FormPeer::Attach()
{
    QtPeerMaker maker(widget_);
    AttachPeers(form_, *this, maker, peers_);
    ApplyGeometry();
}

void FormPeer::Changed(Control&, unsigned what)
{
    geometry_.Note(what);
    if (what & (ChangeGeometry | ChangeVisible)) // the window's width clips the zoom area off, or back
        NoteLayoutChange();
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
            ApplyGeometry();
            TheScreen().MarkUtilityWindow(static_cast<std::uint32_t>(widget_->winId()));
            widget_->show();
            widget_->raise();
            widget_->activateWindow();
            KeepFocusReachable(form_);
            KeepAboveFullScreen(*widget_);
        } else if (form_.Visible == False && widget_->isVisible()) {
            widget_->hide();
        }
    }
}

void FormPeer::ApplyGeometry(bool flush)
{
    // A release changes neither Left nor Top, yet Qt must still learn where the held moves ended,
    // so settle alone is reason enough to go on.
    const bool settle = moves_.Unsettled() && !HeldMoves::Held();
    if (!geometry_.Take() && !settle)
        return;
    // X refuses a window with a zero side: a form of 0 by 40 pixels becomes 1 by 40.
    const QSize size(std::max(1, form_.PixelWidth()), std::max(1, form_.PixelHeight()));
    if (widget_->size() != size)
        widget_->setFixedSize(size);
    const QPoint place(Px(form_.Left), Px(form_.Top));
    // The client's own position: moving the widget would ask the server three times for the frame a
    // borderless window does not have.
    if (QWindow* window = widget_->windowHandle(); window && widget_->isVisible()) {
        // Dragged from x 100 to 140 and 180, the window gets two Move calls while Qt still
        // believes 100; after the release Settle finds 100 differs from 180 and has Qt set it.
        if (HeldMoves::Held())
            moves_.Move(*window, place);
        else if (settle)
            moves_.Settle(*window, place);
        else if (window->position() != place)
            window->setPosition(place);
    } else if (widget_->pos() != place) {
        // A hidden window takes this path even when settle is true; moves_ then stays unsettled
        // until a call finds the window visible.
        widget_->move(place);
    }
    if (flush)
        HeldPaint::Flush();
}

void FinishEvent()
{
    ShowChangedDrawings();
    // A held gesture's paint and move are queued, then sent together.
    for (auto& [form, peer] : FormPeers()) {
        peer->ApplyGeometry(false);
        HeldPaint::Paint(*peer->Widget());
        if (!HeldMoves::Held()) // no focus moves in the middle of a gesture
            KeepFocusReachable(*form);
    }
    HeldPaint::Flush();
    SendAccessibleChanges();
}

// With show false a hidden window stays hidden, and the screen is not asked to put it above
// others.
void FormPeer::RaiseTopMost(bool show)
{
    if (show && !widget_->isVisible())
        widget_->show();
    widget_->raise();
    if (widget_->isVisible())
        TheScreen().AssertAbove(static_cast<std::uint32_t>(widget_->winId()));
}

} // namespace toolkit::qt
