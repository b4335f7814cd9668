// What the system says it does to colours between the pixels programs draw (which the picker reads)
// and the light the screen gives: a gamma ramp (a night light, a calibration) or a colour profile.
#pragma once

#include "toolkit/Win32.h"

#include <array>
#include <cstdint>
#include <optional>

namespace toolkit {

using ShownTable = std::array<std::array<std::uint8_t, 256>, 3>; // red, green, blue: each value as shown

struct ScreenAlteration {
    bool Ramp = false;    // a gamma ramp that is not the identity
    bool Profile = false; // a colour profile is set for the screen
    // Each channel's values as that ramp turns them; only when the ramp is known and not the identity.
    std::optional<ShownTable> Shown;
    bool operator==(const ScreenAlteration&) const = default;
};

// For the monitor that shows the screen point (device pixels). The system is asked again every
// few seconds; a ramp that makes no sense (one that falls, or too short) counts as none known.
ScreenAlteration AlterationAt(int x, int y);

// The colour as the table shows it.
COLORREF AsShown(const ShownTable& table, COLORREF colour);

} // namespace toolkit
