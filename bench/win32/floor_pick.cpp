// The floor of the Windows program's pick and idle tick: a plain Win32 client with no toolkit that does
// only the work the program must do, in the cheapest way the system offers. It is driven from outside,
// as the program is, by real input (bench/wine_bench.cpp): nothing here times or posts anything.
//
//   win32_floor_pick.exe pick X Y   a window of the program's size at (X, Y). A press captures the
//                                   pointer and holds the screen context; on each captured move it reads
//                                   the square around the pointer with one BitBlt into a memory bitmap,
//                                   takes the centre pixel, stretches the square into its view with the
//                                   cross over it, fills its swatch, draws the value with one ExtTextOut
//                                   and moves its window to the pointer + 20. The release puts it back.
//   win32_floor_pick.exe tick X Y PX PY
//                                   the same window, shown, whose 200 ms timer reads the square around
//                                   (PX, PY) with one BitBlt and redraws the view and the value only when
//                                   the square changed: on a still screen, the read alone.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The program's window at a scale of 1, its zoom view and swatch where the program has them, and the
// square it reads at its starting zoom factor.
constexpr int Width = 140, Height = 80;
constexpr int ViewX = 76, ViewY = 6, ViewSide = 58;
constexpr RECT Swatch{5, 15, 65, 30};
constexpr RECT Value{5, 3, 65, 14};
constexpr int Side = 21, Half = Side / 2;
constexpr UINT TickMilliseconds = 200;

struct Floor {
    HWND window = nullptr;
    HDC dc = nullptr;     // the window's own (CS_OWNDC): its pen and font stay selected
    HDC screen = nullptr; // held from the press to the release
    HDC square = nullptr;
    std::uint32_t* bits = nullptr;
    std::uint32_t last[Side * Side] = {};
    bool held = false;
    int restX = 0, restY = 0;
    POINT point{}; // the tick's point
} floor_;

void MakeSquare()
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = Side;
    bi.bmiHeader.biHeight = -Side;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    floor_.square = CreateCompatibleDC(nullptr);
    SelectObject(floor_.square, bitmap);
    floor_.bits = static_cast<std::uint32_t*>(bits);
}

// What a read shows: the view with its cross, the swatch and the value.
void Show()
{
    StretchBlt(floor_.dc, ViewX, ViewY, ViewSide, ViewSide, floor_.square, 0, 0, Side, Side, SRCCOPY);
    MoveToEx(floor_.dc, ViewX, ViewY + ViewSide / 2, nullptr);
    LineTo(floor_.dc, ViewX + ViewSide, ViewY + ViewSide / 2);
    MoveToEx(floor_.dc, ViewX + ViewSide / 2, ViewY, nullptr);
    LineTo(floor_.dc, ViewX + ViewSide / 2, ViewY + ViewSide);
    const std::uint32_t v = floor_.bits[Half * Side + Half]; // 0x00RRGGBB
    const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
    SetDCBrushColor(floor_.dc, RGB(r, g, b));
    FillRect(floor_.dc, &Swatch, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d %d %d", r, g, b);
    ExtTextOutA(floor_.dc, Value.left, Value.top, ETO_OPAQUE, &Value, text, static_cast<UINT>(n), nullptr);
}

void ReadAround(HDC screen, int x, int y)
{
    BitBlt(floor_.square, 0, 0, Side, Side, screen, x - Half, y - Half, SRCCOPY);
    GdiFlush();
}

void Move(POINT p)
{
    ReadAround(floor_.screen, p.x, p.y);
    Show();
    SetWindowPos(floor_.window, nullptr, p.x + 20, p.y + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Tick()
{
    HDC screen = GetDC(nullptr);
    ReadAround(screen, floor_.point.x, floor_.point.y);
    ReleaseDC(nullptr, screen);
    if (std::memcmp(floor_.last, floor_.bits, sizeof floor_.last) == 0)
        return;
    std::memcpy(floor_.last, floor_.bits, sizeof floor_.last);
    Show();
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        SetCapture(hwnd);
        floor_.screen = GetDC(nullptr);
        floor_.held = true;
        return 0;
    case WM_MOUSEMOVE:
        if (floor_.held) {
            // Where the pointer was on the screen when the message was made: its client point was
            // taken against the window's place then, which a move may have changed since.
            const DWORD at = GetMessagePos();
            Move(POINT{static_cast<short>(LOWORD(at)), static_cast<short>(HIWORD(at))});
        }
        return 0;
    case WM_LBUTTONUP:
        if (floor_.held) {
            floor_.held = false;
            ReleaseDC(nullptr, floor_.screen);
            ReleaseCapture();
            SetWindowPos(hwnd, nullptr, floor_.restX, floor_.restY, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return 0;
    case WM_TIMER:
        Tick();
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const bool tick = std::strcmp(argv[1], "tick") == 0;
    floor_.restX = std::atoi(argv[2]);
    floor_.restY = std::atoi(argv[3]);
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_OWNDC;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = "FloorPick";
    RegisterClassA(&wc);
    // The program's kind of window: a borderless top-most tool window.
    floor_.window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName, "Floor", WS_POPUP,
                                    floor_.restX, floor_.restY, Width, Height, nullptr, nullptr, instance, nullptr);
    floor_.dc = GetDC(floor_.window);
    SelectObject(floor_.dc, CreatePen(PS_SOLID, 1, RGB(255, 168, 88)));
    SelectObject(floor_.dc, GetStockObject(DEFAULT_GUI_FONT));
    MakeSquare();
    // Shown active, as the program is: Wine hands an activated window to the window manager.
    ShowWindow(floor_.window, SW_SHOW);
    if (tick) {
        floor_.point = POINT{std::atoi(argv[4 < argc ? 4 : 2]), std::atoi(argv[5 < argc ? 5 : 3])};
        SetTimer(floor_.window, 1, TickMilliseconds, nullptr);
    }
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
