#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

using namespace xtest;

namespace {

struct Point {
    int x, y;
    bool operator==(const Point&) const = default;
};

std::string Copied(Point p) { return Decimal(Unique(p.x, p.y)); }

// The place a copied value names, to say where a wrong read came from.
std::string Names(const std::string& text)
{
    int r, g, b;
    if (std::sscanf(text.c_str(), "%d %d %d", &r, &g, &b) != 3)
        return "'" + text + "'";
    return "(" + std::to_string(r + ((b >> 2) & 3) * 256) + "," + std::to_string(g + (b & 3) * 256) + ")";
}

Point Pointer()
{
    Point p{-1, -1};
    std::sscanf(Sh("xdotool getmouselocation --shell").c_str(), "X=%d Y=%d", &p.x, &p.y);
    return p;
}

bool WindowMoved(const Program& app, const Geometry& from)
{
    return WaitFor([&] {
        const Geometry g = app.WindowGeometry();
        return g.x != from.x || g.y != from.y;
    });
}

// Presses on the preview and moves to the point through another one, each move waited for by the
// window leaving its place; the button stays down. The first stop's window does not cover the point.
::testing::AssertionResult HoldPickAt(const Program& app, Point p)
{
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(p.x > 512 ? p.x - 200 : p.x + 200, p.y > 384 ? p.y - 150 : p.y + 150);
    if (!WindowMoved(app, rest))
        return ::testing::AssertionFailure() << "the window did not follow the first move";
    const Geometry first = app.WindowGeometry();
    MovePointer(p.x, p.y);
    if (!WindowMoved(app, first))
        return ::testing::AssertionFailure() << "the window did not follow the move to " << p.x << "," << p.y;
    return ::testing::AssertionSuccess();
}

// A window of another program, to hold the keyboard focus as one the user works in would.
class OtherWindow {
public:
    OtherWindow(int x, int y, int w, int h)
    {
        Server();
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            throw std::runtime_error("cannot connect to the test X server");
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t values[] = {screen->black_pixel, XCB_EVENT_MASK_KEY_PRESS};
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, static_cast<std::int16_t>(x),
                          static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
        xcb_map_window(connection_, window_);
        Sync();
    }
    ~OtherWindow() { xcb_disconnect(connection_); }
    OtherWindow(const OtherWindow&) = delete;
    OtherWindow& operator=(const OtherWindow&) = delete;

    void Focus()
    {
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        Sync();
    }
    bool HasFocus()
    {
        xcb_get_input_focus_reply_t* r =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        const bool ours = r && r->focus == window_;
        std::free(r);
        return ours;
    }
    // Key presses that reached this window so far.
    int KeyPresses()
    {
        Sync();
        while (xcb_generic_event_t* e = xcb_poll_for_event(connection_)) {
            if ((e->response_type & 0x7F) == XCB_KEY_PRESS)
                ++presses_;
            std::free(e);
        }
        return presses_;
    }

private:
    void Sync() { std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr)); }
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    int presses_ = 0;
};

void Key(const char* keys) { Sh(std::string("xdotool key ") + keys); }

} // namespace

