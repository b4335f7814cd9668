// The program's screen and window calls, forwarded to the system's. A pick move or a tick reads the
// screen once: the square that the zoom view stretches is read into memory, and a pixel read within
// the same event is answered from it. A picture box's drawing goes into its own image, which reaches
// the window when the event is done, and only when it changed.
#include "toolkit/Win32.h"

#include "toolkit/core/Backend.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

#include <algorithm>
#include <utility>
#include <string>

using namespace toolkit;
namespace sys = toolkit::win32::sys;

struct ToolkitDeviceContext {
    enum class Kind { Screen, Box } kind = Kind::Screen;
    sys::Handle system = nullptr; // the screen's
    PictureBox* box = nullptr;
    // The square last read from the screen, good for the rest of the event that read it.
    sys::Image square;
    int squareX = 0, squareY = 0;
    std::uint64_t squareSerial = 0;
    bool squareRead = false;
};

namespace {
bool IsScreen(HDC dc) { return gdi::IsScreenContext(dc); }

constexpr const char* OffEveryMonitor = "the point lies on no monitor";

std::string Failed(const char* call)
{
    return std::string(call) + " failed (error " + std::to_string(sys::LastError()) + ")";
}

// The memory context of a box's drawing, or of the screen square, or the screen's own.
sys::Handle Source(HDC dc, int& x, int& y, int w, int h)
{
    if (IsScreen(dc)) {
        // One read serves the stretch and the pixel read after it.
        if (!dc->squareRead || dc->squareSerial != EventSerial() || dc->squareX != x || dc->squareY != y ||
            dc->square.w != w || dc->square.h != h) {
            dc->squareRead = false;
            // The square is the screen round its middle: one whose middle no monitor shows is not
            // read, as that pixel itself would not be.
            if (!sys::OnMonitor(static_cast<int>(static_cast<long long>(x) + w / 2),
                                static_cast<int>(static_cast<long long>(y) + h / 2))) {
                gdi::ReadFailed(OffEveryMonitor);
                return nullptr;
            }
            gdi::CountScreenRead();
            if (!sys::MakeImage(dc->square, w, h)) {
                gdi::ReadFailed("no memory for the square of the screen");
                return nullptr;
            }
            if (!sys::CopyScreen(dc->square, dc->system, x, y)) {
                gdi::ReadFailed(Failed("BitBlt from the screen"));
                return nullptr;
            }
            gdi::ReadSucceeded();
            dc->squareX = x;
            dc->squareY = y;
            dc->squareSerial = EventSerial();
            dc->squareRead = true;
        }
        x = 0;
        y = 0;
        return dc->square.dc;
    }
    if (dc && dc->kind == ToolkitDeviceContext::Kind::Box)
        if (sys::Image* image = win32::BoxImage(*dc->box))
            return image->dc;
    return nullptr;
}
} // namespace

namespace toolkit::gdi {

HDC SurfaceContext(PictureBox& box)
{
    auto* dc = new ToolkitDeviceContext;
    dc->kind = ToolkitDeviceContext::Kind::Box;
    dc->box = &box;
    return dc;
}

void ForgetSurface(HDC dc) { delete dc; }

Surface CopyDrawing(PictureBox& box)
{
    Surface copy;
    if (sys::Image* image = win32::BoxImage(box)) {
        copy.Width = image->w;
        copy.Height = image->h;
        copy.Pixels.resize(static_cast<std::size_t>(image->w) * image->h);
        for (int y = 0; y < image->h; ++y)
            for (int x = 0; x < image->w; ++x)
                copy.Pixels[static_cast<std::size_t>(y) * image->w + x] = sys::ImagePixel(*image, x, y);
    }
    return copy;
}

void PutDrawing(PictureBox& box, const Surface& drawing)
{
    sys::Image* image = win32::BoxImage(box);
    if (!image || image->w != drawing.Width || image->h != drawing.Height)
        return;
    sys::ImagePixel(*image, 0, 0); // what the system still had to draw there is done first
    for (std::size_t i = 0; i < drawing.Pixels.size(); ++i) {
        const COLORREF c = drawing.Pixels[i];
        image->bits[i] = ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
    }
    win32::BoxDrawn(box);
}

void BoxLine(PictureBox& box, int x1, int y1, int x2, int y2)
{
    if (sys::Image* image = win32::BoxImage(box)) {
        sys::Line(image->dc, x1, y1, x2, y2, box.ForeColor, std::max(1, box.DrawWidth.Get()), box.DrawMode);
        win32::BoxDrawn(box);
    }
}

} // namespace toolkit::gdi

