// The file-backed registry: its file, its results, and what it does when the file or the folder
// misbehaves or two programs write at once.
#include "ConfigHome.h"
#include "toolkit/Win32.h"
#include "toolkit/registry/Counters.h"
#include "toolkit/registry/RegText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <random>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The numbers Win32 gives to REG_BINARY and REG_DWORD.
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
// A path below a root key; the tests open it under HKEY_LOCAL_MACHINE.
const char* const kSwatchly = "Software\\Norvane\\Swatchly";

// Opens the key or makes it, with its missing parents. A failure is recorded but does not stop the
// test, so the handle returned may then be null. The caller closes the handle, and values set
// through it reach the file only at that close.
HKEY Create(HKEY root, const char* path, DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    LONG result =
        RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, disposition);
    EXPECT_EQ(result, ERROR_SUCCESS) << path;
    return key;
}

// Unlike Create, makes nothing and hands back the result code, so a test can expect a failure.
LONG Open(HKEY root, const char* path, HKEY* key) { return RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, key); }

// Passes exactly the bytes given and adds no terminating NUL. Text that should have one goes
// through Sz first, which leaves room for tests of data without it.
LONG Set(HKEY key, const std::string& name, const std::string& data, DWORD type = REG_SZ)
{
    return RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                          static_cast<DWORD>(data.size()));
}

