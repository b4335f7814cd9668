/*
 * Turns spare room into a negative scroll that moves centred or right-justified text rightwards:
 * 10 columns centred in a field of 24 start at 7.
 */
#include "toolkit/core/FieldLayout.h"

#include "toolkit/Controls.h"

namespace toolkit {

int FieldTextLeft(int fieldWidth, int used, int alignment)
{
    const int lineWidth = fieldWidth - 2 * FieldMargin;
    int scroll = 0;
    if (used <= lineWidth) {
        if (alignment == vbCenter)
            scroll = (used - lineWidth) / 2;
        else if (alignment == vbRightJustify)
            scroll = used - lineWidth + 1;
    }
    return FieldMargin - scroll;
}

} // namespace toolkit
