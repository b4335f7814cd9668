#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace xtest;

namespace {

// The root as painted, kept beside the real one so the tests know every pixel without reading it.
class Scene {
public:
    explicit Scene(Rgb fill)
        : width_(Server().Width()), height_(Server().Height()),
          pixels_(static_cast<std::size_t>(width_) * height_, fill)
    {
        FillRoot(fill);
    }
    void Paint(int x, int y, int w, int h, Rgb c)
    {
        PaintRoot(x, y, w, h, c);
        for (int row = std::max(y, 0); row < std::min(y + h, height_); ++row)
            for (int col = std::max(x, 0); col < std::min(x + w, width_); ++col)
                pixels_[static_cast<std::size_t>(row) * width_ + col] = c;
    }
    void Paint(int x, int y, Rgb c) { Paint(x, y, 1, 1, c); }
    // Off the screen is black, as the view shows it.
    Rgb At(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width_ || y >= height_)
            return {0, 0, 0};
        return pixels_[static_cast<std::size_t>(y) * width_ + x];
    }

private:
    int width_, height_;
    std::vector<Rgb> pixels_;
};

// A 3 x 3 block of distinct colours round (cx, cy).
void PaintBlockRound(Scene& scene, int cx, int cy)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            scene.Paint(cx + dx, cy + dy, {0x40 + 0x40 * (dx + 1), 0x40 + 0x40 * (dy + 1), 0x11 * (dx + 3 * dy + 5)});
}

// The colour of one pixel of the window, waited for; returns what it last showed.
Rgb WindowPixelUntil(int windowX, int windowY, at::Pt p, Rgb want)
{
    Rgb got{};
    WaitFor([&] {
        got = PixelAt(windowX + p.x, windowY + p.y);
        return got == want;
    });
    return got;
}

void PressOnPreview(const Program& app)
{
    const Geometry g = app.WindowGeometry();
    MovePointer(g.x + at::Preview.x, g.y + at::Preview.y);
    ButtonDown();
}

// Where a pick at (x, y) puts a window of this size: 20 pixels right of and below the pointer, or, in
// a direction where that would leave the screen, 20 pixels on the other side of it.
at::Pt PickPlace(int x, int y, int width, int height)
{
    return {x + 20 + width > Server().Width() ? x - 20 - width : x + 20,
            y + 20 + height > Server().Height() ? y - 20 - height : y + 20};
}

// Presses on the preview and moves to the point through another one first, so the last move is not
// the first; the button stays down. A move reads the screen before the window follows, so that first
// stop lies where the window it puts up does not cover the point.
::testing::AssertionResult DragTo(const Program& app, int x, int y)
{
    const Geometry rest = app.WindowGeometry();
    PressOnPreview(app);
    const bool room = x + 50 < Server().Width() && y + 40 < Server().Height();
    MovePointer(room ? x + 50 : x - 200, room ? y + 40 : y - 150);
    MovePointer(x, y);
    const at::Pt place = PickPlace(x, y, rest.width, rest.height);
    if (!WindowAt(app, place.x, place.y))
        return ::testing::AssertionFailure() << "during the pick at " << x << "," << y << ": " << Where(app);
    return ::testing::AssertionSuccess();
}

// A whole pick: the drag, then the release once the window has followed.
::testing::AssertionResult PickAt(const Program& app, int x, int y)
{
    const Geometry rest = app.WindowGeometry();
    const ::testing::AssertionResult followed = DragTo(app, x, y);
    ButtonUp();
    if (!followed)
        return followed;
    if (!WindowAt(app, rest.x, rest.y))
        return ::testing::AssertionFailure() << "after the pick at " << x << "," << y << ": " << Where(app);
    return ::testing::AssertionSuccess();
}

// What the view shows for a pick at (cx, cy) over the scene.
std::vector<Rgb> ExpectedView(const Scene& scene, int cx, int cy, int zfact)
{
    return xtest::ExpectedView([&](int x, int y) { return scene.At(x, y); }, cx, cy, zfact);
}

std::string Mismatch(const std::vector<Rgb>& want, const std::vector<Rgb>& got)
{
    int count = 0;
    std::ostringstream first;
    for (int i = 0; i < ViewSide * ViewSide; ++i)
        if (want[i] != got[i] && count++ < 5) {
            first << " (" << i % ViewSide << "," << i / ViewSide << ") want ";
            PrintTo(want[i], &first);
            first << " got ";
            PrintTo(got[i], &first);
            first << ";";
        }
    return std::to_string(count) + " of " + std::to_string(ViewSide * ViewSide) + " view pixels differ:" + first.str();
}

