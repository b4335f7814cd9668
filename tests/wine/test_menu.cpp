// The Windows program's menu under Wine: the system's own popup menu, opened by the right button and
// the keyboard, answered with real keys.
#include "MenuChecks.h"
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace xtest;
using namespace winetest;

namespace {

void RightClick(const WineProgram& app, at::Pt p) { ClickIn(app.Window(), p.x, p.y, 3); }

// A pick with real input: from the preview to the point, the window followed, then the release.
void PickAt(const WineProgram& app, int x, int y)
{
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(x + 50, y + 40);
    MovePointer(x, y);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == x + 20; }));
    ButtonUp();
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == rest.x && app.WindowGeometry().y == rest.y; }));
}

class WineMenu : public ::testing::Test {
protected:
    WineMenu() { FillRoot({0, 0, 0}); }
    WindowManager windowManager;
    WinePrefix prefix;
};
} // namespace

TEST_F(WineMenu, ARightClickOrTheKeyboardOpensItAndCopyAsReachesAnotherProgram)
{
    PaintRoot(300, 300, 1, 1, {64, 128, 255});
    WineProgram app(prefix);
    ASSERT_EQ(CopyUntil(app, "64 128 255"), "64 128 255") << "the refresh has read the point";
    ExpectTheMenuOpensEveryWayAndCopiesAForm(app, [&](at::Pt p) { RightClick(app, p); });
}

TEST_F(WineMenu, TheSampleChoiceTakesTheMeanOfTheSquare)
{
    PaintStripesAtTheRefreshPoint();
    WineProgram app(prefix);
    ExpectTheSampleChoiceTakesTheMean(app, [&](at::Pt p) { RightClick(app, p); });
}

TEST_F(WineMenu, TheRecentColoursSaveAsAPaletteThroughTheSystemsDialog)
{
    PaintRoot(100, 100, 10, 10, {200, 40, 40});
    PaintRoot(600, 500, 10, 10, {40, 200, 90});
    const std::string folder = TempDir();
    WineProgram app(prefix);
    PickAt(app, 105, 105);
    PickAt(app, 605, 505);
    // Wine shows this machine's root as drive Z:.
    std::string typed = "Z:" + folder + "/mine";
    std::replace(typed.begin(), typed.end(), '/', '\\');
    ExpectTheRecentColoursSaveAsAPalette(app, [&](at::Pt p) { RightClick(app, p); }, typed, folder + "/mine.gpl",
                                         "GIMP Palette\nName: Swatchly recent colours\nColumns: 8\n#\n"
                                         " 40 200  90\t#28C85A\n200  40  40\t#C82828\n");
    std::filesystem::remove_all(folder);
}

// Wine on Xvfb answers no gamma ramp (GetDeviceGammaRamp fails), and its standard sRGB profile as the
// screen's until a profile is put on the root window: at first nothing is said, and the menu goes
// from the colour's name straight to "Copy as"; then the profile is said.
TEST_F(WineMenu, AColourProfileIsSaidAndTheStandardOneIsNoAlteration)
{
    PaintRoot(300, 300, 1, 1, {64, 128, 255});
    WineProgram app(prefix);
    ASSERT_EQ(CopyUntil(app, "64 128 255"), "64 128 255");
    RightClick(app, at::Background);
    ASSERT_TRUE(MenusShown(1));
    MenuKey("Down Down Return");
    EXPECT_TRUE(MenusShown(2)) << "the second item opens Copy as: no item of an alteration before it";
    MenuKey("Escape Escape");
    ASSERT_TRUE(MenusShown(0));
    ExpectAProfileIsSaid(app, [&](at::Pt p) { RightClick(app, p); });
}

TEST_F(WineMenu, ARecalledColourShowsInTheReadoutAndTheRecentColoursOutliveARestart)
{
    const Rgb red{200, 40, 40}, green{40, 200, 90};
    PaintRoot(100, 100, 10, 10, red);
    PaintRoot(600, 500, 10, 10, green);
    {
        WineProgram app(prefix);
        PickAt(app, 105, 105);
        PickAt(app, 605, 505);
        ASSERT_EQ(CopyUntil(app, Decimal(green)), Decimal(green));
        RightClick(app, at::Background);
        ASSERT_TRUE(MenusShown(1));
        MenuKey("r"); // "Recent colours", by its access key
        ASSERT_TRUE(MenusShown(2));
        MenuKey("Down Right"); // its second colour, red
        ASSERT_TRUE(MenusShown(3));
        MenuKey("Return"); // "Use this colour"
        ASSERT_TRUE(MenusShown(0));
        EXPECT_TRUE(WaitFor(
            [&] { return WindowPixel(app, at::CurrentSwatch) == red && WindowPixel(app, at::Preview) == red; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(500)); // refreshes of the point, which is green
        EXPECT_EQ(WindowPixel(app, at::CurrentSwatch), red);
        EXPECT_EQ(CopyUntil(app, Decimal(red)), Decimal(red));
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        ASSERT_EQ(app.WaitExit(), 0) << app.Output();
    }
    EXPECT_EQ(prefix.Setting("Recent"), "REG_SZ #C82828 #28C85A #C82828");
    EXPECT_EQ(prefix.Setting("CopyFormat"), "REG_SZ readout");

    WineProgram again(prefix); // its point, (300, 300), is black: green can come back only from the list
    RightClick(again, at::Background);
    ASSERT_TRUE(MenusShown(1));
    MenuKey("r"); // "Recent colours", by its access key
    ASSERT_TRUE(MenusShown(2));
    MenuKey("Down Right");
    ASSERT_TRUE(MenusShown(3));
    MenuKey("Return");
    ASSERT_TRUE(MenusShown(0));
    EXPECT_EQ(CopyUntil(again, Decimal(green)), Decimal(green));
}
