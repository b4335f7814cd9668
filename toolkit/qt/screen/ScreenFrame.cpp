/*
 * Maps a rectangle of X pixels onto a frame's device pixels by integer scaling, refusing
 * rectangles that reach outside it.
 */
#include "toolkit/qt/screen/ScreenFrame.h"

namespace toolkit::qt {

bool ReadFrame(const ScreenFrame& frame, int x, int y, int w, int h, COLORREF* out)
{
    if (frame.logicalWidth <= 0 || frame.logicalHeight <= 0 || w <= 0 || h <= 0)
        return false;
    // Widened to 64 bits so that neither the subtraction nor the scaling below can overflow.
    const std::int64_t left = std::int64_t{x} - frame.left, top = std::int64_t{y} - frame.top;
    if (left < 0 || top < 0 || left + w > frame.logicalWidth || top + h > frame.logicalHeight)
        return false;
    for (int row = 0; row < h; ++row) {
        // The device pixel at the X pixel's top-left corner: at scale 2 every other one.
        const std::int64_t fy = (top + row) * frame.height / frame.logicalHeight;
        // Inside the logical bounds this happens only for a frame without rows, where 0 >= 0.
        if (fy >= frame.height)
            return false;
        const std::uint32_t* line = frame.pixels.data() + fy * frame.width;
        for (int col = 0; col < w; ++col) {
            // Rounds down: at 1920 device for 1280 logical pixels, column 3 reads 3 * 1920 / 1280
            // = 4.
            const std::int64_t fx = (left + col) * frame.width / frame.logicalWidth;
            if (fx >= frame.width)
                return false;
            const std::uint32_t p = line[fx];
            *out++ = RGB(static_cast<int>(p >> 16), static_cast<int>(p >> 8), static_cast<int>(p));
        }
    }
    return true;
}

} // namespace toolkit::qt
