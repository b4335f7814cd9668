// What the Windows benchmark and its two plain clients share: the same driver of a pick's moves, the
// same clocks, the same message pump, so the program and its floors are measured alike. Plain Win32
// only: the plain clients link nothing of the program's.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "Floors.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

constexpr POINT PointA{PointAX, PointY}, PointB{PointBX, PointY};
constexpr COLORREF ColourA = RGB(ColourAR, ColourAG, ColourAB), ColourB = RGB(ColourBR, ColourBG, ColourBB);

// The memory a read of the square goes into: a 32-bit top-down bitmap, Side pixels a side, selected
// into a memory context of its own; bits points at its pixels.
struct SquareMemory {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    std::uint32_t* bits = nullptr;
};
inline SquareMemory MakeSquareMemory()
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = Side;
    bi.bmiHeader.biHeight = -Side;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    SquareMemory m;
    void* bits = nullptr;
    m.bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    m.dc = CreateCompatibleDC(nullptr);
    m.old = SelectObject(m.dc, m.bitmap);
    m.bits = static_cast<std::uint32_t*>(bits);
    return m;
}
inline void FreeSquareMemory(SquareMemory& m)
{
    SelectObject(m.dc, m.old);
    DeleteDC(m.dc);
    DeleteObject(m.bitmap);
    m = SquareMemory{};
}

inline double Micros(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count();
}

inline void DrainMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

inline void PumpMessagesFor(unsigned milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        DrainMessages();
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(10, milliseconds - spent), QS_ALLINPUT);
    }
}

// Runs the messages as a program's loop does, asleep in the system until one comes, for this long.
inline void RunLoopHere(unsigned milliseconds)
{
    const UINT_PTR end = SetTimer(nullptr, 0, milliseconds, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == end)
            break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    KillTimer(nullptr, end);
}

