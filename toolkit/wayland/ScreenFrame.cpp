/*
 * Maps logical screen coordinates to device pixels and copies a rectangle of colours out of a
 * captured frame. ReadFrame sends each logical point through ToDevice, then shifts the result by
 * the frame's origin to index its pixels.
 */
#include "toolkit/wayland/ScreenFrame.h"

namespace toolkit::qt {

namespace {
// floor((x - first) * device / logical) for x inside [first, first + logical), else -1. In 64 bits: a
// scaled coordinate overflows an int.
std::int64_t Axis(std::int64_t x, std::int64_t first, std::int64_t logical, std::int64_t device)
{
    if (logical <= 0 || device <= 0 || x < first || x >= first + logical)
        return -1;
    // With first 100, logical 1000 and device 1500, x = 103 gives 3 * 1500 / 1000 = 4. The range
    // check keeps the product from being negative, so the division rounds down.
    return (x - first) * device / logical;
}
} // namespace

std::optional<DevicePoint> ToDevice(const DeviceArea& area, std::int64_t x, std::int64_t y)
{
    const std::int64_t dx = Axis(x, area.left, area.logicalWidth, area.deviceWidth);
    const std::int64_t dy = Axis(y, area.top, area.logicalHeight, area.deviceHeight);
    if (dx < 0 || dy < 0)
        return std::nullopt;
    return DevicePoint{dx, dy};
}

// out needs room for w * h colours, filled row by row. One point outside the area or frame fails
// the whole call, with the earlier colours already written.
bool ReadFrame(const ScreenFrame& frame, int x, int y, int w, int h, COLORREF* out)
{
    if (w <= 0 || h <= 0 || frame.pixels.size() < static_cast<std::size_t>(frame.width) * frame.height)
        return false;
    const DeviceArea area = frame.Area();
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const std::optional<DevicePoint> d = ToDevice(area, std::int64_t{x} + col, std::int64_t{y} + row);
            if (!d)
                return false;
            const std::int64_t fx = d->x - frame.originX, fy = d->y - frame.originY;
            if (fx < 0 || fy < 0 || fx >= frame.width || fy >= frame.height)
                return false;
            const std::uint32_t p = frame.pixels[static_cast<std::size_t>(fy * frame.width + fx)];
            *out++ = RGB(static_cast<int>(p >> 16), static_cast<int>(p >> 8), static_cast<int>(p));
        }
    return true;
}

} // namespace toolkit::qt