// Reads the view of a window whose top-left corner is at (x, y) until it shows the expected picture.
::testing::AssertionResult ViewShows(int x, int y, const std::vector<Rgb>& want)
{
    std::vector<Rgb> got;
    if (WaitFor([&] {
            got = ReadScreen(x + ViewLeft, y + ViewTop, ViewSide, ViewSide);
            return got == want;
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << Mismatch(want, got);
}

struct Target {
    const char* what;
    int x, y;
    Rgb colour;
};

} // namespace

TEST(Pick, EachMoveReadsThePixelUnderThePointerAndTheWindowFollowsItThenReturns)
{
    constexpr Rgb A{0xAB, 0xCD, 0xEF}, B{0x12, 0x34, 0x56}, C{0xFE, 0x01, 0x80}, D{0x7F, 0x80, 0x81},
        E{0x40, 0x80, 0xFF}, F{0xC0, 0xFF, 0xEE};
    Scene scene({0x10, 0x20, 0x30});
    scene.Paint(100, 100, 200, 200, A); // a vertical boundary at x = 300 ...
    scene.Paint(300, 100, 200, 200, B);
    scene.Paint(100, 300, 400, 60, C); // ... and a horizontal one at y = 300
    scene.Paint(1000, 740, 24, 28, E);
    scene.Paint(1023, 767, D);        // the last pixel differs from its neighbours
    scene.Paint(0, 0, F);             // and so does the first
    scene.Paint(990, 200, 34, 40, C); // near the right edge: the window goes left of the pointer ...
    scene.Paint(600, 720, 40, 48, B); // ... near the bottom, above it

    const Target targets[] = {
        {"left of the vertical boundary", 299, 200, A},
        {"right of it", 300, 200, B},
        {"above the horizontal boundary", 150, 299, A},
        {"below it", 150, 300, C},
        {"beside the last pixel", 1022, 766, E},
        {"the last pixel", 1023, 767, D},
        {"the first pixel", 0, 0, F},
        {"near the right edge", 1000, 210, C},
        {"near the bottom edge", 610, 740, B},
    };
    Program app;
    const Geometry rest = app.WindowGeometry();
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        ASSERT_EQ(scene.At(t.x, t.y), t.colour);
        EXPECT_TRUE(DragTo(app, t.x, t.y));
        // The preview swatch takes the colour during the drag, with the whole window on the screen.
        const at::Pt place = PickPlace(t.x, t.y, rest.width, rest.height);
        EXPECT_TRUE(place.x >= 0 && place.y >= 0 && place.x + rest.width <= Server().Width() &&
                    place.y + rest.height <= Server().Height());
        EXPECT_EQ(WindowPixelUntil(place.x, place.y, at::Preview, t.colour), t.colour);
        ButtonUp();
        EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
        EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::CurrentSwatch, t.colour), t.colour);

        EXPECT_EQ(CopyUntil(app, Decimal(t.colour)), Decimal(t.colour));
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        EXPECT_EQ(CopyUntil(app, Hex(t.colour)), Hex(t.colour));
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        EXPECT_EQ(CopyUntil(app, Decimal(t.colour)), Decimal(t.colour)) << "back in decimal mode";
    }
}

