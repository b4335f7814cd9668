// The system layer's windows: the message loop, the window procedure and the calls on windows, the
// pointer and timers.
#include "toolkit/win32/SysInternal.h"

#include <algorithm>
#include <set>
#include <utility>

namespace toolkit::win32::sys {

bool broken = false;

std::map<HWND, EditState>& Edits()
{
    static std::map<HWND, EditState> edits;
    return edits;
}

namespace {

// The Shift argument of pointer and key events: Shift 1, Ctrl 2, Alt 4. The Alt key's state is the
// thread's, which follows the messages: a mouse message does not carry it.
int ShiftCode(bool shift, bool control)
{
    return (shift ? 1 : 0) | (control ? 2 : 0) | (GetKeyState(VK_MENU) < 0 ? 4 : 0);
}

// From a mouse message's keys. While a button is held, Alt is taken as it was at the press: asking the
// system for a key's state is a round trip to its server, and a pick's move needs none.
int ShiftState(UINT message, WPARAM keys)
{
    static bool altAtPress = false;
    if (message == WM_MOUSEMOVE && (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)))
        return (keys & MK_SHIFT ? 1 : 0) | (keys & MK_CONTROL ? 2 : 0) | (altAtPress ? 4 : 0);
    const int code = ShiftCode(keys & MK_SHIFT, keys & MK_CONTROL);
    altAtPress = (code & 4) != 0;
    return code;
}

int HeldButtons(WPARAM keys)
{
    return ((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) | ((keys & MK_MBUTTON) ? 4 : 0);
}

// The pointer where the mouse message being handled put it: what the program asks for while it handles
// one is the message's own point, with no round trip to the system. GetCursorPos (Gdi.cpp) answers
// from it through PointerPosition; on Linux, backend::EventPointer does the same.
struct EventPointer {
    bool known = false;
    POINT at{};
} eventPointer;

bool MouseMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Client* client)
{
    Mouse m;
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
        m.kind = MouseKind::Down;
        break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
        m.kind = MouseKind::Up;
        break;
    case WM_MOUSEMOVE:
        m.kind = MouseKind::Move;
        break;
    default:
        return false;
    }
    switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        m.button = 1;
        break;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
        m.button = 2;
        break;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        m.button = 4;
        break;
    default:
        break;
    }
    m.buttons = HeldButtons(wParam);
    m.shift = ShiftState(message, wParam);
    m.x = static_cast<short>(LOWORD(lParam)); // signed: under capture the pointer may lie left of or above us
    m.y = static_cast<short>(HIWORD(lParam));
    POINT p{m.x, m.y};
    ClientToScreen(hwnd, &p);
    m.screenX = p.x;
    m.screenY = p.y;
    const EventPointer outer = std::exchange(eventPointer, EventPointer{true, p});
    Guarded([&] { client->OnMouse(m); });
    eventPointer = outer;
    return true;
}

// The tips hear of the pointer from here rather than by subclassing the windows: a subclass costs
// every message of the window, a pick's moves among them, round trips to the system for its
// properties and the tip's timer. With a button held (a pick, a drag) no tip is wanted: nothing is told.
void RelayToTips(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_MOUSEMOVE && message != WM_LBUTTONDOWN && message != WM_LBUTTONUP &&
        message != WM_RBUTTONDOWN && message != WM_RBUTTONUP && message != WM_MBUTTONDOWN && message != WM_MBUTTONUP)
        return;
    if (message == WM_MOUSEMOVE && (wParam & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON)))
        return;
    const WindowState* top = StateOf(GetAncestor(hwnd, GA_ROOT));
    if (!top || !top->tips)
        return;
    MSG msg{hwnd, message, wParam, lParam, 0, {}};
    SendMessageA(top->tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&msg));
}

