// Where the screen's pixels come from. On a plain X server that is the root window itself; under
// XWayland, whose root window cannot be read, it is one of the compositor's own interfaces. The
// window, the pointer, the keyboard and the clipboard stay on X whichever source reads the pixels.
#pragma once

#include "toolkit/Win32.h"

#include <string>

namespace toolkit::qt {

class PixelSource {
public:
    virtual ~PixelSource() = default;
    // Short name for messages: "X", "wlr-screencopy", "portal", "KWin".
    virtual const char* Name() const = 0;
    // Reads a rectangle given in X screen coordinates (logical pixels under XWayland), lying wholly
    // on the screen, into out: w * h COLORREFs, row by row. False when it could not be read; out then
    // holds no colour and the caller shows that nothing was read.
    virtual bool Read(int x, int y, int w, int h, COLORREF* out) = 0;
    // Why the last read failed, in one line for stderr.
    virtual std::string Why() const = 0;
    // Whether it will never read (the desktop refused it, or its connection broke), as against not yet
    // (a request out, the user being asked): the chooser then takes the next source (Choose.h).
    virtual bool Refused() const { return false; }
    // Whether it has asked and its answer will come without anyone's say (a picture on its way): no
    // cause to speak of at start.
    virtual bool Waiting() const { return false; }
    // Whether the desktop is asking the user something for it now (which monitor to share): the
    // window keeps out of the way of the desktop's dialog meanwhile.
    virtual bool AsksUser() const { return false; }
    // The next reads want the screen as it is now, not as pictures taken earlier showed it (a frozen
    // picture of every monitor): a source that serves its reads from pictures it keeps asks for a new
    // one of the whole screen, and is Waiting() until it has come.
    virtual void Renew() {}
    // A held pick begins and ends: a source that serves a whole drag from one frozen frame takes it
    // at the start and drops it at the end. Ticks of the refresh come outside a pick.
    virtual void BeginPick() {}
    virtual void EndPick() {}
};

} // namespace toolkit::qt