TEST(Pick, ZoomViewShowsTheSquareAroundThePointEnlargedWithTheCrossOverIt)
{
    Scene scene({0x20, 0x40, 0x60});
    // The block round the point; lines on the right and top edges of the largest square and one just
    // left of it; the same on the edges of the default square.
    const int cx = 200, cy = 600;
    PaintBlockRound(scene, cx, cy);
    scene.Paint(cx + 15, cy - 20, 1, 41, {0xF0, 0x10, 0x10});
    scene.Paint(cx - 20, cy - 15, 41, 1, {0x10, 0xF0, 0x10});
    scene.Paint(cx - 16, cy - 20, 1, 41, {0x10, 0x10, 0xF0});
    scene.Paint(cx + 10, cy - 20, 1, 41, {0xFF, 0xFF, 0x00}); // the last column of the default square
    scene.Paint(cx - 11, cy - 20, 1, 41, {0x00, 0xFF, 0xFF}); // just outside it on the left
    // Patterns in two corners, beside which the view shows black for what lies off the screen.
    scene.Paint(0, 0, 16, 16, {0x90, 0x30, 0x50});
    scene.Paint(0, 0, 1, 16, {0xEE, 0xDD, 0xCC});
    scene.Paint(1008, 752, 16, 16, {0x30, 0x90, 0x50});
    scene.Paint(1023, 752, 1, 16, {0xCC, 0xDD, 0xEE});

    Program app;
    const Geometry rest = app.WindowGeometry();
    // During the drag each move draws the view, wherever the window has gone.
    ASSERT_TRUE(DragTo(app, cx, cy));
    EXPECT_TRUE(ViewShows(cx + 20, cy + 20, ExpectedView(scene, cx, cy, 10))) << "during the drag";
    ButtonUp();
    ASSERT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    EXPECT_TRUE(ViewShows(rest.x, rest.y, ExpectedView(scene, cx, cy, 10))) << "after the release";

    // The zoom buttons change the square; the ticks redraw it.
    const std::pair<at::Pt, int> steps[] = {{at::ZoomIn, 5}, {at::ZoomOut, 10}, {at::ZoomOut, 15}};
    for (const auto& [button, zfact] : steps) {
        app.ClickAt(button.x, button.y);
        EXPECT_TRUE(ViewShows(rest.x, rest.y, ExpectedView(scene, cx, cy, zfact))) << "zoom factor " << zfact;
    }

    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1023, 767}}) {
        ASSERT_TRUE(PickAt(app, x, y));
        EXPECT_TRUE(ViewShows(rest.x, rest.y, ExpectedView(scene, x, y, 15))) << "at " << x << "," << y;
    }
}

// Over the network the window's images cannot go through memory shared with the server; they go on
// the socket, and the drag shows them all the same.
TEST(Pick, OnADisplayReachedOverTheNetworkTheDragStillDrawsTheView)
{
    XServer network(1024, 768, 24, XServer::Reach::Network);
    Scene scene({0x20, 0x40, 0x60});
    const int cx = 300, cy = 400;
    PaintBlockRound(scene, cx, cy);
    scene.Paint(cx + 10, cy - 20, 1, 41, {0xFF, 0xFF, 0x00});
    Program app;
    const Geometry rest = app.WindowGeometry();
    ASSERT_TRUE(DragTo(app, cx, cy));
    EXPECT_TRUE(ViewShows(cx + 20, cy + 20, ExpectedView(scene, cx, cy, 10))) << "during the drag";
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
}

TEST(Pick, AfterTheReleaseTheReadoutAndBothSwatchesFollowTheScreenAtThePickedPoint)
{
    Scene scene({0x00, 0x00, 0x00});
    const int x = 250, y = 150;
    scene.Paint(x - 5, y - 5, 11, 11, {0x11, 0x22, 0x33});
    Program app;
    const Geometry rest = app.WindowGeometry();
    ASSERT_TRUE(PickAt(app, x, y));
    ASSERT_EQ(CopyUntil(app, "17 34 51"), "17 34 51");

    // The pointer now rests on the copy glyph, so only a re-read of the picked point sees these.
    for (const Rgb next : {Rgb{0xFA, 0x05, 0x7E}, Rgb{0x01, 0xFE, 0x02}}) {
        scene.Paint(x, y, next);
        EXPECT_EQ(CopyUntil(app, Decimal(next)), Decimal(next));
        EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::Preview, next), next);
        EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::CurrentSwatch, next), next);
        EXPECT_TRUE(ViewShows(rest.x, rest.y, ExpectedView(scene, x, y, 10)));
    }
}

TEST(Pick, TheCompactLayoutIsHalfAsWideAndAPickStillReadsThePixel)
{
    Scene scene({0x33, 0x33, 0x33});
    scene.Paint(400, 200, 1, 1, {0x9A, 0xBC, 0xDE});
    scene.Paint(401, 200, 1, 1, {0x01, 0x02, 0x03});
    Program app;
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 70; })) << Where(app);
    EXPECT_EQ(app.WindowGeometry().height, 80);

    for (const auto& [x, colour] : {std::pair{400, Rgb{0x9A, 0xBC, 0xDE}}, std::pair{401, Rgb{0x01, 0x02, 0x03}}}) {
        ASSERT_TRUE(PickAt(app, x, 200));
        EXPECT_EQ(app.WindowGeometry().width, 70);
        EXPECT_EQ(CopyUntil(app, Decimal(colour)), Decimal(colour));
    }
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 140; })) << Where(app);
}

