/*
 * Records each read or recalled colour; a failed read only sets unread, so pixel and taken keep
 * their former values.
 */
#include "readout/SampledColor.h"

bool SampledColor::Read(COLORREF value, int pixels)
{
    if (value == CLR_INVALID) {
        unread = true;
        return false;
    }
    pixel = value;
    taken = pixels;
    unread = false;
    everRead = true;
    return true;
}

void SampledColor::Recall(COLORREF value)
{
    pixel = value;
    unread = false; // a colour read before
    everRead = true;
    recalled = true;
}
