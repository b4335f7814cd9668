// The system layer's drawing: the program's pictures, a window's paint, the screen contexts, lines,
// the monitors and the reads of the screen into memory images.
#include "toolkit/win32/SysInternal.h"

#include "resources/Pictures.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace toolkit::win32::sys {

LPCSTR Resource(const std::string& name, int* width)
{
    struct Shipped {
        std::string_view name;
        int id, width;
    };
#define SHIPPED_PICTURE(picture, id, kind, file, width, height, hotX, hotY) {#picture, id, width},
    static constexpr Shipped shipped[] = {SWATCHLY_PICTURES(SHIPPED_PICTURE)};
#undef SHIPPED_PICTURE
    for (const Shipped& s : shipped)
        if (s.name == name) {
            if (width)
                *width = s.width;
            return MAKEINTRESOURCEA(s.id);
        }
    if (width)
        *width = 0;
    return nullptr;
}

HBITMAP PictureBitmap(const std::string& name)
{
    static std::map<std::string, HBITMAP> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        auto bitmap = static_cast<HBITMAP>(
            Resource(name) ? LoadImageA(Instance(), Resource(name), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION) : nullptr);
        if (!bitmap)
            std::fprintf(stderr, SWATCHLY_COMMAND ": the program holds no picture %s\n", name.c_str());
        it = cache.emplace(name, bitmap).first;
    }
    return it->second;
}

namespace {

// A 32-bit top-down bitmap of w x h pixels whose memory the program writes and reads itself.
HBITMAP MakeBitmap(HDC like, int w, int h, void*& bits)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h; // top-down
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    bits = nullptr;
    return CreateDIBSection(like, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
}

// Paints into a 32-bit top-down bitmap of w x h pixels at bits. A fill is written into its pixels
// directly: the value fields' glyphs are some ninety blocks a paint, each a run of calls into the
// system's drawing otherwise.
class MemoryPainter final : public Painter {
public:
    MemoryPainter(HDC dc, std::uint32_t* bits, int w, int h) : dc_(dc), bits_(bits), w_(w), h_(h) {}
    void Fill(const Box& box, Colour colour) override
    {
        const int left = std::max(0, box.x), top = std::max(0, box.y);
        const int right = std::min(w_, box.x + box.w), bottom = std::min(h_, box.y + box.h);
        if (left >= right || top >= bottom)
            return;
        if (std::exchange(drawn_, false))
            GdiFlush(); // the system's own drawing into the bitmap is done before its pixels are written
        const std::uint32_t pixel = ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
        for (int y = top; y < bottom; ++y)
            std::fill(bits_ + static_cast<std::size_t>(y) * w_ + left, bits_ + static_cast<std::size_t>(y) * w_ + right,
                      pixel);
    }
    void Picture(const std::string& name, int x, int y, int scale) override
    {
        HBITMAP bitmap = PictureBitmap(name);
        if (!bitmap)
            return;
        BITMAP info{};
        GetObjectA(bitmap, sizeof info, &info);
        static HDC source = CreateCompatibleDC(nullptr); // kept: a skin is drawn at every paint
        HGDIOBJ old = SelectObject(source, bitmap);
        drawn_ = true;
        if (scale == 1) {
            BitBlt(dc_, x, y, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
        } else {
            SetStretchBltMode(dc_, COLORONCOLOR); // pixel art: each pixel a block, nothing blended
            StretchBlt(dc_, x, y, info.bmWidth * scale, info.bmHeight * scale, source, 0, 0, info.bmWidth,
                       info.bmHeight, SRCCOPY);
        }
        SelectObject(source, old);
    }

    void Line(int x1, int y1, int x2, int y2, Colour colour, int width) override
    {
        drawn_ = true;
        sys::Line(dc_, x1, y1, x2, y2, colour, width, R2_COPYPEN);
    }
    void Copy(const Image& image, int x, int y) override
    {
        drawn_ = true;
        if (image.dc)
            BitBlt(dc_, x, y, image.w, image.h, D(image.dc), 0, 0, SRCCOPY);
    }

private:
    HDC dc_;
    std::uint32_t* bits_;
    int w_, h_;
    bool drawn_ = true;
};

} // namespace

namespace {
// The off-screen copy that paints draw into, kept from one paint to the next and grown to the largest
// window painted.
struct PaintBuffer {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ original = nullptr;
    std::uint32_t* bits = nullptr;
    int w = 0, h = 0;
    bool busy = false;
};

bool Fit(PaintBuffer& b, HDC like, int w, int h)
{
    if (b.dc && w <= b.w && h <= b.h)
        return true;
    w = std::max(w, b.w);
    h = std::max(h, b.h);
    void* bits = nullptr;
    HBITMAP bitmap = MakeBitmap(like, w, h, bits);
    if (!bitmap || !bits)
        return false;
    if (!b.dc) {
        b.dc = CreateCompatibleDC(like);
        if (!b.dc) {
            DeleteObject(bitmap);
            return false;
        }
        b.original = SelectObject(b.dc, bitmap);
    } else {
        SelectObject(b.dc, bitmap);
        DeleteObject(b.bitmap);
    }
    b.bitmap = bitmap;
    b.bits = static_cast<std::uint32_t*>(bits);
    b.w = w;
    b.h = h;
    return true;
}
} // namespace

namespace {
PaintBuffer kept;
} // namespace

void Paint(HWND hwnd, Client* client)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client_rect;
    GetClientRect(hwnd, &client_rect);
    const int w = client_rect.right, h = client_rect.bottom;
    // A paint inside another's (a box the program shows from a paint) draws into a buffer of its own.
    PaintBuffer own;
    PaintBuffer& buffer = kept.busy ? own : kept;
    if (w > 0 && h > 0 && Fit(buffer, dc, w, h)) {
        // Drawn whole off the screen, then shown at once: no flicker of the background under the skin.
        buffer.busy = true;
        MemoryPainter painter(buffer.dc, buffer.bits, buffer.w, buffer.h);
        Guarded([&] { client->OnPaint(painter); });
        BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
               ps.rcPaint.bottom - ps.rcPaint.top, buffer.dc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
        buffer.busy = false;
    }
    if (&buffer == &own && own.dc) {
        SelectObject(own.dc, own.original);
        DeleteObject(own.bitmap);
        DeleteDC(own.dc);
    }
    EndPaint(hwnd, &ps);
}

