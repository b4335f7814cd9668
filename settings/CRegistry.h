// Holds at most one open registry key and reads and writes its text values.
#pragma once

#include "toolkit/Win32.h"

#include <cstdint>
#include <string>

class CRegistry {
public:
    // The number of every error this class raises.
    static constexpr std::int32_t ErrorNumber = static_cast<std::int32_t>(0x80040002u);

    CRegistry() = default;
    CRegistry(const CRegistry&) = delete;
    CRegistry& operator=(const CRegistry&) = delete;
    ~CRegistry(); // Class_Terminate

    // Drops a leading backslash from strKey itself: the caller's variable keeps the path as opened.
    void OpenKey(HKEY Section, std::string& strKey, std::int16_t blnCreateNew);
    void CloseKey();
    std::string ReadValue(const std::string& strValueName);
    void WriteValue(const std::string& strValueName, const std::string& strNewValue);
    LONG MaxValueLength();

    std::int16_t KeyOpen = 0; // -1 while a key is open
    HKEY hKey = nullptr;
    HKEY RootKey = nullptr;
    std::string KeyName;

private:
    void RefreshKeyInfo();

    // The open key's figures from the last query.
    std::string ClassName;
    DWORD SubKeys = 0;
    DWORD MaxSubKeyLen = 0;
    DWORD MaxClassLen = 0;
    DWORD Values = 0;
    DWORD MaxValueNameLen = 0;
    DWORD MaxValueLen = 0;
    DWORD SecurityDescriptor = 0;
    FILETIME LastWriteTime{};
};
