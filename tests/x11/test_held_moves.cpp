// While a button is held the window moves without Qt hearing of each move, and a pick's pointer is
// held by the program's own connection; these check that Qt's idea of the window's place is right
// again after the release, with and without a window manager, and that the pointer is let go.
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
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

// Whether another program can take the pointer now, as a menu or a window manager's move would.
bool PointerFree()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_grab_pointer_reply_t* g =
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 0, root, XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                               nullptr);
    const bool free = g && g->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(g);
    xcb_disconnect(c); // lets go of it again
    return free;
}

} // namespace

TEST(HeldMoves, AnotherButtonDuringAPickLeavesItGoingAndTheReleaseLetsThePointerGo)
{
    Program app;
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(150, 120);
    ASSERT_TRUE(WindowAt(app, 170, 140)) << "during the pick: " << Where(app);
    EXPECT_FALSE(PointerFree()) << "the pick holds the pointer";
    ButtonDown(3);
    ButtonUp(3);
    MovePointer(200, 150);
    EXPECT_TRUE(WindowAt(app, 220, 170)) << "after the other button: " << Where(app);
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << "after the release: " << Where(app);
    EXPECT_TRUE(WaitFor(PointerFree)) << "the pointer is still held after the release";

    // The program still knows no button is down: the next press starts a pick of its own.
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(300, 200);
    EXPECT_TRUE(WindowAt(app, 320, 220)) << "during the second pick: " << Where(app);
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << "after the second release: " << Where(app);
    EXPECT_TRUE(WaitFor(PointerFree));
}

TEST(HeldMoves, AfterAPickADragToWhereThePickLeftTheWindowStillMovesIt) { PickThenDragToWhereThePickWas(); }

TEST(HeldMoves, UnderAWindowManagerToo)
{
    XServer own(1024, 768);
    WindowManager windowManager;
    PickThenDragToWhereThePickWas();
}
