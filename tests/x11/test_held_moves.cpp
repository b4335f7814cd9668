// While a button is held the window moves without Qt hearing of each move; these check that Qt's idea
// of the window's place is right again after the release, with and without a window manager.
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace xtest;

namespace {

std::string Where(const Program& app)
{
    const Geometry g = app.WindowGeometry();
    return "window at " + std::to_string(g.x) + "," + std::to_string(g.y);
}

bool WindowAt(const Program& app, int x, int y)
{
    return WaitFor([&] {
        const Geometry g = app.WindowGeometry();
        return g.x == x && g.y == y;
    });
}

// A pick that ends with the window at the pointer + 20, then a drag by the background that brings
// the window back to exactly that place. Were Qt left believing the window still stood where the pick
// had put it, it would think the drag's move already done and leave the window where it was.
void PickThenDragToWhereThePickWas()
{
    Program app;
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(150, 120);
    MovePointer(200, 150);
    ASSERT_TRUE(WindowAt(app, 220, 170)) << "during the pick: " << Where(app);
    ButtonUp();
    ASSERT_TRUE(WindowAt(app, rest.x, rest.y)) << "after the release: " << Where(app);

    MovePointer(rest.x + at::Background.x, rest.y + at::Background.y);
    ButtonDown();
    MovePointer(220 + at::Background.x, 170 + at::Background.y); // in one move
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, 220, 170)) << "after the drag: " << Where(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(WindowAt(app, 220, 170)) << "a while after the drag: " << Where(app);

    // And a pick from the new place returns there.
    MovePointer(220 + at::Preview.x, 170 + at::Preview.y);
    ButtonDown();
    MovePointer(600, 500);
    MovePointer(640, 520);
    ASSERT_TRUE(WindowAt(app, 660, 540)) << "during the second pick: " << Where(app);
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, 220, 170)) << "after the second release: " << Where(app);
}

} // namespace

TEST(HeldMoves, AfterAPickADragToWhereThePickLeftTheWindowStillMovesIt) { PickThenDragToWhereThePickWas(); }

TEST(HeldMoves, UnderAWindowManagerToo)
{
    XServer own(1024, 768);
    WindowManager windowManager;
    PickThenDragToWhereThePickWas();
}
