#include "Fixture.h"

#include "settings/CRegistry.h"

#include <fstream>
#include <optional>

using namespace toolkit;

namespace {
class Settings : public Started {
protected:
    void SetUp() override { hl::Reset(); }
    std::map<std::string, std::string> Stored()
    {
        std::map<std::string, std::string> out;
        for (const char* name : {"Top", "Left", "Dmode", "ZFact", "Zoom"})
            out[name] = StoredSetting(name);
        return out;
    }
    void Exit()
    {
        Click(form->Image1[1]);
        ASSERT_TRUE(hl::Result().ended);
    }
};
const std::map<std::string, std::string> Saved{
    {"Top", "1500"}, {"Left", "3000"}, {"Dmode", "True"}, {"ZFact", "15"}, {"Zoom", "False"}};
} // namespace

TEST_F(Settings, FirstRunUsesTheDefaultsAndTheExitWritesAllFive)
{
    Launch();
    EXPECT_EQ(form->Left.Get(), 7680);
    EXPECT_EQ(form->Top.Get(), 5760);
    EXPECT_EQ(form->Dmode, 0);
    EXPECT_EQ(form->Zoom, -1);
    EXPECT_EQ(form->ZFact, 10);
    Exit();
    EXPECT_EQ(hl::Result().status, 0);
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{
                            {"Top", "5760"}, {"Left", "7680"}, {"Dmode", "False"}, {"ZFact", "10"}, {"Zoom", "True"}}));
}

TEST_F(Settings, ASecondRunComesBackAsTheFirstWasLeft)
{
    Launch();
    form->Left = 3000;
    form->Top = 1500;
    Click(form->Image1[0]);  // hexadecimal
    Click(form->ZoomBut[0]); // 15
    Click(form->Image1[2]);  // compact
    Exit();
    EXPECT_EQ(Stored(), Saved);

    hl::Reset();
    Launch();
    EXPECT_EQ(form->Left.Get(), 3000);
    EXPECT_EQ(form->Top.Get(), 1500);
    EXPECT_EQ(form->Dmode, -1);
    EXPECT_EQ(form->ZFact, 15);
    EXPECT_EQ(form->Zoom, 0);
    EXPECT_EQ(form->Width.Get(), 1050);
    EXPECT_EQ(form->tR.Width.Get(), 900);
    EXPECT_EQ(form->ZoomTime.Enabled, False);
}

TEST_F(Settings, StoredTextsAndWhatEachRestores)
{
    constexpr int Default = 1; // the Boolean settings' own default: Dmode 0, Zoom -1
    struct Case {
        std::optional<std::string> text;
        int boolean; // Dmode and Zoom
        int zfact;
        float top;  // far outside every screen, the window comes back at the default place:
        float left; // then Left, though sound, goes there too
    };
    const Case cases[] = {
        {std::nullopt, Default, 10, 5760, 3000},
        {"", Default, 10, 5760, 3000},
        {"true", -1, 10, 0, 3000},
        {" FALSE ", 0, 10, 0, 3000},
        {"1", -1, 10, 1, 3000}, // a zoom factor the buttons cannot reach takes the default
        {"yes", Default, 10, 0, 3000},
        {"4.5", -1, 10, 4.5f, 3000},
        {"5", -1, 5, 5, 3000},
        {"7", -1, 7, 7, 3000},
        {"7.5", -1, 8, 7.5f, 3000},
        {"15", -1, 15, 15, 3000},
        {"16", -1, 10, 16, 3000},
        {"-5", -1, 10, -5, 3000},
        {"32767", -1, 10, 5760, 7680},
        {"99999", -1, 10, 5760, 7680},
        {"-1e9", -1, 10, 5760, 7680},
        {std::string(1000, '1'), Default, 10, 5760, 3000},
    };
    const std::map<std::string, std::string> sound{
        {"Left", "3000"}, {"Top", "1500"}, {"Dmode", "False"}, {"Zoom", "True"}, {"ZFact", "5"}};
    for (const Case& c : cases) {
        // Each text in turn in one setting; the others keep sound values and are still restored.
        for (const std::string name : {"Dmode", "Zoom", "ZFact", "Top"}) {
            SCOPED_TRACE(name + " = " + (c.text ? "\"" + c.text->substr(0, 12) + "\"" : "missing"));
            std::map<std::string, std::string> v = sound;
            if (c.text)
                v[name] = *c.text;
            else
                v.erase(name);
            std::filesystem::remove(config.StoreFile());
            StoreSettings(v);
            hl::Reset();
            Launch();
            EXPECT_EQ(form->Dmode, name != "Dmode" ? 0 : c.boolean == Default ? 0 : c.boolean);
            EXPECT_EQ(form->Zoom, name != "Zoom" ? -1 : c.boolean == Default ? -1 : c.boolean);
            EXPECT_EQ(form->ZFact, name != "ZFact" ? 5 : c.zfact);
            EXPECT_EQ(form->Top.Get(), name != "Top" ? 1500 : c.top);
            EXPECT_EQ(form->Left.Get(), name != "Top" ? 3000 : c.left);
            EXPECT_FALSE(hl::Result().ended);
        }
    }
}