namespace {
// A window of the test's own laid over the whole of the program's, then taken away again: the server
// asks the program to redraw what lay under it. False if it never showed on top.
bool CoverAndUncover(const Geometry& g)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t cover = xcb_generate_id(c);
    const std::uint32_t values[] = {0x00FF00FFu, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, cover, screen->root, static_cast<std::int16_t>(g.x),
                      static_cast<std::int16_t>(g.y), static_cast<std::uint16_t>(g.width),
                      static_cast<std::uint16_t>(g.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, cover);
    xcb_flush(c);
    const Rgb magenta{0xFF, 0x00, 0xFF};
    const bool covered = WaitFor([&] {
        return PixelAt(g.x + at::ZoomView.x, g.y + at::ZoomView.y) == magenta &&
               PixelAt(g.x + at::Preview.x, g.y + at::Preview.y) == magenta;
    });
    xcb_destroy_window(c, cover);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
    return covered;
}
} // namespace

// The moves of a pick paint the window themselves; what the window shows when part of it must be
// redrawn during the pick is what those moves painted, not what it showed before the pick.
TEST(Pick, AWindowUncoveredDuringThePickShowsWhatTheMovesPainted)
{
    Scene scene({0x20, 0x40, 0x60});
    const int cx = 500, cy = 300;
    const Rgb colour{0xE0, 0x70, 0x10};
    scene.Paint(cx - 4, cy - 4, 9, 9, {0x10, 0xA0, 0x30});
    scene.Paint(cx, cy, colour);
    Program app;
    const Geometry rest = app.WindowGeometry();
    ASSERT_TRUE(DragTo(app, cx, cy));
    const at::Pt place = PickPlace(cx, cy, rest.width, rest.height);
    ASSERT_TRUE(ViewShows(place.x, place.y, ExpectedView(scene, cx, cy, 10)));
    ASSERT_EQ(WindowPixelUntil(place.x, place.y, at::Preview, colour), colour);
    const std::vector<Rgb> painted = ReadScreen(place.x, place.y, rest.width, rest.height);

    ASSERT_TRUE(CoverAndUncover({place.x, place.y, rest.width, rest.height})) << "the cover never showed";
    std::vector<Rgb> shown;
    EXPECT_TRUE(WaitFor([&] {
        shown = ReadScreen(place.x, place.y, rest.width, rest.height);
        return shown == painted;
    })) << std::count_if(shown.begin(), shown.end(), [&, i = std::size_t{0}](const Rgb& p) mutable {
        return i < painted.size() && !(p == painted[i++]);
    }) << " pixels differ from what the moves painted";
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
}

namespace {
// The value fields of a window in decimal mode, each as its pixels: red, green, blue.
std::vector<std::vector<Rgb>> Fields(const Geometry& window)
{
    std::vector<std::vector<Rgb>> fields;
    for (int left : {5, 25, 45})
        fields.push_back(ReadScreen(window.x + left, window.y + 53, 20, 11));
    return fields;
}

int CountOf(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(PickUnread, APointTheShrunkScreenNoLongerHoldsKeepsItsValuesShowsTheMarkAndCopiesNothing)
{
    // A screen that xrandr can shrink, as switching off the monitor on its right does.
    XServer nested({{1024, 768}});
    Scene scene({0x00, 0x00, 0x00});
    const int x = 900, y = 700;
    const Rgb colour{0x11, 0x22, 0x33};
    scene.Paint(x - 15, y - 15, 31, 31, colour);
    scene.Paint(x, y - 3, {0xEE, 0x01, 0x02}); // so the view is not one colour
    Program app;
    const Geometry rest = app.WindowGeometry();
    ASSERT_TRUE(PickAt(app, x, y));
    ASSERT_EQ(CopyUntil(app, "17 34 51"), "17 34 51");
    const std::vector<Rgb> view = ExpectedView(scene, x, y, 10);
    ASSERT_TRUE(ViewShows(rest.x, rest.y, view));
    const std::vector<std::vector<Rgb>> digits = Fields(rest);

    Sh("xrandr -s 800x600 2>/dev/null");
    ASSERT_EQ(Sh("xdpyinfo | awk '/dimensions:/ {print $2}'"), "800x600\n");
    // Ticks go on; each cause is said once however many of them fail.
    const std::string line = "cannot read the screen's pixels";
    ASSERT_TRUE(WaitFor([&] { return CountOf(app.Stderr(), line) > 0; })) << app.Stderr();
    EXPECT_TRUE(WaitFor([&] {
        const std::vector<std::vector<Rgb>> f = Fields(rest);
        return f[0] == f[1] && f[1] == f[2] && f[0] != digits[0];
    })) << "the fields show no mark";
    usleep(1000 * 1000); // five ticks
    const std::string said = app.Stderr();
    EXPECT_EQ(CountOf(said, line), CountOf(said, "no monitor") + CountOf(said, "X server")) << said;
    EXPECT_LE(CountOf(said, "no monitor"), 1) << said;
    EXPECT_LE(CountOf(said, "X server"), 1) << said;
    EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::Preview, colour), colour);
    EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::CurrentSwatch, colour), colour);
    EXPECT_TRUE(ViewShows(rest.x, rest.y, view));

    // Nothing is copied: another client's text stays on the clipboard, by the glyph and by a click
    // on the background in hexadecimal mode.
    EXPECT_EQ(ClipboardAfterEveryCopy(app, 300), "kept");

    // The monitor back on: the point is read again at the next tick.
    Sh("xrandr -s 1024x768 2>/dev/null");
    scene.Paint(x - 15, y - 15, 31, 31, {0x44, 0x55, 0x66});
    EXPECT_EQ(CopyUntil(app, "68 85 102"), "68 85 102");
    EXPECT_TRUE(Fields(rest)[0] != Fields(rest)[1]); // digits again
}

