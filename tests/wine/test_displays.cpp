// The Windows program under Wine while the X server changes its screen's size: the program keeps what
// it knows of the monitors between moves, and must learn the change.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

using namespace xtest;
using namespace winetest;

namespace {

std::string Where(const WineProgram& app)
{
    const Geometry g = app.WindowGeometry();
    return "window at " + std::to_string(g.x) + "," + std::to_string(g.y);
}

bool WindowAt(const WineProgram& app, int x, int y)
{
    return WaitFor([&] {
        const Geometry g = app.WindowGeometry();
        return g.x == x && g.y == y;
    });
}

// A press on the preview and a move to the point: where the window stands meanwhile, then the release.
::testing::AssertionResult PickPlacesWindow(const WineProgram& app, int x, int y, int windowX, int windowY)
{
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(x - 30, y - 30);
    MovePointer(x, y);
    const bool placed = WindowAt(app, windowX, windowY);
    const std::string where = Where(app);
    ButtonUp();
    if (!WindowAt(app, rest.x, rest.y))
        return ::testing::AssertionFailure() << "not back after the pick at " << x << "," << y << ": " << Where(app);
    if (!placed)
        return ::testing::AssertionFailure() << "during the pick at " << x << "," << y << ": " << where;
    return ::testing::AssertionSuccess();
}

int ScreenWidth()
{
    const std::string out = Sh("xdpyinfo | sed -n 's/^ *dimensions: *\\([0-9]*\\)x.*/\\1/p'");
    return out.empty() ? -1 : std::stoi(out);
}

} // namespace

TEST(WineDisplays, APickPlacesTheWindowByTheMonitorAsItIsNow)
{
    XServer server(1024, 768);
    WindowManager windowManager;
    WinePrefix prefix;
    // Wine hears of a change of the screen through XRandR (the other tests' prefixes leave it off).
    int status = 0;
    const std::string said =
        prefix.Run("wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v UseXRandR /d Y /f", &status);
    ASSERT_TRUE(status == 0 && prefix.Settle()) << "XRandR could not be turned on: " << said;
    // A smaller mode the server can switch to, as the display settings of a desktop would.
    Sh("xrandr --newmode small 40 800 840 968 1056 600 601 605 628 && xrandr --addmode screen small", &status);
    ASSERT_EQ(status, 0) << "the X server took no second mode";
    WineProgram app(prefix);

    // At 700, 300 the window fits right of the pointer on a screen 1024 wide; on one 800 wide it would
    // run off, so it goes to the pointer's left.
    ASSERT_TRUE(PickPlacesWindow(app, 700, 300, 720, 320));
    for (const auto& [mode, width, windowX] :
         {std::tuple{"small", 800, 700 - 20 - 140}, std::tuple{"1024x768", 1024, 720}}) {
        SCOPED_TRACE(std::string("the screen switched to ") + mode);
        Sh(std::string("xrandr --output screen --mode ") + mode, &status);
        ASSERT_EQ(status, 0);
        ASSERT_TRUE(WaitFor([&] { return ScreenWidth() == width; }));
        // Wine learns of the change from the server; the program asks again at least once a second.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_TRUE(PickPlacesWindow(app, 700, 300, windowX, 320));
    }
}
