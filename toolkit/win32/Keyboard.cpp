// The keyboard taken for a gesture: the window given the focus, since the pointer's capture does not
// bring the keys.
#include "toolkit/core/Backend.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

namespace toolkit::backend {

void TakeKeyboard(Form& form, bool take)
{
    // Keys go to the window with the focus; the pointer's capture does not bring them.
    if (!take)
        return;
    if (win32::FormPeer* peer = win32::PeerOf(form))
        win32::sys::Focus(peer->Window());
    ResumePendingEnd();
}

} // namespace toolkit::backend
