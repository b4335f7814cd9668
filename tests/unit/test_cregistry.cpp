// CRegistry over the real file-backed registry in a temporary configuration folder.
#include "settings/CRegistry.h"

#include "tests/common/Raised.h"

#include "ConfigHome.h"
#include "toolkit/Error.h"
#include "toolkit/Win32.h"
#include "toolkit/registry/Counters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

const std::int32_t kRegistryError = static_cast<std::int32_t>(0x80040002u);

// What the store holds for a value, read past CRegistry.
std::string StoredBytes(HKEY key, const char* name)
{
    DWORD size = 0;
    if (RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return "<missing>";
    std::string bytes(size, '?');
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    return bytes;
}

class CRegistryTest : public ::testing::Test {
protected:
    ConfigHome home;
};

TEST_F(CRegistryTest, OpenKeyDropsTheLeadingBackslashAndCreatesAMissingKeyEmpty)
{
    CRegistry reg;
    std::string path = "\\Software\\Norvane\\Swatchly";
    reg.OpenKey(HKEY_LOCAL_MACHINE, path, -1);
    EXPECT_EQ(path, "Software\\Norvane\\Swatchly"); // the caller's own variable
    EXPECT_EQ(reg.KeyOpen, -1);
    EXPECT_NE(reg.hKey, nullptr);
    EXPECT_EQ(reg.KeyName, "Software\\Norvane\\Swatchly");
    EXPECT_EQ(reg.RootKey, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.MaxValueLength(), 0);
    reg.WriteValue("Top", "7680");
    reg.CloseKey();

    // The same key with the backslash or without, now that it exists and without creation.
    for (std::string again : {"\\Software\\Norvane\\Swatchly", "Software\\Norvane\\Swatchly"}) {
        reg.OpenKey(HKEY_LOCAL_MACHINE, again, 0);
        EXPECT_EQ(reg.ReadValue("Top"), "7680") << again;
        EXPECT_EQ(reg.MaxValueLength(), 5) << again;
        reg.CloseKey();
    }
}

TEST_F(CRegistryTest, FailuresRaiseTheirNumberSourceAndDescriptionAndLeaveTheInstanceClosed)
{
    CRegistry reg;
    std::string swatchly = "Software\\Norvane\\Swatchly";
    reg.OpenKey(HKEY_LOCAL_MACHINE, swatchly, -1);

    std::string missing = "\\Software\\Norvane\\Missing";
    toolkit::RaisedError open = Raised([&] { reg.OpenKey(HKEY_LOCAL_MACHINE, missing, 0); });
    EXPECT_EQ(open.Number, kRegistryError);
    EXPECT_EQ(open.Source, "CRegistry:OpenKey");
    EXPECT_EQ(open.Description, "Failed to open key Software\\Norvane\\Missing.");
    EXPECT_EQ(reg.KeyOpen, 0); // the key open before was closed first
    EXPECT_EQ(reg.hKey, nullptr);
    HKEY probe = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Missing", 0, KEY_ALL_ACCESS, &probe),
              ERROR_FILE_NOT_FOUND); // and nothing was created

    toolkit::RaisedError info = Raised([&] { reg.MaxValueLength(); });
    EXPECT_EQ(info.Number, kRegistryError);
    EXPECT_EQ(info.Source, "CRegistry:RefreshKeyInfo");
    EXPECT_EQ(info.Description, "Failed to retrieve key information.");

    // A store that cannot be written: the folder it would live in is a regular file.
    ConfigHome unwritable;
    ConfigHome::Write(unwritable.StoreDir(), "not a folder");
    std::string other = "\\Software\\Norvane\\Other";
    toolkit::RaisedError create = Raised([&] { reg.OpenKey(HKEY_LOCAL_MACHINE, other, -1); });
    EXPECT_EQ(create.Number, kRegistryError);
    EXPECT_EQ(create.Source, "CRegistry:OpenKey");
    EXPECT_EQ(create.Description, "Failed to create key Software\\Norvane\\Other.");
    EXPECT_EQ(reg.KeyOpen, 0);
    EXPECT_EQ(reg.hKey, nullptr);
}

