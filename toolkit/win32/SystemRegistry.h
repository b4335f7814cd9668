// advapi32's registry calls under names of our own, for toolkit/win32/Registry.cpp, which defines the
// toolkit's Reg*A and so cannot see <windows.h> (the names would clash). Handles are the system's
// HKEY values as they are; sizes and types are the system's 32-bit DWORDs.
#pragma once

#include <cstdint>

namespace toolkit::win32::sysreg {

using Key = void*;
using U32 = std::uint32_t;

struct Time {
    U32 low, high;
};

std::int32_t OpenKeyEx(Key root, const char* path, U32 options, U32 access, Key* result);
std::int32_t CreateKeyEx(Key root, const char* path, U32 reserved, char* className, U32 options, U32 access,
                         const void* security, Key* result, U32* disposition);
std::int32_t CloseKey(Key key);
std::int32_t QueryValueEx(Key key, const char* name, U32* reserved, U32* type, std::uint8_t* data, U32* size);
std::int32_t SetValueEx(Key key, const char* name, U32 reserved, U32 type, const std::uint8_t* data, U32 size);
std::int32_t QueryInfoKey(Key key, char* className, U32* classLength, U32* reserved, U32* subKeys, U32* maxSubKeyLength,
                          U32* maxClassLength, U32* values, U32* maxValueNameLength, U32* maxValueLength,
                          U32* securityDescriptor, Time* lastWrite);

} // namespace toolkit::win32::sysreg
