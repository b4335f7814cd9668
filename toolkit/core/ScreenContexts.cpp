#include "toolkit/core/Gdi.h"

#include <unordered_set>

namespace toolkit::gdi {

namespace {
std::unordered_set<HDC>& Held()
{
    static std::unordered_set<HDC> contexts;
    return contexts;
}
long screenReads = 0;
} // namespace

void HoldScreenContext(HDC dc) { Held().insert(dc); }
bool IsScreenContext(HDC dc) { return dc && Held().count(dc) != 0; }
bool DropScreenContext(HDC dc) { return dc && Held().erase(dc) != 0; }
void CountScreenRead() { ++screenReads; }

int LiveScreenContexts() { return static_cast<int>(Held().size()); }
long ScreenReads() { return screenReads; }

} // namespace toolkit::gdi
