// While a button is held the window moves without Qt hearing of each move, and a pick's pointer is
// held by the program's own connection; these check that Qt's idea of the window's place is right
// again after the release, with and without a window manager, and that the pointer is let go.
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <thread>

using namespace xtest;

namespace {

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

// Real input through XTest on a connection of the test's own, for a pick of many moves.
class FastInput {
public:
    FastInput() : c_(xcb_connect(nullptr, nullptr)), root_(xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root) {}
    ~FastInput() { xcb_disconnect(c_); }
    FastInput(const FastInput&) = delete;
    FastInput& operator=(const FastInput&) = delete;

    void Fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0)
    {
        xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? root_ : XCB_NONE,
                            static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 0);
        xcb_flush(c_);
    }
    void Watch(xcb_window_t window)
    {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, window, XCB_CW_EVENT_MASK, &mask);
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    // Whether the window is moved to (x, y) within a few seconds.
    bool MovedTo(xcb_window_t window, int x, int y)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        for (;;) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
                const auto* n = reinterpret_cast<const xcb_configure_notify_event_t*>(e);
                const bool there =
                    (e->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY && n->window == window && n->x == x && n->y == y;
                std::free(e);
                if (there)
                    return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || xcb_connection_has_error(c_))
                return false;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()));
        }
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_;
};

// A pick from the preview swatch to (x, y) and back, with the pointer let go at the end.
void PickFollowsAndEnds(const Program& app, const Geometry& rest, int x, int y)
{
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(x, y);
    EXPECT_TRUE(WindowAt(app, x + 20, y + 20)) << "during the pick: " << Where(app);
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << "after the release: " << Where(app);
    EXPECT_TRUE(WaitFor(PointerFree)) << "the pointer is still held";
}

} // namespace

// The events the held pointer reads are told from an earlier hold's by their sequence numbers, whose
// 16 bits on the wire wrap after 32,768 requests of the connection. A move between two colours makes
// several (the read, and the swatch, the view and the fields it repaints).
TEST(HeldMoves, APickOfThousandsOfMovesFollowsThePointerToTheLast)
{
    PaintRoot(150, 150, 100, 200, {0x20, 0x90, 0xE0});
    PaintRoot(250, 150, 100, 200, {0xF0, 0x40, 0x10});
    Program app;
    const Geometry rest = app.WindowGeometry();
    const auto window = static_cast<xcb_window_t>(std::stoul(app.Window(), nullptr, 0));
    FastInput input;
    input.Watch(window);
    input.Fake(XCB_MOTION_NOTIFY, 0, rest.x + at::Preview.x, rest.y + at::Preview.y);
    input.Fake(XCB_BUTTON_PRESS, 1);
    constexpr int Moves = 8000;
    int followed = 0;
    while (followed < Moves) {
        const int x = 200 + (followed % 2) * 100, y = 200 + (followed / 2) % 100;
        input.Fake(XCB_MOTION_NOTIFY, 0, x, y);
        if (!input.MovedTo(window, x + 20, y + 20))
            break;
        ++followed;
    }
    input.Fake(XCB_BUTTON_RELEASE, 1);
    EXPECT_EQ(followed, Moves) << "the window stopped following the pointer";
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << "after the release: " << Where(app);
}

// Input that comes faster than the program: the press, a move off the window and perhaps the release
// reach the server before the program has handled the press, so they go to Qt before the program's
// own connection holds the pointer.
TEST(HeldMoves, InputSentFasterThanThePressIsHandledStillEndsWhereThePointerWent)
{
    Program app;
    const Geometry rest = app.WindowGeometry();
    const auto window = static_cast<xcb_window_t>(std::stoul(app.Window(), nullptr, 0));
    FastInput input;
    input.Watch(window);
    for (const bool release : {false, true}) {
        SCOPED_TRACE(release ? "press, move and release together" : "press and move together");
        input.Fake(XCB_MOTION_NOTIFY, 0, rest.x + at::Preview.x, rest.y + at::Preview.y);
        input.Fake(XCB_BUTTON_PRESS, 1);
        input.Fake(XCB_MOTION_NOTIFY, 0, 300, 200);
        if (release) {
            input.Fake(XCB_BUTTON_RELEASE, 1);
        } else {
            EXPECT_TRUE(input.MovedTo(window, 320, 220)) << "the window did not follow: " << Where(app);
            input.Fake(XCB_BUTTON_RELEASE, 1);
        }
        EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << "after the release: " << Where(app);
        EXPECT_TRUE(WaitFor(PointerFree)) << "the pointer is still held";
    }
    // Qt still knows no button is down: a pick after them follows the pointer.
    PickFollowsAndEnds(app, rest, 400, 300);
}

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
    PickFollowsAndEnds(app, rest, 300, 200);
}

TEST(HeldMoves, AfterAPickADragToWhereThePickLeftTheWindowStillMovesIt) { PickThenDragToWhereThePickWas(); }

TEST(HeldMoves, UnderAWindowManagerToo)
{
    XServer own(1024, 768);
    WindowManager windowManager;
    PickThenDragToWhereThePickWas();
}
