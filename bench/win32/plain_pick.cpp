// The floor of a pick move on this system: a plain Win32 client, no toolkit, that does on each move
// only what every move must do. From the point the message carries it reads the square around it with
// one BitBlt, stretches it into its view with the cross over it, fills its swatch, sets the three
// values' texts and moves its window beside the point. Its window has the program's size and its
// parts (the view, the swatch, three edit fields); the screen context is held for the pick, as the
// program holds it, and every object it draws with is made once.
//
// Started by win32_pick_bench.exe with the window's width and height, the number of rounds and the
// bench's process id. At each of the bench's turns it shows its window, makes a round of moves with the
// bench's own driver (Bench.h), hides it again and prints one line:
// "moves N wall_us W cpu_us C misplaced K misread R" (the medians of a move).
#include "Bench.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Client {
    HWND window = nullptr, view = nullptr, swatch = nullptr;
    HWND fields[3] = {};
    HDC screen = nullptr, viewDc = nullptr, swatchDc = nullptr;
    HDC square = nullptr;
    std::uint32_t* bits = nullptr;
    HPEN pen = nullptr;
    int shown[3] = {-1, -1, -1};
    COLORREF colour = CLR_INVALID;
} client;

void Move(int x, int y)
{
    POINT p{x, y};
    ClientToScreen(client.window, &p);
    constexpr int half = bench::Side / 2;
    BitBlt(client.square, 0, 0, bench::Side, bench::Side, client.screen, p.x - half, p.y - half, SRCCOPY);
    GdiFlush();
    SetStretchBltMode(client.viewDc, COLORONCOLOR);
    StretchBlt(client.viewDc, 0, 0, 58, 58, client.square, 0, 0, bench::Side, bench::Side, SRCCOPY);
    MoveToEx(client.viewDc, 0, 0, nullptr);
    LineTo(client.viewDc, 58, 58);
    MoveToEx(client.viewDc, 58, 0, nullptr);
    LineTo(client.viewDc, 0, 58);
    const std::uint32_t v = client.bits[half * bench::Side + half]; // 0x00RRGGBB
    const int rgb[3] = {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                        static_cast<int>(v & 0xFF)};
    client.colour = RGB(rgb[0], rgb[1], rgb[2]);
    SetDCBrushColor(client.swatchDc, client.colour);
    const RECT whole{0, 0, 60, 15};
    FillRect(client.swatchDc, &whole, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    for (int i = 0; i < 3; ++i)
        if (rgb[i] != client.shown[i]) {
            char text[8];
            std::snprintf(text, sizeof text, "%d", rgb[i]);
            SetWindowTextA(client.fields[i], text);
            client.shown[i] = rgb[i];
        }
    SetWindowPos(client.window, nullptr, p.x + 20, p.y + 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEMOVE:
        if (hwnd == client.window) {
            Move(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
            return 0;
        }
        break;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5)
        return 2;
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]), rounds = std::atoi(argv[3]);
    const unsigned long benchPid = std::strtoul(argv[4], nullptr, 10);
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, bench::GoEvent(benchPid).c_str());
    HANDLE done = OpenEventA(EVENT_MODIFY_STATE, FALSE, bench::DoneEvent(benchPid).c_str());
    if (!go || !done)
        return 2;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.style = CS_OWNDC; // the view and the swatch keep their contexts
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = "PlainPick";
    RegisterClassA(&wc);
    client.window = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, wc.lpszClassName, "Plain pick",
                                    WS_POPUP | WS_CLIPCHILDREN, 200, 200, w, h, nullptr, nullptr, instance, nullptr);
    client.view = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 76, 6, 58, 58, client.window, nullptr,
                                  instance, nullptr);
    client.swatch = CreateWindowExA(0, wc.lpszClassName, "", WS_CHILD | WS_VISIBLE, 5, 15, 60, 15, client.window,
                                    nullptr, instance, nullptr);
    HFONT font = CreateFontA(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_ROMAN, "Times New Roman");
    for (int i = 0; i < 3; ++i) {
        client.fields[i] = CreateWindowExA(0, "EDIT", "", WS_CHILD | WS_VISIBLE | ES_CENTER | ES_AUTOHSCROLL,
                                           5 + 20 * i, 4, 20, 11, client.window, nullptr, instance, nullptr);
        SendMessageA(client.fields[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    client.viewDc = GetDC(client.view);
    client.swatchDc = GetDC(client.swatch);
    client.pen = CreatePen(PS_SOLID, 1, RGB(255, 168, 88));
    SelectObject(client.viewDc, client.pen);
    SetROP2(client.viewDc, R2_MERGEPENNOT);
    const bench::SquareMemory square = bench::MakeSquareMemory();
    client.square = square.dc;
    client.bits = square.bits;
    const bench::Clocks clocks;
    client.screen = GetDC(nullptr); // held for the pick
    for (int round = 0; round < rounds; ++round) {
        while (MsgWaitForMultipleObjects(1, &go, FALSE, 60000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1)
            bench::DrainMessages();
        // Shown for its round only, so it and the program never uncover each other.
        ShowWindow(client.window, SW_SHOWNA);
        bench::PumpMessagesFor(200);
        int misplaced = 0, misread = 0;
        const bench::MoveTimes t =
            bench::DriveMoves(clocks, client.window, bench::Moves, [&](POINT p, COLORREF colour) {
                RECT r;
                GetWindowRect(client.window, &r);
                if (r.left != p.x + 20 || r.top != p.y + 20)
                    ++misplaced;
                if (client.colour != colour)
                    ++misread;
            });
        ShowWindow(client.window, SW_HIDE);
        bench::PumpMessagesFor(100);
        std::printf("moves %d wall_us %.1f cpu_us %.1f misplaced %d misread %d\n", bench::Moves, bench::Median(t.wall),
                    t.cpu.empty() ? -1.0 : bench::Median(t.cpu), misplaced, misread);
        std::fflush(stdout);
        SetEvent(done);
    }
    ReleaseDC(nullptr, client.screen);
    DestroyWindow(client.window);
    return 0;
}
