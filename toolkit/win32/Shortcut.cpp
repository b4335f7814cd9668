// The shortcut of the whole desktop on Windows, a hot key of the system's, and the one-shot pick the
// window starts with it.
#include "toolkit/Shortcut.h"

#include "toolkit/core/Backend.h"
#include "toolkit/core/ShortcutName.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/SysPick.h"

namespace toolkit {

bool HoldShortcut(Form&, const std::string& keys, std::function<void()> pressed, std::string& why)
{
    if (keys.empty())
        return win32::sys::HoldHotKey(0, 0, nullptr, why);
    const std::optional<ShortcutKeys> k = ParseShortcut(keys);
    if (!k) {
        why = keys + " names no shortcut.";
        return false;
    }
    const unsigned modifiers = (k->shift ? 1u : 0u) | (k->ctrl ? 2u : 0u) | (k->alt ? 4u : 0u) | (k->super ? 8u : 0u);
    // Virtual-key codes: a letter's or a digit's is its character; F1 is 0x70.
    const unsigned key = k->function ? 0x70u + static_cast<unsigned>(k->function - 1) : static_cast<unsigned char>(k->key);
    if (!win32::sys::HoldHotKey(modifiers, key, [pressed] { Dispatch(pressed); }, why)) {
        why = keys + ": " + why;
        return false;
    }
    return true;
}

std::string ShortcutReach() { return {}; }

void StartPickAnywhere(Form& form, std::function<std::string(COLORREF)> text, std::function<void(std::optional<PickedPoint>)> picked)
{
    static bool running = false;
    if (running)
        return;
    running = true;
    win32::sys::PickLook look;
    look.scale = WindowScale();
    if (win32::FormPeer* peer = win32::PeerOf(form))
        look.owner = peer->Window();
    COLORREF colour = 0;
    win32::sys::PickPoint point;
    std::string why;
    const int status = win32::sys::PickAnywhere(text, look, colour, point, why);
    running = false;
    ResumePendingEnd(); // an end asked for meanwhile goes on from here
    std::optional<PickedPoint> result;
    if (status == 0)
        result = PickedPoint{POINT{point.x, point.y}, colour};
    picked(result);
}

} // namespace toolkit