// The stored bytes, or nothing when the value cannot be read.
std::optional<std::string> Get(HKEY key, const std::string& name, DWORD* type = nullptr)
{
    // The first call has no buffer and only asks for the size; the second fetches the data and, if
    // wanted, the type.
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS)
        return std::nullopt;
    std::string data(size, '\0');
    if (RegQueryValueExA(key, name.c_str(), nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    // Trims to the size the second call reported, which is the one that belongs to the bytes just
    // copied.
    data.resize(size);
    return data;
}

// The data of a REG_SZ value counts its terminating NUL, so "7680" is stored as five bytes.
std::string Sz(const std::string& text) { return text + '\0'; }

// Tells a replaced file from one written in place: a new file renamed over the old one has another
// inode. Gives 0 when there is no file, which then differs from the inode of a file made later.
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Parses the file's text directly, without the registry calls and so without their lock, which
// lets a test look at the file while other processes write it.
bool ParsesCleanly(const std::string& path)
{
    return toolkit::registry::ParseText(ConfigHome::Read(path)).Error.empty();
}

TEST(FileRegistry, WritesTheEditorsExportFormatWhereTheEnvironmentSaysAtEachCall)
{
    ConfigHome home;
    HKEY key = Create(HKEY_LOCAL_MACHINE, kSwatchly);
    // Top is set before Left and is expected first in the file: values keep the order they were
    // written in and are not sorted.
    EXPECT_EQ(Set(key, "Top", Sz("7680")), ERROR_SUCCESS);
    EXPECT_EQ(Set(key, "Left", Sz("-15")), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    EXPECT_EQ(ConfigHome::Read(home.StoreFile()), "Windows Registry Editor Version 5.00\n"
                                                  "\n"
                                                  "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n"
                                                  "\"Top\"=\"7680\"\n"
                                                  "\"Left\"=\"-15\"\n"
                                                  "\n");

    // Another folder is another store, read the moment it is named.
    ConfigHome other;
    HKEY none = nullptr;
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &none), ERROR_FILE_NOT_FOUND);

    // A relative XDG_CONFIG_HOME is ignored for ~/.config.
    std::optional<std::string> savedHome;
    // Copied into a string, because the pointer getenv gives may no longer hold the old value
    // after setenv.
    if (const char* h = std::getenv("HOME"))
        savedHome = h;
    // With HOME inside the test's own folder, the fallback to ~/.config lands there and not in the
    // real home of whoever runs the test.
    setenv("HOME", other.Root().c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // Creating a key and closing it is enough to make the file, even with no value set.
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Norvane"));
    EXPECT_TRUE(std::filesystem::exists(other.Root() + "/.config/swatchly/registry.reg"));
    EXPECT_FALSE(std::filesystem::exists("relative"));
    // The environment belongs to the whole process, so HOME is put back for the tests that follow,
    // or removed if it was not set.
    if (savedHome)
        setenv("HOME", savedHome->c_str(), 1);
    else
        unsetenv("HOME");
}

TEST(FileRegistry, NamesAndValuesThatNeedEscapingComeBackFromTheFileUnchanged)
{
    struct Case {
        std::string Name;
        DWORD Type;
        // Raw bytes as the API passes them, so a dword stands in little-endian order: 78 56 34 12
        // is the number 0x12345678.
        std::string Data;
    };
    // Each row would damage the file or its own value if written out naively: quotes and
    // backslashes need escapes, line breaks inside data could pass for a new section, and a
    // missing or inner NUL must not be added or cut at.
    const std::vector<Case> cases = {
        {"Top", REG_SZ, Sz("7680")},
        {"quote\"and\\backslash", REG_SZ, Sz("C:\\Path \"quoted\" \\\\")},
        {"", REG_SZ, Sz("the default value")},
        {"caf\xe9", REG_SZ, Sz("na\xefve \xff")}, // ANSI bytes past ASCII
        {"controls", REG_SZ, Sz("line1\nline2\ttab\r")},
        {"[HKEY_LOCAL_MACHINE\\Evil]", REG_SZ, Sz("\n[HKEY_LOCAL_MACHINE\\Evil]\n\"x\"=\"y\"")},
        {"no NUL", REG_SZ, "abc"},
        {"no data", REG_SZ, ""},
        {"inner NUL", REG_SZ, std::string("a\0b\0", 4)},
        {"long", REG_SZ, Sz(std::string(40000, 'z'))},
        {"binary", kRegBinary, std::string("\x00\x01\xfe\xff", 4)},
        {"number", kRegDword, std::string("\x78\x56\x34\x12", 4)},
    };
    // The last path holds ".." and a slash, which would lead out of the folder if key names were
    // ever used as file names.
    const std::vector<std::string> keys = {"Software\\Norvane\\Swatchly", "Software\\Odd [key] \"q\" caf\xe9",
                                           "Software\\..\\..\\etc/passwd"};
    ConfigHome home;
    for (const std::string& path : keys) {
        HKEY key = Create(HKEY_LOCAL_MACHINE, path.c_str());
        for (const Case& c : cases)
            EXPECT_EQ(Set(key, c.Name, c.Data, c.Type), ERROR_SUCCESS) << c.Name;
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
    // Names are data: nothing but the store was made, anywhere.
    std::vector<std::string> made;
    for (auto& entry : std::filesystem::recursive_directory_iterator(home.Root()))
        made.push_back(entry.path().lexically_relative(home.Root()).string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    // The lock file stays beside the store after the handles are closed.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"swatchly", "swatchly/registry.reg", "swatchly/registry.reg.lock"}));

    // A copy of the file in a fresh folder, so everything is read from the text.
    ConfigHome copy;
    // The newest ConfigHome is the store in use, so the opens below find only what this copied
    // text holds and nothing kept in memory from the first store.
    ConfigHome::Write(copy.StoreFile(), ConfigHome::Read(home.StoreFile()));
    for (const std::string& path : keys) {
        HKEY key = nullptr;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, path.c_str(), &key), ERROR_SUCCESS) << path;
        for (const Case& c : cases) {
            DWORD type = 0;
            EXPECT_EQ(Get(key, c.Name, &type), c.Data) << path << " / " << c.Name;
            EXPECT_EQ(type, c.Type) << c.Name;
        }
        RegCloseKey(key);
    }
}

TEST(FileRegistry, ReadsTheFormsOfAnEditorExport)
{
    // Wide is UTF-16 in hex, continued on a second line by the backslash: 41,00 is A, e9,00 is
    // \xe9, and 3d,d8,00,de is one surrogate pair, a single character that Latin-1 lacks. The
    // final 00,00 is the terminator, so the ANSI read gives "A", \xe9, one '?' and a NUL. The
    // section name also differs in case from the path opened.
    const std::string text = "Windows Registry Editor Version 5.00\r\n"
                             "\r\n"
                             "; written by hand\r\n"
                             "[hkey_local_machine\\SOFTWARE\\Norvane\\Swatchly]\r\n"
                             "@=\"default\"\r\n"
                             "\"Top\" = \"7680\"\r\n"
                             "\"Wide\"=hex(1):41,00,e9,00,3d,d8,00,de,\\\r\n"
                             "  00,00\r\n"
                             "\"Number\"=dword:12345678\r\n"
                             "\"Bytes\"=hex:01,ff\r\n"
                             "\r\n";
    // These two bytes are the byte order mark of little-endian UTF-16. The text is plain ASCII, so
    // a zero byte after each character is the whole conversion.
    std::string utf16 = "\xff\xfe"; // the editor's own encoding
    for (unsigned char c : text) {
        utf16.push_back(static_cast<char>(c));
        utf16.push_back('\0');
    }
    // The same checks run on both encodings, since the encoding must not change what a value reads
    // as.
    for (const std::string& bytes : {text, utf16}) {
        ConfigHome home;
        ConfigHome::Write(home.StoreFile(), bytes);
        HKEY key = nullptr;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
        EXPECT_EQ(Get(key, ""), Sz("default"));
        EXPECT_EQ(Get(key, "TOP"), Sz("7680"));    // names compare without regard to case
        EXPECT_EQ(Get(key, "Wide"), Sz("A\xe9?")); // a character outside the code page reads as '?'
        EXPECT_EQ(Get(key, "Number"), std::string("\x78\x56\x34\x12"));
        EXPECT_EQ(Get(key, "Bytes"), std::string("\x01\xff"));
        RegCloseKey(key);
        EXPECT_TRUE(home.EntriesStartingWith("registry.reg.broken").empty());
    }
}

// What one save of the program does to a store: its key opened, one value written, the key closed.
void SaveTop(const char* top)
{
    HKEY key = Create(HKEY_LOCAL_MACHINE, kSwatchly);
    EXPECT_EQ(Set(key, "Top", Sz(top)), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Each of these lines, as the store writes them, outlives the save.
void ExpectLinesKept(const std::string& saved, const std::vector<std::string>& lines)
{
    // The line break on both sides makes only a whole line match, so a value that merely contains
    // the text, or has something after it, does not count.
    for (const std::string& line : lines)
        EXPECT_NE(saved.find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << saved;
}

TEST(FileRegistry, ASaveGivesBackEveryKeyAndValueItDidNotWriteExactlyAsItWas)
{
    // The bytes are UTF-8, as the store writes text. The first literal is cut before "code"
    // because a hex escape would otherwise take the letter c as one more digit. The two names "a"
    // plus a Chinese character both look like "a?" to the ANSI calls, so a save that went through
    // those names would merge them.
    const std::vector<std::string> others = {
        "[HKEY_CURRENT_USER\\Software\\\xc3\x9cn\xc3\xaf"
        "code\\\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e]",
        "\"\xe5\x90\x8d\xe5\x89\x8d\"=\"\xe5\x80\xa4 \xe2\x9c\x93\"",
        "\"a\xe4\xb8\xad\"=\"one\"", // two names that differ only outside Latin-1
        "\"a\xe6\x96\x87\"=\"two\"",
        "\"emoji \xf0\x9f\x98\x80\"=\"\xf0\x9f\x98\x80\"",
        "\"caf\xc3\xa9\"=\"na\xc3\xafve\"",
        "\"expand\"=hex(2):25,00,e5,65,2c,67,25,00,00,00",
        "\"multi\"=hex(7):41,00,00,00,3d,d8,00,de,00,00,00,00",
        "\"bytes\"=hex:00,01,fe,ff",
        "\"number\"=dword:12345678",
        "\"none\"=hex(0):",
        "@=\"\xd0\xbf\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\"",
        "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\\xce\xa3watchly]",
        "\"Top\"=\"theirs\"",
    };
    std::string text = "Windows Registry Editor Version 5.00\n\n";
    // A section line gets a blank line before it, the layout the store itself uses.
    for (const std::string& line : others)
        text += (line[0] == '[' ? "\n" : "") + line + "\n";
    ConfigHome home;
    ConfigHome::Write(home.StoreFile(), text + "\n");
    // Writes only Top of the program's own key; what is compared below belongs to other keys and
    // has merely passed through this save.
    SaveTop("15");
    const std::string saved = ConfigHome::Read(home.StoreFile());
    ExpectLinesKept(saved, others);
    // The key whose name begins with a Greek sigma has a Top of its own, "theirs", which must stay
    // apart from the "15" written here.
    ExpectLinesKept(saved, {"[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]", "\"Top\"=\"15\""});

    // The program's ANSI calls see Latin-1, and '?' for what it cannot hold.
    HKEY key = nullptr;
    // The same key as in the file, now by its Latin-1 name: \xdc and \xef are the one-byte forms
    // of \xc3\x9c and \xc3\xaf.
    ASSERT_EQ(Open(HKEY_CURRENT_USER,
                   "Software\\\xdcn\xef"
                   "code",
                   &key),
              ERROR_SUCCESS);
    DWORD subKeys = 0, maxSubKey = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 1u);
    // Length counts characters, not bytes: the subkey's name is nine bytes of UTF-8 but three
    // characters.
    EXPECT_EQ(maxSubKey, 3u);
    RegCloseKey(key);
}

TEST(FileRegistry, EveryStoreWhoseMeaningIsClearIsReadAndKeptThroughASave)
{
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n";
    // Builds a path of exactly the greatest depth: the root and Software are two, the loop adds
    // names up to one short of the limit, and the long name is the last. With a limit of 5, the
    // loop would add two, giving 2 + 2 + 1.
    std::string deepest = "[HKEY_LOCAL_MACHINE\\Software";
    for (std::size_t depth = 3; depth < toolkit::registry::kMaxKeyDepth; ++depth) // root, Software, ..., the last
        deepest += "\\k";
    deepest += "\\";
    for (std::size_t n = 0; n < toolkit::registry::kMaxKeyNameLength; ++n)
        deepest += "\xc3\xa9"; // as long a name as the registry allows, in characters, not bytes
    deepest += "]";
    struct Case {
        std::string What, Bytes;
        std::vector<std::string> Kept; // lines of the saved file
    };
    // Under the older header, text and hex(2) data are in the ANSI code page, and a save converts
    // both: \xe9 becomes \xc3\xa9, and 25,41,25,00 becomes 25,00,41,00,25,00,00,00. Bytes that are
    // not UTF-8 in another program's lines, and UTF-16 data of an odd length, have no such
    // conversion and stay as they are.
    const std::vector<Case> cases = {
        {"the older header, its text in the ANSI code page",
         "REGEDIT4\r\n\r\n" + section + "\"Top\"=\"7680\"\r\n\"Who\"=\"Jos\xe9\"\r\n\"Path\"=hex(2):25,41,25,00\r\n",
         {"\"Who\"=\"Jos\xc3\xa9\"", "\"Path\"=hex(2):25,00,41,00,25,00,00,00"}},
        {"a byte that is not UTF-8 in another program's value",
         header + "[HKEY_CURRENT_USER\\Other \xff]\n\"Name\"=\"caf\xe9 \xc3\"\n\n" + section + "\"Top\"=\"7680\"\n",
         {"[HKEY_CURRENT_USER\\Other \xff]", "\"Name\"=\"caf\xe9 \xc3\""}},
        {"a last line without its end", header + section + "\"Top\"=\"7680\"", {}},
        {"UTF-16 text of an odd length",
         header + section + "\"Top\"=\"7680\"\n\"Odd\"=hex(1):41,00,42\n",
         {"\"Odd\"=hex(1):41,00,42"}},
        {"a key path as deep as the registry allows",
         header + deepest + "\n\"x\"=\"y\"\n" + section + "\"Top\"=\"7680\"\n",
         {deepest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ConfigHome home;
        ConfigHome::Write(home.StoreFile(), c.Bytes);
        HKEY key = nullptr;
        // Reads the store before saving, so a failure tells whether the reading or the writing
        // lost something.
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
        EXPECT_EQ(Get(key, "Top"), Sz("7680"));
        // Only the case with the older header has this value, and it is recognised by its
        // description, so renaming that case would drop the check.
        if (c.What.find("older") != std::string::npos) {
            EXPECT_EQ(Get(key, "Who"), Sz("Jos\xe9"));
        }
        RegCloseKey(key);
        SaveTop("15");
        EXPECT_TRUE(home.EntriesStartingWith("registry.reg.broken").empty());
        const std::string saved = ConfigHome::Read(home.StoreFile());
        // The saved file must begin with the newer header, including where the store came with the
        // older one.
        EXPECT_EQ(saved.rfind(header, 0), 0u);
        ExpectLinesKept(saved, c.Kept);
        ExpectLinesKept(saved, {"\"Top\"=\"15\""});
    }
}

// A line that cannot be read costs only its own value: every other value reads, and the line is said
// once and written back as it stood, even beside a value the program writes under its name.
TEST(FileRegistry, ALineThatCannotBeReadIsPassedOverAndKeptAsItStands)
{
    const std::vector<std::string> odd = {
        "\"Recent\"=\"#FF0000\\n#00FF00\\0\"", // escapes the format does not have
        "\"Count\"=dword:xyz",                 // no number
        "\"Bytes\"=hex:01,\\\n  0g",           // a list of bytes that goes wrong on its next line
        "\"Open\"=\"no closing quote",
        "  what is this",
        "\"Gone\"=-", // a deletion, which a store has no use for
    };
    const std::vector<std::string> oddKey = {"[HKEY_NOWHERE\\Software]", "\"Lost\"=\"with its key\""};
    // Path has single backslashes, which the format does not accept before t or n, so it is an
    // unreadable line in a key that is otherwise fine.
    const std::string other = "[HKEY_CURRENT_USER\\Software\\Other]\n\"Path\"=\"C:\\temp\\new\"\n\"Fine\"=\"yes\"\n";
    std::string text = "Windows Registry Editor Version 5.00\n\"Stray\"=\"before any key\"\n\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n\"Top\"=\"7\\680\"\n";
    for (const std::string& line : odd)
        text += line + "\n";
    text += "\"Left\"=\"3000\"\n";
    for (const std::string& line : oddKey)
        text += line + "\n";
    text += "\n" + other;

    ConfigHome home;
    ConfigHome::Write(home.StoreFile(), text);
    // Captures from the first open to the end of the save, so the count of one message covers both
    // and shows that the save does not repeat it.
    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "Left"), Sz("3000"));
    // These are unreadable lines, and to a reader such a value is the same as one that does not
    // exist.
    for (const char* passedOver : {"Top", "Recent", "Count", "Bytes", "Open", "Gone"})
        EXPECT_EQ(Get(key, passedOver), std::nullopt) << passedOver;
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // The one value counted is Left.
    EXPECT_EQ(values, 1u) << "only what could be read";
    RegCloseKey(key);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Other", &key), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "Fine"), Sz("yes"));
    EXPECT_EQ(Get(key, "Path"), std::nullopt);
    RegCloseKey(key);

    // Top now exists twice: the unreadable line is kept and the value written here gets its own
    // line beside it.
    SaveTop("15");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("lines 2, 5, 6, 7, 8, 10, 11, 12, 14, 18 cannot be read"), std::string::npos) << said;
    EXPECT_TRUE(home.EntriesStartingWith("registry.reg.broken").empty());

    const std::string saved = ConfigHome::Read(home.StoreFile());
    ExpectLinesKept(saved, odd);
    ExpectLinesKept(saved, oddKey);
    ExpectLinesKept(saved,
                    {"\"Stray\"=\"before any key\"", "\"Top\"=\"7\\680\"", "\"Left\"=\"3000\"", "\"Top\"=\"15\""});
    // Compared as one block, so the other key's lines must also keep their order and stay
    // together, the unreadable one among them.
    EXPECT_NE(saved.find(other), std::string::npos) << saved;
    // And so it reads back, again and again.
    EXPECT_EQ(toolkit::registry::FormatText(toolkit::registry::ParseText(saved).Keys), saved);
}

TEST(FileRegistry, AFileThatCannotBeParsedIsSetAsideReportedAndTheStoreStartsAfresh)
{
    const std::string header = "Windows Registry Editor Version 5.00\n\n";
    const std::string section = "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n";
    std::string binary;
    // A fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(7);
    for (int i = 0; i < 4096; ++i)
        binary.push_back(static_cast<char>(random()));
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "\\k";
    // These faults put the whole file in doubt, unlike an unreadable line in the middle, which
    // costs only itself. In the cut rows the text ends inside a line or a hex list, so what
    // followed is unknown. A complete last line that merely lacks its line break is not among
    // them; that one is accepted.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"truncated", header + section + "\"Top\"=\"7680\"\n\"Left\"=\"76"},
        {"binary", binary},
        {"no header", section + "\"Top\"=\"7680\"\n"},
        {"huge line", header + section + "\"Top\"=\"" + std::string(3 << 20, '7') + "\"\n"},
        {"empty", ""},
        {"cut short inside a hex list", header + section + "\"Top\"=hex:01,0"},
        {"cut short inside a key line", header + section + "\"Top\"=\"7680\"\n[HKEY_LOCAL_MACH"},
        {"a key path deeper than the registry allows", header + "[HKEY_CURRENT_USER" + deep + "]\n"},
        {"a key name longer than the registry allows", header + "[HKEY_CURRENT_USER\\" + std::string(256, 'n') + "]\n"},
        {"a hex list cut short", header + section + "\"Top\"=hex:01,\\\n"},
    };
    for (const auto& [what, bytes] : broken) {
        SCOPED_TRACE(what);
        ConfigHome home;
        ConfigHome::Write(home.StoreFile(), bytes);

        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        // The key was in several of these files, yet it is not found: nothing is salvaged from a
        // file set aside.
        EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_FILE_NOT_FOUND);
        std::string said = testing::internal::GetCapturedStderr();

        std::vector<std::string> aside = home.EntriesStartingWith("registry.reg.broken-");
        ASSERT_EQ(aside.size(), 1u);
        // The file set aside holds the original bytes, so its owner can still repair it by hand.
        EXPECT_EQ(ConfigHome::Read(home.StoreDir() + "/" + aside[0]), bytes);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(aside[0]), std::string::npos) << said;

        // The store works again at once, in the same process, without the broken file being
        // removed first.
        key = Create(HKEY_LOCAL_MACHINE, kSwatchly);
        EXPECT_EQ(Set(key, "Top", Sz("1")), ERROR_SUCCESS);
        EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
        EXPECT_TRUE(ParsesCleanly(home.StoreFile()));
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
        EXPECT_EQ(Get(key, "Top"), Sz("1"));
        RegCloseKey(key);
        // Still one: the fresh file was read back without being set aside in its turn.
        EXPECT_EQ(home.EntriesStartingWith("registry.reg.broken-").size(), 1u);
    }
}