LRESULT EditColours(HDC dc, HWND edit)
{
    auto it = Edits().find(edit);
    if (it == Edits().end())
        return 0;
    EditState& e = it->second;
    SetTextColor(dc, e.look.fore);
    SetBkColor(dc, e.look.back);
    if (!e.brush)
        e.brush = CreateSolidBrush(e.look.back);
    return reinterpret_cast<LRESULT>(e.brush);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    WindowState* state = StateOf(hwnd);
    Client* client = state ? state->client : nullptr;
    if (!client || broken)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    RelayToTips(hwnd, message, wParam, lParam);
    if (MouseMessage(hwnd, message, wParam, lParam, client))
        return 0;
    if (LRESULT answer = 0; AccessibleMessage(hwnd, message, wParam, lParam, answer))
        return answer;
    switch (message) {
    case WM_PAINT:
        Paint(hwnd, client);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers it all
    case WM_DISPLAYCHANGE:
        ForgetDisplays();
        break;
    case WM_CAPTURECHANGED:
        Guarded([&] { client->OnCaptureLost(); });
        return 0;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            Handle cursor = nullptr;
            Guarded([&] { cursor = client->OnCursor(p.x, p.y); });
            SetCursor(cursor);
            return TRUE;
        }
        break;
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE)
            Guarded([&] { client->OnActivate(); });
        break;
    case WM_CLOSE:
        Guarded([&] { client->OnClose(); });
        return 0; // the program's unload decides, and it ends the program
    case WM_QUERYENDSESSION:
        return TRUE; // the program never keeps the session from ending
    case WM_ENDSESSION:
        // After this returns the process may end at any moment: the settings are saved before.
        if (wParam)
            Guarded([&] { client->OnEndSession(); });
        return 0;
    case WM_TIMER:
        if (state->watched && GetTickCount() - state->lastLook >= 1000) {
            state->lastLook = GetTickCount();
            if (HANDLE host = GetPropA(hwnd, WineHost))
                state->host = host;
            else if (state->host && !std::exchange(state->destroying, true))
                Guarded([&] { client->OnGone(); });
        }
        if (wParam != GoneWatch)
            Guarded([&] { client->OnTimer(static_cast<unsigned>(wParam)); });
        return 0;
    case WM_MEASUREITEM:
        if (MeasureMenuItem(lParam))
            return TRUE;
        break;
    case WM_DRAWITEM:
        if (DrawMenuItem(lParam))
            return TRUE;
        break;
    case WM_SYSKEYDOWN:
        // F10 is the system's key for a menu bar, which the window has none of: Shift+F10 asks for the
        // window's own menu. Every other system key (Alt and its chords) goes the system's way.
        if (wParam != VK_F10)
            break;
        [[fallthrough]];
    case WM_KEYDOWN:
        Guarded([&] {
            client->OnKey(static_cast<int>(wParam), ShiftCode(GetKeyState(VK_SHIFT) < 0, GetKeyState(VK_CONTROL) < 0));
        });
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOMOVE) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
            Guarded([&] { client->OnMoved(pos->x, pos->y); });
        break;
    }
    case 0x02E0: // WM_DPICHANGED, which older headers lack
        Guarded([&] { client->OnDpiChanged(static_cast<int>(LOWORD(wParam))); });
        return 0; // the window's place and size are the program's to set
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        if (LRESULT brush = EditColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return brush;
        break;
    case WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE) {
            auto it = Edits().find(reinterpret_cast<HWND>(lParam));
            if (it != Edits().end() && !it->second.quiet && it->second.client) {
                char text[256];
                GetWindowTextA(it->first, text, sizeof text);
                Client* edit = it->second.client;
                Guarded([&] { edit->OnTextEdited(text); });
            }
            return 0;
        }
        break;
    case WM_DESTROY:
        // Destroyed by something else than the program (another of its threads, a tool): the program
        // ends as if it were closed.
        if (!(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) && !std::exchange(state->destroying, true))
            Guarded([&] { client->OnGone(); });
        if (state->tips) {
            DestroyWindow(state->tips);
            state->tips = nullptr;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

} // namespace

void Register(const char* name, UINT style)
{
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.style = style;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = Instance();
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.lpszClassName = name;
    RegisterClassExA(&wc);
}

