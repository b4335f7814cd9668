// Qt widgets that mirror the toolkit's controls and feed their events.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/core/Backend.h"
#include "toolkit/qt/HeldMoves.h"
#include "toolkit/qt/HeldPaint.h"
#include "toolkit/qt/HeldPointer.h"

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QMouseEvent>
#include <QWidget>

#include <memory>
#include <vector>

namespace toolkit::qt {

// One of the program's pictures, read as the PNG it is.
QImage LoadPng(const QString& path);
QPixmap PixmapFor(const PictureRef& picture);
// Drops the pictures and cursors made so far, while the application object still exists.
void ReleaseResources();
QCursor CursorFor(const Control& control);
QColor ColourOf(COLORREF colour);
// The Shift argument of pointer and key events, from Qt's modifiers.
std::int16_t ShiftCode(Qt::KeyboardModifiers modifiers);
// The program's text is in its ANSI code page, Latin-1 here.
QString Latin1(const std::string& text);
using backend::FontPixels;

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
class PointerWidget : public QWidget {
public:
    PointerWidget(Control& control, QWidget* parent);
    ~PointerWidget() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The event's place in the units of the control's handlers.
    virtual void Scaled(QPointF local, QPointF global, float& x, float& y) const;
    Control& control_;

private:
    // A move the held pointer read from the server itself.
    void HeldMove(const HeldPointer::Motion& motion);
    void Moved(QPointF local, QPointF global, std::int16_t buttons, std::int16_t shift);
};

class PictureWidget final : public PointerWidget, public SelfPainting {
public:
    PictureWidget(PictureBox& box, QWidget* parent);
    // The drawing changed during this event: it is shown once the event is done, and only if it now
    // differs from what is on the screen (a tick on a still screen redraws the same zoom view).
    void DrawingChanged() { drawingChanged_ = true; }
    void ShowDrawing();
    void Paint(QPainter& painter) override;
    std::optional<QRgb> Solid() const override;
    const QImage* Whole() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool TakeDrawing(); // the drawing into frame_; true when it differs from what frame_ held
    void CatchUp();     // frame_ as the drawing is now, before it is shown
    PictureBox& box_;
    QImage frame_;                // what is shown
    std::vector<COLORREF> shown_; // the drawing frame_ was made from
    bool drawingChanged_ = false;
};

class FormWidget final : public PointerWidget {
public:
    explicit FormWidget(Form& form);

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override; // Keyboard.cpp
    bool event(QEvent* event) override;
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
    bool geometryPending_ = false;
    HeldMoves moves_;
    std::vector<std::unique_ptr<Peer>> peers_;
};

FormPeer* PeerOf(Form& form);
// Applies what the last event did: the windows' geometry, and the drawings that really changed.
void FinishEvent();

} // namespace toolkit::qt