// Runs check as an ordinary user, since root writes where modes forbid it. Gives its exit code.
int RunUnprivileged(const std::string& tree, const std::function<bool()>& check)
{
    // An ordinary user needs no child process, so the check runs right here.
    if (geteuid() != 0)
        return check() ? 0 : 1;
    constexpr uid_t kNobody = 65534;
    // Gives the tree to the other user, so that the file modes alone decide what is allowed.
    // lchown changes a link itself and not what it points to.
    for (auto& entry : std::filesystem::recursive_directory_iterator(tree))
        lchown(entry.path().c_str(), kNobody, kNobody);
    lchown(tree.c_str(), kNobody, kNobody);
    // Giving up root cannot be undone, so it happens in a child and the test process keeps its
    // rights.
    pid_t pid = fork();
    if (pid == 0) {
        // The order is needed: once setuid has succeeded, the process may no longer change its
        // groups. Exit code 77 tells the caller that the switch was refused, which is not the same
        // as a failed check.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(77);
        // _exit ends the child without running the exit handlers or flushing the buffers it
        // inherited, which belong to the parent.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // 128 stands for a child ended by a signal, so a crash is neither a success nor a skip.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

TEST(FileRegistry, CreateFailsWhenTheStoreCannotBeWrittenAndTouchesNothing)
{
    {
        SCOPED_TRACE("the folder's path is a regular file");
        ConfigHome home;
        // A regular file where the folder should be means the folder can neither be used nor made.
        ConfigHome::Write(home.StoreDir(), "mine");
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSwatchly, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot be saved"), std::string::npos) << "says why";
        // A failed create leaves the caller's handle null, so there is nothing to close.
        EXPECT_EQ(key, nullptr);
        EXPECT_EQ(ConfigHome::Read(home.StoreDir()), "mine");
    }
    {
        SCOPED_TRACE("the store file is a folder");
        ConfigHome home;
        // Makes a folder with the store file's own name, so the path exists but cannot be read as
        // a file.
        std::filesystem::create_directories(home.StoreFile());
        testing::internal::CaptureStderr();
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSwatchly, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_ACCESS_DENIED);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot read"), std::string::npos);
        // Unlike a file that cannot be parsed, a store that cannot be read is not moved aside.
        EXPECT_TRUE(std::filesystem::is_directory(home.StoreFile()));
    }
}

// Laid out as the store itself would write it, so tests can compare the whole file to show it was
// not touched.
const std::string kStored = "Windows Registry Editor Version 5.00\n\n"
                            "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n\"Top\"=\"7680\"\n\n";

// Counts overlapping matches too, since the search resumes one character after the last hit: "aa"
// is found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(FileRegistry, AStoreTheUserMayReadButNotWriteIsUsedAndSaysOnceThatChangesAreNotKept)
{
    // The two cases block a save differently: a read-only folder allows no new file in it, while a
    // read-only file sits in a folder where a replacement could still be made. The second must be
    // respected as well.
    for (const bool folder : {true, false}) {
        SCOPED_TRACE(folder ? "a read-only folder" : "a read-only file");
        ConfigHome home;
        ConfigHome::Write(home.StoreFile(), kStored);
        if (folder)
            chmod(home.StoreDir().c_str(), 0555);
        else
            chmod(home.StoreFile().c_str(), 0444);
        // The check returns a bool because it may run in a child process, where a failed EXPECT
        // would be recorded and then lost; only the exit code comes back.
        int result = RunUnprivileged(home.Root(), [] {
            testing::internal::CaptureStderr();
            // As the program's start and its exit do it.
            HKEY key = nullptr;
            bool ok = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSwatchly, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
            ok = ok && Get(key, "Top") == Sz("7680") && RegCloseKey(key) == ERROR_SUCCESS;
            ok = ok && RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSwatchly, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
            // Setting a value succeeds and it reads back through the handle, because nothing is
            // written until the close.
            ok = ok && Set(key, "Top", Sz("1")) == ERROR_SUCCESS && Get(key, "Top") == Sz("1");
            // The close is where the save happens, so the refusal shows up here.
            ok = ok && RegCloseKey(key) == ERROR_ACCESS_DENIED;
            HKEY other = nullptr;
            // Creating a new key is refused at once, not at a later close.
            ok = ok && RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Norvane\\Other", 0, nullptr, 0, KEY_ALL_ACCESS,
                                       nullptr, &other, nullptr) == ERROR_ACCESS_DENIED;
            const std::string said = testing::internal::GetCapturedStderr();
            // Two opens, one failed save and one failed create together say a single line.
            if (CountOf(said, "\n") != 1 || CountOf(said, "read-only") != 1 ||
                CountOf(said, "changes will not be kept") != 1) {
                // Printed from the process that ran the check, as the exit code alone would not
                // show which text was wrong.
                std::fprintf(stderr, "said: %s", said.c_str());
                return false;
            }
            return ok;
        });
        if (result == 77)
            GTEST_SKIP() << "cannot become an ordinary user here";
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ConfigHome::Read(home.StoreFile()), kStored);
        EXPECT_TRUE(home.EntriesStartingWith("registry.reg.tmp").empty());
    }
}

