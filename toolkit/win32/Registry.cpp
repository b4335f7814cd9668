// The toolkit's registry calls on Windows: advapi32's own, on the real registry.
#include "toolkit/Win32.h"
#include "toolkit/core/Backend.h"
#include "toolkit/win32/SystemRegistry.h"
#include "SwatchlyIdentity.h"

#include <cstdint>
#include <cstdio>

namespace sys = toolkit::win32::sysreg;

namespace {
std::uint64_t failedSaves = 0; // values the system's registry refused to store

// Every call below passes its key through here, because the system calls take the toolkit's own
// handle type instead of HKEY.
sys::Key Sys(HKEY key) { return static_cast<sys::Key>(key); }

// The opened key handed back as the toolkit's handle; the caller's pointer may be null.
struct KeyOut {
    explicit KeyOut(HKEY* target) : target(target) {}
    // Runs after the return expression has been evaluated, so the handle the call stored in key is
    // what gets copied out. If the call stored nothing, the caller's handle becomes null and does
    // not keep its old value.
    ~KeyOut()
    {
        if (target)
            *target = static_cast<HKEY>(key);
    }
    // A null target is passed on as null, so the system call itself decides what a missing result
    // pointer means.
    sys::Key* get() { return target ? &key : nullptr; }
    HKEY* target;
    sys::Key key = nullptr;
};
} // namespace

LONG RegOpenKeyExA(HKEY hKey, const char* lpSubKey, DWORD ulOptions, REGSAM samDesired, HKEY* phkResult)
{
    // Has to be a named local: it must outlive the call that fills it and copy the handle out as
    // the function returns.
    KeyOut out(phkResult);
    return sys::OpenKeyEx(Sys(hKey), lpSubKey, ulOptions, samDesired, out.get());
}

LONG RegCreateKeyExA(HKEY hKey, const char* lpSubKey, DWORD Reserved, char* lpClass, DWORD dwOptions, REGSAM samDesired,
                     const void* lpSecurityAttributes, HKEY* phkResult, DWORD* lpdwDisposition)
{
    KeyOut out(phkResult);
    return sys::CreateKeyEx(Sys(hKey), lpSubKey, Reserved, lpClass, dwOptions, samDesired, lpSecurityAttributes,
                            out.get(), lpdwDisposition);
}

LONG RegCloseKey(HKEY hKey) { return sys::CloseKey(Sys(hKey)); }

LONG RegQueryValueExA(HKEY hKey, const char* lpValueName, DWORD* lpReserved, DWORD* lpType, BYTE* lpData,
                      DWORD* lpcbData)
{
    return sys::QueryValueEx(Sys(hKey), lpValueName, lpReserved, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, const char* lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData, DWORD cbData)
{
    // The caller gets this status unchanged; counting and reporting a failure come on top of it.
    const LONG status = sys::SetValueEx(Sys(hKey), lpValueName, Reserved, dwType, lpData, cbData);
    if (status != ERROR_SUCCESS) {
        ++failedSaves;
        // A null name means the key's default value and prints as empty text, since %s must not be
        // given a null pointer.
        std::fprintf(stderr, SWATCHLY_COMMAND ": the registry did not store the value %s (error %ld)\n",
                     lpValueName ? lpValueName : "", static_cast<long>(status));
    }
    return status;
}

LONG RegQueryInfoKeyA(HKEY hKey, char* lpClass, DWORD* lpcchClass, DWORD* lpReserved, DWORD* lpcSubKeys,
                      DWORD* lpcbMaxSubKeyLen, DWORD* lpcbMaxClassLen, DWORD* lpcValues, DWORD* lpcbMaxValueNameLen,
                      DWORD* lpcbMaxValueLen, DWORD* lpcbSecurityDescriptor, FILETIME* lpftLastWriteTime)
{
    // Starts at zero, so a call that fails without storing a time gives the caller a zero
    // FILETIME.
    sys::Time written{};
    LONG status = sys::QueryInfoKey(Sys(hKey), lpClass, lpcchClass, lpReserved, lpcSubKeys, lpcbMaxSubKeyLen,
                                    lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                                    lpcbSecurityDescriptor, lpftLastWriteTime ? &written : nullptr);
    // Done whatever the status is, so callers must check the status before using the time.
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{written.low, written.high};
    return status;
}

// Counts refusals by RegSetValueExA since the program started; failed opens, creates and queries
// are not included.
std::uint64_t toolkit::FailedSaves() { return failedSaves; }
