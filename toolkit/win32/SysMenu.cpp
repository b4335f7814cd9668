// The system's popup menus, and work put off until the message loop.
#include "toolkit/win32/SysInternal.h"

#include <vector>

namespace toolkit::win32::sys {

namespace {
// A small square of the colour with a dark frame, the size of the menu's check mark, as the desktop
// scales it.
HBITMAP SwatchBitmap(Colour colour)
{
    const int side = GetSystemMetrics(SM_CXSMICON);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, side, side);
    ReleaseDC(nullptr, screen);
    if (!dc || !bitmap) {
        if (dc)
            DeleteDC(dc);
        return bitmap;
    }
    HGDIOBJ old = SelectObject(dc, bitmap);
    HBRUSH frame = CreateSolidBrush(RGB(64, 64, 64)), fill = CreateSolidBrush(colour & 0xFFFFFF);
    RECT whole{0, 0, side, side}, inner{1, 1, side - 1, side - 1};
    FillRect(dc, &whole, frame);
    FillRect(dc, &inner, fill);
    DeleteObject(frame);
    DeleteObject(fill);
    SelectObject(dc, old);
    DeleteDC(dc);
    return bitmap;
}

void Build(HMENU menu, const std::vector<MenuEntry>& entries, std::vector<HBITMAP>& bitmaps)
{
    bool choices = false;
    for (const MenuEntry& e : entries)
        choices = choices || e.checked;
    UINT position = 0;
    for (const MenuEntry& e : entries) {
        MENUITEMINFOA info{};
        info.cbSize = sizeof info;
        if (e.separator) {
            info.fMask = MIIM_FTYPE;
            info.fType = MFT_SEPARATOR;
            InsertMenuItemA(menu, position++, TRUE, &info);
            continue;
        }
        info.fMask = MIIM_STRING | MIIM_STATE | MIIM_FTYPE | MIIM_ID;
        info.fType = MFT_STRING | (choices ? MFT_RADIOCHECK : 0);
        info.fState = (e.enabled ? MFS_ENABLED : MFS_GRAYED) | (e.checked ? MFS_CHECKED : 0);
        info.wID = e.id;
        std::string text = e.text;
        info.dwTypeData = text.data();
        if (!e.entries.empty()) {
            HMENU sub = CreatePopupMenu();
            Build(sub, e.entries, bitmaps);
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = sub;
        }
        if (e.swatch) {
            if (HBITMAP bitmap = SwatchBitmap(e.colour)) {
                bitmaps.push_back(bitmap);
                info.fMask |= MIIM_BITMAP;
                info.hbmpItem = bitmap;
            }
        }
        InsertMenuItemA(menu, position++, TRUE, &info);
    }
}

std::vector<std::function<void()>>& Waiting()
{
    static std::vector<std::function<void()>> waiting;
    return waiting;
}

void CALLBACK RunWaiting(HWND, UINT, UINT_PTR id, DWORD)
{
    KillTimer(nullptr, id);
    std::vector<std::function<void()>> now;
    now.swap(Waiting());
    for (std::function<void()>& f : now)
        Guarded(f);
}
} // namespace

unsigned TrackMenu(Handle owner, const std::vector<MenuEntry>& entries, bool atPointer, int x, int y)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    std::vector<HBITMAP> bitmaps;
    Build(menu, entries, bitmaps);
    POINT at{x, y};
    if (atPointer)
        GetCursorPos(&at);
    else
        ClientToScreen(W(owner), &at);
    // The menu closes on a click elsewhere only while its owner is the foreground window.
    SetForegroundWindow(W(owner));
    const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_NONOTIFY;
    const BOOL chosen = TrackPopupMenu(menu, flags, at.x, at.y, 0, W(owner), nullptr);
    PostMessageA(W(owner), WM_NULL, 0, 0);
    DestroyMenu(menu); // with its submenus
    for (HBITMAP bitmap : bitmaps)
        DeleteObject(bitmap);
    return chosen > 0 ? static_cast<unsigned>(chosen) : 0;
}

void Later(std::function<void()> f)
{
    // A thread's timer: its tick is dispatched by the loop itself, to no window.
    if (Waiting().empty())
        SetTimer(nullptr, 0, 0, RunWaiting);
    Waiting().push_back(std::move(f));
}

} // namespace toolkit::win32::sys