namespace {
// The square's memory of the last screen context released, kept for the next: each tick takes and gives
// back a context, and would otherwise make and free the image's bitmap and context every time.
sys::Image keptSquare;
} // namespace

HDC GetDC(HWND hWnd)
{
    if (hWnd != nullptr)
        return nullptr; // only the whole screen is asked for
    sys::Handle system = sys::ScreenContext();
    if (!system) {
        gdi::ReadFailed(Failed("GetDC of the screen"));
        return nullptr;
    }
    auto* dc = new ToolkitDeviceContext;
    dc->system = system;
    std::swap(dc->square, keptSquare);
    gdi::HoldScreenContext(dc);
    return dc;
}

int ReleaseDC(HWND, HDC hDC)
{
    if (!gdi::DropScreenContext(hDC))
        return 0;
    if (!keptSquare.dc)
        std::swap(keptSquare, hDC->square);
    sys::FreeImage(hDC->square);
    sys::ReleaseScreenContext(hDC->system);
    delete hDC;
    return 1;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    if (IsScreen(hdc)) {
        if (!sys::OnMonitor(x, y)) {
            gdi::ReadFailed(OffEveryMonitor);
            return CLR_INVALID;
        }
        const int sx = x - hdc->squareX, sy = y - hdc->squareY;
        if (hdc->squareRead && hdc->squareSerial == EventSerial() && sx >= 0 && sy >= 0 && sx < hdc->square.w &&
            sy < hdc->square.h)
            return sys::ImagePixel(hdc->square, sx, sy);
        gdi::CountScreenRead();
        const COLORREF pixel = sys::Pixel(hdc->system, x, y);
        if (pixel == CLR_INVALID)
            gdi::ReadFailed("GetPixel of the screen answered CLR_INVALID");
        else
            gdi::ReadSucceeded();
        return pixel;
    }
    if (hdc && hdc->kind == ToolkitDeviceContext::Kind::Box)
        if (sys::Image* image = win32::BoxImage(*hdc->box))
            return sys::ImagePixel(*image, x, y);
    return CLR_INVALID;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    if (!hdcDest || hdcDest->kind != ToolkitDeviceContext::Kind::Box || wSrc <= 0 || hSrc <= 0)
        return 0;
    sys::Image* dest = win32::BoxImage(*hdcDest->box);
    sys::Handle source = Source(hdcSrc, xSrc, ySrc, wSrc, hSrc);
    if (!dest || !source)
        return 0;
    const bool ok = sys::Stretch(dest->dc, xDest, yDest, wDest, hDest, source, xSrc, ySrc, wSrc, hSrc, rop);
    win32::BoxDrawn(*hdcDest->box);
    return ok ? 1 : 0;
}

// Inside a mouse message, the message's own point, kept beside the window procedure (SysWindow.cpp's
// EventPointer): the Win32 form of backend::EventPointer, which the system's header keeps apart.
BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint)
        return 0;
    int x = 0, y = 0;
    if (!win32::PointerPosition(x, y))
        return 0;
    *lpPoint = POINT{x, y};
    return 1;
}

BOOL SetCursorPos(int X, int Y) { return win32::MovePointer(X, Y) ? 1 : 0; }

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags)
{
    Form* form = Form::FromHandle(hWnd);
    win32::FormPeer* peer = form ? win32::PeerOf(*form) : nullptr;
    if (!peer)
        return 0;
    std::intptr_t after = 0;
    if (hWndInsertAfter == HWND_TOPMOST)
        after = -1;
    else if (Form* other = Form::FromHandle(hWndInsertAfter); other && win32::PeerOf(*other))
        after = reinterpret_cast<std::intptr_t>(win32::PeerOf(*other)->Window());
    peer->ApplyGeometry(); // a move the event made earlier goes first
    const bool ok = sys::SetWindowPlace(peer->Window(), after, X, Y, cx, cy, uFlags);
    ResumePendingEnd();
    return ok ? 1 : 0;
}
