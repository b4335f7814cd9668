// The Windows program under Wine on three monitors (Xinerama heads of a nested X server), the primary
// in the middle, so the left one lies at negative coordinates as Windows counts them.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace xtest;
using namespace winetest;

namespace {

// The heads from the left, in X's coordinates: 400 x 300 at 0, the primary 640 x 480 at 400, and
// 300 x 200 at 1040. Windows puts the primary's corner at 0, 0: its x is X's less 400.
constexpr int Origin = 400;

// Where the window lies, on the X screen and in Windows' own coordinates.
std::string Where(const WineProgram& app)
{
    const Geometry g = app.WindowGeometry();
    return "window at " + std::to_string(g.x) + "," + std::to_string(g.y) + " (Windows' " +
           std::to_string(g.x - Origin) + "," + std::to_string(g.y) + ")";
}

class WineMonitors : public ::testing::Test {
protected:
    WineMonitors()
    {
        // Wine counts the heads in X's order and takes the first as the primary unless told.
        int status = 0;
        const std::string said =
            prefix.Run("wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v PrimaryMonitor /d 1 /f", &status);
        if (status != 0 || !prefix.Settle())
            ADD_FAILURE() << "the primary monitor could not be chosen: " << said;
    }
    XServer server{{{400, 300}, {640, 480}, {300, 200}}};
    WindowManager windowManager;
    WinePrefix prefix;
};

TEST_F(WineMonitors, APickAtTheLeftMonitorsEdgesReadsThereAndKeepsTheWindowOnIt)
{
    const std::vector<Rgb> screen = PaintRootUnique();
    WineProgram app(prefix);
    // First run: the top-left corner at the centre of the primary monitor.
    ASSERT_TRUE(WindowAt(app, Origin + 320, 240)) << Where(app);
    const Geometry rest = app.WindowGeometry();

    // At each corner of the left monitor; where 20 pixels beside the pointer would leave the monitor,
    // the window goes to the pointer's other side.
    struct Case {
        int x, y;             // the point, in X's coordinates
        int windowX, windowY; // where the window stands meanwhile
    };
    for (const Case c : {Case{0, 0, 20, 20}, Case{399, 0, 399 - 20 - 140, 20}, Case{0, 299, 20, 299 - 20 - 80},
                         Case{399, 299, 399 - 20 - 140, 299 - 20 - 80}}) {
        SCOPED_TRACE("pick at Windows' " + std::to_string(c.x - Origin) + "," + std::to_string(c.y));
        const Rgb want = Unique(c.x, c.y);
        MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
        ButtonDown();
        MovePointer(c.x + 30, c.y + 30);
        MovePointer(c.x, c.y);
        EXPECT_TRUE(WindowAt(app, c.windowX, c.windowY)) << Where(app);
        EXPECT_EQ(PixelUntil(c.windowX + at::Preview.x, c.windowY + at::Preview.y, want), want) << "preview";
        ButtonUp();
        EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
        EXPECT_EQ(CopyUntil(app, Decimal(want)), Decimal(want));
    }
}

TEST_F(WineMonitors, APlaceOnTheLeftMonitorIsRestoredAndKept)
{
    struct Case {
        const char *left, *top; // twips, as stored
        int x, y;               // where the window shows, in X's coordinates
    };
    // Inside the left monitor, and at its very corner.
    for (const Case c : {Case{"-5250", "1500", Origin - 350, 100}, Case{"-6000", "0", 0, 0}}) {
        SCOPED_TRACE(std::string("stored at ") + c.left + "," + c.top);
        for (const auto& [name, value] :
             {std::pair{"Top", c.top}, std::pair{"Left", c.left}, std::pair{"Dmode", "False"},
              std::pair{"Zoom", "True"}, std::pair{"ZFact", "10"}})
            prefix.SetSetting(name, "REG_SZ", value);
        WineProgram app(prefix);
        EXPECT_TRUE(WindowAt(app, c.x, c.y)) << Where(app);
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        EXPECT_EQ(app.WaitExit(), 0) << app.Output();
        EXPECT_EQ(prefix.Setting("Left"), std::string("REG_SZ ") + c.left);
        EXPECT_EQ(prefix.Setting("Top"), std::string("REG_SZ ") + c.top);
    }
}

} // namespace
