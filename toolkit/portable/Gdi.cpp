// The screen calls on a system without them: the screen read through the backend's ScreenSource,
// picture-box drawings kept as Surfaces that the backend's peers paint.
#include "toolkit/core/Gdi.h"

#include "toolkit/core/Backend.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

struct ToolkitDeviceContext {
    enum class Kind { Screen, Surface } kind = Kind::Screen;
    toolkit::PictureBox* box = nullptr;
    // The part on the screen of the last square read from it, good for the rest of the event that
    // read it. Only that part is held: however large the square asked for, no more than the screen.
    std::vector<COLORREF> cache;
    int cacheX = 0, cacheY = 0, cacheW = 0, cacheH = 0;
    std::uint64_t cacheSerial = 0;
    bool cached = false;
};

namespace toolkit::gdi {

namespace {
bool IsScreen(HDC dc) { return IsScreenContext(dc); }

COLORREF Apply(COLORREF dest, COLORREF pen, int drawMode)
{
    switch (drawMode) {
    case R2_MERGEPENNOT:
        return (pen | ~dest) & 0x00FFFFFFu;
    default:
        return pen & 0x00FFFFFFu;
    }
}

constexpr const char* OffEveryMonitor = "the point lies on no monitor";

bool OnMonitor(backend::ScreenSource& screen, long long x, long long y)
{
    return x >= 0 && y >= 0 && x < screen.Width() && y < screen.Height() &&
           screen.OnMonitor(static_cast<int>(x), static_cast<int>(y));
}

// Reads the part of a rectangle that lies on the screen into the context's cache; false, said, when
// it could not be read. The rectangle is the screen around its middle: one whose middle no monitor
// shows is not read, as that pixel itself would not be.
bool ReadScreen(HDC dc, int x, int y, int w, int h)
{
    backend::ScreenSource& screen = backend::Screen();
    dc->cacheSerial = EventSerial();
    dc->cached = false;
    if (!OnMonitor(screen, static_cast<long long>(x) + w / 2, static_cast<long long>(y) + h / 2)) {
        ReadFailed(OffEveryMonitor);
        return false;
    }
    // In 64 bits: a rectangle far larger than the screen must not wrap round.
    const long long x0 = std::max<long long>(x, 0), y0 = std::max<long long>(y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + w, screen.Width());
    const long long y1 = std::min<long long>(static_cast<long long>(y) + h, screen.Height());
    dc->cacheX = static_cast<int>(x0);
    dc->cacheY = static_cast<int>(y0);
    dc->cacheW = static_cast<int>(x1 - x0);
    dc->cacheH = static_cast<int>(y1 - y0);
    dc->cache.resize(static_cast<std::size_t>(dc->cacheW) * dc->cacheH);
    CountScreenRead();
    dc->cached = screen.Read(dc->cacheX, dc->cacheY, dc->cacheW, dc->cacheH, dc->cache.data());
    if (!dc->cached) {
        ReadFailed(screen.Why());
        return false;
    }
    ReadSucceeded();
    return true;
}

// floor(i * source / target) for i = first, first + 1, ...: the source pixel a nearest-pixel stretch
// shows at each target pixel, stepped with no division per pixel.
class Nearest {
public:
    Nearest(long long first, long long source, long long target)
        : whole_(source / target), part_(source % target), target_(target), at_(first * source / target),
          rest_(first * source % target)
    {
    }
    long long operator*() const { return at_; }
    void Next()
    {
        at_ += whole_;
        rest_ += part_;
        if (rest_ >= target_) {
            rest_ -= target_;
            ++at_;
        }
    }

private:
    long long whole_, part_, target_, at_, rest_;
};

// Stretches a square of the screen whose on-screen part the context holds; the rest is black. Only
// the target's pixels that lie on the surface are touched, and a target row that shows the same held
// row as the one above it (each held row is a block of several) is a copy of that one: the view is
// drawn on every tick and every move of a pick.
void StretchScreen(HDC dc, int sx, int sy, int sw, int sh, Surface& t, int x, int y, int w, int h)
{
    // In 64 bits: a target far off the surface must not wrap round onto it.
    const long long firstCol = std::max<long long>(0, -static_cast<long long>(x));
    const long long endCol = std::min<long long>(w, static_cast<long long>(t.Width) - x);
    const long long firstRow = std::max<long long>(0, -static_cast<long long>(y));
    const long long endRow = std::min<long long>(h, static_cast<long long>(t.Height) - y);
    if (firstCol >= endCol || firstRow >= endRow)
        return;
    const auto run = static_cast<std::size_t>(endCol - firstCol);
    // Which held column each drawn column shows, worked out once rather than per pixel. The held
    // columns grow from left to right, so those that show one lie together, black on either side.
    static std::vector<int> from;
    from.resize(run);
    std::size_t heldFirst = run, heldEnd = run;
    Nearest col(firstCol, sw, w);
    for (std::size_t i = 0; i < run; ++i, col.Next()) {
        const long long px = sx + *col - dc->cacheX;
        if (px < 0)
            continue;
        if (px >= dc->cacheW) {
            heldEnd = i;
            break;
        }
        heldFirst = std::min(heldFirst, i);
        from[i] = static_cast<int>(px);
    }
    heldFirst = std::min(heldFirst, heldEnd);
    const COLORREF* above = nullptr; // the row drawn last, and the held row it shows
    long long abovePy = 0;
    Nearest held(firstRow, sh, h);
    for (long long row = firstRow; row < endRow; ++row, held.Next()) {
        const long long py = sy + *held - dc->cacheY;
        COLORREF* out = t.Pixels.data() + static_cast<std::size_t>(y + row) * t.Width + (x + firstCol);
        if (above && py == abovePy) {
            std::copy_n(above, run, out);
        } else if (dc->cached && py >= 0 && py < dc->cacheH) {
            const COLORREF* in = dc->cache.data() + static_cast<std::size_t>(py) * dc->cacheW;
            std::fill_n(out, heldFirst, COLORREF{0});
            for (std::size_t i = heldFirst; i < heldEnd; ++i)
                out[i] = in[from[i]];
            std::fill_n(out + heldEnd, run - heldEnd, COLORREF{0});
        } else {
            std::fill_n(out, run, COLORREF{0});
        }
        above = out;
        abovePy = py;
    }
}
} // namespace

HDC SurfaceContext(PictureBox& box)
{
    auto* dc = new ToolkitDeviceContext;
    dc->kind = ToolkitDeviceContext::Kind::Surface;
    dc->box = &box;
    return dc;
}

void ForgetSurface(HDC dc) { delete dc; }

Surface CopyDrawing(PictureBox& box) { return box.Drawing(); }

void PutDrawing(PictureBox& box, const Surface& drawing)
{
    Surface& now = box.MutableDrawing();
    if (now.Width != drawing.Width || now.Height != drawing.Height)
        return;
    now.Pixels = drawing.Pixels;
    box.DrawingChanged();
}

void BoxLine(PictureBox& box, int x1, int y1, int x2, int y2)
{
    DrawLine(box.MutableDrawing(), x1, y1, x2, y2, box.ForeColor, box.DrawMode);
    box.DrawingChanged();
}

void DrawLine(Surface& s, int x1, int y1, int x2, int y2, COLORREF pen, int drawMode)
{
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (!(x == x2 && y == y2)) {
        if (x >= 0 && y >= 0 && x < s.Width && y < s.Height) {
            COLORREF& p = s.Pixels[static_cast<std::size_t>(y) * s.Width + x];
            p = Apply(p, pen, drawMode);
        }
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

void Stretch(const COLORREF* source, int sw, int sh, Surface& t, int x, int y, int w, int h)
{
    for (int row = 0; row < h; ++row) {
        const int ty = y + row;
        if (ty < 0 || ty >= t.Height)
            continue;
        const int syy = static_cast<int>(static_cast<long long>(row) * sh / h);
        for (int col = 0; col < w; ++col) {
            const int tx = x + col;
            if (tx < 0 || tx >= t.Width)
                continue;
            const int sxx = static_cast<int>(static_cast<long long>(col) * sw / w);
            t.Pixels[static_cast<std::size_t>(ty) * t.Width + tx] = source[static_cast<std::size_t>(syy) * sw + sxx];
        }
    }
}

} // namespace toolkit::gdi

using namespace toolkit;

namespace {
// The screen context last given back, kept for the next GetDC with its buffer: every tick takes one
// and gives it back, and would otherwise allocate both each time.
HDC spareScreenContext = nullptr;
} // namespace

HDC GetDC(HWND hWnd)
{
    if (hWnd != nullptr)
        return nullptr; // only the whole screen is asked for
    HDC dc = std::exchange(spareScreenContext, nullptr);
    if (!dc)
        dc = new ToolkitDeviceContext;
    gdi::HoldScreenContext(dc);
    backend::Screen().ContextTaken(dc);
    return dc;
}

int ReleaseDC(HWND, HDC hDC)
{
    if (!gdi::DropScreenContext(hDC))
        return 0;
    backend::Screen().ContextGiven(hDC);
    // Nothing it read outlives it. A buffer of a zoom square's size (31 x 31 at most) keeps its size,
    // so the next read of the same square neither allocates nor clears it first; a larger one goes.
    constexpr std::size_t KeptPixels = 64 * 64;
    hDC->cached = false;
    if (spareScreenContext || hDC->cache.capacity() > KeptPixels)
        delete hDC;
    else
        spareScreenContext = hDC;
    return 1;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    if (gdi::IsScreen(hdc)) {
        backend::ScreenSource& screen = backend::Screen();
        if (!gdi::OnMonitor(screen, x, y)) {
            gdi::ReadFailed(gdi::OffEveryMonitor);
            return CLR_INVALID;
        }
        if (hdc->cached && hdc->cacheSerial == EventSerial() && x >= hdc->cacheX && y >= hdc->cacheY &&
            x < hdc->cacheX + hdc->cacheW && y < hdc->cacheY + hdc->cacheH)
            return hdc->cache[static_cast<std::size_t>(y - hdc->cacheY) * hdc->cacheW + (x - hdc->cacheX)];
        COLORREF value = 0;
        gdi::CountScreenRead();
        if (!screen.Read(x, y, 1, 1, &value)) {
            gdi::ReadFailed(screen.Why());
            return CLR_INVALID;
        }
        gdi::ReadSucceeded();
        return value;
    }
    if (hdc && hdc->kind == ToolkitDeviceContext::Kind::Surface) {
        const Surface& s = hdc->box->Drawing();
        if (x < 0 || y < 0 || x >= s.Width || y >= s.Height)
            return CLR_INVALID;
        return s.At(x, y);
    }
    return CLR_INVALID;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    if (rop != SRCCOPY || !hdcDest || hdcDest->kind != ToolkitDeviceContext::Kind::Surface || wDest <= 0 ||
        hDest <= 0 || wSrc <= 0 || hSrc <= 0)
        return 0;
    std::vector<COLORREF> square;
    if (gdi::IsScreen(hdcSrc)) {
        // A square that could not be read leaves the drawing as it was.
        if (!gdi::ReadScreen(hdcSrc, xSrc, ySrc, wSrc, hSrc))
            return 0;
        gdi::StretchScreen(hdcSrc, xSrc, ySrc, wSrc, hSrc, hdcDest->box->MutableDrawing(), xDest, yDest, wDest, hDest);
    } else if (hdcSrc && hdcSrc->kind == ToolkitDeviceContext::Kind::Surface) {
        square.resize(static_cast<std::size_t>(wSrc) * hSrc);
        for (int y = 0; y < hSrc; ++y)
            for (int x = 0; x < wSrc; ++x)
                square[static_cast<std::size_t>(y) * wSrc + x] = GetPixel(hdcSrc, xSrc + x, ySrc + y) & 0x00FFFFFFu;
        gdi::Stretch(square.data(), wSrc, hSrc, hdcDest->box->MutableDrawing(), xDest, yDest, wDest, hDest);
    } else {
        return 0;
    }
    hdcDest->box->DrawingChanged();
    return 1;
}

BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint)
        return 0;
    // Inside a mouse event, the place the event reports; else the screen's pointer.
    const std::optional<POINT> event = backend::EventPointer::Current();
    *lpPoint = event ? *event : backend::Screen().Pointer();
    return 1;
}

BOOL SetCursorPos(int X, int Y)
{
    backend::ScreenSource& screen = backend::Screen();
    // The pointer cannot leave the screen; a point off it stops at the edge.
    X = std::clamp(X, 0, std::max(0, screen.Width() - 1));
    Y = std::clamp(Y, 0, std::max(0, screen.Height() - 1));
    return screen.MovePointer(X, Y) ? 1 : 0;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    Form* form = Form::FromHandle(hWnd);
    if (!form)
        return 0;
    if (!(uFlags & SWP_NOMOVE)) {
        form->Left = static_cast<float>(X * TwipsPerPixel);
        form->Top = static_cast<float>(Y * TwipsPerPixel);
    }
    if (!(uFlags & SWP_NOSIZE)) {
        form->Width = static_cast<float>(cx * TwipsPerPixel);
        form->Height = static_cast<float>(cy * TwipsPerPixel);
    }
    if (hWndInsertAfter == HWND_TOPMOST)
        backend::RaiseTopMost(*form, (uFlags & SWP_SHOWWINDOW) != 0);
    return 1;
}
