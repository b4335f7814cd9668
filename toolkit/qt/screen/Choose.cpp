#include "toolkit/qt/screen/Choose.h"

#include "toolkit/core/Gdi.h"
#include "toolkit/qt/XScreen.h"
#include "toolkit/qt/screen/KWin.h"
#include "toolkit/qt/screen/Portal.h"
#include "toolkit/qt/screen/Screencopy.h"
#include "toolkit/qt/screen/XSource.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace toolkit::qt {

namespace {
bool Probe(PixelSource& source, int width, int height)
{
    COLORREF c = 0;
    return source.Read(width / 2, height / 2, 1, 1, &c);
}
} // namespace

bool ChoosePixelSource()
{
    XScreen& screen = TheScreen();
    const int width = screen.Width(), height = screen.Height();
    XSource* x = screen.X();
    if (!x)
        return false;
    screen.UsePixels(nullptr);
    if (Probe(*x, width, height))
        return true;
    std::string why = x->Why();
    // The last of the compositor's sources that could not read yet: it may once the user allows it (on
    // a first start the desktop portal is still asking), which X never will.
    std::unique_ptr<PixelSource> waiting;
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        using Factory = std::unique_ptr<PixelSource> (*)(int, int);
        for (const Factory make : {MakeScreencopySource, MakeKWinSource, MakePortalSource}) {
            std::unique_ptr<PixelSource> source = make(width, height);
            if (!source)
                continue;
            if (Probe(*source, width, height)) {
                screen.UsePixels(std::move(source));
                return true;
            }
            why = std::string(source->Name()) + ": " + source->Why();
            waiting = std::move(source);
        }
    }
    if (waiting) {
        why = waiting->Why(); // as its own reads will say it, so it is said once
        screen.UsePixels(std::move(waiting));
    }
    // Said once, as every failed read is; the window starts showing that nothing was read.
    gdi::ReadFailed(why);
    return false;
}

} // namespace toolkit::qt