// Values another program stored with a type of its own: a number or bytes are no setting's text and
// take the setting's default; a text without its final NUL keeps its last character.
TEST_F(Settings, OnlyTextIsReadAndTextWithoutItsNulIsReadWhole)
{
    ConfigHome::Write(config.StoreFile(), "Windows Registry Editor Version 5.00\n\n"
                                          "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n"
                                          "\"Top\"=dword:35353535\n"                               // "5555"
                                          "\"Left\"=hex:33,30,30\n"                                // "300"
                                          "\"Dmode\"=hex(7):54,00,72,00,75,00,65,00,00,00,00,00\n" // "True", a list
                                          "\"ZFact\"=hex(1):37,00\n"                               // "7", no NUL
                                          "\"Zoom\"=hex(1):46,00,61,00,6c,00,73,00,65,00\n");      // "False", no NUL
    Launch();
    EXPECT_EQ(form->Top.Get(), 5760);
    EXPECT_EQ(form->Left.Get(), 7680);
    EXPECT_EQ(form->Dmode, 0);
    EXPECT_EQ(form->ZFact, 7);
    EXPECT_EQ(form->Zoom, 0);
}

// An odd line of the settings file costs only its own value: the rest of the settings apply, and the
// line is there again after the save, for the user to mend.
TEST_F(Settings, AnOddLineCostsOnlyItsValue)
{
    const std::vector<std::string> odd = {"\"Recent\"=\"#FF0000\\n#00FF00\"", "\"CopyFormat\"=\"hsl\\0\"",
                                          "\"Path\"=\"C:\\temp\\new\""};
    ConfigHome::Write(config.StoreFile(), "Windows Registry Editor Version 5.00\n\n"
                                          "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n"
                                          "\"Top\"=\"1500\"\n\"Left\"=\"3000\"\n" +
                                              odd[0] + "\n" + odd[1] +
                                              "\n\"Dmode\"=\"True\"\n\"ZFact\"=\"15\"\n\"Zoom\"=\"False\"\n\n"
                                              "[HKEY_CURRENT_USER\\Software\\Other]\n" +
                                              odd[2] + "\n");
    testing::internal::CaptureStderr();
    Launch();
    EXPECT_EQ(form->Top.Get(), 1500);
    EXPECT_EQ(form->Left.Get(), 3000);
    EXPECT_EQ(form->Dmode, -1);
    EXPECT_EQ(form->ZFact, 15);
    EXPECT_EQ(form->Zoom, 0);
    EXPECT_TRUE(form->RecentColors.empty());
    EXPECT_EQ(form->CopyFormat, 0);
    Exit();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said; // once, though the save reads it again
    EXPECT_NE(said.find("lines 6, 7, 13 cannot be read"), std::string::npos) << said;
    EXPECT_EQ(Stored(), Saved);
    EXPECT_TRUE(config.EntriesStartingWith("registry.reg.broken").empty());
    const std::string saved = ConfigHome::Read(config.StoreFile());
    for (const std::string& line : odd)
        EXPECT_NE(saved.find("\n" + line + "\n"), std::string::npos) << line << "\nin\n" << saved;
}

// A value of 255 bytes or more is read whole, as the system's registry reads it: padded with blanks,
// each still says what it said.
TEST_F(Settings, ALongValueIsReadWhole)
{
    const std::string blanks(300, ' ');
    StoreSettings({{"Left", "3000" + blanks},
                   {"Top", blanks + "1500"},
                   {"Dmode", blanks + "True" + blanks},
                   {"Zoom", std::string(1000, '0')},
                   {"ZFact", "7" + blanks}});
    Launch();
    EXPECT_EQ(form->Left.Get(), 3000);
    EXPECT_EQ(form->Top.Get(), 1500);
    EXPECT_EQ(form->Dmode, -1);
    EXPECT_EQ(form->Zoom, 0);
    EXPECT_EQ(form->ZFact, 7);
}

TEST_F(Settings, PositionsPartlyOffTheScreenAreRestoredExactly)
{
    StoreSettings({{"Left", "-1035"}, {"Top", "-600"}, {"Dmode", "False"}, {"Zoom", "True"}, {"ZFact", "10"}});
    Launch();
    EXPECT_EQ(form->Left.Get(), -1035);
    EXPECT_EQ(form->Top.Get(), -600);
}

