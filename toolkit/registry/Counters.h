// What the file-backed registry has done so far in this process, for the tests and the exit status.
#pragma once

#include <cstdint>

namespace toolkit::registry {

struct Counters {
    std::uint64_t CloseCalls = 0;       // RegCloseKey calls, valid handle or not
    std::uint64_t FileReplacements = 0; // times the store file was replaced by a new one
    std::uint64_t FailedSaves = 0;      // saves that did not reach the file, each said on stderr
};

Counters ReadCounters();

} // namespace toolkit::registry
