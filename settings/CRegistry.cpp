#include "settings/CRegistry.h"

#include "toolkit/Error.h"

#include <algorithm>

CRegistry::~CRegistry() { CloseKey(); }

void CRegistry::OpenKey(HKEY Section, std::string& strKey, std::int16_t blnCreateNew)
{
    if (KeyOpen == -1)
        CloseKey();
    if (!strKey.empty() && strKey.front() == '\\')
        strKey.erase(0, 1);
    HKEY opened = nullptr;
    if (RegOpenKeyExA(Section, strKey.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS) {
        if (blnCreateNew == 0)
            toolkit::Raise(ErrorNumber, "CRegistry:OpenKey", "Failed to open key " + strKey + ".");
        DWORD disposition = 0;
        if (RegCreateKeyExA(Section, strKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                            &opened, &disposition) != ERROR_SUCCESS)
            toolkit::Raise(ErrorNumber, "CRegistry:OpenKey", "Failed to create key " + strKey + ".");
    }
    hKey = opened;
    KeyOpen = -1;
    KeyName = strKey;
    RootKey = Section;
}

void CRegistry::CloseKey()
{
    if (hKey == nullptr)
        return;
    RegCloseKey(hKey);
    hKey = nullptr;
    KeyOpen = 0;
    KeyName.clear();
}

std::string CRegistry::ReadValue(const std::string& strValueName)
{
    // Most values fit at once. A longer one is read again at the size the store reports, and again if
    // another program lengthened it in between: a value is read whole, or not at all.
    std::string buffer(255, ' ');
    DWORD type = 0;
    const auto query = [&](DWORD& size) {
        size = static_cast<DWORD>(buffer.size());
        return RegQueryValueExA(hKey, strValueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                                &size);
    };
    DWORD size = 0;
    LONG result = query(size);
    for (int again = 0; result == ERROR_MORE_DATA && size > buffer.size() && again < 3; ++again) {
        buffer.assign(size, ' ');
        result = query(size);
    }
    if (result != ERROR_SUCCESS)
        return {};
    // Only text is read as text: a number's or a binary value's bytes may happen to spell digits
    // that were never meant as a setting.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {};
    // Text ends at its first NUL; other programs store it with one or without, and nothing past
    // what was stored is read.
    buffer.resize(std::min<std::size_t>(size, buffer.size()));
    return buffer.substr(0, buffer.find('\0'));
}

void CRegistry::WriteValue(const std::string& strValueName, const std::string& strNewValue)
{
    // The text and its terminating NUL.
    RegSetValueExA(hKey, strValueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(strNewValue.c_str()),
                   static_cast<DWORD>(strNewValue.size() + 1));
}

LONG CRegistry::MaxValueLength()
{
    RefreshKeyInfo();
    return static_cast<LONG>(MaxValueLen);
}

void CRegistry::RefreshKeyInfo()
{
    std::string classBuffer(255, ' ');
    DWORD classLength = 255;
    if (RegQueryInfoKeyA(hKey, classBuffer.data(), &classLength, nullptr, &SubKeys, &MaxSubKeyLen, &MaxClassLen,
                         &Values, &MaxValueNameLen, &MaxValueLen, &SecurityDescriptor, &LastWriteTime) != ERROR_SUCCESS)
        toolkit::Raise(ErrorNumber, "CRegistry:RefreshKeyInfo", "Failed to retrieve key information.");
    ClassName = classBuffer.substr(0, classLength);
}
