#include "toolkit/win32/SmallPeers.h"

namespace toolkit::win32 {

long presents = 0;

void CursorNow(FormPeer& form, const Control& c)
{
    Holder* holder = form.HolderOf(c);
    if (!holder)
        return;
    int x, y;
    if (holder->Holding() ? holder->Pressed(c) : sys::PointerIn(holder->Window(), x, y) && holder->HitTest(x, y) == &c)
        sys::SetCursor(CursorOf(c));
}

int Align(const TextBox& box) { return box.Alignment == vbCenter ? 2 : box.Alignment == vbRightJustify ? 1 : 0; }

std::map<const Control*, sys::Handle>& Windows()
{
    static std::map<const Control*, sys::Handle> windows;
    return windows;
}
std::map<const Control*, Holder*>& Holders()
{
    static std::map<const Control*, Holder*> holders;
    return holders;
}
std::map<unsigned, TimerPeer*>& Timers()
{
    static std::map<unsigned, TimerPeer*> timers;
    return timers;
}

} // namespace toolkit::win32
