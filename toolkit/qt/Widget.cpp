#include "toolkit/qt/Widget.h"

#include "toolkit/qt/Accessible.h"
#include "toolkit/qt/HeldMoves.h"
#include "toolkit/qt/HeldPaint.h"
#include "toolkit/qt/Resources.h"
#include "toolkit/qt/Screen.h"

#include <xcb/xcb.h>

#include <cmath>

namespace toolkit::qt {

namespace {
// A button beyond these three gives 0, and its press and release still reach the handlers with
// that code.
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

// A move reports all the buttons held, as a sum of bits: left and middle together give 1 | 4 = 5.
std::int16_t ButtonsCode(Qt::MouseButtons b)
{
    return static_cast<std::int16_t>(((b & Qt::LeftButton) ? 1 : 0) | ((b & Qt::RightButton) ? 2 : 0) |
                                     ((b & Qt::MiddleButton) ? 4 : 0));
}

// The pointer as the mouse event being handled reports it, which the server sent with the event: a
// pick's GetCursorPos answers from it (backend::EventPointer).
POINT EventPlace(QPointF global)
{
    return POINT{static_cast<LONG>(std::floor(global.x())), static_cast<LONG>(std::floor(global.y()))};
}
} // namespace

std::int16_t ShiftCode(Qt::KeyboardModifiers m)
{
    return static_cast<std::int16_t>(((m & Qt::ShiftModifier) ? vbShiftMask : 0) |
                                     ((m & Qt::ControlModifier) ? vbCtrlMask : 0) |
                                     ((m & Qt::AltModifier) ? vbAltMask : 0));
}

void WidgetPeer::Changed(Control& c, unsigned what)
{
    if (what & (ChangeGeometry | ChangeVisible | ChangeAccessible))
        NoteLayoutChange();
    if (what & ChangeGeometry)
        widget_->setGeometry(c.PixelLeft(), c.PixelTop(), c.PixelWidth(), c.PixelHeight());
    if (what & ChangeVisible) {
        widget_->setVisible(c.Visible != False);
        widget_->setEnabled(c.Enabled != False);
    }
    if (what & ChangeToolTip)
        widget_->setToolTip(Latin1(c.ToolTipText));
    if (what & ChangePointer)
        widget_->setCursor(CursorFor(c));
    if ((what & ChangeAccessible) && !widget_->isWindow()) {
        // A Tab stop takes the focus from the keyboard; a picture box from a press as well, so the keys
        // go to the window rather than a value field.
        if (c.TabIndex >= 0)
            widget_->setFocusPolicy(c.kind == Kind::PictureBox ? Qt::StrongFocus : Qt::TabFocus);
        else if (c.kind != Kind::PictureBox)
            widget_->setFocusPolicy(Qt::NoFocus);
    }
    // A tooltip names a control that has no name of its own, a caption a label.
    NoteAccessibleChange(widget_, what & (ChangeAccessible | ChangeToolTip | (c.kind == Kind::Label ? ChangeText : 0u)),
                         what & ChangeAccessible);
    if (what & (ChangeLook | ChangeText | ChangeSurface)) {
        Look(what);
        if (!HeldPaint::Take(*widget_))
            widget_->update();
    }
}

PointerWidget::PointerWidget(Control& control, QWidget* parent) : QWidget(parent), control_(control)
{
    setMouseTracking(true); // moves without a button reach the program too
}

PointerWidget::~PointerWidget()
{
    HeldPointer::Drop(this);
    Hold(false);
}

void PointerWidget::Hold(bool held)
{
    if (held == leftHeld_)
        return;
    leftHeld_ = held;
    heldMoved_ = false;
    // Only a move is heard again: before the first there is no point of the pick to read.
    if (held)
        TheScreen().OnPixelsArrived([this] {
            if (heldMoved_)
                Moved(heldLocal_, heldGlobal_, vbLeftButton, heldShift_);
        });
    else
        TheScreen().OnPixelsArrived(nullptr);
}

void PointerWidget::Scaled(QPointF local, QPointF, float& x, float& y) const
{
    const bool pixels = control_.kind == Kind::PictureBox && static_cast<PictureBox&>(control_).ScaleMode == vbPixels;
    const float k = pixels ? 1.0f : static_cast<float>(TwipsPerPixel);
    // Whole pixels are taken before scaling: 10.7 goes out as 10 in a pixel-scaled picture box and
    // as 10 * TwipsPerPixel elsewhere.
    x = static_cast<float>(std::floor(local.x())) * k;
    y = static_cast<float>(std::floor(local.y())) * k;
}

void PointerWidget::Send(const MouseHandler& slot, QPointF local, QPointF global, std::int16_t button,
                         std::int16_t shift)
{
    const backend::EventPointer pointer(EventPlace(global));
    float x, y;
    Scaled(local, global, x, y);
    Dispatch([&] {
        if (slot)
            slot(button, shift, x, y);
    });
}

void PointerWidget::focusInEvent(QFocusEvent* event)
{
    UpdateFocusMark(*this);
    QWidget::focusInEvent(event);
}

void PointerWidget::focusOutEvent(QFocusEvent* event)
{
    UpdateFocusMark(*this);
    QWidget::focusOutEvent(event);
}

void PointerWidget::keyPressEvent(QKeyEvent* event)
{
    KeysInUse(true);
    const std::int16_t code = KeyCode(event->key());
    const std::int16_t shift = ShiftCode(event->modifiers());
    if (!isWindow() && code != 0) {
        if (control_.KeyDown) {
            event->accept();
            Dispatch([&] { control_.KeyDown(code, shift); });
            return;
        }
        if (control_.Click && (code == vbKeySpace || code == vbKeyReturn) && !event->isAutoRepeat() &&
            (shift & (vbCtrlMask | vbAltMask)) == 0) {
            event->accept();
            Dispatch(control_.Click);
            return;
        }
    }
    QWidget::keyPressEvent(event); // on to the window
}

void PointerWidget::mousePressEvent(QMouseEvent* event)
{
    KeysInUse(false);
    HeldMoves::Press();
    if (event->button() == Qt::LeftButton) {
        heldLocal_ = event->position();
        heldGlobal_ = event->globalPosition();
        heldShift_ = ShiftCode(event->modifiers());
        Hold(true);
    }
    Send(control_.MouseDown, event->position(), event->globalPosition(), ButtonCode(event->button()),
         ShiftCode(event->modifiers()));
    // A press from the server that starts a drag: its moves come the short way (HeldPointer.h).
    if (control_.MouseMove && event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        event->spontaneous() && window()->windowHandle())
        HeldPointer::Take(*window()->windowHandle(), this, event->globalPosition().toPoint(),
                          static_cast<std::uint32_t>(event->timestamp()),
                          [this](const HeldPointer::Motion& m) { HeldMove(m); });
}

void PointerWidget::Moved(QPointF local, QPointF global, std::int16_t buttons, std::int16_t shift)
{
    if (leftHeld_ && !(buttons & vbLeftButton))
        LostRelease(shift);
    if (leftHeld_) {
        heldLocal_ = local;
        heldGlobal_ = global;
        heldShift_ = shift;
        heldMoved_ = true;
    }
    Send(control_.MouseMove, local, global, buttons, shift);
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
    // X counts middle as button 2 and right as 3, while the codes are 4 and 2, so the buttons are
    // matched by name.
    Qt::MouseButtons buttons;
    buttons.setFlag(Qt::LeftButton, s & XCB_BUTTON_MASK_1);
    buttons.setFlag(Qt::MiddleButton, s & XCB_BUTTON_MASK_2);
    buttons.setFlag(Qt::RightButton, s & XCB_BUTTON_MASK_3);
    Qt::KeyboardModifiers modifiers;
    modifiers.setFlag(Qt::ShiftModifier, s & XCB_MOD_MASK_SHIFT);
    modifiers.setFlag(Qt::ControlModifier, s & XCB_MOD_MASK_CONTROL);
    modifiers.setFlag(Qt::AltModifier, s & XCB_MOD_MASK_1);
    // The motion's place is relative to the top-level window: (120, 80) over a widget at (100, 50)
    // becomes (20, 30).
    Moved(QPointF(m.window - mapTo(window(), QPoint(0, 0))), QPointF(m.root), ButtonsCode(buttons),
          ShiftCode(modifiers));
}

// The release the control never heard of, where the held press was last seen.
void PointerWidget::LostRelease(std::int16_t shift)
{
    Hold(false);
    HeldMoves::Release(true);
    HeldPointer::Drop(this);
    Send(control_.MouseUp, heldLocal_, heldGlobal_, vbLeftButton, shift);
}

void PointerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Hold(false);
    HeldMoves::Release(event->buttons() == Qt::NoButton);
    if (event->buttons() == Qt::NoButton)
        HeldPointer::Drop(this);
    const bool click = event->button() == Qt::LeftButton && event->buttons() == Qt::NoButton &&
                       rect().contains(event->position().toPoint());
    Send(control_.MouseUp, event->position(), event->globalPosition(), ButtonCode(event->button()),
         ShiftCode(event->modifiers()));
    if (click)
        Dispatch(control_.Click);
}

} // namespace toolkit::qt