namespace {
std::vector<std::pair<HWND, RECT>>& Pending()
{
    static std::vector<std::pair<HWND, RECT>> pending;
    return pending;
}
} // namespace

void PaintSoon(Handle window, const Box& part)
{
    const RECT r{part.x, part.y, part.x + part.w, part.y + part.h};
    for (auto& [hwnd, area] : Pending())
        if (hwnd == W(window)) {
            UnionRect(&area, &area, &r);
            return;
        }
    Pending().emplace_back(W(window), r);
}

void PaintPending()
{
    std::vector<std::pair<HWND, RECT>> pending;
    pending.swap(Pending());
    for (const auto& [hwnd, area] : pending) {
        const WindowState* state = StateOf(hwnd);
        if (!state || !state->client || kept.busy || !IsWindowVisible(hwnd)) {
            InvalidateRect(hwnd, &area, FALSE); // the system's paint comes to it in its time
            continue;
        }
        RECT client_rect;
        GetClientRect(hwnd, &client_rect);
        HDC dc = GetDC(hwnd);
        if (!dc)
            continue;
        if (client_rect.right > 0 && client_rect.bottom > 0 && Fit(kept, dc, client_rect.right, client_rect.bottom)) {
            kept.busy = true;
            MemoryPainter painter(kept.dc, kept.bits, kept.w, kept.h);
            Client* client = state->client;
            Guarded([&] { client->OnPaint(painter); });
            BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, kept.dc, area.left,
                   area.top, SRCCOPY);
            kept.busy = false;
        }
        ReleaseDC(hwnd, dc);
    }
}

void FillWindow(Handle window, Colour colour)
{
    HWND hwnd = W(window);
    if (!IsWindowVisible(hwnd))
        return; // its first paint fills it
    RECT r;
    GetClientRect(hwnd, &r);
    HDC dc = GetDC(hwnd);
    SetDCBrushColor(dc, colour);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    ReleaseDC(hwnd, dc);
}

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
    // The few pens the program draws with are made once and kept.
    static std::map<std::pair<Colour, int>, HPEN> pens;
    HPEN& p = pens[{pen, width}];
    if (!p)
        p = CreatePen(PS_SOLID, width, pen);
    HGDIOBJ old = SelectObject(D(dc), p);
    const int oldMode = SetROP2(D(dc), drawMode);
    MoveToEx(D(dc), x1, y1, nullptr);
    LineTo(D(dc), x2, y2);
    SetROP2(D(dc), oldMode);
    SelectObject(D(dc), old);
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
        if (info.dwFlags & MONITORINFOF_PRIMARY)
            list.insert(list.begin(), box);
        else
            list.push_back(box);
    }
    return TRUE;
} catch (...) {
    return FALSE;
}
} // namespace

namespace {
// The monitors and the extent of them all: every move and tick wants them, and each question is a
// round trip to the system. They are asked again after WM_DISPLAYCHANGE (ForgetDisplays) and, for the
// systems that change their monitors without saying so (Wine follows the X server's changes silently),
// when a second has gone by.
constexpr DWORD DisplaysKeptMs = 1000;

struct Displays {
    bool known = false;
    DWORD learned = 0;
    std::vector<Box> monitors; // the primary first
    Box all;
};

Displays& Store()
{
    static Displays displays;
    return displays;
}

Displays& Known()
{
    Displays& displays = Store();
    const DWORD now = GetTickCount();
    if (!displays.known || now - displays.learned >= DisplaysKeptMs) {
        displays.monitors.clear();
        EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&displays.monitors));
        if (displays.monitors.empty()) {
            displays.monitors.push_back(Box{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
            displays.all = Box{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                               GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN)};
        } else {
            // The virtual screen is the rectangle round every monitor: taken from them rather than asked
            // for, which would be four more round trips each second.
            int left = displays.monitors[0].x, top = displays.monitors[0].y;
            int right = left + displays.monitors[0].w, bottom = top + displays.monitors[0].h;
            for (const Box& m : displays.monitors) {
                left = std::min(left, m.x);
                top = std::min(top, m.y);
                right = std::max(right, m.x + m.w);
                bottom = std::max(bottom, m.y + m.h);
            }
            displays.all = Box{left, top, right - left, bottom - top};
        }
        displays.known = true;
        displays.learned = now;
    }
    return displays;
}
} // namespace

