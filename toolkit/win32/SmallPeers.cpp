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

sys::Box Extent(const Control& c)
{
    if (c.kind != Kind::Line)
        return FormPeer::BoxOf(c);
    const auto& l = static_cast<const toolkit::Line&>(c);
    const int w = std::max(1, l.BorderWidth.Get());
    const int x1 = Px(l.X1), y1 = Px(l.Y1), x2 = Px(l.X2), y2 = Px(l.Y2);
    return sys::Box{std::min(x1, x2) - w, std::min(y1, y2) - w, std::abs(x2 - x1) + 2 * w + 1,
                    std::abs(y2 - y1) + 2 * w + 1};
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
