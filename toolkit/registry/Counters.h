// What the file-backed registry has done so far in this process, for the tests.
#pragma once

#include <cstdint>

namespace toolkit::registry {

struct Counters {
    std::uint64_t CloseCalls = 0;       // RegCloseKey calls, valid handle or not
    std::uint64_t FileReplacements = 0; // times the store file was replaced by a new one
};

Counters ReadCounters();

} // namespace toolkit::registry