inline std::string ReadWhole(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// The process of this prefix whose name begins so: its folder under the root's process folder, as
// Wine's drive of the root reaches it; empty when there is none (on Windows).
inline std::string ProcessFolder(const std::string& name)
{
    char prefix[1024] = "";
    GetEnvironmentVariableA("WINEPREFIX", prefix, sizeof prefix);
    const std::string wanted = std::string("WINEPREFIX=") + prefix;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA("Z:\\proc\\*", &entry);
    if (search == INVALID_HANDLE_VALUE)
        return std::string();
    std::string found;
    do {
        const std::string dir = std::string("Z:\\proc\\") + entry.cFileName;
        if (entry.cFileName[0] < '0' || entry.cFileName[0] > '9')
            continue;
        if (ReadWhole(dir + "\\comm").rfind(name, 0) != 0)
            continue;
        const std::string environment = ReadWhole(dir + "\\environ");
        bool match = !prefix[0];
        for (std::size_t at = 0; at < environment.size() && !match;) {
            const std::size_t end = environment.find('\0', at);
            match = environment.compare(at, end == std::string::npos ? std::string::npos : end - at, wanted) == 0;
            at = end == std::string::npos ? environment.size() : end + 1;
        }
        if (match) {
            found = dir;
            break;
        }
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return found;
}

// The kernel's account of Wine's server of this prefix.
inline std::string ServerStatPath()
{
    static const std::string path = [] {
        const std::string dir = ProcessFolder("wineserver");
        return dir.empty() ? dir : dir + "\\schedstat";
    }();
    return path;
}

// The kernel's account of this process's first thread, the one that runs its windows. (Under Wine a
// file is opened by Wine's server, so the calling thread's own entry would name the server's.)
inline std::string MainThreadStatPath()
{
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string name(self, n);
    name.erase(0, name.find_last_of("\\/") + 1);
    name.resize(std::min<std::size_t>(name.size(), 15)); // the kernel keeps 15 characters of a name
    const std::string dir = ProcessFolder(name);
    if (dir.empty())
        return dir;
    const std::string pid = dir.substr(dir.find_last_of('\\') + 1);
    return dir + "\\task\\" + pid + "\\schedstat";
}

// CPU clocks with a resolution finer than a tick: the kernel's own account of a thread, read through
// the drive Wine maps to the root of the file system. Kept open, so a reading is one read with no
// round trip to Wine's server; -1 where there is none (on Windows).
class SchedClock {
public:
    explicit SchedClock(const std::string& path)
        : file_(path.empty() ? INVALID_HANDLE_VALUE
                             : CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr))
    {
    }
    ~SchedClock()
    {
        if (file_ != INVALID_HANDLE_VALUE)
            CloseHandle(file_);
    }
    SchedClock(const SchedClock&) = delete;
    SchedClock& operator=(const SchedClock&) = delete;
    long long Nanos() const
    {
        if (file_ == INVALID_HANDLE_VALUE)
            return -1;
        char text[128];
        DWORD got = 0;
        SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
        if (!ReadFile(file_, text, sizeof text - 1, &got, nullptr) || got == 0)
            return -1;
        text[got] = '\0';
        return std::atoll(text);
    }

private:
    HANDLE file_;
};

// The clocks of this process's window thread and of Wine's server.
struct Clocks {
    SchedClock thread{MainThreadStatPath()};
    SchedClock server{ServerStatPath()};
    // Nanoseconds of both together; -1 when either cannot be read.
    long long Nanos() const
    {
        const long long t = thread.Nanos(), s = server.Nanos();
        return t < 0 || s < 0 ? -1 : t + s;
    }
};

// A pick's moves as the system delivers them to the window that holds the pointer: before each (not
// timed) the pointer goes to the point and what that brings is run; then the move's message, carrying
// the point, is posted and timed until every message that followed it has run. After each (not timed)
// check(point, colour there) looks at what the move did.
template <class Check> MoveTimes DriveMoves(const Clocks& clocks, HWND target, int moves, Check check)
{
    MoveTimes times;
    for (int i = 0; i < moves; ++i) {
        const POINT p = i % 2 ? PointA : PointB;
        SetCursorPos(p.x, p.y);
        PumpMessagesFor(5);
        POINT local = p;
        ScreenToClient(target, &local);
        const long long cpu0 = clocks.Nanos();
        const auto start = std::chrono::steady_clock::now();
        PostMessageA(
            target, WM_MOUSEMOVE, MK_LBUTTON,
            MAKELPARAM(static_cast<WORD>(static_cast<short>(local.x)), static_cast<WORD>(static_cast<short>(local.y))));
        DrainMessages();
        times.wall.push_back(Micros(start));
        const long long cpu1 = clocks.Nanos();
        if (cpu0 >= 0 && cpu1 >= 0)
            times.cpu.push_back((cpu1 - cpu0) / 1e3);
        check(p, i % 2 ? ColourA : ColourB);
    }
    return times;
}

inline LRESULT CALLBACK BackdropProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const RECT left{0, 0, BackdropW / 2, BackdropH}, right{BackdropW / 2, 0, BackdropW, BackdropH};
        HBRUSH a = CreateSolidBrush(ColourA), b = CreateSolidBrush(ColourB);
        FillRect(dc, &left, a);
        FillRect(dc, &right, b);
        DeleteObject(a);
        DeleteObject(b);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A window under the two points, each half in its own colour, so the moves read known colours.
inline HWND ShowBackdropHere()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = BackdropProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "BenchBackdrop";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, BackdropX, BackdropY, BackdropW,
                                BackdropH, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOWNA);
    UpdateWindow(hwnd);
    PumpMessagesFor(300);
    return hwnd;
}

// The colour of a screen pixel as the system reads it: for the checks that a move did its work.
inline COLORREF ScreenPixel(int x, int y)
{
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, x, y);
    ReleaseDC(nullptr, screen);
    return c;
}

} // namespace bench
