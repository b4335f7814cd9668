#include "toolkit/win32/SysPick.h"

#include "toolkit/core/Loupe.h"
#include "toolkit/win32/SysInternal.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace toolkit::win32::sys {

namespace {
const char* const PickClass = SWATCHLY_NAME "Pick";

// One window on each monitor, each exactly its size: a window across several is one a window manager
// may keep to one of them (Wine's, as a full-screen window).
struct Pick {
    Box screen;
    std::vector<loupe::Rect> monitors;
    std::vector<HWND> windows;
    Image frozen; // the screen as it was, 0x00RRGGBB
    loupe::Picture picture;
    Image view;   // the loupe
    RECT placed{}; // where it lies, in screen pixels
    HFONT font = nullptr;
    POINT point{};
    PickLook look;
    const std::function<std::string(Colour)>* text = nullptr;
    int result = -1;
    Colour picked = 0;
};

// A class of windows of this file's, made once; one made already stays as it is.
void RegisterWindowClass(const char* name, WNDPROC procedure)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = procedure;
    wc.hInstance = Instance();
    wc.lpszClassName = name;
    RegisterClassExA(&wc);
}

Colour ToColorref(std::uint32_t rgb) { return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16); }

// A part of the screen redrawn in every window that shows it.
void Invalidate(const Pick& p, const RECT& r)
{
    for (HWND w : p.windows) {
        POINT corner{0, 0};
        ClientToScreen(w, &corner);
        const RECT local{r.left - corner.x, r.top - corner.y, r.right - corner.x, r.bottom - corner.y};
        InvalidateRect(w, &local, FALSE);
    }
}