namespace {

LONG AlignStyle(int align) { return align == 2 ? ES_CENTER : align == 1 ? ES_RIGHT : ES_LEFT; }

int tipScale = 1;

// The system's tip text, as the system gives it at its own DPI, brought to 96 dots per inch and the
// tips' scale; one font for each scale, kept.
HFONT TipFont()
{
    static std::map<int, HFONT> fonts;
    auto it = fonts.find(tipScale);
    if (it != fonts.end())
        return it->second;
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    HFONT font = nullptr;
    if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
        HDC screen = GetDC(nullptr);
        const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
        if (screen)
            ReleaseDC(nullptr, screen);
        LOGFONTA f = metrics.lfStatusFont;
        f.lfHeight = MulDiv(f.lfHeight, 96 * tipScale, dpi > 0 ? dpi : 96);
        font = CreateFontIndirectA(&f);
    }
    return fonts.emplace(tipScale, font).first->second;
}

HWND TipsOf(HWND window)
{
    HWND top = GetAncestor(window, GA_ROOT);
    WindowState* state = StateOf(top);
    if (!state)
        return nullptr;
    if (!state->tips) {
        state->tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, top, nullptr,
                                      Instance(), nullptr);
        if (HFONT font = TipFont(); font && state->tips)
            SendMessageA(state->tips, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        // A width of its own makes the tip break its text at line feeds (the preview's figures).
        if (state->tips)
            SendMessageA(state->tips, TTM_SETMAXTIPWIDTH, 0, 1000);
    }
    return state->tips;
}

HWND ChildWindow(const char* cls, DWORD style, Handle parent, WindowState* state, UINT_PTR id)
{
    HWND hwnd = CreateWindowExA(0, cls, "", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, W(parent),
                                reinterpret_cast<HMENU>(id), Instance(), state);
    // Later controls lie above earlier ones.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return hwnd;
}

} // namespace

int Loop()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void Quit(int status) { PostQuitMessage(status); }

void Pump(unsigned milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds)
            return;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(10, milliseconds - spent), QS_ALLINPUT);
    }
}

namespace {
DWORD creationError = 0;
} // namespace

namespace {
// Under Wine the window goes to the X display that DISPLAY names: a window that cannot be made is most
// often that display's doing (Wine answers "Invalid parameter", or nothing), which the user can check.
std::string DisplayTried()
{
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
        return {};
    char display[256] = {};
    const DWORD n = GetEnvironmentVariableA("DISPLAY", display, sizeof display);
    if (n == 0)
        return " (DISPLAY is not set, so Wine has no X display)";
    if (n >= sizeof display)
        return " (DISPLAY names an X display that is too long to be right)";
    return std::string(" (Wine tried the X display DISPLAY names, \"") + display + "\")";
}
} // namespace

std::string WindowFailure()
{
    // Wine without a display it can reach gives no reason at all.
    if (creationError == 0)
        return "the system gave no reason; it may have no display to show it on" + DisplayTried();
    char text[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, creationError, 0, text,
                   sizeof text, nullptr);
    std::string why = text;
    while (!why.empty() && (why.back() == '\n' || why.back() == '\r' || why.back() == ' ' || why.back() == '.'))
        why.pop_back();
    return (why.empty() ? "error" : why) + " (" + std::to_string(creationError) + ")" + DisplayTried();
}

Handle CreateForm(Client* client, const std::string& title, const std::string& icon)
{
    auto* state = new WindowState{client};
    // Top-most from the start, as well as on each activation: the window manager then knows it before
    // it first shows the window, and a later request cannot be lost while it is still taking it on.
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, FormClass, title.c_str(), WS_POPUP | WS_CLIPCHILDREN,
                                0, 0, 1, 1, nullptr, nullptr, Instance(), state);
    if (!hwnd) {
        creationError = GetLastError();
        delete state;
        return nullptr;
    }
    if (LPCSTR id = Resource(icon)) {
        auto big = LoadImageA(Instance(), id, IMAGE_ICON, GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON),
                              LR_SHARED); // the system's to free
        auto small = LoadImageA(Instance(), id, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                GetSystemMetrics(SM_CYSMICON), LR_SHARED);
        if (big)
            SendMessageA(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
        if (small)
            SendMessageA(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    }
    return hwnd;
}

Handle CreatePicture(Handle parent, Client* client)
{
    return ChildWindow(PictureClass, 0, parent, new WindowState{client}, 0);
}

Handle CreateEdit(Handle parent, Client* client, int align)
{
    // The alignment is set at creation: not every system takes a later change of it.
    HWND hwnd = ChildWindow("EDIT", ES_AUTOHSCROLL | AlignStyle(align), parent, nullptr, EditId);
    Edits()[hwnd].client = client;
    return hwnd;
}

