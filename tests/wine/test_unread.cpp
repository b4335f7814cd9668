// The Windows program under Wine where the screen cannot be read: a point that no monitor shows once
// the screen shrinks (a lower resolution chosen, a monitor switched off) is no colour. The program runs
// in a Wine desktop of its own, whose size a program may change through the system's own call.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace xtest;
using namespace winetest;

namespace {

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The value fields in decimal mode, each as its pixels.
std::vector<std::vector<Rgb>> Fields(const Geometry& window)
{
    std::vector<std::vector<Rgb>> fields;
    for (int left : {5, 25, 45})
        fields.push_back(ReadScreen(window.x + left, window.y + 53, 20, 11));
    return fields;
}

constexpr const char* Desktop = "unread,1024x768";

class WineUnread : public ::testing::Test {
protected:
    void DisplayMode(const std::string& mode)
    {
        int status = 0;
        const std::string said = prefix.Run(std::string("wine explorer /desktop=") + Desktop + " '" +
                                                SWATCHLY_DISPLAY_MODE_EXE + "' " + mode + " 2>&1",
                                            &status);
        ASSERT_EQ(status, 0) << said;
    }
    WinePrefix prefix; // no window manager: the desktop is Wine's own window
};

} // namespace

TEST_F(WineUnread, APointThatNoMonitorShowsKeepsTheLastValuesShowsTheMarkAndCopiesNothing)
{
    // The desktop's own colour is what lies there.
    const Rgb colour{0x11, 0x22, 0x33};
    int status = 0;
    const std::string said =
        prefix.Run("wine reg add 'HKCU\\Control Panel\\Colors' /v Background /d '17 34 51' /f", &status);
    ASSERT_TRUE(status == 0 && prefix.Settle()) << said;
    const int x = 900, y = 700;
    WineProgram app(prefix, SWATCHLY_WINDOWS_EXE, Desktop);
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(x - 50, y - 40);
    MovePointer(x, y);
    // Beside the pointer on the side where the window stays on the monitor.
    ASSERT_TRUE(WindowAt(app, x - 20 - rest.width, y - 20 - rest.height))
        << "window at " << app.WindowGeometry().x << "," << app.WindowGeometry().y;
    ButtonUp();
    ASSERT_TRUE(WindowAt(app, rest.x, rest.y));
    ASSERT_EQ(CopyUntil(app, "17 34 51"), "17 34 51");
    const std::vector<std::vector<Rgb>> digits = Fields(rest);
    // The desktop's colour all round the point, and the cross over it.
    std::vector<Rgb> view(ViewSide * ViewSide, colour);
    MarkCross(view);
    ASSERT_TRUE(WaitFor([&] { return ReadScreen(rest.x + ViewLeft, rest.y + ViewTop, ViewSide, ViewSide) == view; }));

    DisplayMode("800 600");
    const std::string line = "cannot read the screen's pixels";
    ASSERT_TRUE(WaitFor([&] { return CountOf(app.Output(), line) > 0; }, 5000)) << app.Output();
    usleep(1000 * 1000); // five ticks
    // The system may have moved the window onto what is left of the screen.
    const Geometry now = app.WindowGeometry();
    ASSERT_LE(now.x + now.width, 800);
    ASSERT_LE(now.y + now.height, 600);
    const std::vector<std::vector<Rgb>> mark = Fields(now);
    EXPECT_TRUE(mark[0] == mark[1] && mark[1] == mark[2] && mark[0] != digits[0] &&
                std::count(mark[0].begin(), mark[0].end(), mark[0][0]) < static_cast<long>(mark[0].size()))
        << "the fields show no mark";
    EXPECT_EQ(CountOf(app.Output(), line), 1) << app.Output();
    EXPECT_NE(app.Output().find("no monitor"), std::string::npos) << app.Output();
    EXPECT_EQ(PixelAt(now.x + at::Preview.x, now.y + at::Preview.y), colour);
    EXPECT_EQ(PixelAt(now.x + at::CurrentSwatch.x, now.y + at::CurrentSwatch.y), colour);
    EXPECT_EQ(ReadScreen(now.x + ViewLeft, now.y + ViewTop, ViewSide, ViewSide), view);

    EXPECT_EQ(ClipboardAfterEveryCopy(app, 500), "kept");

    // The resolution back: read again.
    DisplayMode("1024 768");
    EXPECT_EQ(CopyUntil(app, "17 34 51", 5000), "17 34 51");
}
