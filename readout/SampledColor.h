// The colour at the sampled point, in one place: what was read there last, whether the point could be
// read, and whether the readout holds a recalled colour instead. The pick, the nudge, the refresh, the
// menu and the copy tell it what happened and ask it what to show, copy and keep; nothing else decides.
// Whatever else is figured from the sample (an average of its neighbours, a name, a contrast) belongs
// here too, so it follows the same rules.
#pragma once

#include "toolkit/Win32.h"

class SampledColor {
public:
    // What the readout and the swatches show: the colour last read or recalled, black before any.
    // While the point cannot be read it stays the last good one, so the swatches and the zoom view
    // keep it; only the readout says that nothing was read.
    COLORREF PixelColor() const { return pixel; }

    // The screen gave this pixel, or the mean of taken pixels round it (or CLR_INVALID, what a read
    // that fails returns). False when it was no colour: the last good one stays and the sample is
    // unread.
    bool Read(COLORREF value, int taken = 1);
    // The point could not be read at all: the screen refused, no monitor shows it, or it lies under the
    // program's own window, which would show itself.
    void Lost() { unread = true; }
    // A colour kept before becomes the current one, read as far as the readout goes, and stays until
    // the user reads the screen again (Follow).
    void Recall(COLORREF value);
    // The user reads the screen again (a move of a pick, an arrow key): a recalled colour gives way.
    void Follow() { recalled = false; }

    // The readout shows marks, not digits, and nothing is copied: the value there is not known.
    bool Unread() const { return unread; }
    // The refresh leaves the readout alone: it holds a recalled colour.
    bool Recalled() const { return recalled; }
    // Some read (or a recall) gave PixelColor, though the point may be unread now.
    bool EverRead() const { return everRead; }
    // How many pixels the last good read took the mean of: 1 for a single pixel.
    int Taken() const { return taken; }
    // A colour the user picked: known now, and read from the screen (or recalled) at some time, not
    // the start's black that nothing read. Only such a colour is kept among the recent ones, named and
    // measured against another.
    bool Known() const { return !Unread() && everRead; }

private:
    COLORREF pixel = 0;
    bool unread = false;
    bool everRead = false;
    bool recalled = false;
    int taken = 1;
};
