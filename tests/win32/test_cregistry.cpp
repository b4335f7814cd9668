// CRegistry on the real registry calls of the system (run under Wine, in a prefix of its own).
#include "settings/CRegistry.h"

#include "tests/common/Raised.h"

#include "toolkit/Error.h"
#include "toolkit/Win32.h"
#include "toolkit/core/Backend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace {

constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
constexpr DWORD kRegMultiSz = 7;
constexpr REGSAM kKeyRead = 0x20019; // query values, list sub-keys, be notified: no writing

// Each test its own key, so the tests do not see each other's values.
std::string KeyFor(const char* test) { return std::string("\\Software\\Norvane\\SwatchlyTests\\") + test; }

// What the registry holds for a value, read past CRegistry: its type and bytes.
struct Stored {
    LONG status;
    DWORD type;
    std::string bytes;
};
Stored Read(HKEY key, const char* name)
{
    Stored s{0, 0, std::string(1024, '?')};
    DWORD size = static_cast<DWORD>(s.bytes.size());
    s.status = RegQueryValueExA(key, name, nullptr, &s.type, reinterpret_cast<BYTE*>(s.bytes.data()), &size);
    s.bytes.resize(s.status == ERROR_SUCCESS ? size : 0);
    return s;
}

TEST(CRegistryOnWindows, OpensAndCreatesTheSettingsKeyWithOrWithoutItsBackslash)
{
    CRegistry reg;
    std::string path = "\\Software\\Norvane\\Swatchly";
    reg.OpenKey(HKEY_LOCAL_MACHINE, path, -1);
    EXPECT_EQ(path, "Software\\Norvane\\Swatchly"); // the caller's own variable
    EXPECT_EQ(reg.KeyOpen, -1);
    EXPECT_NE(reg.hKey, nullptr);
    EXPECT_EQ(reg.KeyName, "Software\\Norvane\\Swatchly");
    EXPECT_EQ(reg.RootKey, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.MaxValueLength(), 0); // new and empty
    reg.WriteValue("Top", "7680");
    reg.CloseKey();
    EXPECT_EQ(reg.KeyOpen, 0);
    EXPECT_EQ(reg.hKey, nullptr);
    EXPECT_EQ(reg.KeyName, "");
    reg.CloseKey(); // harmless

    for (std::string again : {"\\Software\\Norvane\\Swatchly", "Software\\Norvane\\Swatchly"}) {
        reg.OpenKey(HKEY_LOCAL_MACHINE, again, 0);
        EXPECT_EQ(reg.ReadValue("Top"), "7680") << again;
        // The system counts the text as it keeps it (UTF-16, so twice the five bytes here); the settings
        // ask only whether anything is stored.
        EXPECT_GE(reg.MaxValueLength(), 5) << again;
        reg.CloseKey();
    }
}

TEST(CRegistryOnWindows, FailuresRaiseTheirNumberSourceAndDescriptionAndLeaveTheInstanceClosed)
{
    CRegistry reg;
    std::string key = KeyFor("Failures");
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, -1);

    std::string missing = "\\Software\\Norvane\\Missing";
    toolkit::RaisedError open = Raised([&] { reg.OpenKey(HKEY_LOCAL_MACHINE, missing, 0); });
    EXPECT_EQ(open.Number, CRegistry::ErrorNumber);
    EXPECT_EQ(open.Source, "CRegistry:OpenKey");
    EXPECT_EQ(open.Description, "Failed to open key Software\\Norvane\\Missing.");
    EXPECT_EQ(reg.KeyOpen, 0); // the key open before was closed first
    EXPECT_EQ(reg.hKey, nullptr);
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Missing", 0, KEY_ALL_ACCESS, &probe),
              ERROR_FILE_NOT_FOUND); // nothing was created

    // With no key open the query fails, and reading is empty without raising.
    toolkit::RaisedError info = Raised([&] { reg.MaxValueLength(); });
    EXPECT_EQ(info.Number, CRegistry::ErrorNumber);
    EXPECT_EQ(info.Source, "CRegistry:RefreshKeyInfo");
    EXPECT_EQ(info.Description, "Failed to retrieve key information.");
    EXPECT_EQ(reg.ReadValue("Top"), "");

    // A key name longer than the registry allows (255 characters) cannot be created.
    std::string tooLong = "Software\\Norvane\\" + std::string(300, 'k');
    toolkit::RaisedError create = Raised([&] { reg.OpenKey(HKEY_LOCAL_MACHINE, tooLong, -1); });
    EXPECT_EQ(create.Number, CRegistry::ErrorNumber);
    EXPECT_EQ(create.Source, "CRegistry:OpenKey");
    EXPECT_EQ(create.Description, "Failed to create key " + tooLong + ".");
    EXPECT_EQ(reg.KeyOpen, 0);
}