TEST_F(Settings, AStoreThatCannotBeCreatedStartsWithDefaultsAndTheSaveReportsIt)
{
    // The configuration folder is a plain file: nothing can be created under it, even by root.
    std::filesystem::remove_all(config.Root());
    std::ofstream(config.Root()) << "not a folder";
    ::testing::internal::CaptureStderr();
    Launch();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Failed to create key Software\\Norvane\\Swatchly."), std::string::npos) << said;
    EXPECT_EQ(form->Left.Get(), 7680);
    EXPECT_EQ(form->ZFact, 10);

    Click(form->Image1[1]);
    ASSERT_TRUE(hl::Result().error);
    EXPECT_EQ(hl::Result().error->Description, "Failed to create key Software\\Norvane\\Swatchly.");
    EXPECT_EQ(hl::Result().error->Source, "CRegistry:OpenKey");
    EXPECT_TRUE(hl::Result().ended);
    EXPECT_NE(hl::Result().status, 0);

    // Ended by the session instead, nobody may be there to read a box: stderr and the status say it.
    hl::Reset();
    Launch();
    ::testing::internal::CaptureStderr();
    hl::RequestClose(*form, vbAppWindows);
    const std::string atEnd = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(hl::Result().error) << "no box";
    EXPECT_TRUE(hl::Result().ended);
    EXPECT_EQ(hl::Result().status, 1);
    EXPECT_NE(atEnd.find("Failed to create key Software\\Norvane\\Swatchly."), std::string::npos) << atEnd;
    std::filesystem::remove(config.Root());
    std::filesystem::create_directories(config.Root());
}

TEST_F(Settings, EndingDuringAPickKeepsThePlaceTheUserLeftTheWindowAt)
{
    Launch();
    form->Left = 3000;
    form->Top = 1500;
    PressOn(form->Picture2);
    MoveTo(400, 300);
    ASSERT_NE(form->Left.Get(), 3000);
    hl::RequestClose(*form, vbAppWindows); // logout in the middle of the gesture
    EXPECT_EQ(Stored()["Left"], "3000");
    EXPECT_EQ(Stored()["Top"], "1500");
    EXPECT_EQ(Contexts(), 0) << "the gesture's screen context is given back";
}

TEST_F(Settings, WithTwoMonitorsTheDefaultIsThePrimarysCentreAndEveryMonitorCounts)
{
    // The primary on the right of a second monitor; the screen spans both.
    const std::vector<hl::ScriptedScreen::Monitor> two{{1024, 0, 1024, 768}, {0, 0, 1024, 768}};
    hl::Reset(2048, 768);
    hl::Screen().monitors = two;
    Launch();
    EXPECT_EQ(form->Left.Get(), (1024 + 512) * 15);
    EXPECT_EQ(form->Top.Get(), 384 * 15);
    form->Left = 100 * 15; // over on the other monitor
    Exit();

    hl::Reset(2048, 768);
    hl::Screen().monitors = two;
    Launch();
    EXPECT_EQ(form->Left.Get(), 100 * 15);
    form->Left = 1800 * 15; // back on the primary
    Exit();

    // The right monitor unplugged: the window would be on no screen, so it comes to the default place.
    hl::Reset(1024, 768);
    Launch();
    EXPECT_EQ(form->Left.Get(), 512 * 15);
    EXPECT_EQ(form->Top.Get(), 384 * 15);
}

TEST_F(Settings, APlaceThatShowsOnlyASliverComesWhollyOntoTheMonitorThatShowsMost)
{
    // The window is 140 x 80 pixels, or 70 x 80 in the compact layout; a third of it in each direction
    // is enough to take hold of.
    struct Case {
        const char* what;
        int left, top; // stored, pixels
        bool compact;
        int wantLeft, wantTop;
    };
    const Case cases[] = {
        {"wholly on the screen", 300, 200, false, 300, 200},
        {"half off the top left", -69, -40, false, -69, -40},
        {"a third on the left", -93, 100, false, -93, 100},
        {"less than a third on the left", -94, 100, false, 0, 100},
        {"a strip on the right", 1000, 100, false, 884, 100},
        {"a strip at the bottom", 100, 750, false, 100, 688},
        {"a corner", 1010, 760, false, 884, 688},
        {"compact, a third on the right", 1000, 100, true, 1000, 100},
        {"compact, a strip on the right", 1002, 100, true, 954, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(config.StoreFile());
        StoreSettings({{"Left", std::to_string(c.left * 15)},
                       {"Top", std::to_string(c.top * 15)},
                       {"Dmode", "False"},
                       {"Zoom", c.compact ? "False" : "True"},
                       {"ZFact", "10"}});
        hl::Reset();
        Launch();
        EXPECT_EQ(form->Left.Get(), c.wantLeft * 15);
        EXPECT_EQ(form->Top.Get(), c.wantTop * 15);
    }

    // Two monitors, the second smaller, on the right: a strip on it comes onto it, not the primary.
    std::filesystem::remove(config.StoreFile());
    StoreSettings(
        {{"Left", std::to_string(1800 * 15)}, {"Top", "1500"}, {"Dmode", "False"}, {"Zoom", "True"}, {"ZFact", "10"}});
    hl::Reset(1824, 768);
    hl::Screen().monitors = {{0, 0, 1024, 768}, {1024, 0, 800, 600}};
    Launch();
    EXPECT_EQ(form->Left.Get(), (1824 - 140) * 15);
    EXPECT_EQ(form->Top.Get(), 1500);
}
