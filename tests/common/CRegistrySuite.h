// CRegistry's tests, one suite for every registry it runs on: the file-backed one on Linux and the
// system's own on Windows. Included by one test file of each target, which instantiates it with what
// differs between the two.
#pragma once

#include "settings/CRegistry.h"
#include "tests/common/Raised.h"
#include "toolkit/Error.h"
#include "toolkit/Win32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace cregistry {

struct Backend {
    const char* name;
    // Gives the test a key path of its own, under HKEY_LOCAL_MACHINE, that no other test has used;
    // what it returns keeps the place the test's values live in (a settings folder) for the test.
    std::function<std::shared_ptr<void>(const char* test, std::string& key)> fresh;
    // Whether the longest value's size is counted in bytes as stored (the file store), or as the
    // system keeps the text (UTF-16, at least as many).
    bool exactSizes;
    // The RegCloseKey calls made so far, where the registry counts them.
    std::function<std::optional<std::uint64_t>()> closeCalls;
};

class CRegistrySuite : public ::testing::TestWithParam<Backend> {
protected:
    std::string Fresh(const char* test)
    {
        std::string key;
        keep_ = GetParam().fresh(test, key);
        return key;
    }
    void ExpectSize(long got, long stored) const
    {
        if (GetParam().exactSizes) {
            EXPECT_EQ(got, stored);
        } else {
            EXPECT_GE(got, stored);
        }
    }

private:
    std::shared_ptr<void> keep_;
};

// What the registry holds for a value, read past CRegistry: its type and bytes.
struct Stored {
    LONG status;
    DWORD type;
    std::string bytes;
};
inline Stored Read(HKEY key, const char* name)
{
    Stored s{0, 0, std::string(1024, '?')};
    DWORD size = static_cast<DWORD>(s.bytes.size());
    s.status = RegQueryValueExA(key, name, nullptr, &s.type, reinterpret_cast<BYTE*>(s.bytes.data()), &size);
    s.bytes.resize(s.status == ERROR_SUCCESS ? size : 0);
    return s;
}

TEST_P(CRegistrySuite, OpenKeyDropsTheLeadingBackslashAndCreatesAMissingKeyEmpty)
{
    const std::string key = Fresh("Open");
    CRegistry reg;
    std::string path = "\\" + key;
    reg.OpenKey(HKEY_LOCAL_MACHINE, path, -1);
    EXPECT_EQ(path, key); // the caller's own variable
    EXPECT_EQ(reg.KeyOpen, -1);
    EXPECT_NE(reg.hKey, nullptr);
    EXPECT_EQ(reg.KeyName, key);
    EXPECT_EQ(reg.RootKey, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.MaxValueLength(), 0); // new and empty
    reg.WriteValue("Top", "7680");
    reg.CloseKey();
    EXPECT_EQ(reg.KeyOpen, 0);
    EXPECT_EQ(reg.hKey, nullptr);
    EXPECT_EQ(reg.KeyName, "");

    // The same key with the backslash or without, now that it exists and without creation.
    for (std::string again : {"\\" + key, key}) {
        reg.OpenKey(HKEY_LOCAL_MACHINE, again, 0);
        EXPECT_EQ(reg.ReadValue("Top"), "7680") << again;
        ExpectSize(reg.MaxValueLength(), 5);
        reg.CloseKey();
    }
}

TEST_P(CRegistrySuite, FailuresRaiseTheirNumberSourceAndDescriptionAndLeaveTheInstanceClosed)
{
    std::string key = Fresh("Failures");
    CRegistry reg;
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
    EXPECT_EQ(reg.hKey, nullptr);
}