TEST(Pick, EscapeDuringAPickEndsItAsIfItNeverHappened)
{
    Scene scene({0x00, 0x00, 0x00});
    const int x = 250, y = 150, away = 600;
    const Rgb before{0x11, 0x22, 0x33}, there{0xEE, 0x77, 0x01};
    scene.Paint(x - 15, y - 15, 31, 31, before);
    scene.Paint(x, y - 2, {0x80, 0x00, 0x80}); // so the view is not one colour
    scene.Paint(away - 15, y - 15, 31, 31, there);
    Program app;
    const Geometry rest = app.WindowGeometry();
    ASSERT_TRUE(PickAt(app, x, y));
    ASSERT_EQ(CopyUntil(app, "17 34 51"), "17 34 51");
    const std::vector<Rgb> view = ExpectedView(scene, x, y, 10);
    ASSERT_TRUE(ViewShows(rest.x, rest.y, view));

    ASSERT_TRUE(DragTo(app, away, y));
    ASSERT_EQ(WindowPixelUntil(away + 20, y + 20, at::Preview, there), there) << "the move read";
    Sh("xdotool key Escape");
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::Preview, before), before);
    EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::CurrentSwatch, before), before);
    EXPECT_TRUE(ViewShows(rest.x, rest.y, view));
    // The release, later and elsewhere, takes nothing.
    MovePointer(away + 30, y + 5);
    ButtonUp();
    usleep(300 * 1000);
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    EXPECT_EQ(CopyUntil(app, "17 34 51"), "17 34 51");
    EXPECT_EQ(WindowPixelUntil(rest.x, rest.y, at::CurrentSwatch, before), before);
    EXPECT_TRUE(ViewShows(rest.x, rest.y, view)) << "the refresh goes on at the point picked before";
}

TEST(Pick, TheRefreshKeepsItsValuesWhileTheWindowIsDraggedOverThePoint)
{
    Scene scene({0x00, 0x00, 0x00});
    const int x = 250, y = 150;
    const Rgb colour{0x11, 0x22, 0x33};
    scene.Paint(x - 15, y - 15, 31, 31, colour);
    Program app;
    const Geometry rest = app.WindowGeometry();
    ASSERT_TRUE(PickAt(app, x, y));
    ASSERT_EQ(CopyUntil(app, "17 34 51"), "17 34 51");
    const std::vector<Rgb> view = ExpectedView(scene, x, y, 10);
    ASSERT_TRUE(ViewShows(rest.x, rest.y, view));

    // By its background, so that the window covers the point with its title.
    ASSERT_TRUE(DragWindowTo(app, x - 5, y - 5)) << Where(app);
    usleep(600 * 1000); // three ticks
    EXPECT_EQ(CopyUntil(app, "17 34 51"), "17 34 51");
    const Geometry over = app.WindowGeometry();
    EXPECT_EQ(WindowPixelUntil(over.x, over.y, at::Preview, colour), colour);
    EXPECT_TRUE(ViewShows(over.x, over.y, view));

    // Clear of the point again, the refresh reads it.
    ASSERT_TRUE(DragWindowTo(app, rest.x, rest.y)) << Where(app);
    scene.Paint(x, y, {0x44, 0x55, 0x66});
    EXPECT_EQ(CopyUntil(app, "68 85 102"), "68 85 102");
}