TEST(FileRegistry, AStoreThatIsASymbolicLinkIsReadThroughItAndReplacedWhereItPoints)
{
    struct Case {
        const char* What;
        bool Absolute;
        bool TargetExists;
    };
    for (const Case& c : {Case{"an absolute link", true, true}, Case{"a relative link", false, true},
                          Case{"a link to a file not made yet", false, false}}) {
        SCOPED_TRACE(c.What);
        ConfigHome home;
        const std::string dotfiles = home.Root() + "/dotfiles";
        const std::string target = dotfiles + "/swatchly.reg";
        std::filesystem::create_directories(dotfiles);
        std::filesystem::create_directories(home.StoreDir());
        if (c.TargetExists)
            ConfigHome::Write(target, kStored);
        // A relative link is resolved from the folder that holds it, here the store's folder, so
        // it climbs one level to reach dotfiles.
        const std::string link = c.Absolute ? target : "../dotfiles/swatchly.reg";
        ASSERT_EQ(symlink(link.c_str(), home.StoreFile().c_str()), 0);
        // For the link to a file not made yet this is 0, so the comparison after the save holds
        // there as well.
        const ino_t before = InodeOf(target);
        if (c.TargetExists) {
            HKEY key = nullptr;
            ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
            EXPECT_EQ(Get(key, "Top"), Sz("7680"));
            RegCloseKey(key);
        }
        SaveTop("15");
        // A rename onto the link's own path would have put a regular file in its place; the link
        // must survive and still point where it did.
        ASSERT_TRUE(std::filesystem::is_symlink(home.StoreFile()));
        EXPECT_EQ(std::filesystem::read_symlink(home.StoreFile()).string(), link);
        EXPECT_NE(ConfigHome::Read(target).find("\"Top\"=\"15\"\n"), std::string::npos);
        EXPECT_NE(InodeOf(target), before) << "replaced whole, not written over";
        std::vector<std::string> beside;
        for (auto& entry : std::filesystem::directory_iterator(dotfiles))
            beside.push_back(entry.path().filename().string());
        // Nothing else stays in the target's folder, neither a temporary file nor a lock.
        EXPECT_EQ(beside, std::vector<std::string>{"swatchly.reg"});
    }
}