void ForgetDisplays() { Store().known = false; }

std::vector<Box> Monitors() { return Known().monitors; }

Box VirtualScreen() { return Known().all; }

// Of the monitors kept: asking the system is a round trip to its server, and every read asks, twice a
// move. The monitors are asked again on WM_DISPLAYCHANGE and after a second in any case, so a point
// that a change took off every monitor counts as unread within a second of it.
bool OnMonitor(int x, int y)
{
    for (const Box& m : Known().monitors)
        if (x >= m.x && y >= m.y && x - m.x < m.w && y - m.y < m.h)
            return true;
    return false;
}

unsigned long LastError() { return GetLastError(); }

bool ReadScreen(int x, int y, int w, int h, std::uint32_t* out)
{
    Image image;
    if (!MakeImage(image, w, h))
        return false;
    HDC screen = GetDC(nullptr);
    const bool ok = BitBlt(D(image.dc), 0, 0, w, h, screen, x, y, SRCCOPY) != 0;
    ReleaseDC(nullptr, screen);
    GdiFlush();
    for (int i = 0; i < w * h; ++i) {
        const std::uint32_t v = image.bits[i]; // 0x00RRGGBB in memory order B, G, R
        out[i] = ((v >> 16) & 0xFF) | (v & 0xFF00) | ((v & 0xFF) << 16);
    }
    FreeImage(image);
    return ok;
}

bool MakeImage(Image& image, int w, int h)
{
    if (image.dc && image.w == w && image.h == h)
        return true;
    FreeImage(image);
    if (w <= 0 || h <= 0)
        return false;
    void* bits = nullptr;
    HBITMAP bitmap = MakeBitmap(nullptr, w, h, bits);
    if (!bitmap)
        return false;
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, bitmap);
    image = Image{dc, bitmap, static_cast<std::uint32_t*>(bits), w, h};
    return true;
}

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
    GdiFlush();
    const std::uint32_t v = ((colour & 0xFF) << 16) | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    std::fill(image.bits, image.bits + static_cast<std::size_t>(image.w) * image.h, v);
}

Colour ImagePixel(const Image& image, int x, int y)
{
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
    const int x0 = std::max(x, v.x), y0 = std::max(y, v.y);
    const int x1 = std::min(x + image.w, v.x + v.w), y1 = std::min(y + image.h, v.y + v.h);
    const bool whole = x0 == x && y0 == y && x1 == x + image.w && y1 == y + image.h;
    if (!whole)
        FillImage(image, 0);
    bool ok = true;
    if (x0 < x1 && y0 < y1)
        ok = BitBlt(D(image.dc), x0 - x, y0 - y, x1 - x0, y1 - y0, D(screen), x0, y0, SRCCOPY) != 0;
    GdiFlush();
    return ok;
}

void Present(Handle window, const Image& image)
{
    if (!image.dc)
        return;
    HDC dc = GetDC(W(window));
    BitBlt(dc, 0, 0, image.w, image.h, D(image.dc), 0, 0, SRCCOPY);
    ReleaseDC(W(window), dc);
}

namespace {
// The system's own DPI when nothing finer can be asked: the screen's logical pixels per inch.
int SystemDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// A monitor's DPI through the shell's scaling library (8.1 on); 0 when it cannot be asked.
int MonitorDpi(HMONITOR monitor)
{
    using GetForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto get = [] {
        HMODULE shcore = LoadLibraryA("shcore.dll");
        return shcore ? reinterpret_cast<GetForMonitor>(
                            reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                      : nullptr;
    }();
    UINT x = 0, y = 0;
    if (!get || !monitor || get(monitor, 0 /* effective */, &x, &y) != S_OK)
        return 0;
    return static_cast<int>(x);
}
} // namespace

int WindowDpi(Handle window)
{
    using GetForWindow = UINT(WINAPI*)(HWND);
    static const auto get = reinterpret_cast<GetForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
    if (get && window)
        if (const UINT dpi = get(W(window)); dpi > 0)
            return static_cast<int>(dpi);
    if (const int dpi = MonitorDpi(MonitorFromWindow(W(window), MONITOR_DEFAULTTONEAREST)); dpi > 0)
        return dpi;
    return SystemDpi();
}

int PrimaryDpi()
{
    if (const int dpi = MonitorDpi(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY)); dpi > 0)
        return dpi;
    return SystemDpi();
}

} // namespace toolkit::win32::sys
