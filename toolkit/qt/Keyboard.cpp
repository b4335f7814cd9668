// Keys for the window: the arrows by their virtual-key codes, and the keyboard taken for a gesture.
#include "toolkit/core/Backend.h"
#include "toolkit/qt/Accessible.h"
#include "toolkit/qt/Form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace toolkit::qt {

std::int16_t KeyCode(int key)
{
    // Letters keep their codes: Qt's are the platform's.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<std::int16_t>(key);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return vbKeyReturn;
    case Qt::Key_Space:
        return vbKeySpace;
    case Qt::Key_Plus:
    case Qt::Key_Equal: // + without Shift
        return vbKeyAdd;
    case Qt::Key_Minus:
        return vbKeySubtract;
    case Qt::Key_F1:
        return vbKeyF1;
    case Qt::Key_Escape:
        return vbKeyEscape;
    case Qt::Key_Left:
        return vbKeyLeft;
    case Qt::Key_Up:
        return vbKeyUp;
    case Qt::Key_Right:
        return vbKeyRight;
    case Qt::Key_Down:
        return vbKeyDown;
    case Qt::Key_Menu:
        return vbKeyApps;
    case Qt::Key_F10:
        return vbKeyF10;
    default:
        return 0;
    }
}

void FormWidget::keyPressEvent(QKeyEvent* event)
{
    KeysInUse(true);
    const std::int16_t code = KeyCode(event->key());
    // A key a value field passed on (Up and Down mean nothing to one line) is still the field's, as
    // it would be on Windows; a taken keyboard is the window's whatever holds the caret.
    const bool fieldsKey = qobject_cast<QLineEdit*>(QApplication::focusWidget()) && QWidget::keyboardGrabber() != this;
    if (code == 0 || !form_.KeyDown || fieldsKey) {
        PointerWidget::keyPressEvent(event);
        return;
    }
    const std::int16_t shift = ShiftCode(event->modifiers());
    event->accept();
    Dispatch([&] { form_.KeyDown(code, shift); });
}

} // namespace toolkit::qt

namespace toolkit::backend {

void TakeKeyboard(Form& form, bool take)
{
    qt::FormPeer* peer = qt::PeerOf(form);
    if (!peer)
        return;
    // Qt's own grab: the keys then come to its connection, and to this window whatever has the focus.
    if (take)
        peer->Widget()->grabKeyboard();
    else if (QWidget::keyboardGrabber() == peer->Widget())
        peer->Widget()->releaseKeyboard();
}

} // namespace toolkit::backend