TEST(FileRegistry, ALockThatAnotherProcessKeepsIsWaitedForBrieflyThenReadPastAndTheSaveSaysWhy)
{
    ConfigHome home;
    ConfigHome::Write(home.StoreFile(), kStored);
    // The pipe tells the parent when the child really holds the lock; without it the open below
    // could come first and meet no lock at all.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t holder = fork();
    if (holder == 0) {
        // The lock is a flock on the store's name plus ".lock", not on the store itself, which
        // each save replaces with a new file.
        int fd = open((home.StoreFile() + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || flock(fd, LOCK_EX) != 0)
            _exit(1);
        [[maybe_unused]] ssize_t n = write(ready[1], "x", 1);
        sleep(10); // long past any wait, but a reader that waited for it all the same still ends
        _exit(0);
    }
    ASSERT_GT(holder, 0);
    char byte = 0;
    // Blocks until the child has written its byte, which it does only after taking the lock.
    ASSERT_EQ(read(ready[0], &byte, 1), 1);

    testing::internal::CaptureStderr();
    HKEY key = nullptr;
    // Reading goes ahead without the lock, which is possible because a save replaces the file
    // whole and a reader never meets half of one.
    EXPECT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
    EXPECT_EQ(Get(key, "Top"), Sz("7680"));
    EXPECT_EQ(Set(key, "Top", Sz("1")), ERROR_SUCCESS);
    // Saving does not go ahead: without the lock, another writer's changes could be overwritten.
    // The close reports the failure and the file stays as it was.
    EXPECT_NE(RegCloseKey(key), ERROR_SUCCESS);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(said, "holds the lock on the settings"), 1u) << said;
    EXPECT_EQ(CountOf(said, "could not save the settings"), 1u) << said;
    EXPECT_EQ(ConfigHome::Read(home.StoreFile()), kStored);

    // The kernel drops a flock when its holder dies, and waiting for the child makes sure that has
    // happened before the next save.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
    SaveTop("15"); // the lock once free, saves go on
    EXPECT_NE(ConfigHome::Read(home.StoreFile()).find("\"Top\"=\"15\"\n"), std::string::npos);
}

