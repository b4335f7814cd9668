#include "Glyphs.h"
#include "MenuChecks.h"
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

using namespace xtest;

namespace {

// A pick with real input: from the preview to the point, the button held, the window followed.
void PickAt(const Program& app, int x, int y)
{
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(x + 150, y + 100);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x != rest.x; }));
    MovePointer(x, y);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == x + 20; }));
    ButtonUp();
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == rest.x && app.WindowGeometry().y == rest.y; }));
}

// The three value fields as the user reads them, from their pixels.
std::string Readout(const Program& app)
{
    const Geometry g = app.WindowGeometry();
    return ReadField(g.x + 5, g.y + 53, 20, 11, 1) + " " + ReadField(g.x + 25, g.y + 53, 20, 11, 1) + " " +
           ReadField(g.x + 45, g.y + 53, 20, 11, 1);
}

} // namespace

TEST(RealMenu, ARightClickOrTheKeyboardOpensItAndCopyAsReachesAnotherProgram)
{
    FillRoot({0, 0, 0});
    PaintRoot(300, 300, 1, 1, {64, 128, 255});
    Program app;
    ASSERT_EQ(CopyUntil(app, "64 128 255"), "64 128 255") << "the refresh has read the point";
    ExpectTheMenuOpensEveryWayAndCopiesAForm(app, [&](at::Pt p) { app.ClickAt(p.x, p.y, 3); });
}

TEST(RealMenu, TheSampleChoiceTakesTheMeanOfTheSquare)
{
    FillRoot({0, 0, 0});
    PaintStripesAtTheRefreshPoint();
    Program app;
    ExpectTheSampleChoiceTakesTheMean(app, [&](at::Pt p) { app.ClickAt(p.x, p.y, 3); });
}

TEST(RealMenu, TheRecentColoursSaveAsAPaletteThroughQtsDialog)
{
    WindowManager windowManager; // the dialog takes the focus as on a desktop
    FillRoot({0, 0, 0});
    PaintRoot(100, 100, 10, 10, {200, 40, 40});
    PaintRoot(600, 500, 10, 10, {40, 200, 90});
    const std::string folder = TempDir();
    Program app({}, folder);
    PickAt(app, 105, 105);
    PickAt(app, 605, 505);
    ExpectTheRecentColoursSaveAsAPalette(app, [&](at::Pt p) { app.ClickAt(p.x, p.y, 3); }, folder + "/mine",
                                         folder + "/mine.gpl",
                                         "GIMP Palette\nName: Swatchly recent colours\nColumns: 8\n#\n"
                                         " 40 200  90\t#28C85A\n200  40  40\t#C82828\n");

    // The same name again, typed without its extension: the dialog asks before it replaces the file,
    // and No keeps it as it was.
    PickAt(app, 105, 105);
    app.ClickAt(at::Background.x, at::Background.y, 3);
    ASSERT_TRUE(MenusShown(1));
    MenuKey("r");
    ASSERT_TRUE(MenusShown(2));
    MenuKey("s");
    const auto dialogs = [] {
        const std::string ids = Sh("xdotool search --onlyvisible --name '^Save recent colours as$'");
        return std::count(ids.begin(), ids.end(), '\n');
    };
    ASSERT_TRUE(WaitFor([&] { return dialogs() == 1; }, 15000)) << "the save dialog did not show";
    ASSERT_TRUE(WaitFor(
        [] { return Sh("xdotool getwindowname $(xdotool getactivewindow)").find("Save recent colours as") == 0; },
        15000));
    Sh("xdotool type --delay 30 '" + folder + "/mine'");
    MenuKey("Return");
    EXPECT_TRUE(WaitFor([&] { return dialogs() == 2; }, 15000)) << "no question before the file was replaced";
    MenuKey("Escape"); // No
    EXPECT_TRUE(WaitFor([&] { return dialogs() == 1; }, 15000));
    MenuKey("Escape"); // and no save
    EXPECT_TRUE(WaitFor([&] { return dialogs() == 0; }, 15000));
    std::ifstream kept(folder + "/mine.gpl");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
              "GIMP Palette\nName: Swatchly recent colours\nColumns: 8\n#\n 40 200  90\t#28C85A\n200  40  40\t#C82828\n");
    std::filesystem::remove_all(folder);
}

TEST(RealMenu, TheRightButtonStillPicksWhenItMoves)
{
    FillRoot({0, 0, 0});
    PaintRoot(600, 400, 20, 20, {10, 200, 30});
    Program app;
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown(3);
    MovePointer(700, 500);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == 720; }));
    MovePointer(610, 410);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == 630; }));
    ButtonUp(3);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == rest.x; }));
    EXPECT_FALSE(MenusShown(1)) << "a pick, not a menu";
    EXPECT_EQ(CopyUntil(app, "10 200 30"), "10 200 30");
}

TEST(RealMenu, ARecalledColourShowsInTheReadoutAndTheRecentColoursOutliveARestart)
{
    const Rgb red{200, 40, 40}, green{40, 200, 90};
    FillRoot({0, 0, 0});
    PaintRoot(100, 100, 10, 10, red);
    PaintRoot(600, 500, 10, 10, green);
    const std::string config = TempDir();
    {
        Program app({}, config);
        PickAt(app, 105, 105);
        PickAt(app, 605, 505);
        ASSERT_EQ(CopyUntil(app, Decimal(green)), Decimal(green));
        // The older of the two: "Recent colours", its second colour, "Use this colour".
        app.ClickAt(at::Background.x, at::Background.y, 3);
        ASSERT_TRUE(MenusShown(1));
        MenuKey("r"); // "Recent colours", by its access key
        ASSERT_TRUE(MenusShown(2));
        MenuKey("Down Right");
        ASSERT_TRUE(MenusShown(3));
        MenuKey("Return");
        ASSERT_TRUE(MenusShown(0));
        EXPECT_TRUE(WaitFor(
            [&] { return WindowPixel(app, at::CurrentSwatch) == red && WindowPixel(app, at::Preview) == red; }));
        EXPECT_TRUE(WaitFor([&] { return Readout(app) == Decimal(red); })) << Readout(app);
        // Through more than one refresh of the point (which reads green), the readout keeps it.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(WindowPixel(app, at::CurrentSwatch), red);
        EXPECT_EQ(Readout(app), Decimal(red));
        EXPECT_EQ(CopyUntil(app, Decimal(red)), Decimal(red));
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        ASSERT_EQ(app.WaitExit(), 0) << app.Stderr();
    }
    std::ifstream file(config + "/swatchly/registry.reg");
    const std::string stored{std::istreambuf_iterator<char>(file), {}};
    // The copy kept red once more, the newest.
    EXPECT_NE(stored.find("\"Recent\"=\"#C82828 #28C85A #C82828\""), std::string::npos) << stored;

    Program again({}, config);
    // Its point (300, 300) is black: green can come back only from the list.
    again.ClickAt(at::Background.x, at::Background.y, 3);
    ASSERT_TRUE(MenusShown(1));
    MenuKey("r"); // "Recent colours", by its access key
    ASSERT_TRUE(MenusShown(2));
    MenuKey("Down Right"); // the second colour, green
    ASSERT_TRUE(MenusShown(3));
    MenuKey("Return");
    ASSERT_TRUE(MenusShown(0));
    EXPECT_EQ(CopyUntil(again, Decimal(green)), Decimal(green));
    std::filesystem::remove_all(config);
}
