/*
 * Wraps windows, drawing, the screen, the clipboard and process start of Win32 in plain functions
 * on opaque handles, so callers need no system header. Start must run before a form or picture is
 * created, because it registers their classes with WindowProc. The creating call hands a
 * WindowState to the new window, and WindowProc reads it back to turn messages into Client calls,
 * passing each through Guarded. Edits run the system's own procedure, so their state sits in a map
 * by handle and their notifications arrive at the parent. After an exception has been caught the
 * shared broken flag cuts the program off and messages get only default handling. Images pair a
 * device context with directly readable pixels, which takes a GdiFlush between drawing and
 * reading.
 */
#include "toolkit/win32/Sys.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <commctrl.h>
#undef IDC_HAND // the system's hand; the program ships its own under that name
#include "toolkit/win32/ResourceIds.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <map>
#include <set>

namespace toolkit::win32::sys {

namespace {

const char* const FormClass = "SwatchlyForm";
const char* const PictureClass = "SwatchlyPicture";
// Edits share this one number; WindowProc tells them apart by window handle.
constexpr UINT_PTR EditId = 100;

HINSTANCE Instance() { return GetModuleHandleA(nullptr); }

// The program's pictures by the names the toolkit gives them.
LPCSTR Resource(const std::string& name)
{
    // The result is a number packed into a pointer, fit for the resource calls but not to be read
    // as a string. An unknown name gives nullptr, which callers test before loading.
    const toolkit::win32::Resource* r = FindResourceNamed(name);
    return r ? MAKEINTRESOURCEA(r->id) : nullptr;
}

HWND W(Handle h) { return static_cast<HWND>(h); }
HDC D(Handle h) { return static_cast<HDC>(h); }

// Allocated by CreateForm or CreatePicture, carried in the window's user data, and freed by
// Destroy once the window is gone.
struct WindowState {
    Client* client = nullptr;
    HWND tips = nullptr; // a top-level window's tooltip control
};

// Owns its brush and font: SetEditLook replaces them and Destroy deletes them with the entry.
struct EditState {
    Client* client = nullptr;
    EditLook look;
    // Made on the first colour request and dropped when the look changes, so it matches look.back.
    HBRUSH brush = nullptr;
    HFONT font = nullptr;
    // While set, WindowProc drops the edit's change notice instead of passing it to the client.
    bool quiet = false;
};

std::map<HWND, EditState>& Edits()
{
    static std::map<HWND, EditState> edits;
    return edits;
}

bool broken = false; // an exception reached a window procedure: nothing more reaches the program

// The last guard before the system's frames: an exception must not unwind through them.
template <class F> void Guarded(F&& f)
{
    // Also turns away calls that arrive while the error box below is open, since that box runs a
    // message loop of its own.
    if (broken)
        return;
    try {
        f();
    } catch (const std::exception& error) {
        // Set before the box opens; set after it, a repaint behind the box could throw again and
        // stack up a second one.
        broken = true;
        std::fprintf(stderr, "swatchly: %s\n", error.what());
        MessageBoxA(nullptr, error.what(), "Swatchly", MB_OK | MB_ICONERROR | MB_TOPMOST);
        // Ends Loop, which then returns 1 as the program's status.
        PostQuitMessage(1);
    } catch (...) {
        broken = true;
        MessageBoxA(nullptr, "An unexpected error ended Swatchly.", "Swatchly", MB_OK | MB_ICONERROR | MB_TOPMOST);
        PostQuitMessage(1);
    }
}

WindowState* StateOf(HWND hwnd) { return reinterpret_cast<WindowState*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

// A mouse message carries Shift and Ctrl in its key flags but not Alt, so Alt is read from the
// keyboard state. Shift with Alt gives 1 | 4 = 5.
int ShiftState(WPARAM keys)
{
    return ((keys & MK_SHIFT) ? 1 : 0) | ((keys & MK_CONTROL) ? 2 : 0) | (GetKeyState(VK_MENU) < 0 ? 4 : 0);
}

// Uses the same bits as Mouse::button, so the two can be compared: left and middle held together
// give 1 | 4 = 5.
int HeldButtons(WPARAM keys)
{
    return ((keys & MK_LBUTTON) ? 1 : 0) | ((keys & MK_RBUTTON) ? 2 : 0) | ((keys & MK_MBUTTON) ? 4 : 0);
}

HBITMAP PictureBitmap(const std::string& name)
{
    // Bitmaps stay here until the process ends; callers borrow them and must not delete them.
    static std::map<std::string, HBITMAP> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        auto bitmap = static_cast<HBITMAP>(
            Resource(name) ? LoadImageA(Instance(), Resource(name), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION) : nullptr);
        if (!bitmap)
            std::fprintf(stderr, "swatchly: the program holds no picture %s\n", name.c_str());
        // A failed load is stored as null too, so a missing picture is reported once and not at
        // each repaint.
        it = cache.emplace(name, bitmap).first;
    }
    return it->second;
}

// Borrows the context that Paint made, so it is valid only during the OnPaint call it is handed
// to.
class MemoryPainter final : public Painter {
public:
    explicit MemoryPainter(HDC dc) : dc_(dc) {}
    void Fill(const Box& box, Colour colour) override
    {
        // Recolours the context's stock brush, which leaves no brush to create and delete for each
        // fill.
        SetDCBrushColor(dc_, colour);
        // FillRect leaves out the right and bottom edges, so x = 10 and w = 5 fill columns 10 to
        // 14.
        const RECT r{box.x, box.y, box.x + box.w, box.y + box.h};
        FillRect(dc_, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    }
    void Picture(const std::string& name, int x, int y) override
    {
        HBITMAP bitmap = PictureBitmap(name);
        if (!bitmap)
            return;
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        HDC source = CreateCompatibleDC(dc_);
        HGDIOBJ old = SelectObject(source, bitmap);
        BitBlt(dc_, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
        // The cached bitmap must leave this context before the context goes: a bitmap can be
        // selected into only one at a time, and the next Picture call needs it again.
        SelectObject(source, old);
        DeleteDC(source);
    }

    void Line(int x1, int y1, int x2, int y2, Colour colour, int width) override
    {
        // Qualified because this member hides the free function of the same name.
        sys::Line(dc_, x1, y1, x2, y2, colour, width, R2_COPYPEN);
    }
    void Copy(const Image& image, int x, int y) override
    {
        if (image.dc)
            BitBlt(dc_, x, y, image.w, image.h, D(image.dc), 0, 0, SRCCOPY);
    }

private:
    HDC dc_;
};

void Paint(HWND hwnd, Client* client)
{
    PAINTSTRUCT ps;
    // BeginPaint marks the dirty area as handled. It and EndPaint run even for an empty window or
    // a failed OnPaint, otherwise WM_PAINT would keep coming back.
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client_rect;
    GetClientRect(hwnd, &client_rect);
    const int w = client_rect.right, h = client_rect.bottom;
    if (w > 0 && h > 0) {
        // Drawn whole off the screen, then shown at once: no flicker of the background under the skin.
        HDC memory = CreateCompatibleDC(dc);
        // Made to match the window's context, not the memory one: a new memory context holds a
        // monochrome bitmap, and one made to match that would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
        HGDIOBJ old = SelectObject(memory, bitmap);
        MemoryPainter painter(memory);
        Guarded([&] { client->OnPaint(painter); });
        // The client draws the whole area, but only the part the system asked for is copied out.
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        SelectObject(memory, old);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    EndPaint(hwnd, &ps);
}

// Translates button and movement messages into one Mouse and reports whether it took the message;
// false sends WindowProc on to its own cases. A move leaves button at 0.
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
    // The state after the event: a lone left press reports button 1 and buttons 1, its release
    // button 1 and buttons 0.
    m.buttons = HeldButtons(wParam);
    m.shift = ShiftState(wParam);
    m.x = static_cast<short>(LOWORD(lParam)); // signed: under capture the pointer may lie left of or above us
    m.y = static_cast<short>(HIWORD(lParam));
    POINT p{m.x, m.y};
    ClientToScreen(hwnd, &p);
    m.screenX = p.x;
    m.screenY = p.y;
    Guarded([&] { client->OnMouse(m); });
    return true;
}

// Sets the text colours on the context and returns the background brush. Zero means the control is
// not one of our edits, and the caller falls back to default handling. The brush stays ours, since
// the system does not delete it.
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
    // The state pointer arrives with this message. Messages sent before it find no state and take
    // the default path below.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    WindowState* state = StateOf(hwnd);
    Client* client = state ? state->client : nullptr;
    // Once broken is set the windows still behave as plain system windows, but no client hears of
    // it.
    if (!client || broken)
        return DefWindowProcA(hwnd, message, wParam, lParam);
    if (MouseMessage(hwnd, message, wParam, lParam, client))
        return 0;
    switch (message) {
    case WM_PAINT:
        Paint(hwnd, client);
        return 0;
    case WM_ERASEBKGND:
        return 1; // the paint covers it all
    case WM_CAPTURECHANGED:
        Guarded([&] { client->OnCaptureLost(); });
        return 0;
    case WM_SETCURSOR:
        // The system offers this message to a parent before its child. Comparing the handle leaves
        // the choice to the child the pointer is really over, and the hit test leaves out any
        // frame.
        if (reinterpret_cast<HWND>(wParam) == hwnd && LOWORD(lParam) == HTCLIENT) {
            POINT p;
            GetCursorPos(&p);
            ScreenToClient(hwnd, &p);
            // Stays null if OnCursor throws, and SetCursor then shows the arrow.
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
        Guarded([&] { client->OnTimer(static_cast<unsigned>(wParam)); });
        return 0;
    case WM_KEYDOWN:
        Guarded([&] {
            // Here wParam is the key code, so all three modifiers come from the keyboard state, in
            // the same bits as ShiftState.
            const int shift = (GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                              (GetKeyState(VK_MENU) < 0 ? 4 : 0);
            client->OnKey(static_cast<int>(wParam), shift);
        });
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Only top-level windows that really moved are reported. The message still goes on to
        // default handling, which derives the move and size messages from it.
        if (!(pos->flags & SWP_NOMOVE) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD))
            Guarded([&] { client->OnMoved(pos->x, pos->y); });
        break;
    }
    case WM_CTLCOLOREDIT:
    // An edit that is disabled or read-only asks for its colours with the static message, so both
    // lead to the same brush.
    case WM_CTLCOLORSTATIC:
        if (LRESULT brush = EditColours(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam)))
            return brush;
        break;
    case WM_COMMAND:
        // The notice comes to the edit's parent with the edit's handle in lParam, so the client
        // called is the edit's own, not this window's.
        if (HIWORD(wParam) == EN_CHANGE) {
            auto it = Edits().find(reinterpret_cast<HWND>(lParam));
            if (it != Edits().end() && !it->second.quiet && it->second.client) {
                // At most 255 characters and the terminator fit; longer text is reported cut to
                // that length.
                char text[256];
                GetWindowTextA(it->first, text, sizeof text);
                Client* edit = it->second.client;
                Guarded([&] { edit->OnTextEdited(text); });
            }
            return 0;
        }
        break;
    case WM_DESTROY:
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

// Both classes share WindowProc and have no background brush, since the paint covers the whole
// client area.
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

// ES_LEFT is zero, so an edit with neither of the other bits is left-aligned; SetEditLook relies
// on this when it clears them first.
LONG AlignStyle(int align) { return align == 2 ? ES_CENTER : align == 1 ? ES_RIGHT : ES_LEFT; }

// One tooltip control serves a top-level window and everything inside it, made on first need and
// kept in that window's state. Null when the root window carries no state.
HWND TipsOf(HWND window)
{
    HWND top = GetAncestor(window, GA_ROOT);
    WindowState* state = StateOf(top);
    if (!state)
        return nullptr;
    if (!state->tips) {
        // Without TTS_NOPREFIX an ampersand in a tip would be taken as an access key mark;
        // TTS_ALWAYSTIP shows tips even while the window is inactive.
        state->tips = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, top, nullptr,
                                      Instance(), nullptr);
    }
    return state->tips;
}

// For a child window the menu argument carries the control's number. The state reaches WindowProc
// through the creation parameters; an edit passes nullptr, as its state is in the map. The child
// has no size and stays hidden until Place and Show.
HWND ChildWindow(const char* cls, DWORD style, Handle parent, WindowState* state, UINT_PTR id)
{
    HWND hwnd = CreateWindowExA(0, cls, "", WS_CHILD | WS_CLIPSIBLINGS | style, 0, 0, 0, 0, W(parent),
                                reinterpret_cast<HMENU>(id), Instance(), state);
    // Later controls lie above earlier ones.
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return hwnd;
}

} // namespace

void Start()
{
    // Physical pixels at every scaling, so the pointer and every read are exact. Looked up at run time:
    // older systems lack the newer calls and must still start.
    HMODULE user32 = GetModuleHandleA("user32.dll");
    using SetContext = BOOL(WINAPI*)(HANDLE);
    using SetAware = BOOL(WINAPI*)();
    using SetAwareness = HRESULT(WINAPI*)(int);
    // Tried from the newest call to the oldest, stopping at the first that succeeds. It has to
    // happen before the first window exists, as the setting is fixed from then on.
    bool aware = false;
    if (auto set = reinterpret_cast<SetContext>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext"))))
        aware = set(reinterpret_cast<HANDLE>(-4)) || set(reinterpret_cast<HANDLE>(-3)); // per monitor, v2 or v1
    // Before that call (8.1 and the first Windows 10 releases), per monitor through the shell's scaling
    // library; the older call knows only the primary monitor's scaling.
    if (!aware)
        if (HMODULE shcore = LoadLibraryA("shcore.dll"))
            if (auto set = reinterpret_cast<SetAwareness>(
                    reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness"))))
                aware = set(2) == S_OK; // per monitor
    if (!aware)
        if (auto set =
                reinterpret_cast<SetAware>(reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware"))))
            set();

    // This set includes the tooltip class that TipsOf creates.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    Register(FormClass, 0);
    Register(PictureClass, 0);
}

int Loop()
{
    MSG msg;
    // GetMessageA returns 0 for the quit message but -1 on failure, which a plain truth test would
    // take for a message to dispatch.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

void Quit(int status) { PostQuitMessage(status); }

// Handles what is queued, then sleeps in short waits until the time is up. Zero milliseconds
// empties the queue once and returns.
void Pump(unsigned milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is
        // 0x20, or 32 ms.
        const DWORD spent = GetTickCount() - start;
        if (spent >= milliseconds)
            return;
        // Wakes early for a new message. The test above keeps the difference positive: with 45 of
        // 50 ms spent, it waits at most 5.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(10, milliseconds - spent), QS_ALLINPUT);
    }
}

Handle CreateForm(Client* client, const std::string& title, const std::string& icon)
{
    // Belongs to the window from here on; Destroy is what frees it.
    auto* state = new WindowState{client};
    // Top-most from the start, as well as on each activation: the window manager then knows it before
    // it first shows the window, and a later request cannot be lost while it is still taking it on.
    HWND hwnd = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, FormClass, title.c_str(), WS_POPUP | WS_CLIPCHILDREN,
                                0, 0, 1, 1, nullptr, nullptr, Instance(), state);
    // An unknown icon name just leaves the window with the system's default icon.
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
    // Entered only after creation, so notices sent while the edit is being made find no entry and
    // are ignored.
    Edits()[hwnd].client = client;
    return hwnd;
}

void Destroy(Handle window)
{
    HWND hwnd = W(window);
    // Read before the window goes, because its user data cannot be reached afterwards.
    WindowState* state = StateOf(hwnd);
    auto edit = Edits().find(hwnd);
    // The state and the edit's entry must outlive this call: WindowProc still uses them for the
    // messages that destruction sends.
    DestroyWindow(hwnd);
    if (edit != Edits().end()) {
        if (edit->second.brush)
            DeleteObject(edit->second.brush);
        if (edit->second.font)
            DeleteObject(edit->second.font);
        Edits().erase(edit);
    } else {
        // Reached for forms and pictures; deleting a null state does nothing.
        delete state;
    }
}

void Place(Handle window, const Box& box)
{
    SetWindowPos(W(window), nullptr, box.x, box.y, box.w, box.h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// SW_SHOWNA shows the window without activating it, so the focus stays where it was; ShowActive is
// the one that takes it.
void Show(Handle window, bool show) { ShowWindow(W(window), show ? SW_SHOWNA : SW_HIDE); }

void ShowActive(Handle window)
{
    ShowWindow(W(window), SW_SHOW);
    SetForegroundWindow(W(window));
}

void Invalidate(Handle window, const Box* part)
{
    if (!part) {
        // No erase is asked for, here or below, because the paint redraws the background itself.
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
    // The change notice is sent from inside this call, not queued, so the flag need only be up
    // around it.
    SetWindowTextA(W(edit), text.c_str());
    if (it != Edits().end())
        it->second.quiet = false;
}

// Applies a whole look and may be called again at any time. The font height is passed negative,
// which asks for the height of the characters without the spacing above them.
void SetEditLook(Handle edit, const EditLook& look)
{
    HWND hwnd = W(edit);
    EditState& e = Edits()[hwnd];
    e.look = look;
    // The old brush has the old background colour; EditColours makes a new one at the next
    // request.
    if (e.brush) {
        DeleteObject(e.brush);
        e.brush = nullptr;
    }
    // Deleted only after WM_SETFONT has handed the edit its new font, since the control goes on
    // using the handle it was given.
    HFONT old = e.font;
    // Crisp at this size, like the skin; the serif the fields are set in, whichever the system has.
    e.font = CreateFontA(-look.pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, VARIABLE_PITCH | FF_ROMAN, look.font.c_str());
    SendMessageA(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(e.font), FALSE);
    if (old)
        DeleteObject(old);
    SendMessageA(hwnd, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, 0);
    // Clears the old alignment and border first, or a change from centred to right would leave
    // both bits set.
    LONG style = GetWindowLongA(hwnd, GWL_STYLE) & ~(ES_CENTER | ES_RIGHT | WS_BORDER);
    style |= AlignStyle(look.align);
    if (look.border)
        style |= WS_BORDER;
    SetWindowLongA(hwnd, GWL_STYLE, style);
    // A changed border shows only once the frame is worked out again, which this asks for without
    // moving or resizing the edit.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    InvalidateRect(hwnd, nullptr, TRUE);
}

void Enable(Handle window, bool enable) { EnableWindow(W(window), enable ? TRUE : FALSE); }
void Focus(Handle window) { SetFocus(W(window)); }

void Capture(Handle window) { SetCapture(W(window)); }
// The leading colons reach the system's call; without them the function would call itself forever.
// The window losing the capture hears OnCaptureLost for this release too.
void ReleaseCapture() { ::ReleaseCapture(); }

Handle CursorFromResource(const std::string& name)
{
    LPCSTR id = Resource(name);
    // Null for an unknown name, which SetCursor turns into the arrow.
    return id ? LoadCursorA(Instance(), id) : nullptr;
}

void SetCursor(Handle cursor) { ::SetCursor(cursor ? static_cast<HCURSOR>(cursor) : LoadCursorA(nullptr, IDC_ARROW)); }

// Asks which window is at the pointer, so a child lying on top makes the answer false for its
// parent. The outputs are written only on true.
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

// The control knows a tip by its window and number: a part uses the caller's id, a whole window
// its own handle. TTF_SUBCLASS lets the control watch the window's mouse messages by itself, so
// WindowProc relays none.
void SetTip(Handle window, unsigned id, const Box* part, const std::string& text)
{
    HWND tips = TipsOf(W(window));
    if (!tips)
        return;
    TTTOOLINFOA ti{};
    ti.cbSize = TTTOOLINFOA_V2_SIZE; // understood by every version of the common controls
    ti.hwnd = W(window);
    if (part) {
        ti.uFlags = TTF_SUBCLASS;
        ti.uId = id;
        ti.rect = RECT{part->x, part->y, part->x + part->w, part->y + part->h};
    } else {
        ti.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
        ti.uId = reinterpret_cast<UINT_PTR>(W(window));
    }
    // Removed first in each case, so a repeated call replaces the tip instead of adding a second,
    // and empty text ends here with it gone.
    SendMessageA(tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    if (text.empty())
        return;
    ti.hinst = nullptr;
    ti.lpszText = const_cast<char*>(text.c_str());
    SendMessageA(tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
}

// Without a callback the ticks come as WM_TIMER through WindowProc. Starting an id that already
// runs on the window restarts it with the new interval.
void StartTimer(Handle window, unsigned id, unsigned milliseconds) { SetTimer(W(window), id, milliseconds, nullptr); }
void StopTimer(Handle window, unsigned id) { KillTimer(W(window), id); }

// Each context taken here must go back through ReleaseScreenContext.
Handle ScreenContext() { return GetDC(nullptr); }
void ReleaseScreenContext(Handle dc) { ReleaseDC(nullptr, D(dc)); }

Colour Pixel(Handle dc, int x, int y) { return GetPixel(D(dc), x, y); }

bool Stretch(Handle dest, int xd, int yd, int wd, int hd, Handle source, int xs, int ys, int ws, int hs,
             std::uint32_t rop)
{
    SetStretchBltMode(D(dest), COLORONCOLOR); // each screen pixel a solid block
    return StretchBlt(D(dest), xd, yd, wd, hd, D(source), xs, ys, ws, hs, rop) != 0;
}

void Line(Handle dc, int x1, int y1, int x2, int y2, Colour pen, int width, int drawMode)
{
    HPEN p = CreatePen(PS_SOLID, width, pen);
    HGDIOBJ old = SelectObject(D(dc), p);
    // The drawing mode and the pen are put back afterwards, as the context belongs to the caller.
    const int oldMode = SetROP2(D(dc), drawMode);
    MoveToEx(D(dc), x1, y1, nullptr);
    // LineTo leaves out the end point: a pen one pixel wide from (0, 0) to (5, 0) draws columns 0
    // to 4.
    LineTo(D(dc), x2, y2);
    SetROP2(D(dc), oldMode);
    SelectObject(D(dc), old);
    // A pen still selected into a context cannot be deleted, so the old one goes back first.
    DeleteObject(p);
}

bool CursorPosition(int& x, int& y)
{
    POINT p;
    if (!GetCursorPos(&p))
        return false;
    x = p.x;
    y = p.y;
    return true;
}

bool SetCursorPosition(int x, int y) { return SetCursorPos(x, y) != 0; }

bool SetWindowPlace(Handle window, std::intptr_t insertAfter, int x, int y, int cx, int cy, unsigned flags)
{
    return SetWindowPos(W(window), reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags) != 0;
}

namespace {
// Runs inside the system's enumeration, so nothing may unwind from here.
BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) noexcept
try {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info)) {
        auto& list = *reinterpret_cast<std::vector<Box>*>(data);
        const RECT& r = info.rcMonitor;
        const Box box{r.left, r.top, r.right - r.left, r.bottom - r.top};
        // The system may list the primary monitor anywhere; inserting it in front turns A,
        // primary, B into primary, A, B.
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            list.insert(list.begin(), box);
        else
            list.push_back(box);
    }
    return TRUE;
} catch (...) {
    // Stops the enumeration, and Monitors goes on with those gathered so far.
    return FALSE;
}
} // namespace

std::vector<Box> Monitors()
{
    std::vector<Box> boxes;
    EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&boxes));
    // Guarantees at least one entry, so callers may take the first as the primary.
    if (boxes.empty())
        boxes.push_back(Box{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
    return boxes;
}

// The origin can be negative: a monitor 1920 pixels wide to the left of the primary puts x at
// -1920.
Box VirtualScreen()
{
    return Box{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
               GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

// The caller's buffer needs room for w * h values, filled row by row from the top. It is left
// alone if no image can be made, but written even when the copy fails, so the result has to be
// checked.
bool ReadScreen(int x, int y, int w, int h, std::uint32_t* out)
{
    Image image;
    if (!MakeImage(image, w, h))
        return false;
    HDC screen = GetDC(nullptr);
    const bool ok = BitBlt(D(image.dc), 0, 0, w, h, screen, x, y, SRCCOPY) != 0;
    ReleaseDC(nullptr, screen);
    // GDI may still hold the copy in its batch; the pixels may be read directly only after it is
    // flushed.
    GdiFlush();
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t v = image.bits[i]; // 0x00RRGGBB in memory order B, G, R
        // Swaps red and blue to get a Colour: 0x00112233 becomes 0x00332211, green staying in
        // place.
        out[i] = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    }
    FreeImage(image);
    return ok;
}

// An image that already has this size keeps its pixels as well. Otherwise the old one is freed
// first, so a failure leaves the image empty, not at its former size.
bool MakeImage(Image& image, int w, int h)
{
    if (image.dc && image.w == w && image.h == h)
        return true;
    FreeImage(image);
    if (w <= 0 || h <= 0)
        return false;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return false;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    image = Image{dc, bitmap, static_cast<std::uint32_t*>(bits), w, h};
    return true;
}

// The context goes first, because a bitmap cannot be deleted while selected into one. Clearing the
// fields lets an empty or already freed image pass through again unharmed.
void FreeImage(Image& image)
{
    if (image.dc)
        DeleteDC(D(image.dc));
    if (image.bitmap)
        DeleteObject(static_cast<HBITMAP>(image.bitmap));
    image = Image{};
}

void FillImage(Image& image, Colour colour)
{
    if (!image.bits)
        return;
    // Drawing still waiting in the batch would otherwise land on top of the fill.
    GdiFlush();
    // From Colour to the bitmap's order: red, 0x000000FF, is stored as 0x00FF0000.
    const std::uint32_t v = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    std::fill(image.bits, image.bits + static_cast<std::size_t>(image.w) * image.h, v);
}

Colour ImagePixel(const Image& image, int x, int y)
{
    // Outside the image the answer is CLR_INVALID, which no pixel can equal, since its top byte is
    // set and theirs is masked off.
    if (!image.bits || x < 0 || y < 0 || x >= image.w || y >= image.h)
        return CLR_INVALID;
    GdiFlush();
    const std::uint32_t v = image.bits[static_cast<std::size_t>(y) * image.w + x];
    return ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
}

bool CopyScreen(Image& image, Handle screen, int x, int y)
{
    if (!image.dc)
        return false;
    // What lies off every screen reads as black; the system is asked only for what it shows.
    const Box v = VirtualScreen();
    // The part of the request that lies on the virtual screen. An image 10 wide read from x = -3,
    // with the screen starting at 0, gives x0 = 0 and x1 = 7: seven columns go to image column 3,
    // and columns 0 to 2 stay black.
    const int x0 = std::max(x, v.x), y0 = std::max(y, v.y);
    const int x1 = std::min(x + image.w, v.x + v.w), y1 = std::min(y + image.h, v.y + v.h);
    const bool whole = x0 == x && y0 == y && x1 == x + image.w && y1 == y + image.h;
    // Needed because the image may still hold an earlier read, which would show through where
    // nothing is copied.
    if (!whole)
        FillImage(image, 0);
    // Stays true when the request misses the screen altogether: an all-black image is then a valid
    // read.
    bool ok = true;
    if (x0 < x1 && y0 < y1)
        ok = BitBlt(D(image.dc), x0 - x, y0 - y, x1 - x0, y1 - y0, D(screen), x0, y0, SRCCOPY) != 0;
    GdiFlush();
    return ok;
}

// Draws straight to the window outside its paint, so the client's OnPaint has to draw the same
// image again when the window is next repainted.
void Present(Handle window, const Image& image)
{
    if (!image.dc)
        return;
    HDC dc = GetDC(W(window));
    BitBlt(dc, 0, 0, image.w, image.h, D(image.dc), 0, 0, SRCCOPY);
    ReleaseDC(W(window), dc);
}

namespace {
// Another program may hold the clipboard open for a moment: asked again a few times before giving up.
bool OpenTheClipboard(Handle owner)
{
    // Ten tries with 10 ms between them block the thread for about a tenth of a second at worst.
    // After true the caller must close the clipboard.
    for (int attempt = 0; attempt < 10; ++attempt) {
        if (OpenClipboard(W(owner)))
            return true;
        Sleep(10);
    }
    return false;
}
} // namespace

void ClipboardClear(Handle owner)
{
    if (!OpenTheClipboard(owner))
        return;
    EmptyClipboard();
    CloseClipboard();
}

void ClipboardSetText(Handle owner, const std::string& text)
{
    // The clipboard takes text only in movable memory; the extra byte is for the terminator. The
    // block is filled before the clipboard is opened, which keeps the time it is held short.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
    if (!memory)
        return;
    if (char* p = static_cast<char*>(GlobalLock(memory))) {
        std::copy(text.begin(), text.end(), p);
        p[text.size()] = '\0';
        GlobalUnlock(memory);
    }
    if (!OpenTheClipboard(owner)) {
        GlobalFree(memory);
        return;
    }
    // The system takes data only from the clipboard's owner: the clipboard is kept as it is when the
    // program already owns it, and taken over (which empties it) when another program does.
    if (GetClipboardOwner() != W(owner))
        EmptyClipboard();
    // On success the block belongs to the system and must not be freed here; on failure it is
    // still ours.
    if (!SetClipboardData(CF_TEXT, memory))
        GlobalFree(memory);
    CloseClipboard();
}

bool StartCommandLine(const std::string& commandLine, bool shown)
{
    // The system finds the program named first on the line; no command interpreter stands between.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    // Without this flag the system ignores wShowWindow.
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = shown ? SW_SHOWNORMAL : SW_HIDE;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    // Closing the handles does not end the new process; it only means nobody here waits for it.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Returns when the user closes the box. The box runs its own message loop, so clients can still
// get paints and timer ticks meanwhile.
void Message(Handle owner, const std::string& text, bool error)
{
    MessageBoxA(W(owner), text.c_str(), "Swatchly", MB_OK | MB_SETFOREGROUND | (error ? MB_ICONERROR : MB_ICONWARNING));
}

} // namespace toolkit::win32::sys
