// Where the program's controls lie in its window, in pixels from the top-left corner.
#pragma once

namespace xtest::at {
struct Pt {
    int x, y;
};
constexpr Pt ModeGlyph{7, 72};
constexpr Pt CopyGlyph{19, 72};
constexpr Pt ExitGlyph{51, 72};
constexpr Pt ZoomGlyph{62, 72};
constexpr Pt Preview{35, 22};
constexpr Pt ZoomView{105, 35};
constexpr Pt ZoomOut{83, 73};
constexpr Pt ZoomIn{127, 73};
constexpr Pt Background{70, 3};     // the title strip: no control lies there
constexpr Pt CurrentSwatch{35, 43}; // the swatch that keeps the colour of the last pick
constexpr Pt WebButton{120, 68}, MailButton{21, 69}, OkayButton{73, 67}; // on the About panel
} // namespace xtest::at