void DrawLoupe(HWND hwnd, Pick& p)
{
    const int scale = p.look.scale, side = loupe::ViewSide * scale, strip = loupe::TextStrip * scale;
    const bool shown = p.picture.Shown(p.point.x, p.point.y);
    const std::uint32_t rgb = p.picture.At(p.point.x, p.point.y);
    const std::string text = shown ? (*p.text)(ToColorref(rgb)) : "--";
    HDC measure = GetDC(hwnd);
    HGDIOBJ old = SelectObject(measure, p.font);
    SIZE extent{};
    GetTextExtentPoint32A(measure, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(measure, old);
    ReleaseDC(hwnd, measure);
    const int width = loupe::Width(extent.cx, scale), height = loupe::Height(scale);
    if (!MakeImage(p.view, width, height))
        return;
    FillImage(p.view, 0);
    loupe::DrawSquare(p.view.bits, width, (width - side) / 2, scale, scale, p.picture, p.point.x, p.point.y,
                      p.look.zfact, 0);
    GdiFlush();
    HDC dc = D(p.view.dc);
    if (shown) {
        const RECT swatch{scale, side + 2 * scale, strip, side + strip};
        HBRUSH brush = CreateSolidBrush(ToColorref(rgb));
        FillRect(dc, &swatch, brush);
        DeleteObject(brush);
    }
    old = SelectObject(dc, p.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    RECT line{scale + strip + 2 * scale, side + scale, width - scale, side + scale + strip};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &line, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
    const loupe::Rect r = loupe::Place(p.point.x, p.point.y, width, height, loupe::Gap * scale, p.monitors);
    const RECT before = p.placed;
    p.placed = RECT{r.x, r.y, r.x + width, r.y + height};
    Invalidate(p, before);
    Invalidate(p, p.placed);
}

void MoveTo(HWND hwnd, Pick& p, POINT to)
{
    if (to.x == p.point.x && to.y == p.point.y)
        return;
    p.point = to;
    DrawLoupe(hwnd, p);
}

void End(HWND hwnd, Pick& p, int result)
{
    p.result = result;
    if (result == 0) {
        p.picked = ToColorref(p.picture.At(p.point.x, p.point.y));
        if (p.look.copy)
            ClipboardSetText(hwnd, (*p.text)(p.picked));
    }
    ReleaseCapture();
    // The keyboard back to the window the pick was started for, while this process is still the one
    // the user's last key or click went to (the only one the system lets take the foreground).
    if (HWND owner = static_cast<HWND>(p.look.owner)) {
        SetForegroundWindow(owner);
        SetFocus(owner);
    }
    for (HWND w : p.windows)
        DestroyWindow(w);
    p.windows.clear();
}

void Nudge(HWND hwnd, Pick& p, int dx, int dy)
{
    POINT to = p.point;
    const int steps = std::max(std::abs(dx), std::abs(dy));
    const int ux = (dx > 0) - (dx < 0), uy = (dy > 0) - (dy < 0);
    for (int i = 0; i < steps && p.picture.Shown(to.x + ux, to.y + uy); ++i) {
        to.x += ux;
        to.y += uy;
    }
    MoveTo(hwnd, p, to);
    SetCursorPos(to.x, to.y); // the pointer goes with it, so a click takes what the loupe shows
}

void Zoom(HWND hwnd, Pick& p, int change)
{
    const int z = std::clamp(p.look.zfact + change, 5, 15);
    if (z == p.look.zfact)
        return;
    p.look.zfact = z;
    DrawLoupe(hwnd, p);
}

// The pick's keys, and what each does.
enum class Does { Cancel, Take, Left, Right, Up, Down, ZoomIn, ZoomOut };
std::optional<Does> PickKey(DWORD key)
{
    switch (key) {
    case VK_ESCAPE:
        return Does::Cancel;
    case VK_RETURN:
    case VK_SPACE:
        return Does::Take;
    case VK_LEFT:
        return Does::Left;
    case VK_RIGHT:
        return Does::Right;
    case VK_UP:
        return Does::Up;
    case VK_DOWN:
        return Does::Down;
    case VK_ADD:
    case VK_OEM_PLUS:
        return Does::ZoomIn;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        return Does::ZoomOut;
    default:
        return std::nullopt;
    }
}

void Key(HWND hwnd, Pick& p, DWORD key, bool shift)
{
    const std::optional<Does> does = PickKey(key);
    if (!does)
        return;
    const int step = shift ? 10 : 1;
    switch (*does) {
    case Does::Cancel:
        End(hwnd, p, 1);
        break;
    case Does::Take:
        if (p.picture.Shown(p.point.x, p.point.y))
            End(hwnd, p, 0);
        break;
    case Does::Left:
        Nudge(hwnd, p, -step, 0);
        break;
    case Does::Right:
        Nudge(hwnd, p, step, 0);
        break;
    case Does::Up:
        Nudge(hwnd, p, 0, -step);
        break;
    case Does::Down:
        Nudge(hwnd, p, 0, step);
        break;
    case Does::ZoomIn:
        Zoom(hwnd, p, -5);
        break;
    case Does::ZoomOut:
        Zoom(hwnd, p, 5);
        break;
    }
}

// The pick's keys, wherever the keyboard is. A pick started by the shortcut may not get the keyboard
// from the program the user was in (the system may refuse it the foreground; Wine 8 leaves X's keyboard
// with that program), and its keys must not type there. A low-level hook sees every key before any
// window does; it only posts the pick's keys to the pick's window and keeps them from going further,
// so it is never long.
constexpr UINT HookedKey = WM_APP + 0x50; // wParam the virtual key, lParam whether Shift is down
HWND keysTo = nullptr;
bool shiftDown = false;

LRESULT CALLBACK KeyHook(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION && keysTo) {
        const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
        const bool down = !(k->flags & LLKHF_UP);
        if (k->vkCode == VK_SHIFT || k->vkCode == VK_LSHIFT || k->vkCode == VK_RSHIFT)
            shiftDown = down; // and on to the rest: Shift is no key of the pick's own
        else if (PickKey(k->vkCode)) {
            if (down)
                PostMessageA(keysTo, HookedKey, k->vkCode, shiftDown);
            return 1; // its press and its release, so the program under it sees neither
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Installed for as long as one pick runs, removed however it ends.
struct KeyboardTaken {
    HHOOK hook = nullptr;
    explicit KeyboardTaken(HWND to)
    {
        keysTo = to;
        shiftDown = (GetAsyncKeyState(VK_SHIFT) & 0x8000) != 0;
        hook = SetWindowsHookExA(WH_KEYBOARD_LL, KeyHook, Instance(), 0);
    }
    ~KeyboardTaken()
    {
        if (hook)
            UnhookWindowsHookEx(hook);
        keysTo = nullptr;
    }
    KeyboardTaken(const KeyboardTaken&) = delete;
    KeyboardTaken& operator=(const KeyboardTaken&) = delete;
};

LRESULT CALLBACK PickProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    Pick* p = reinterpret_cast<Pick*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!p)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    // Client pixels of the window the pointer's messages come to (the one holding it), as screen pixels.
    const auto at = [hwnd, lParam] {
        POINT point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        ClientToScreen(hwnd, &point);
        return point;
    };
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        const RECT& r = ps.rcPaint;
        POINT corner{0, 0}; // the client area's top-left corner on the screen, wherever it was put
        ClientToScreen(hwnd, &corner);
        const int left = p->placed.left - corner.x, top = p->placed.top - corner.y;
        // The loupe is left out of the picture's copy, so it never flickers.
        SaveDC(dc);
        ExcludeClipRect(dc, left, top, left + p->view.w, top + p->view.h);
        BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, D(p->frozen.dc), r.left + corner.x - p->screen.x,
               r.top + corner.y - p->screen.y, SRCCOPY);
        RestoreDC(dc, -1);
        if (p->view.dc)
            BitBlt(dc, left, top, p->view.w, p->view.h, D(p->view.dc), 0, 0, SRCCOPY);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETCURSOR:
        SetCursor(LoadCursor(nullptr, IDC_CROSS));
        return TRUE;
    case WM_MOUSEMOVE:
        MoveTo(hwnd, *p, at());
        return 0;
    case WM_LBUTTONDOWN:
        MoveTo(hwnd, *p, at());
        if (p->picture.Shown(p->point.x, p->point.y)) // no monitor shows it: there is no colour to give
            End(hwnd, *p, 0);
        return 0;
    case WM_RBUTTONDOWN:
        End(hwnd, *p, 1);
        return 0;
    case WM_MOUSEWHEEL:
        if (const short delta = static_cast<short>(HIWORD(wParam)))
            Zoom(hwnd, *p, delta > 0 ? -5 : 5);
        return 0;
    case WM_KEYDOWN:
        Key(hwnd, *p, static_cast<DWORD>(wParam), (GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return 0;
    case HookedKey:
        Key(hwnd, *p, static_cast<DWORD>(wParam), lParam != 0);
        return 0;
    case WM_CAPTURECHANGED: {
        // Another program's window took the pointer (a system dialog, say): the pick cannot go on unseen.
        const HWND to = reinterpret_cast<HWND>(lParam);
        if (p->result < 0 && std::find(p->windows.begin(), p->windows.end(), to) == p->windows.end())
            End(hwnd, *p, 1);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
} // namespace

int PickAnywhere(const std::function<std::string(Colour)>& text, const PickLook& look, Colour& picked,
                 PickPoint& point, std::string& why)
{
    Pick p;
    p.look = look;
    p.text = &text;
    p.screen = VirtualScreen();
    for (const Box& m : Monitors())
        p.monitors.push_back(loupe::Rect{m.x, m.y, m.w, m.h});
    if (!MakeImage(p.frozen, p.screen.w, p.screen.h)) {
        why = "no memory for a picture of the screen";
        return 2;
    }
    HDC screen = GetDC(nullptr);
    const bool read = screen && CopyScreen(p.frozen, screen, p.screen.x, p.screen.y);
    if (screen)
        ReleaseDC(nullptr, screen);
    if (!read) {
        why = "the system gave no pixels (error " + std::to_string(GetLastError()) + ")";
        FreeImage(p.frozen);
        return 2;
    }
    p.picture = loupe::Picture{p.frozen.bits, p.screen.x, p.screen.y, p.screen.w, p.screen.h, &p.monitors};
    p.font = CreateFontA(-11 * look.scale, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, "Tahoma");

    RegisterWindowClass(PickClass, PickProc);
    for (const loupe::Rect& m : p.monitors) {
        HWND w = CreateWindowExA(WS_EX_TOPMOST, PickClass, SWATCHLY_NAME " pick", WS_POPUP, m.x, m.y,
                                 m.w, m.h, static_cast<HWND>(look.owner), nullptr, Instance(), nullptr);
        if (!w) {
            why = "its window could not be opened: " + WindowFailure();
            for (HWND made : p.windows)
                DestroyWindow(made);
            FreeImage(p.frozen);
            DeleteObject(p.font);
            return 2;
        }
        SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&p));
        p.windows.push_back(w);
    }
    if (p.windows.empty()) {
        why = "no monitor shows the screen";
        FreeImage(p.frozen);
        DeleteObject(p.font);
        return 2;
    }
    GetCursorPos(&p.point);
    // The window of the monitor that shows the pointer takes the keys and holds the pointer.
    HWND main = p.windows.front();
    for (std::size_t i = 0; i < p.windows.size(); ++i)
        if (p.monitors[i].Contains(p.point.x, p.point.y))
            main = p.windows[i];
    DrawLoupe(main, p);
    for (HWND w : p.windows)
        if (w != main)
            ShowWindow(w, SW_SHOW);
    ShowWindow(main, SW_SHOW);
    SetForegroundWindow(main);
    SetFocus(main);
    SetCapture(main);
    // Without the hook (the system refused it) the keys still come to the pick's window while it has
    // the keyboard.
    const KeyboardTaken keyboard(main);
    // Its own loop, as a modal box's: the window's messages, if one runs, go on meanwhile. The end of
    // the program (WM_QUIT) ends the pick and goes on to the program's own loop.
    MSG msg;
    while (p.result < 0) {
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got <= 0) {
            if (got == 0)
                PostQuitMessage(static_cast<int>(msg.wParam));
            for (HWND w : p.windows)
                DestroyWindow(w);
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    FreeImage(p.view);
    FreeImage(p.frozen);
    DeleteObject(p.font);
    picked = p.picked;
    point = PickPoint{p.point.x, p.point.y};
    return p.result < 0 ? 1 : p.result;
}

namespace {
HANDLE out = nullptr, err = nullptr;

bool Usable(HANDLE h) { return h && h != INVALID_HANDLE_VALUE && GetFileType(h) != FILE_TYPE_UNKNOWN; }

void Write(HANDLE h, const std::string& text)
{
    DWORD written = 0;
    if (Usable(h))
        WriteFile(h, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}
} // namespace

void AttachStandardStreams()
{
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    err = GetStdHandle(STD_ERROR_HANDLE);
    if (Usable(out) && Usable(err))
        return; // given by whoever started it: a pipe, a file, a console
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return; // started from no console: there is nowhere to write
    const auto open = [] {
        return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    };
    if (!Usable(out))
        out = open();
    if (!Usable(err))
        err = open();
}

void WriteOut(const std::string& text) { Write(out, text); }
void WriteErr(const std::string& text) { Write(err, text); }

} // namespace toolkit::win32::sys

namespace toolkit::win32::sys {

namespace {
const char* const HotKeyClass = SWATCHLY_NAME "HotKey";
constexpr int HotKeyId = 1;
HWND hotKeyWindow = nullptr;
std::function<void()> onHotKey;

LRESULT CALLBACK HotKeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_HOTKEY && wParam == HotKeyId && onHotKey) {
        Guarded([] { onHotKey(); });
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
} // namespace

bool HoldHotKey(unsigned modifiers, unsigned key, std::function<void()> pressed, std::string& why)
{
    if (!hotKeyWindow) {
        RegisterWindowClass(HotKeyClass, HotKeyProc);
        // A window that only hears messages: the hot key's come to it, whatever window has the focus.
        hotKeyWindow = CreateWindowExA(0, HotKeyClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, Instance(), nullptr);
        if (!hotKeyWindow) {
            why = "Its window for the shortcut could not be made: " + WindowFailure();
            return false;
        }
    }
    if (key == 0) {
        UnregisterHotKey(hotKeyWindow, HotKeyId);
        onHotKey = nullptr;
        return true;
    }
    UINT mods = MOD_NOREPEAT;
    if (modifiers & 1)
        mods |= MOD_SHIFT;
    if (modifiers & 2)
        mods |= MOD_CONTROL;
    if (modifiers & 4)
        mods |= MOD_ALT;
    if (modifiers & 8)
        mods |= MOD_WIN;
    // A second id for the new keys, so the old ones stay held when the new cannot be.
    if (!RegisterHotKey(hotKeyWindow, HotKeyId + 1, mods, key)) {
        why = GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? "Another program holds this shortcut."
                                                                : "The system refused the shortcut.";
        return false;
    }
    UnregisterHotKey(hotKeyWindow, HotKeyId + 1);
    UnregisterHotKey(hotKeyWindow, HotKeyId);
    if (!RegisterHotKey(hotKeyWindow, HotKeyId, mods, key)) {
        why = "The system refused the shortcut.";
        return false;
    }
    onHotKey = std::move(pressed);
    return true;
}

} // namespace toolkit::win32::sys
