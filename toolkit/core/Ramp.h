// A system's gamma ramp as a table of the values it shows: what every backend makes of the ramps its
// system answers with.
#pragma once

#include "toolkit/ScreenColours.h"

#include <cstdint>
#include <optional>

namespace toolkit::ramp {

// size entries a channel, 16 bits each, mapping 0 to 65535 in. Nothing when the answer makes no sense:
// fewer than two entries, or a channel that falls anywhere or does not rise at all (no night light or
// calibration does; a server that never set its ramps answers with what its memory held, zeros or not).
std::optional<ShownTable> TableOf(const std::uint16_t* red, const std::uint16_t* green, const std::uint16_t* blue,
                                  int size);
// Within one 8-bit step of the identity everywhere.
bool Identity(const ShownTable& table);

} // namespace toolkit::ramp
