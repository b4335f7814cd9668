// The program's window: the widget that paints the form's shapes and lines under its controls, and
// the peer that makes every control's peer and moves the window as the form says.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/core/Attach.h"
#include "toolkit/qt/HeldMoves.h"
#include "toolkit/qt/Widget.h"

#include <memory>
#include <vector>

namespace toolkit::qt {

class FormWidget final : public PointerWidget {
public:
    explicit FormWidget(Form& form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // Keyboard.cpp
    bool event(QEvent* event) override;
    // Tab and Shift+Tab visit the controls the form orders, those the user can reach.
    bool focusNextPrevChild(bool next) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    // From the pointer's screen position and where the window is meant to be, so a drag does not
    // jitter while the server has yet to move the window.
    void Scaled(QPointF local, QPointF global, float& x, float& y) const override;

private:
    Form& form_;
};

class FormPeer final : public WidgetPeer {
public:
    explicit FormPeer(Form& form);
    ~FormPeer() override;
    void Changed(Control& control, unsigned what) override;
    void Attach(); // the peers of every control, then a first sync
    void RaiseTopMost(bool show);
    // Moves and sizes the window as the form says; flush false leaves a held move queued, for the
    // caller to send with what else it queues.
    void ApplyGeometry(bool flush = true);
    HeldMoves& Moves() { return moves_; }

private:
    Form& form_;
    PendingGeometry geometry_;
    HeldMoves moves_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

FormPeer* PeerOf(Form& form);
// Applies what the last event did: the windows' geometry, and the drawings that really changed.
void FinishEvent();

} // namespace toolkit::qt