TEST(FileRegistry, ValuesSetThroughAHandleReplaceTheFileOnceWhenItCloses)
{
    ConfigHome home;
    // Makes the file first, so there is an inode and a text to compare with while the handle is
    // open.
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, kSwatchly));
    const std::string before = ConfigHome::Read(home.StoreFile());
    const ino_t inode = InodeOf(home.StoreFile());
    // The counter keeps running across tests in the process, so only the difference is checked.
    const std::uint64_t replaced = toolkit::registry::ReadCounters().FileReplacements;

    HKEY key = Create(HKEY_LOCAL_MACHINE, kSwatchly);
    for (const char* name : {"Top", "Left", "Dmode", "Zoom", "ZFact"}) {
        EXPECT_EQ(Set(key, name, Sz(name)), ERROR_SUCCESS);
        EXPECT_EQ(Get(key, name), Sz(name)); // seen at once through the handle
        // While the handle is open, neither the inode nor the text changes, so no value is saved
        // on its own.
        EXPECT_EQ(InodeOf(home.StoreFile()), inode);
        EXPECT_EQ(ConfigHome::Read(home.StoreFile()), before);
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // Five values make one replacement, so other programs see either none of them or all five.
    EXPECT_EQ(toolkit::registry::ReadCounters().FileReplacements - replaced, 1u);
    EXPECT_NE(InodeOf(home.StoreFile()), inode);
    std::string after = ConfigHome::Read(home.StoreFile());
    for (const char* name : {"Top", "Left", "Dmode", "Zoom", "ZFact"})
        EXPECT_NE(after.find("\"" + std::string(name) + "\"=\"" + name + "\"\n"), std::string::npos) << name;
    EXPECT_TRUE(home.EntriesStartingWith("registry.reg.tmp").empty());
}

