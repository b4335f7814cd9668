/*
 * Turns a kind number into a new Wayland screen source, released from its unique_ptr so that the
 * caller owns the raw pointer.
 */
#include "toolkit/qt/screen/Desktops.h"

#include "toolkit/qt/screen/Choose.h"
#include "toolkit/qt/screen/KWin.h"
#include "toolkit/qt/screen/Portal.h"
#include "toolkit/qt/screen/Screencopy.h"

#include <functional>
#include <type_traits>

// C linkage keeps the name unmangled: it must match MakeDesktopSourceName for a lookup by name to
// find it.
extern "C" __attribute__((visibility("default"))) toolkit::qt::PixelSource*
swatchly_make_desktop_source(int kind, int xWidth, int xHeight, void (*arrived)())
{
    using namespace toolkit::qt;
    // The entry's type must be the one the chooser calls through.
    static_assert(std::is_same_v<decltype(&swatchly_make_desktop_source), MakeDesktopSource>);
    switch (static_cast<SourceKind>(kind)) {
    case SourceKind::Screencopy:
        return MakeScreencopySource(xWidth, xHeight).release();
    case SourceKind::KWin:
        // A null arrived becomes an empty function, which KWin's source tests before calling.
        return MakeKWinSource(xWidth, xHeight, arrived ? std::function<void()>(arrived) : nullptr).release();
    case SourceKind::Portal:
        return MakePortalSource(xWidth, xHeight, arrived ? std::function<void()>(arrived) : nullptr).release();
    case SourceKind::X11:
        break;
    }
    // Kind 0 (X11) and numbers outside the enum, such as 4, end here.
    return nullptr;
}