void PressAt(Handle window, int x, int y) { SendMessageA(W(window), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }

void Destroy(Handle window)
{
    HWND hwnd = W(window);
    WindowState* state = StateOf(hwnd);
    auto edit = Edits().find(hwnd);
    if (state)
        state->destroying = true;
    DestroyWindow(hwnd);
    if (edit != Edits().end()) {
        if (edit->second.brush)
            DeleteObject(edit->second.brush);
        if (edit->second.font)
            DeleteObject(edit->second.font);
        Edits().erase(edit);
    } else {
        delete state;
    }
}

void Place(Handle window, const Box& box)
{
    SetWindowPos(W(window), nullptr, box.x, box.y, box.w, box.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

void Show(Handle window, bool show) { ShowWindow(W(window), show ? SW_SHOWNA : SW_HIDE); }

void ShowActive(Handle window)
{
    ShowWindow(W(window), SW_SHOW);
    SetForegroundWindow(W(window));
    WindowState* state = StateOf(W(window));
    if (!state || state->watched)
        return;
    state->watched = true;
    state->host = GetPropA(W(window), WineHost);
    state->lastLook = GetTickCount();
    if (state->timers.empty())
        SetTimer(W(window), GoneWatch, 1000, nullptr);
}

void Invalidate(Handle window, const Box* part)
{
    if (!part) {
        InvalidateRect(W(window), nullptr, FALSE);
        return;
    }
    const RECT r{part->x, part->y, part->x + part->w, part->y + part->h};
    InvalidateRect(W(window), &r, FALSE);
}

void SetTitle(Handle window, const std::string& text) { SetWindowTextA(W(window), text.c_str()); }

void SetEditText(Handle edit, const std::string& text)
{
    auto it = Edits().find(W(edit));
    if (it != Edits().end())
        it->second.quiet = true;
    SetWindowTextA(W(edit), text.c_str());
    if (it != Edits().end())
        it->second.quiet = false;
}

void SetEditLook(Handle edit, const EditLook& look)
{
    HWND hwnd = W(edit);
    EditState& e = Edits()[hwnd];
    e.look = look;
    if (e.brush) {
        DeleteObject(e.brush);
        e.brush = nullptr;
    }
    HFONT old = e.font;
    // Crisp at this size, like the skin, and a plain sans rather than the serif the fields name: at
    // 9 pixels that serif draws 9 as 3 and D as I, and a value being edited must read as plainly as
    // the drawn glyphs it replaces.
    e.font = CreateFontA(-look.pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS, "Tahoma");
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(e.font), FALSE);
    if (old)
        DeleteObject(old);
    SendMessageA(hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    LONG style = GetWindowLongA(hwnd, GWL_STYLE) & ~(ES_CENTER | ES_RIGHT | WS_BORDER);
    style |= AlignStyle(look.align);
    if (look.border)
        style |= WS_BORDER;
    SetWindowLongA(hwnd, GWL_STYLE, style);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Enable(Handle window, bool enable) { EnableWindow(W(window), enable ? TRUE : FALSE); }
void Focus(Handle window) { SetFocus(W(window)); }

void Capture(Handle window) { SetCapture(W(window)); }
void ReleaseCapture() { ::ReleaseCapture(); }

Handle CursorFromResource(const std::string& name, int scale)
{
    int size = 0; // cursors are square
    LPCSTR id = Resource(name, &size);
    if (!id)
        return nullptr;
    if (scale <= 1)
        return LoadCursorA(Instance(), id);
    // Made once for each scale and kept, as the system keeps the cursors it loads.
    static std::map<std::pair<std::string, int>, HCURSOR> scaled;
    auto it = scaled.find({name, scale});
    if (it == scaled.end())
        it = scaled
                 .emplace(std::make_pair(name, scale),
                          static_cast<HCURSOR>(LoadImageA(Instance(), id, IMAGE_CURSOR, size * scale, size * scale, 0)))
                 .first;
    return it->second ? it->second : LoadCursorA(Instance(), id);
}

void SetCursor(Handle cursor) { ::SetCursor(cursor ? static_cast<HCURSOR>(cursor) : LoadCursorA(nullptr, IDC_ARROW)); }

bool PointerIn(Handle window, int& x, int& y)
{
    POINT p;
    if (!GetCursorPos(&p) || WindowFromPoint(p) != W(window))
        return false;
    ScreenToClient(W(window), &p);
    x = p.x;
    y = p.y;
    return true;
}

void SetTip(Handle window, unsigned id, const Box* part, const std::string& text)
{
    HWND tips = TipsOf(W(window));
    if (!tips)
        return;
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE; // understood by every version of the common controls
    ti.hwnd = W(window);
    if (part) {
        ti.uFlags = 0;
        ti.uId = id;
        ti.rect = RECT{part->x, part->y, part->x + part->w, part->y + part->h};
    } else {
        ti.uFlags = TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(W(window));
    }
    SendMessageA(tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    if (text.empty())
        return;
    ti.hinst = nullptr;
    ti.lpszText = const_cast<char*>(text.c_str());
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

void ScaleTips(Handle window, int scale)
{
    tipScale = std::max(1, scale);
    WindowState* state = StateOf(GetAncestor(W(window), GA_ROOT));
    if (state && state->tips)
        if (HFONT font = TipFont())
            SendMessageA(state->tips, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void StartTimer(Handle window, unsigned id, unsigned milliseconds)
{
    SetTimer(W(window), id, milliseconds, nullptr);
    WindowState* state = StateOf(W(window));
    if (state && state->timers.insert(id).second && state->timers.size() == 1 && state->watched)
        KillTimer(W(window), GoneWatch); // the window's own ticks do the looking
}

void StopTimer(Handle window, unsigned id)
{
    KillTimer(W(window), id);
    WindowState* state = StateOf(W(window));
    if (state && state->timers.erase(id) && state->timers.empty() && state->watched)
        SetTimer(W(window), GoneWatch, 1000, nullptr);
}

bool CursorPosition(int& x, int& y)
{
    if (eventPointer.known) {
        x = eventPointer.at.x;
        y = eventPointer.at.y;
        return true;
    }
    POINT p;
    if (!GetCursorPos(&p))
        return false;
    x = p.x;
    y = p.y;
    return true;
}

bool SetCursorPosition(int x, int y)
{
    if (!SetCursorPos(x, y))
        return false;
    eventPointer.at = POINT{x, y}; // asked for again within the same message, it is where it was put
    return true;
}

void PostPointerMove(Handle window)
{
    POINT p;
    if (!GetCursorPos(&p) || !ScreenToClient(W(window), &p))
        return;
    WPARAM keys = 0;
    for (auto [vk, mk] :
         {std::pair{VK_LBUTTON, MK_LBUTTON}, std::pair{VK_RBUTTON, MK_RBUTTON}, std::pair{VK_MBUTTON, MK_MBUTTON},
          std::pair{VK_SHIFT, MK_SHIFT}, std::pair{VK_CONTROL, MK_CONTROL}})
        if (GetKeyState(vk) < 0)
            keys |= mk;
    PostMessageA(W(window), WM_MOUSEMOVE, keys, MAKELPARAM(p.x, p.y));
}

int ButtonsHeldThen()
{
    // The thread's key state follows the messages, whose buttons are the logical ones.
    return (GetKeyState(VK_LBUTTON) < 0 ? 1 : 0) | (GetKeyState(VK_RBUTTON) < 0 ? 2 : 0) |
           (GetKeyState(VK_MBUTTON) < 0 ? 4 : 0);
}

int ButtonsHeldNow()
{
    // The state now is the physical buttons': with the buttons swapped, the right one is the primary.
    const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
    const int left = GetAsyncKeyState(VK_LBUTTON) < 0 ? 1 : 0, right = GetAsyncKeyState(VK_RBUTTON) < 0 ? 1 : 0;
    return (swapped ? right : left) | (swapped ? left : right) << 1 | (GetAsyncKeyState(VK_MBUTTON) < 0 ? 4 : 0);
}

bool SetWindowPlace(Handle window, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags)
{
    return SetWindowPos(W(window), reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags) != 0;
}

} // namespace toolkit::win32::sys