TEST(Nudge, AfterAPickEachArrowKeyMovesThePointAndTheCopyReadsThePixelThere)
{
    PaintRootUnique();
    Program app;
    const Geometry rest = app.WindowGeometry();
    struct Step {
        const char* keys;
        Point to;
    };
    const struct {
        Point pick;
        std::vector<Step> steps;
    } runs[] = {
        {{500, 400},
         {{"Right", {501, 400}},
          {"shift+Right", {511, 400}},
          {"Up", {511, 399}},
          {"shift+Up", {511, 389}},
          {"Left", {510, 389}},
          {"shift+Left", {500, 389}},
          {"Down", {500, 390}},
          {"shift+Down", {500, 400}}}},
        // At the screen's edges a step stops on the last pixel.
        {{1020, 2}, {{"shift+Right", {1023, 2}}, {"Right", {1023, 2}}, {"shift+Up", {1023, 0}}, {"Left", {1022, 0}}}},
        {{3, 765}, {{"shift+Left", {0, 765}}, {"Left", {0, 765}}, {"shift+Down", {0, 767}}, {"Up", {0, 766}}}},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE("picked at " + std::to_string(run.pick.x) + "," + std::to_string(run.pick.y));
        ASSERT_TRUE(HoldPickAt(app, run.pick));
        ButtonUp();
        ASSERT_TRUE(WindowAt(app, rest.x, rest.y));
        ASSERT_EQ(Names(CopyUntil(app, Copied(run.pick))), Names(Copied(run.pick)));
        for (const Step& s : run.steps) {
            Key(s.keys);
            EXPECT_EQ(Names(CopyUntil(app, Copied(s.to))), Names(Copied(s.to))) << "after " << s.keys;
        }
    }
}

TEST(Nudge, DuringAHeldPickTheKeysMoveThePointerAndTheWindowFollowsWhereverTheFocusIs)
{
    PaintRootUnique();
    Program app;
    const Geometry rest = app.WindowGeometry();
    OtherWindow other(700, 50, 200, 150);
    ASSERT_TRUE(HoldPickAt(app, {300, 200}));
    // The focus goes to another program's window, as under a pointer that leads the focus.
    other.Focus();
    ASSERT_TRUE(other.HasFocus());

    const struct {
        const char* keys;
        Point to;
    } steps[] = {{"Right", {301, 200}}, {"shift+Down", {301, 210}}, {"shift+Left", {291, 210}}, {"Up", {291, 209}}};
    for (const auto& s : steps) {
        Key(s.keys);
        EXPECT_TRUE(WaitFor([&] { return Pointer() == s.to; }))
            << s.keys << ": pointer at " << Pointer().x << "," << Pointer().y;
        EXPECT_TRUE(WindowAt(app, s.to.x + 20, s.to.y + 20)) << s.keys;
        const Rgb want = Unique(s.to.x, s.to.y);
        EXPECT_TRUE(WaitFor([&] { return PixelAt(s.to.x + 20 + at::Preview.x, s.to.y + 20 + at::Preview.y) == want; }))
            << s.keys << ": the preview shows the pixel under the pointer";
    }
    EXPECT_EQ(other.KeyPresses(), 0) << "the program held the keyboard during the pick";

    ButtonUp();
    ASSERT_TRUE(WindowAt(app, rest.x, rest.y));
    EXPECT_EQ(Names(CopyUntil(app, Copied({291, 209}))), Names(Copied({291, 209})));
    // Released with the pick: the keys go to the window that has the focus again.
    other.Focus();
    Key("Right");
    EXPECT_TRUE(WaitFor([&] { return other.KeyPresses() == 1; })) << other.KeyPresses();
}

TEST(Nudge, AValueFieldWithTheCaretKeepsTheArrowsUntilAPressOnTheSwatch)
{
    constexpr at::Pt GreenField{35, 60};
    PaintRootUnique();
    Program app;
    const Geometry rest = app.WindowGeometry();
    ASSERT_TRUE(HoldPickAt(app, {400, 300}));
    ButtonUp();
    ASSERT_TRUE(WindowAt(app, rest.x, rest.y));
    ASSERT_EQ(Names(CopyUntil(app, Copied({400, 300}))), Names(Copied({400, 300})));

    app.ClickAt(GreenField.x, GreenField.y);
    Key("Right");
    Key("shift+Down");
    // Input comes in order, so this copy follows the keys: they moved the caret, not the point.
    app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    EXPECT_EQ(Names(Clipboard()), Names(Copied({400, 300})));

    // A press on the swatch and a release where it was: a pick that reads nothing new, and the caret gone.
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    ButtonUp();
    Key("Right");
    EXPECT_EQ(Names(CopyUntil(app, Copied({401, 300}))), Names(Copied({401, 300})));
}
