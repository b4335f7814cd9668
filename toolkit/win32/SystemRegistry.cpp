/*
 * Forwards registry calls to the system's ANSI functions, translating between fixed-width integers
 * and the system's own types. The system's status comes back unchanged, so callers test it
 * themselves. Optional results pass through local variables, and a null pointer from the caller
 * stays null in the system call.
 */
#include "toolkit/win32/SystemRegistry.h"

#include <windows.h>

namespace toolkit::win32::sysreg {

namespace {

// The system's DWORD is an unsigned long: each optional out-parameter goes through one of those.
class Out {
public:
    // Loaded from the target because sizes go in as well as out: a caller's 256 must reach the
    // system as the buffer's capacity.
    explicit Out(U32* target) : target_(target), value_(target ? *target : 0) {}
    // Copies back whatever the status, so a query failing with ERROR_MORE_DATA still delivers the
    // size needed.
    ~Out()
    {
        if (target_)
            *target_ = static_cast<U32>(value_);
    }
    // A copy would write to the same target a second time, possibly with an older value.
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;
    DWORD* get() { return target_ ? &value_ : nullptr; }

private:
    U32* target_;
    DWORD value_;
};

HKEY Sys(Key key) { return static_cast<HKEY>(key); }

} // namespace

std::int32_t OpenKeyEx(Key root, const char* path, U32 options, U32 access, Key* result)
{
    HKEY opened = nullptr;
    LONG status = RegOpenKeyExA(Sys(root), path, options, access, result ? &opened : nullptr);
    // Overwritten on failure too: the caller's earlier handle does not survive the call.
    if (result)
        *result = opened;
    return status;
}

std::int32_t CreateKeyEx(Key root, const char* path, U32 reserved, char* className, U32 options, U32 access,
                         const void* security, Key* result, U32* disposition)
{
    HKEY created = nullptr;
    Out how(disposition);
    LONG status = RegCreateKeyExA(Sys(root), path, reserved, className, options, access,
                                  static_cast<LPSECURITY_ATTRIBUTES>(const_cast<void*>(security)),
                                  result ? &created : nullptr, how.get());
    if (result)
        *result = created;
    return status;
}

std::int32_t CloseKey(Key key) { return RegCloseKey(Sys(key)); }

std::int32_t QueryValueEx(Key key, const char* name, U32* reserved, U32* type, std::uint8_t* data, U32* size)
{
    // These must outlive the call; their destructors store the results as the function returns.
    Out r(reserved), t(type), s(size);
    return RegQueryValueExA(Sys(key), name, r.get(), t.get(), data, s.get());
}

std::int32_t SetValueEx(Key key, const char* name, U32 reserved, U32 type, const std::uint8_t* data, U32 size)
{
    return RegSetValueExA(Sys(key), name, reserved, type, data, size);
}

std::int32_t QueryInfoKey(Key key, char* className, U32* classLength, U32* reserved, U32* subKeys, U32* maxSubKeyLength,
                          U32* maxClassLength, U32* values, U32* maxValueNameLength, U32* maxValueLength,
                          U32* securityDescriptor, Time* lastWrite)
{
    Out cl(classLength), r(reserved), sk(subKeys), msk(maxSubKeyLength), mcl(maxClassLength), v(values),
        mvn(maxValueNameLength), mv(maxValueLength), sd(securityDescriptor);
    // Zeroed so that a call that leaves it untouched yields 0, 0 instead of garbage.
    FILETIME written{};
    LONG status = RegQueryInfoKeyA(Sys(key), className, cl.get(), r.get(), sk.get(), msk.get(), mcl.get(), v.get(),
                                   mvn.get(), mv.get(), sd.get(), lastWrite ? &written : nullptr);
    if (lastWrite)
        *lastWrite = Time{written.dwLowDateTime, written.dwHighDateTime};
    return status;
}

} // namespace toolkit::win32::sysreg
