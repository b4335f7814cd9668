#include "toolkit/qt/Picture.h"

#include "toolkit/qt/Accessible.h"
#include "toolkit/qt/Resources.h"

#include <QPainter>
#include <QPointer>

#include <algorithm>

namespace toolkit::qt {

namespace {
// Drawings that changed during the event being handled, shown when it is done.
std::vector<QPointer<PictureWidget>>& ChangedDrawings()
{
    static std::vector<QPointer<PictureWidget>> widgets;
    return widgets;
}
} // namespace

PicturePeer::PicturePeer(PictureBox& box, QWidget* parent) : WidgetPeer(box, new PictureWidget(box, parent)) {}

void PicturePeer::Changed(Control& control, unsigned what)
{
    if (what & ChangeSurface) {
        auto* picture = static_cast<PictureWidget*>(widget_);
        picture->DrawingChanged();
        auto& changed = ChangedDrawings();
        if (std::find(changed.begin(), changed.end(), picture) == changed.end())
            changed.emplace_back(picture);
        what &= ~static_cast<unsigned>(ChangeSurface);
    }
    WidgetPeer::Changed(control, what);
}

void ShowChangedDrawings()
{
    auto& changed = ChangedDrawings();
    for (const QPointer<PictureWidget>& picture : changed)
        if (picture)
            picture->ShowDrawing();
    changed.clear();
}

PictureWidget::PictureWidget(PictureBox& box, QWidget* parent) : PointerWidget(box, parent), box_(box)
{
    setFocusPolicy(Qt::ClickFocus);        // a press takes the caret from a value field, so the keys go to the window
    setAttribute(Qt::WA_OpaquePaintEvent); // it paints its whole rectangle: the window need not paint under it
}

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
            line[x] = 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
        }
    }
    return true;
}

void PictureWidget::ShowDrawing()
{
    if (drawingChanged_ && TakeDrawing() && !HeldPaint::Take(*this))
        update();
}

void PictureWidget::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    Paint(p);
}

std::optional<QRgb> PictureWidget::Solid() const
{
    if (box_.Picture.Get() || box_.HasDrawing() || FocusMarkShown(*this))
        return std::nullopt;
    return ColourOf(box_.BackColor).rgb();
}

void PictureWidget::CatchUp()
{
    if (drawingChanged_ || (box_.HasDrawing() && frame_.size() != QSize(box_.Drawing().Width, box_.Drawing().Height)))
        TakeDrawing();
}

const QImage* PictureWidget::Whole()
{
    CatchUp();
    // The drawing covers the box and no picture lies under it (the zoom view), nor a focus mark over it.
    if (box_.Picture.Get() || frame_.isNull() || frame_.size() != size() || FocusMarkShown(*this))
        return nullptr;
    return &frame_;
}

void PictureWidget::Paint(QPainter& p)
{
    CatchUp();
    p.fillRect(rect(), ColourOf(box_.BackColor));
    if (const PictureRef& picture = box_.Picture; picture)
        p.drawPixmap(0, 0, ScaledPixmapFor(picture));
    if (!frame_.isNull())
        p.drawImage(0, 0, frame_);
    PaintOwnFocusMark(p, *this);
    PaintChildFocusMark(p, *this); // the About panel's faces
}

} // namespace toolkit::qt
