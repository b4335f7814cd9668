#include "toolkit/core/Gdi.h"

#include <algorithm>
#include <vector>

namespace toolkit::gdi {

namespace {
// A handful at most (a pick's and a tick's): a search is cheaper than hashing, and once the vector has
// room, holding one more allocates nothing, as the ticks take and give back one five times a second.
std::vector<HDC>& Held()
{
    static std::vector<HDC> contexts;
    return contexts;
}
long screenReads = 0;
} // namespace

void HoldScreenContext(HDC dc) { Held().push_back(dc); }
bool IsScreenContext(HDC dc) { return dc && std::find(Held().begin(), Held().end(), dc) != Held().end(); }
bool DropScreenContext(HDC dc)
{
    auto& held = Held();
    const auto it = std::find(held.begin(), held.end(), dc);
    if (!dc || it == held.end())
        return false;
    *it = held.back();
    held.pop_back();
    return true;
}
void CountScreenRead() { ++screenReads; }

int LiveScreenContexts() { return static_cast<int>(Held().size()); }
long ScreenReads() { return screenReads; }

} // namespace toolkit::gdi
