// The program's screen and window calls, forwarded to the system's: a real context for the whole
// screen, the real pixel read and stretch, the picture boxes' own lasting contexts.
#include "toolkit/Win32.h"

#include "toolkit/core/Gdi.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

#include <algorithm>
#include <unordered_set>

using namespace toolkit;
namespace sys = toolkit::win32::sys;

struct ToolkitDeviceContext {
    enum class Kind { Screen, Box } kind = Kind::Screen;
    sys::Handle system = nullptr; // the screen's
    PictureBox* box = nullptr;
};

namespace {
std::unordered_set<HDC>& ScreenContexts()
{
    static std::unordered_set<HDC> contexts;
    return contexts;
}

// The system's context behind one of the program's; nullptr when it has none.
sys::Handle System(HDC dc)
{
    if (!dc)
        return nullptr;
    if (dc->kind == ToolkitDeviceContext::Kind::Screen)
        return ScreenContexts().count(dc) ? dc->system : nullptr;
    sys::Handle window = win32::WindowOfBox(*dc->box);
    return window ? sys::WindowContext(window) : nullptr;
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

void BoxLine(PictureBox& box, int x1, int y1, int x2, int y2)
{
    if (sys::Handle dc = System(box.hDC()))
        sys::Line(dc, x1, y1, x2, y2, box.ForeColor, std::max(1, box.DrawWidth.Get()), box.DrawMode);
}

} // namespace toolkit::gdi

HDC GetDC(HWND hWnd)
{
    if (hWnd != nullptr)
        return nullptr; // only the whole screen is asked for
    sys::Handle system = sys::ScreenContext();
    if (!system)
        return nullptr;
    auto* dc = new ToolkitDeviceContext;
    dc->system = system;
    ScreenContexts().insert(dc);
    return dc;
}

int ReleaseDC(HWND, HDC hDC)
{
    if (!hDC || !ScreenContexts().count(hDC))
        return 0;
    ScreenContexts().erase(hDC);
    sys::ReleaseScreenContext(hDC->system);
    delete hDC;
    return 1;
}

COLORREF GetPixel(HDC hdc, int x, int y)
{
    sys::Handle dc = System(hdc);
    return dc ? sys::Pixel(dc, x, y) : CLR_INVALID;
}

BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop)
{
    sys::Handle dest = System(hdcDest), source = System(hdcSrc);
    if (!dest || !source)
        return 0;
    return sys::Stretch(dest, xDest, yDest, wDest, hDest, source, xSrc, ySrc, wSrc, hSrc, rop) ? 1 : 0;
}

BOOL GetCursorPos(POINT* lpPoint)
{
    if (!lpPoint)
        return 0;
    int x = 0, y = 0;
    if (!sys::CursorPosition(x, y))
        return 0;
    *lpPoint = POINT{x, y};
    return 1;
}

BOOL SetCursorPos(int X, int Y) { return sys::SetCursorPosition(X, Y) ? 1 : 0; }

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
    win32::RethrowPending();
    return ok ? 1 : 0;
}
