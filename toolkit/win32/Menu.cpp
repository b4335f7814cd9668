// The popup menu: the system's own, opened from the message loop once the event that asked for it is
// done, so the menu's own loop runs inside no handler, and the choice comes as an event of its own.
#include "toolkit/core/Backend.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

namespace toolkit::backend {

namespace {
bool menuOpen = false;

void Entries(const std::vector<MenuItem>& items, std::vector<win32::sys::MenuEntry>& out,
             std::vector<const MenuItem*>& byId)
{
    for (const MenuItem& item : items) {
        win32::sys::MenuEntry e;
        e.separator = item.Separator;
        e.text = item.Caption;
        e.spoken = item.AccessibleName;
        e.enabled = item.Enabled != False;
        e.checked = item.Checked != False;
        if (item.Swatch) {
            e.swatch = true;
            e.colour = *item.Swatch;
        }
        if (!item.Items.empty()) {
            Entries(item.Items, e.entries, byId);
        } else if (!item.Separator) {
            byId.push_back(&item);
            e.id = static_cast<unsigned>(byId.size());
        }
        out.push_back(std::move(e));
    }
}
} // namespace

void PopupMenu(Form& form, std::shared_ptr<const std::vector<MenuItem>> items, std::optional<POINT> at)
{
    if (menuOpen || !win32::PeerOf(form) || items->empty())
        return;
    menuOpen = true;
    win32::sys::Later([&form, items, at] {
        win32::FormPeer* peer = win32::PeerOf(form);
        if (!peer || Ending()) {
            menuOpen = false;
            return;
        }
        std::vector<win32::sys::MenuEntry> entries;
        std::vector<const MenuItem*> byId;
        Entries(*items, entries, byId);
        const unsigned id = win32::sys::TrackMenu(peer->Window(), entries, !at, at ? at->x : 0, at ? at->y : 0);
        menuOpen = false;
        if (id > 0 && id <= byId.size())
            Dispatch(byId[id - 1]->Click);
    });
}

} // namespace toolkit::backend
