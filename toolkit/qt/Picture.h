// The picture boxes: a background picture and a drawing, shown once the event that drew it is done.
#pragma once

#include "toolkit/Controls.h"
#include "toolkit/qt/HeldPaint.h"
#include "toolkit/qt/Widget.h"

#include <QImage>

#include <optional>
#include <vector>

namespace toolkit::qt {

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

class PicturePeer final : public WidgetPeer {
public:
    PicturePeer(PictureBox& box, QWidget* parent);
    void Changed(Control& control, unsigned what) override;
};

// Shows the drawings that changed during the event just handled.
void ShowChangedDrawings();

} // namespace toolkit::qt
