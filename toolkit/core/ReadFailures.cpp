// A screen that cannot be read is a state the user sees in the readout; stderr says why, once for each
// cause rather than on every move and tick, and again only after the reads had recovered.
#include "toolkit/core/Backend.h"
#include "toolkit/core/Gdi.h"
#include "SwatchlyIdentity.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace toolkit::gdi {

namespace {
std::vector<std::string> said; // the causes said since the reads last recovered
bool failing = false;
bool eventFailed = false, eventRead = false;
const char* consequence = "the readout shows that nothing was read";
} // namespace

void SayOfFailedReads(const char* what) { consequence = what; }

void ReadFailed(const std::string& why)
{
    failing = true;
    eventFailed = true;
    // No cause: a source whose picture is on its way (KWin's first) has nothing to say yet.
    if (why.empty() || std::find(said.begin(), said.end(), why) != said.end())
        return;
    said.push_back(why);
    std::fprintf(stderr,
                 SWATCHLY_COMMAND ": cannot read the screen's pixels (%s); %s.\n", why.c_str(), consequence);
    std::fflush(stderr);
}

void ReadSucceeded() { eventRead = true; }

void SettleReads()
{
    // One event may read well and fail (a square read, then its pixel off every monitor): only an event
    // that read and never failed is a recovery.
    if (eventRead && !eventFailed) {
        failing = false;
        said.clear();
    }
    eventRead = eventFailed = false;
}

bool ReadsFailing() { return failing; }

void ProbeScreen()
{
    backend::ScreenSource& screen = backend::Screen();
    const std::vector<backend::ScreenSource::Rect> monitors = screen.Monitors();
    const backend::ScreenSource::Rect m =
        monitors.empty() ? backend::ScreenSource::Rect{0, 0, screen.Width(), screen.Height()} : monitors.front();
    COLORREF pixel = 0;
    if (m.width > 0 && m.height > 0 && screen.Read(m.x + m.width / 2, m.y + m.height / 2, 1, 1, &pixel))
        ReadSucceeded();
    else
        ReadFailed(m.width > 0 && m.height > 0 ? screen.Why() : "no monitor shows the screen");
    SettleReads();
}

} // namespace toolkit::gdi

namespace toolkit {
bool ScreenReadable() { return !gdi::ReadsFailing(); }
} // namespace toolkit

namespace toolkit::testing {
void ResetReadFailures()
{
    gdi::said.clear();
    gdi::failing = gdi::eventFailed = gdi::eventRead = false;
}
} // namespace toolkit::testing