// A value is read whole at any length, as the system stores it: the first read's 255 bytes are only
// a first try.
TEST_P(CRegistrySuite, ValuesAreStoredAsTextWithTheirNulAndReadWholeAtAnyLength)
{
    const std::string fits(254, 'x');   // 255 bytes with its NUL
    const std::string longer(255, 'y'); // 256 bytes with its NUL
    std::string huge(70000, 'z');       // past what a 16-bit size would hold
    huge[69998] = 'e';
    std::string key = Fresh("Values");
    {
        CRegistry reg;
        reg.OpenKey(HKEY_LOCAL_MACHINE, key, -1);
        reg.WriteValue("Top", "abc");
        reg.WriteValue("Fits", fits);
        reg.WriteValue("Longer", longer);
        ExpectSize(reg.MaxValueLength(), 256);
        reg.WriteValue("Huge", huge);
        ExpectSize(reg.MaxValueLength(), 70001);
    } // released with the key open: closed, and what was written stays

    CRegistry reg;
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, 0);
    for (const auto& [name, bytes] : {std::pair{"Top", std::string("abc\0", 4)}, std::pair{"Longer", longer + '\0'}}) {
        const Stored stored = Read(reg.hKey, name);
        EXPECT_EQ(stored.status, ERROR_SUCCESS) << name;
        EXPECT_EQ(stored.type, REG_SZ) << name;
        EXPECT_EQ(stored.bytes, bytes) << name;
    }
    EXPECT_EQ(reg.ReadValue("Top"), "abc");
    EXPECT_EQ(reg.ReadValue("Fits"), fits);
    EXPECT_EQ(reg.ReadValue("Longer"), longer);
    EXPECT_EQ(reg.ReadValue("Huge"), huge);
    EXPECT_EQ(reg.ReadValue("Missing"), "");
    reg.CloseKey();
    EXPECT_EQ(reg.ReadValue("Top"), ""); // no key open: empty, nothing raised
}

TEST_P(CRegistrySuite, CloseKeyTwiceClosesOnceAndOpeningOrReleaseClosesTheKeyOpenBefore)
{
    std::string key = Fresh("Close");
    const auto closed = [&](std::optional<std::uint64_t> before, std::uint64_t calls) {
        if (before) {
            EXPECT_EQ(*GetParam().closeCalls() - *before, calls);
        }
    };
    CRegistry reg;
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, -1);
    HKEY first = reg.hKey;
    std::optional<std::uint64_t> before = GetParam().closeCalls();
    reg.CloseKey();
    reg.CloseKey();
    closed(before, 1);
    EXPECT_EQ(reg.KeyOpen, 0);
    EXPECT_EQ(reg.hKey, nullptr);
    EXPECT_EQ(reg.KeyName, "");
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(first, "Top", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);

    // Opening while a key is open closes that one first.
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, -1);
    HKEY second = reg.hKey;
    before = GetParam().closeCalls();
    std::string parent = key.substr(0, key.rfind('\\'));
    reg.OpenKey(HKEY_LOCAL_MACHINE, parent, 0);
    closed(before, 1);
    if (reg.hKey != second) { // the system may give the number of the key just closed to the next one
        EXPECT_EQ(RegQueryValueExA(second, "Top", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(reg.KeyName, parent);
    reg.CloseKey();

    // Release with a key open closes it, and so keeps what was written.
    before = GetParam().closeCalls();
    {
        CRegistry released;
        released.OpenKey(HKEY_LOCAL_MACHINE, key, -1);
        released.WriteValue("Zoom", "True");
    }
    closed(before, 1);
    reg.OpenKey(HKEY_LOCAL_MACHINE, key, 0);
    EXPECT_EQ(reg.ReadValue("Zoom"), "True");
}

// Values another program (or a user in the registry editor) left behind: a text reads as all its
// characters, with its final NUL or without; any other type reads as empty, so the setting takes its
// own default; nothing raises, and nothing is read past what was stored.
TEST_P(CRegistrySuite, StoredValuesReadByTheirType)
{
    constexpr DWORD kRegBinary = 3, kRegDword = 4, kRegMultiSz = 7;
    std::string key = Fresh("Types");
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
        {"LongNoNul", REG_SZ, full + full, full + full},
        {"LongThenMore", REG_SZ, full + '\0' + full, full},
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
        {"LongBinary", kRegBinary, full + full, ""},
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

} // namespace cregistry