TEST(CRegistryOnWindows, ValuesAreStoredAsTextWithTheirNulAndReadThroughA255ByteBuffer)
{
    const std::string fits(254, 'x');    // 255 bytes with its NUL
    const std::string tooLong(255, 'y'); // 256 bytes with its NUL
    std::string key = KeyFor("Values");
    {
        CRegistry reg;
        reg.OpenKey(HKEY_LOCAL_MACHINE, key, -1);
        reg.WriteValue("Top", "abc");
        reg.WriteValue("Fits", fits);
        reg.WriteValue("TooLong", tooLong);
        EXPECT_GE(reg.MaxValueLength(), 256);
    } // released with the key open: closed, and what was written stays

    CRegistry reg;
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, 0);
    Stored abc = Read(reg.hKey, "Top");
    EXPECT_EQ(abc.status, ERROR_SUCCESS);
    EXPECT_EQ(abc.type, REG_SZ);
    EXPECT_EQ(abc.bytes, std::string("abc\0", 4));
    EXPECT_EQ(reg.ReadValue("Top"), "abc");
    EXPECT_EQ(reg.ReadValue("Fits"), fits);
    EXPECT_EQ(reg.ReadValue("TooLong"), "");
    EXPECT_EQ(reg.ReadValue("Missing"), "");
}

// Values another program (or a user in the registry editor) left behind: a text reads as all its
// characters, with its final NUL or without; any other type reads as empty, so the setting takes its
// own default; nothing raises, and nothing is read past what was stored.
TEST(CRegistryOnWindows, StoredValuesReadByTheirType)
{
    std::string key = KeyFor("Types");
    CRegistry reg;
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, -1);
    struct Case {
        const char* name;
        DWORD type;
        std::string bytes;
        std::string read;
    };
    const std::string full(254, '7'); // all but the last byte of the buffer, which the system keeps for a NUL
    const Case cases[] = {
        {"Text", REG_SZ, std::string("300\0", 4), "300"},
        {"TextNoNul", REG_SZ, "300", "300"},
        {"FullNoNul", REG_SZ, full, full},
        {"TextTwoNuls", REG_SZ, std::string("12\0\0", 4), "12"},
        {"TextThenMore", REG_SZ,
         std::string("12\0"
                     "99\0",
                     6),
         "12"},
        {"EmptyWithNul", REG_SZ, std::string("\0", 1), ""},
        {"NoData", REG_SZ, "", ""},
        {"Expandable", REG_EXPAND_SZ, "45", "45"},
        {"Dword", kRegDword, "5555", ""}, // 0x35353535
        {"DwordWithNul", kRegDword, std::string("127\0", 4), ""},
        {"Binary", kRegBinary, "300", ""},
        {"List", kRegMultiSz, std::string("True\0\0", 6), ""},
    };
    for (const Case& c : cases)
        ASSERT_EQ(RegSetValueExA(reg.hKey, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.bytes.data()),
                                 static_cast<DWORD>(c.bytes.size())),
                  ERROR_SUCCESS)
            << c.name;
    for (const Case& c : cases)
        EXPECT_EQ(reg.ReadValue(c.name), c.read) << c.name;
}

// A value the registry refuses to store is a save that failed: the program then ends with status 1,
// as on Linux, whatever status its loop ended with.
TEST(CRegistryOnWindows, AValueTheRegistryRefusesMakesTheExitStatusOne)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Norvane\\SwatchlyTests\\Refused", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Norvane\\SwatchlyTests\\Refused", 0, kKeyRead, &key),
              ERROR_SUCCESS);
    const std::uint64_t before = toolkit::FailedSaves();
    EXPECT_EQ(toolkit::ExitStatus(0), before > 0 ? 1 : 0);
    EXPECT_NE(RegSetValueExA(key, "Top", 0, REG_SZ, reinterpret_cast<const BYTE*>("7680"), 5), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(toolkit::FailedSaves() - before, 1u);
    EXPECT_EQ(toolkit::ExitStatus(0), 1);
    EXPECT_EQ(toolkit::ExitStatus(2), 2);
}

} // namespace