TEST_F(CRegistryTest, ValuesAreStoredWithTheirNulAndReadThroughA255ByteBuffer)
{
    const std::string fits(254, 'x');    // 255 bytes with its NUL
    const std::string tooLong(255, 'y'); // 256 bytes with its NUL
    std::string path = "Software\\Norvane\\Swatchly";
    {
        CRegistry reg;
        reg.OpenKey(HKEY_LOCAL_MACHINE, path, -1);
        reg.WriteValue("Top", "abc");
        reg.WriteValue("Fits", fits);
        reg.WriteValue("TooLong", tooLong);
        EXPECT_EQ(reg.MaxValueLength(), 256);
    }
    CRegistry reg; // read back what reached the file
    reg.OpenKey(HKEY_LOCAL_MACHINE, path, 0);
    EXPECT_EQ(StoredBytes(reg.hKey, "Top"), std::string("abc\0", 4));
    EXPECT_EQ(StoredBytes(reg.hKey, "TooLong"), tooLong + '\0');
    EXPECT_EQ(reg.ReadValue("Top"), "abc");
    EXPECT_EQ(reg.ReadValue("Fits"), fits);
    EXPECT_EQ(reg.ReadValue("TooLong"), "");
    EXPECT_EQ(reg.ReadValue("Missing"), "");
    reg.CloseKey();
    EXPECT_EQ(reg.ReadValue("Top"), ""); // no key open: empty, nothing raised
}

TEST_F(CRegistryTest, CloseKeyTwiceCallsTheRegistryOnceAndReleaseClosesTheKey)
{
    std::string path = "Software\\Norvane\\Swatchly";
    CRegistry reg;
    reg.OpenKey(HKEY_LOCAL_MACHINE, path, -1);
    HKEY first = reg.hKey;
    std::uint64_t before = toolkit::registry::ReadCounters().CloseCalls;
    reg.CloseKey();
    reg.CloseKey();
    EXPECT_EQ(toolkit::registry::ReadCounters().CloseCalls - before, 1u);
    EXPECT_EQ(reg.KeyOpen, 0);
    EXPECT_EQ(reg.hKey, nullptr);
    EXPECT_EQ(reg.KeyName, "");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(first, "Top", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    // Opening while a key is open closes that one first.
    reg.OpenKey(HKEY_LOCAL_MACHINE, path, -1);
    HKEY second = reg.hKey;
    before = toolkit::registry::ReadCounters().CloseCalls;
    std::string parent = "Software\\Norvane";
    reg.OpenKey(HKEY_LOCAL_MACHINE, parent, 0);
    EXPECT_EQ(toolkit::registry::ReadCounters().CloseCalls - before, 1u);
    EXPECT_EQ(RegQueryValueExA(second, "Top", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(reg.KeyName, "Software\\Norvane");
    reg.CloseKey();

    // Release with a key open closes it, and so saves what was written.
    before = toolkit::registry::ReadCounters().CloseCalls;
    {
        CRegistry released;
        released.OpenKey(HKEY_LOCAL_MACHINE, path, -1);
        released.WriteValue("Zoom", "True");
    }
    EXPECT_EQ(toolkit::registry::ReadCounters().CloseCalls - before, 1u);
    EXPECT_NE(ConfigHome::Read(home.StoreFile()).find("\"Zoom\"=\"True\"\n"), std::string::npos);
}

// Values another program left in the file: a text reads as all its characters, with its final NUL or
// without; any other type reads as empty, so the setting takes its own default.
TEST_F(CRegistryTest, StoredValuesReadByTheirType)
{
    ConfigHome::Write(home.StoreFile(), "Windows Registry Editor Version 5.00\n\n"
                                        "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n"
                                        "\"Text\"=\"300\"\n"
                                        "\"TextNoNul\"=hex(1):33,00,30,00,30,00\n"
                                        "\"TextThenMore\"=hex(1):31,00,32,00,00,00,39,00,00,00\n"
                                        "\"EmptyWithNul\"=hex(1):00,00\n"
                                        "\"NoData\"=hex(1):\n"
                                        "\"Expandable\"=hex(2):34,00,35,00,00,00\n"
                                        "\"Dword\"=dword:35353535\n"
                                        "\"Binary\"=hex:33,30,30\n"
                                        "\"List\"=hex(7):54,00,72,00,75,00,65,00,00,00,00,00\n");
    CRegistry reg;
    std::string path = "Software\\Norvane\\Swatchly";
    reg.OpenKey(HKEY_LOCAL_MACHINE, path, 0);
    // One written through the calls as another program would, with no NUL, as long as the buffer holds.
    const std::string full(254, '7');
    ASSERT_EQ(RegSetValueExA(reg.hKey, "FullNoNul", 0, REG_SZ, reinterpret_cast<const BYTE*>(full.data()), 254),
              ERROR_SUCCESS);
    const std::pair<const char*, std::string> cases[] = {
        {"Text", "300"},      {"TextNoNul", "300"}, {"TextThenMore", "12"}, {"EmptyWithNul", ""}, {"NoData", ""},
        {"Expandable", "45"}, {"Dword", ""},        {"Binary", ""},         {"List", ""},         {"FullNoNul", full},
    };
    for (const auto& [name, read] : cases)
        EXPECT_EQ(reg.ReadValue(name), read) << name;
}

} // namespace