TEST(FileRegistry, KeysHandlesAndTheirResults)
{
    ConfigHome home;
    DWORD disposition = 0;
    HKEY leaf = Create(HKEY_CURRENT_USER, "A\\B\\C", &disposition);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Spelled in lower case, the path still finds the key made above, so nothing new is created.
    RegCloseKey(Create(HKEY_CURRENT_USER, "a\\b\\c", &disposition));
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);

    // A key's handle is a root for what lies below it.
    HKEY a = nullptr;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "A", &a), ERROR_SUCCESS);
    HKEY c = nullptr;
    ASSERT_EQ(Open(a, "B\\C", &c), ERROR_SUCCESS);
    EXPECT_EQ(Set(c, "name", Sz("hello")), ERROR_SUCCESS);
    EXPECT_EQ(Set(c, "x", Sz("y")), ERROR_SUCCESS);
    // Neither handle has been closed yet, so the value is shared in memory and has not come
    // through the file.
    EXPECT_EQ(Get(leaf, "NAME"), Sz("hello")); // another handle to the same key sees it
    HKEY missing = nullptr;
    EXPECT_EQ(Open(a, "B\\Nothing", &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);

    // Starting from 9 shows that the zeros expected below were really written by the call.
    DWORD subKeys = 9, values = 9, maxName = 9, maxData = 9;
    char cls[255];
    DWORD clsLength = sizeof cls;
    ASSERT_EQ(RegQueryInfoKeyA(c, cls, &clsLength, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 2u);
    // The longest name is "name", four characters without a NUL, while the longest data is "hello"
    // with its NUL, six bytes.
    EXPECT_EQ(maxName, 4u);
    EXPECT_EQ(maxData, 6u);
    EXPECT_EQ(clsLength, 0u);
    ASSERT_EQ(RegQueryInfoKeyA(a, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr, &maxData,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    // Only direct children count: B lies under A, and C, one level further down, is not included.
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(values, 0u);
    EXPECT_EQ(maxData, 0u);

    BYTE small[3];
    DWORD size = sizeof small;
    DWORD type = 0;
    // A buffer that is too small is an error, but the call still reports the type and the six
    // bytes it needs, so the caller can try again.
    EXPECT_EQ(RegQueryValueExA(c, "name", nullptr, &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_SZ);
    // With no buffer at all, asking for the size is a success and not ERROR_MORE_DATA, even though
    // the size passed in is 0.
    size = 0;
    EXPECT_EQ(RegQueryValueExA(c, "name", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(RegQueryValueExA(c, "absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    for (HKEY k : {leaf, a, c})
        EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);

    // A closed handle, and one that never was, are refused by every call.
    for (HKEY bad : {c, static_cast<HKEY>(nullptr), reinterpret_cast<HKEY>(std::uintptr_t{12345})}) {
        HKEY out = nullptr;
        DWORD n = 0;
        EXPECT_EQ(Open(bad, "B", &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCreateKeyExA(bad, "B", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryValueExA(bad, "name", nullptr, nullptr, nullptr, &n), ERROR_INVALID_HANDLE);
        EXPECT_EQ(Set(bad, "name", Sz("v")), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryInfoKeyA(bad, nullptr, nullptr, nullptr, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
    }
    // By now the earlier handles are closed, so the key is opened anew to see what was kept.
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "A\\B\\C", &c), ERROR_SUCCESS);
    EXPECT_EQ(Get(c, "x"), Sz("y")); // the writes of both handles were saved
    RegCloseKey(c);
}

// One save of the program: the five values, all of one round.
bool SaveRound(int round)
{
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSwatchly, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    // The leading spaces vary the length from round to round: round 36 has 36 of them and round 37
    // none. A shorter text written over a longer file would leave a tail behind, which the parser
    // or the comparison could then notice.
    std::string text = std::string(static_cast<std::size_t>(round % 37), ' ') + std::to_string(round);
    for (const char* name : {"Top", "Left", "Dmode", "Zoom", "ZFact"})
        Set(key, name, Sz(text));
    // Success is judged by the close, since that is what writes the file.
    return RegCloseKey(key) == ERROR_SUCCESS;
}

TEST(FileRegistry, TwoWritersAtOnceNeverLeaveAnUnreadableFileAndBothKeepTheirValues)
{
    ConfigHome home;
    constexpr int kRounds = 100;
    std::vector<pid_t> writers;
    for (int w = 0; w < 2; ++w) {
        pid_t pid = fork();
        if (pid == 0) {
            for (int i = 1; i <= kRounds; ++i) {
                HKEY key = nullptr;
                if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSwatchly, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS)
                    _exit(2);
                // A name of its own each round: a save that wrote back what it read at its open, not
                // at its close, would drop the names the other writer added in between.
                Set(key, "Writer" + std::to_string(w) + "-" + std::to_string(i), Sz(std::to_string(i)));
                // Both writers set this name to different text that grows by a letter each round,
                // so the file's length keeps changing and the two really compete for one value.
                Set(key, "Shared", Sz(std::string(static_cast<std::size_t>(i), 'a' + w)));
                if (RegCloseKey(key) != ERROR_SUCCESS)
                    _exit(3);
            }
            // Leaves through _exit, so the child does not return into the test runner and carry on
            // with the remaining tests.
            _exit(0);
        }
        ASSERT_GT(pid, 0);
        writers.push_back(pid);
    }
    // Meanwhile the file, read without the lock, is always one writer's whole file.
    int unreadable = 0;
    // waitpid with WNOHANG gives 0 only for a child still running, so the sum is how many are
    // left. One that has ended gives its id or, once collected, -1, and counts as none.
    for (int running = 2; running > 0;) {
        if (std::filesystem::exists(home.StoreFile()) && !ParsesCleanly(home.StoreFile()))
            ++unreadable;
        running = 0;
        for (pid_t pid : writers)
            running += waitpid(pid, nullptr, WNOHANG) == 0;
    }
    EXPECT_EQ(unreadable, 0);
    for (pid_t pid : writers) {
        int status = 0;
        waitpid(pid, &status, 0);
    }

    HKEY key = nullptr;
    ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
    int lost = 0;
    // Two writers with 100 names each make 200 values, and each must have survived the other's
    // saves.
    for (int w = 0; w < 2; ++w)
        for (int i = 1; i <= kRounds; ++i)
            lost += Get(key, "Writer" + std::to_string(w) + "-" + std::to_string(i)) != Sz(std::to_string(i));
    EXPECT_EQ(lost, 0);
    RegCloseKey(key);
    EXPECT_TRUE(home.EntriesStartingWith("registry.reg.broken").empty());
    EXPECT_TRUE(home.EntriesStartingWith("registry.reg.tmp").empty());
}

TEST(FileRegistry, AWriterKilledInTheMiddleOfItsSavesNeverLeavesABrokenFile)
{
    ConfigHome home;
    // Puts a complete file in place, so that a kill before the first child has saved anything
    // still leaves one to check.
    ASSERT_TRUE(SaveRound(0));
    std::mt19937 random(11);
    // The loop variable hides the function of the same name, which is why the call below is
    // written ::kill.
    for (int kill = 0; kill < 25; ++kill) {
        pid_t pid = fork();
        if (pid == 0) {
            // Never ends by itself unless a save fails, so the kill lands somewhere among the
            // saves.
            for (int round = 1;; ++round)
                if (!SaveRound(round))
                    _exit(2);
        }
        ASSERT_GT(pid, 0);
        // A pause of under 20 milliseconds, different each time, spreads the kills over different
        // moments of a save.
        timespec pause{0, static_cast<long>(random() % 20000000)};
        nanosleep(&pause, nullptr);
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Ending by a signal proves the child was still saving; an exit of its own would mean that
        // a save had failed.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;

        ASSERT_TRUE(ParsesCleanly(home.StoreFile())) << "after kill " << kill;
        HKEY key = nullptr;
        ASSERT_EQ(Open(HKEY_LOCAL_MACHINE, kSwatchly, &key), ERROR_SUCCESS);
        // The five values of a round reach the file in one replacement, so whichever save came
        // last, they must be equal.
        std::optional<std::string> top = Get(key, "Top");
        for (const char* name : {"Left", "Dmode", "Zoom", "ZFact"})
            EXPECT_EQ(Get(key, name), top) << name << " is of another save than Top";
        RegCloseKey(key);
    }
    EXPECT_TRUE(home.EntriesStartingWith("registry.reg.broken").empty());
    // A killed writer may leave its temporary file behind and its lock ends with it, so the next
    // save has to succeed and also clear up.
    ASSERT_TRUE(SaveRound(1));
    EXPECT_TRUE(home.EntriesStartingWith("registry.reg.tmp").empty()); // a killed writer's leftovers go
}

TEST(FileRegistry, NamesThatDifferOnlyInTheCaseOfLettersBeyondAsciiAreOneName)
{
    ConfigHome home;
    // In the program's ANSI code page: É, é; À Þ, à þ. × and ÷ are no pair of letters.
    HKEY key = Create(HKEY_CURRENT_USER, "Caf\xc9");
    EXPECT_EQ(Set(key, "\xc9t\xe9", Sz("summer")), ERROR_SUCCESS);
    EXPECT_EQ(Set(key, "\xc0\xde", Sz("letters")), ERROR_SUCCESS);
    EXPECT_EQ(Set(key, "\xd7", Sz("times")), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "caf\xe9", &key), ERROR_SUCCESS) << "the key, by its other case";
    EXPECT_EQ(Get(key, "\xe9T\xc9"), Sz("summer"));
    EXPECT_EQ(Get(key, "\xe0\xfe"), Sz("letters"));
    // Only \xd7 was set, so its neighbour must not be found.
    EXPECT_EQ(Get(key, "\xf7"), std::nullopt);
    EXPECT_EQ(Set(key, "\xe9t\xe9", Sz("autumn")), ERROR_SUCCESS); // replaces, under its first name
    RegCloseKey(key);
    const std::string saved = ConfigHome::Read(home.StoreFile());
    // The name keeps the spelling it was first given, capital first letter and small last one,
    // though the later write used two small ones.
    EXPECT_NE(saved.find("\"\xc3\x89t\xc3\xa9\"=\"autumn\""), std::string::npos) << saved;
    EXPECT_EQ(saved.find("summer"), std::string::npos) << saved;
}

TEST(FileRegistry, ASaveKeepsTheFilesMode)
{
    ConfigHome home;
    SaveTop("1");
    // The file is replaced at each save, so its mode has to be carried over to the new one. The
    // first two modes let the group or others read, which a private new file would not.
    for (mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0600}}) {
        ASSERT_EQ(chmod(home.StoreFile().c_str(), mode), 0);
        SaveTop("2");
        struct stat st {};
        ASSERT_EQ(stat(home.StoreFile().c_str(), &st), 0);
        // The mask keeps the permission bits and drops those that tell the kind of file.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    }
}

// A key the write side made must be one the next start can read, or that start sets the whole file
// aside: the depth and the name's length are refused where the reader would refuse them.
TEST(FileRegistry, TheWriteSideRefusesTheKeysTheReaderWouldNotAccept)
{
    ConfigHome home;
    // The root and this first name are two levels, and the loop adds one name for each level from
    // the third up to the limit itself, so the path is just allowed.
    std::string deepest = "k";
    for (std::size_t depth = 3; depth <= toolkit::registry::kMaxKeyDepth; ++depth) // the root, then one each
        deepest += "\\k";
    // One byte in the ANSI call but two in the file's UTF-8, so a limit counted in bytes would
    // refuse a name that is still allowed.
    const std::string longest(toolkit::registry::kMaxKeyNameLength, '\xe9'); // two bytes each in the file
    HKEY deep = Create(HKEY_CURRENT_USER, deepest.c_str());
    HKEY named = Create(HKEY_CURRENT_USER, longest.c_str());
    HKEY refused = nullptr;
    // The first two are one level too deep, once from the root and once from the deepest key's own
    // handle, so depth is counted from the root and not from the handle. The third name is one
    // character too long, though the name above it is fine.
    for (const auto& [root, path] : std::vector<std::pair<HKEY, std::string>>{
             {HKEY_CURRENT_USER, deepest + "\\one more"}, {deep, "one more"}, {named, "k\\" + longest + "\xe9"}}) {
        EXPECT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &refused, nullptr),
                  ERROR_INVALID_PARAMETER)
            << path.size();
        EXPECT_EQ(refused, nullptr);
    }
    // The refusals have not harmed the open handle: it still takes a value, and its close saves
    // it.
    EXPECT_EQ(Set(deep, "at the bottom", Sz("yes")), ERROR_SUCCESS);
    RegCloseKey(deep);
    RegCloseKey(named);
    EXPECT_TRUE(ParsesCleanly(home.StoreFile()));
    ASSERT_EQ(Open(HKEY_CURRENT_USER, deepest.c_str(), &deep), ERROR_SUCCESS);
    EXPECT_EQ(Get(deep, "at the bottom"), Sz("yes"));
    RegCloseKey(deep);
    EXPECT_TRUE(home.EntriesStartingWith("registry.reg.broken").empty());
}

TEST(FileRegistry, ALargeBinaryValueOfAnotherKeyComesBackWholeThroughTheProgramsSave)
{
    ConfigHome home;
    // Hex text takes about three characters a byte, so these 409,600 bytes become a value of over
    // 1.2 million characters in the file, spread over what may be many lines.
    std::string blob(400 * 1024, '\0');
    std::mt19937 random(7);
    for (char& b : blob)
        b = static_cast<char>(random());
    HKEY other = Create(HKEY_CURRENT_USER, "Software\\Other");
    EXPECT_EQ(Set(other, "Blob", blob, kRegBinary), ERROR_SUCCESS);
    RegCloseKey(other);
    SaveTop("3"); // rewrites the whole file
    EXPECT_TRUE(ParsesCleanly(home.StoreFile()));
    ASSERT_EQ(Open(HKEY_CURRENT_USER, "Software\\Other", &other), ERROR_SUCCESS);
    DWORD type = 0;
    const std::optional<std::string> back = Get(other, "Blob", &type);
    RegCloseKey(other);
    EXPECT_EQ(type, kRegBinary);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->size(), blob.size());
    // Compared inside EXPECT_TRUE, so that a difference does not print both blobs in full.
    EXPECT_TRUE(*back == blob);
}

} // namespace
