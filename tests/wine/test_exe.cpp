// swatchly.exe as a file: what Windows needs of it and what Explorer shows, read with the cross
// binutils.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Output(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
        out.append(buffer, n);
    pclose(p);
    return out;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::string Exe = SWATCHLY_WINDOWS_EXE;

TEST(WindowsExecutable, IsA32BitGuiProgramThatNeedsOnlyWhatWindowsShips)
{
    const std::string headers = Output("i686-w64-mingw32-objdump -p '" + Exe + "'");
    ASSERT_NE(headers.find("file format pei-i386"), std::string::npos) << headers.substr(0, 200);
    EXPECT_NE(headers.find("(PE32)"), std::string::npos);
    EXPECT_NE(headers.find("(Windows GUI)"), std::string::npos);

    // Every DLL a part of Windows itself: no C++ runtime, libgcc or winpthread beside the program
    // (oleacc, ole32 and oleaut32 answer screen readers).
    const std::set<std::string> system{"advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll",
                                       "kernel32.dll", "msvcrt.dll",   "ole32.dll",    "oleacc.dll",
                                       "oleaut32.dll", "shell32.dll",  "user32.dll"};
    std::set<std::string> imported;
    for (const std::string& line : Lines(headers))
        if (const std::size_t at = line.find("DLL Name: "); at != std::string::npos) {
            std::string name = line.substr(at + 10);
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            imported.insert(name);
            EXPECT_TRUE(system.count(name)) << name << " is not part of Windows";
        }
    EXPECT_TRUE(imported.count("user32.dll") && imported.count("gdi32.dll") && imported.count("advapi32.dll"))
        << "the system's own window, screen and registry calls";
}

TEST(WindowsExecutable, CarriesItsPicturesIconCursorVersionAndManifest)
{
    // The resource tree objdump prints: types, then the names under each.
    std::map<int, std::set<int>> resources;
    int type = -1;
    bool inTree = false;
    for (const std::string& line : Lines(Output("i686-w64-mingw32-objdump -p '" + Exe + "'"))) {
        inTree = inTree || line.find("Resource Directory section") != std::string::npos;
        if (!inTree || line.size() < 4)
            continue;
        const std::size_t entry = line.find("Entry: ID: 0x");
        if (entry == std::string::npos)
            continue;
        const int id = std::stoi(line.substr(entry + 13, 6), nullptr, 16);
        if (entry == 6) // a type
            resources[type = id];
        else if (entry == 8) // a name under it
            resources[type].insert(id);
    }
    const int Cursor = 1, Bitmap = 2, Icon = 3, GroupCursor = 12, GroupIcon = 14, Version = 16, Manifest = 24;
    EXPECT_EQ(resources[Bitmap], (std::set<int>{10, 11, 12})) << "the two skins and the About picture";
    EXPECT_EQ(resources[GroupIcon], (std::set<int>{1})) << "the program icon, the lowest number";
    EXPECT_EQ(resources[Icon].size(), 3u) << "the icon at 16, 32 and 48 pixels";
    EXPECT_EQ(resources[GroupCursor], (std::set<int>{2})) << "the hand";
    EXPECT_EQ(resources[Cursor].size(), 1u);
    EXPECT_EQ(resources[Version], (std::set<int>{1}));
    EXPECT_EQ(resources[Manifest], (std::set<int>{1}));

    // What Explorer shows under Properties: each name followed by its value.
    const std::vector<std::string> strings = Lines(Output("i686-w64-mingw32-strings -n 3 -el '" + Exe + "'"));
    const auto value = [&](const std::string& name) {
        for (std::size_t i = 0; i + 1 < strings.size(); ++i)
            if (strings[i] == name)
                return strings[i + 1];
        return std::string("<none>");
    };
    EXPECT_EQ(value("ProductName"), "Swatchly");
    EXPECT_EQ(value("CompanyName"), "Norvane");
    EXPECT_EQ(value("ProductVersion"), SWATCHLY_VERSION);
    EXPECT_EQ(value("FileVersion"), SWATCHLY_VERSION);

    // No execution level declared, so Windows redirects a standard user's writes to the machine's
    // settings key into that user's virtual store.
    const std::string text = Output("i686-w64-mingw32-strings -n 8 '" + Exe + "'");
    EXPECT_NE(text.find("Microsoft.Windows.Common-Controls"), std::string::npos) << "no manifest";
    EXPECT_EQ(text.find("<requestedExecutionLevel"), std::string::npos);
    EXPECT_EQ(text.find("<trustInfo"), std::string::npos);
}

} // namespace
