// The one-shot pick from the window: its menu item, its shortcut of the whole desktop as a setting,
// and the colour it takes becoming the picked one.
#include "Fixture.h"

#include "readout/ColorForms.h"
#include "toolkit/Menu.h"

using namespace toolkit;

namespace {
class PickAnywhereFromTheWindow : public Started {
protected:
    void SetUp() override
    {
        hl::Reset();
        PaintUnique();
        Launch();
    }
    void Choose(const std::vector<std::string>& path)
    {
        hl::KeyDown(*form, vbKeyApps);
        ASSERT_TRUE(hl::Menu());
        ASSERT_TRUE(hl::ChooseMenuItem(path)) << path.back();
    }
    void Restart()
    {
        Click(form->Image1[1]);
        ASSERT_TRUE(hl::Result().ended);
        hl::Reset();
        PaintUnique();
        Launch();
    }
};
} // namespace

// The shortcut held at start shows beside the item; pressed, it starts the pick, and the point taken is
// the picked point: read, shown, kept, and the refresh follows it.
TEST_F(PickAnywhereFromTheWindow, TheShortcutStartsThePickAndItsPointBecomesThePickedOne)
{
    EXPECT_EQ(hl::HeldShortcut(), "Ctrl+Alt+P");
    hl::KeyDown(*form, vbKeyApps);
    ASSERT_NE(hl::FindMenuItem({"Pick anywhere"}), nullptr);
    EXPECT_EQ(hl::FindMenuItem({"Pick anywhere"})->Caption, "&Pick anywhere\tCtrl+Alt+P");
    hl::DismissMenu();

    ASSERT_TRUE(hl::PressShortcut());
    ASSERT_TRUE(hl::PickAnywhereOpen());
    hl::AnswerPickAnywhere(POINT{40, 50});
    EXPECT_EQ(form->tR.Text.Get(), "40");
    EXPECT_EQ(form->tG.Text.Get(), "50");
    EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(40, 50));
    ASSERT_FALSE(form->RecentColors.empty());
    EXPECT_EQ(form->RecentColors.front(), Unique(40, 50));
    // The refresh reads that point from now on.
    hl::Screen().Set(40, 50, RGB(1, 2, 3));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->tR.Text.Get(), "1");

    // Cancelled: nothing changes.
    Choose({"Pick anywhere"});
    ASSERT_TRUE(hl::PickAnywhereOpen());
    hl::AnswerPickAnywhere(std::nullopt);
    EXPECT_EQ(form->tR.Text.Get(), "1");
    EXPECT_EQ(form->RecentColors.size(), 1u);
}

// Another program's shortcut is refused in a message box and the one held stays; the choice is a
// setting that comes back; None holds nothing.
TEST_F(PickAnywhereFromTheWindow, TheShortcutIsASettingAndOneHeldElsewhereIsRefused)
{
    hl::ShortcutsHeldElsewhere().insert("Ctrl+Alt+C");
    Choose({"Pick anywhere shortcut", "Ctrl+Alt+C"});
    ASSERT_EQ(hl::Result().messages.size(), 1u);
    EXPECT_NE(hl::Result().messages[0].find("Another program holds Ctrl+Alt+C"), std::string::npos);
    EXPECT_EQ(hl::HeldShortcut(), "Ctrl+Alt+P");

    Choose({"Pick anywhere shortcut", "Super+Shift+C"});
    EXPECT_EQ(hl::HeldShortcut(), "Super+Shift+C");
    Restart();
    EXPECT_EQ(hl::HeldShortcut(), "Super+Shift+C");
    hl::KeyDown(*form, vbKeyApps);
    EXPECT_EQ(hl::FindMenuItem({"Pick anywhere shortcut", "Super+Shift+C"})->Checked, True);
    hl::DismissMenu();

    Choose({"Pick anywhere shortcut", "None"});
    EXPECT_EQ(hl::HeldShortcut(), "");
    Restart();
    EXPECT_EQ(hl::HeldShortcut(), "");
    hl::KeyDown(*form, vbKeyApps);
    EXPECT_EQ(hl::FindMenuItem({"Pick anywhere"})->Caption, "&Pick anywhere");
    hl::DismissMenu();

    // Held elsewhere at start: said, not held, and the menu says why.
    Choose({"Pick anywhere shortcut", "Ctrl+Alt+F12"});
    hl::ShortcutsHeldElsewhere().insert("Ctrl+Alt+F12");
    Click(form->Image1[1]);
    hl::Reset();
    hl::ShortcutsHeldElsewhere().insert("Ctrl+Alt+F12");
    Launch();
    EXPECT_EQ(hl::HeldShortcut(), "");
    hl::KeyDown(*form, vbKeyApps);
    EXPECT_NE(hl::FindMenuItem({"Pick anywhere shortcut", "Another program holds Ctrl+Alt+F12"}), nullptr);
}
