// The file behind the registry: where it is, its lock, loading it and replacing it whole.
#pragma once

#include "toolkit/registry/RegText.h"

#include <optional>
#include <string>

namespace toolkit::registry {

constexpr LONG ERROR_LOCK_VIOLATION = 33;

struct StorePaths {
    std::string Dir;
    std::string File;
    std::string Lock;
};

// From the environment as it is now: $XDG_CONFIG_HOME/swatchly/registry.reg, or
// ~/.config/swatchly/registry.reg when that is unset or not absolute. Nothing when no home is known.
std::optional<StorePaths> CurrentStorePaths();

// The advisory lock beside the file, held while it lives. Two instances of the program take it
// around every load and every read-modify-write, so neither sees or writes half of the other's save.
class StoreLock {
public:
    StoreLock() = default;
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    ~StoreLock();

    // Reading waits a second at most for another holder, writing three; neither waits on a signal.
    // For reading: takes the lock where it can; a folder that is missing or cannot be written
    // cannot hold a writer either, and a holder that does not let go is said once and read past.
    void AcquireForReading(const StorePaths& paths);
    // For writing: creates the folder and the lock file; ERROR_SUCCESS or why they cannot be
    // (ERROR_LOCK_VIOLATION: another holds the lock).
    LONG AcquireForWriting(const StorePaths& paths);

private:
    int fd_ = -1;
};

enum class LoadState {
    Missing, // no file yet: an empty store
    Loaded,
    SetAside,  // it could not be parsed; it was renamed aside and reported, the store starts empty
    Unreadable // it cannot be read or set aside; reported, and it must never be overwritten
};

struct LoadResult {
    Tree Keys;
    LoadState State = LoadState::Missing;
    FILETIME WriteTime{};
};

// Call with the lock held.
LoadResult LoadStore(const StorePaths& paths);

// Writes a temporary file beside the store (beside its target, when it is a symbolic link), flushes
// it and renames it over that file. Call with the lock held for writing. Failures are reported on
// stderr and returned as a registry error.
LONG SaveStore(const StorePaths& paths, const Tree& keys);

// Whether a writer could replace the store now; a store the user may read but not write is said
// once on stderr.
bool StoreWritable(const StorePaths& paths);

void ReportOnce(const std::string& message);

// How often the store file has been replaced, for the tests.
void CountReplacement();

} // namespace toolkit::registry
