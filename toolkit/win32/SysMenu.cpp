// The system's popup menus, and work put off until the message loop.
#include "toolkit/win32/SysInternal.h"

#include <oleacc.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace toolkit::win32::sys {

namespace {
// What an item's data points to. The system's menu reader takes the name it says from an MSAAMENUINFO
// at the start of the item's data, read out of this process's memory. The swatch beside an item is
// drawn when the menu asks for it (WM_MEASUREITEM, WM_DRAWITEM): a bitmap of its own would come out
// inverted on a highlighted item.
struct ItemData {
    MSAAMENUINFO reader{};
    std::wstring name;
    bool swatch = false;
    Colour colour = 0;
};
// The built menu's, so a pointer is followed only when it is one of these.
std::vector<std::unique_ptr<ItemData>>& Items()
{
    static std::vector<std::unique_ptr<ItemData>> items;
    return items;
}

const ItemData* SwatchOf(ULONG_PTR data)
{
    for (const auto& item : Items())
        if (reinterpret_cast<ULONG_PTR>(item.get()) == data)
            return item->swatch ? item.get() : nullptr;
    return nullptr;
}

std::wstring Wide(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(n > 0 ? n : 0, L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

void Build(HMENU menu, const std::vector<MenuEntry>& entries)
{
    // A swatch stands where a check mark would: the texts line up, and the menu is no wider for it.
    MENUINFO style{};
    style.cbSize = sizeof style;
    style.fMask = MIM_STYLE;
    style.dwStyle = MNS_CHECKORBMP;
    SetMenuInfo(menu, &style);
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
            Build(sub, e.entries);
            info.fMask |= MIIM_SUBMENU;
            info.hSubMenu = sub;
        }
        if (e.swatch || !e.spoken.empty()) {
            auto data = std::make_unique<ItemData>();
            data->swatch = e.swatch;
            data->colour = e.colour;
            if (!e.spoken.empty()) {
                data->name = Wide(e.spoken);
                data->reader.dwMSAASignature = static_cast<DWORD>(MSAA_MENU_SIG);
                data->reader.cchWText = static_cast<DWORD>(data->name.size());
                data->reader.pszWText = data->name.data();
            }
            info.fMask |= MIIM_DATA;
            info.dwItemData = reinterpret_cast<ULONG_PTR>(data.get());
            Items().push_back(std::move(data));
        }
        if (e.swatch) {
            info.fMask |= MIIM_BITMAP;
            info.hbmpItem = HBMMENU_CALLBACK;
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

Handle BuildMenu(const std::vector<MenuEntry>& entries)
{
    Items().clear();
    HMENU menu = CreatePopupMenu();
    if (menu)
        Build(menu, entries);
    return menu;
}

void FreeMenu(Handle menu)
{
    DestroyMenu(static_cast<HMENU>(menu)); // with its submenus
    Items().clear();
}

unsigned TrackMenu(Handle owner, const std::vector<MenuEntry>& entries, bool atPointer, int x, int y)
{
    HMENU menu = static_cast<HMENU>(BuildMenu(entries));
    if (!menu)
        return 0;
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
    FreeMenu(menu);
    return chosen > 0 ? static_cast<unsigned>(chosen) : 0;
}

bool MeasureMenuItem(LPARAM lParam)
{
    auto* m = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
    if (m->CtlType != ODT_MENU || !SwatchOf(m->itemData))
        return false;
    // The size of the menu's check mark, as the desktop scales it.
    m->itemWidth = static_cast<UINT>(GetSystemMetrics(SM_CXMENUCHECK));
    m->itemHeight = static_cast<UINT>(GetSystemMetrics(SM_CYMENUCHECK));
    return true;
}

bool DrawMenuItem(LPARAM lParam)
{
    const auto* d = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    const ItemData* item = d->CtlType == ODT_MENU ? SwatchOf(d->itemData) : nullptr;
    if (!item)
        return false;
    const int side = std::min<int>(GetSystemMetrics(SM_CXMENUCHECK),
                                   std::min(d->rcItem.right - d->rcItem.left, d->rcItem.bottom - d->rcItem.top));
    const int x = d->rcItem.left + (d->rcItem.right - d->rcItem.left - side) / 2;
    const int y = d->rcItem.top + (d->rcItem.bottom - d->rcItem.top - side) / 2;
    RECT whole{x, y, x + side, y + side}, inner{x + 1, y + 1, x + side - 1, y + side - 1};
    HBRUSH frame = CreateSolidBrush(RGB(64, 64, 64));
    HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(item->colour & 0xFFFFFF));
    FillRect(d->hDC, &whole, frame);
    FillRect(d->hDC, &inner, fill);
    DeleteObject(frame);
    DeleteObject(fill);
    return true;
}

void Later(std::function<void()> f)
{
    // A thread's timer: its tick is dispatched by the loop itself, to no window.
    if (Waiting().empty())
        SetTimer(nullptr, 0, 0, RunWaiting);
    Waiting().push_back(std::move(f));
}

} // namespace toolkit::win32::sys
