#include "toolkit/qt/Form.h"

#include "toolkit/core/Backend.h"
#include "toolkit/qt/HeldPaint.h"
#include "toolkit/qt/Picture.h"
#include "toolkit/qt/Resources.h"
#include "toolkit/qt/ValueField.h"
#include "toolkit/qt/XScreen.h"

#include <QCloseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <map>

namespace toolkit::qt {

namespace {
std::map<Form*, FormPeer*>& FormPeers()
{
    static std::map<Form*, FormPeer*> peers;
    return peers;
}

using backend::Px;

class TimerPeer final : public Peer {
public:
    explicit TimerPeer(Timer& timer) : timer_(timer)
    {
        QObject::connect(&qtimer_, &QTimer::timeout, [this] { Dispatch(timer_.Tick); });
    }
    void Changed(Control&, unsigned) override
    {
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

// Shapes and lines are painted by the window itself, under every other control.
class GraphicPeer final : public Peer {
public:
    explicit GraphicPeer(QWidget* form) : form_(form) {}
    void Changed(Control&, unsigned) override { form_->update(); }

private:
    QWidget* form_;
};
} // namespace

FormWidget::FormWidget(Form& form) : PointerWidget(form, nullptr), form_(form)
{
    setWindowFlags(Qt::Window | Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_QuitOnClose, false);
}

void FormWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ColourOf(form_.BackColor));
    if (const PictureRef& picture = form_.Picture; picture)
        p.drawPixmap(0, 0, ScaledPixmapFor(picture));
    for (Control* c : form_.Controls()) {
        if (c->Visible == False)
            continue;
        if (c->kind == Kind::Shape) {
            const auto& s = static_cast<Shape&>(*c);
            if (s.FillStyle == 0)
                p.fillRect(s.PixelLeft(), s.PixelTop(), s.PixelWidth(), s.PixelHeight(), ColourOf(s.FillColor));
        } else if (c->kind == Kind::Line) {
            const auto& l = static_cast<toolkit::Line&>(*c);
            // Laid out as at a scale of 1, then each pixel a block, as the skin under it.
            const int k = WindowScale(), w = std::max(1, l.BorderWidth.Get());
            const auto one = [](float twips) { return static_cast<int>(std::lround(twips / 15.0f)); };
            const int x1 = one(l.X1), y1 = one(l.Y1), x2 = one(l.X2), y2 = one(l.Y2);
            // A wide line is centred on its path, as the platform's pens are.
            if (x1 == x2)
                p.fillRect(k * (x1 - w / 2), k * std::min(y1, y2), k * w, k * (std::abs(y2 - y1) + 1),
                           ColourOf(l.BorderColor));
            else if (y1 == y2)
                p.fillRect(k * std::min(x1, x2), k * (y1 - w / 2), k * (std::abs(x2 - x1) + 1), k * w,
                           ColourOf(l.BorderColor));
            else {
                p.setPen(QPen(ColourOf(l.BorderColor), k * w));
                p.drawLine(k * x1, k * y1, k * x2, k * y2);
            }
        }
    }
}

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
            peer->Changed(*c, ~0u);
            peers_.push_back(std::move(peer));
        }
    }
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
    const bool settle = moves_.Unsettled() && !HeldMoves::Held();
    if (!geometryPending_ && !settle)
        return;
    geometryPending_ = false;
    const QSize size(std::max(1, form_.PixelWidth()), std::max(1, form_.PixelHeight()));
    if (widget_->size() != size)
        widget_->setFixedSize(size);
    const QPoint place(Px(form_.Left), Px(form_.Top));
    // The client's own position: moving the widget would ask the server three times for the frame a
    // borderless window does not have.
    if (QWindow* window = widget_->windowHandle(); window && widget_->isVisible()) {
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

void FinishEvent()
{
    ShowChangedDrawings();
    // A held gesture's paint and move are queued, then sent together.
    for (auto& [form, peer] : FormPeers()) {
        peer->ApplyGeometry(false);
        HeldPaint::Paint(*peer->Widget());
    }
    HeldPaint::Flush();
}

void FormPeer::RaiseTopMost(bool show)
{
    if (show && !widget_->isVisible())
        widget_->show();
    widget_->raise();
    if (widget_->isVisible())
        TheScreen().AssertAbove(static_cast<std::uint32_t>(widget_->winId()));
}

} // namespace toolkit::qt
