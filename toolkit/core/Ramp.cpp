#include "toolkit/core/Ramp.h"

#include <cmath>
#include <cstdlib>

namespace toolkit::ramp {

std::optional<ShownTable> TableOf(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue,
                                  int size)
{
    if (size < 2 || !red || !green || !blue)
        return std::nullopt;
    const std::uint16_t* channels[3] = {red, green, blue};
    for (const std::uint16_t* c : channels) {
        if (c[size - 1] <= c[0]) // flat: a screen of one colour, or memory never set (all zeros)
            return std::nullopt;
        for (int i = 1; i < size; ++i)
            if (c[i] < c[i - 1])
                return std::nullopt;
    }
    ShownTable table{};
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < 256; ++v) {
            // The entry for this value, the ramp spread over 0 to 255; 16 bits back to 8, rounded.
            const int i = static_cast<int>(std::lround(v * (size - 1) / 255.0));
            table[k][v] = static_cast<std::uint8_t>((channels[k][i] * 255 + 32767) / 65535);
        }
    return table;
}

bool Identity(const ShownTable& table)
{
    for (const auto& channel : table)
        for (int v = 0; v < 256; ++v)
            if (std::abs(channel[v] - v) > 1) // a ramp that tops out at 65280 is still the identity
                return false;
    return true;
}

} // namespace toolkit::ramp

namespace toolkit {
COLORREF AsShown(const ShownTable& table, COLORREF colour)
{
    return RGB(table[0][colour & 0xFF], table[1][(colour >> 8) & 0xFF], table[2][(colour >> 16) & 0xFF]);
}
} // namespace toolkit
