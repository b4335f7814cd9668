// What every widget peer shares: the peer that mirrors a control's geometry, visibility, tooltip and
// pointer, and the widget that turns Qt's mouse events into the control's handlers.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/core/Backend.h"
#include "toolkit/qt/HeldPointer.h"

#include <QMouseEvent>
#include <QWidget>

#include <cstdint>

namespace toolkit::qt {

// The Shift argument of pointer and key events, from Qt's modifiers.
std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers);
// A key by the platform's virtual-key code; 0 for a key the program names none of.
std::int16_t KeyCode(int qtKey);

// A widget that stands for one of the program's controls: assistive technology asks it what the
// control is, and the Tab order and the focus mark follow the control.
class ControlWidget {
public:
    virtual Control& Represented() const = 0;

protected:
    ~ControlWidget() = default;
};

// Shared by every widget peer: geometry, visibility, tooltip and pointer.
class WidgetPeer : public Peer {
public:
    WidgetPeer(Control& control, QWidget* widget) : control_(control), widget_(widget) {}
    void Changed(Control& control, unsigned what) override;
    QWidget* Widget() const { return widget_; }
    void SyncAll() { Changed(control_, ~0u); }

protected:
    virtual void Look(unsigned) {}
    Control& control_;
    QWidget* widget_;
};

// Mouse handling that every pointer-taking control shares: capture from press to release, and a
// click when the primary button comes up over the control.
class PointerWidget : public QWidget, public ControlWidget {
public:
    PointerWidget(Control& control, QWidget* parent);
    ~PointerWidget() override;
    Control& Represented() const override { return control_; }

protected:
    // Space and Enter press a focused control, as they press a button.
    void keyPressEvent(QKeyEvent* event) override;
    // The focus mark lies round the control, painted by what holds it.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The event's place in the units of the control's handlers.
    virtual void Scaled(QPointF local, QPointF global, float& x, float& y) const;
    Control& control_;

private:
    // A move the held pointer read from the server itself.
    void HeldMove(const HeldPointer::Motion& motion);
    // Hands a pointer event to one of the control's handlers, in its units, with the event's place
    // known to the screen meanwhile.
    void Send(const MouseHandler& slot, QPointF local, QPointF global, std::int16_t button, std::int16_t shift);
    void Moved(QPointF local, QPointF global, std::int16_t buttons, std::int16_t shift);
    // A press of the primary button whose release Qt did not pass on: under XWayland Qt sometimes
    // drops the release that ends a drag over another client's surface and goes on with moves that
    // hold no button, which the control would take for the drag going on.
    void LostRelease(std::int16_t shift);
    // While the primary button is held: a picture that came late for a read of the last move lets that
    // move be heard again, so it reads what it missed (XScreen::PixelsArrived).
    void Hold(bool held);
    bool leftHeld_ = false;
    QPointF heldLocal_, heldGlobal_; // the held press's last place
    std::int16_t heldShift_ = 0;
    bool heldMoved_ = false; // since the press
};

} // namespace toolkit::qt
