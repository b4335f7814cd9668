#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <xcb/xfixes.h>

#include <cstdlib>

using namespace xtest;

namespace {
struct Shown {
    int width = 0, height = 0, hotX = -1, hotY = -1;
};

// The cursor the server shows right now, as any client can ask for it.
Shown CurrentCursor()
{
    xcb_connection_t* c = xcb_connect(Server().Display().c_str(), nullptr);
    Shown shown;
    xcb_xfixes_query_version_reply_t* v = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr);
    std::free(v);
    if (xcb_xfixes_get_cursor_image_reply_t* r =
            xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr)) {
        shown = Shown{r->width, r->height, r->xhot, r->yhot};
        std::free(r);
    }
    xcb_disconnect(c);
    return shown;
}

bool IsHand(const Shown& s) { return s.width == 32 && s.height == 32 && s.hotX == 12 && s.hotY == 5; }
} // namespace

TEST(RealCursor, EveryClickableRegionShowsTheHandAndTheBackgroundDoesNot)
{
    FillRoot({0, 0, 0});
    Program app;
    const Geometry g = app.WindowGeometry();
    for (at::Pt p : {at::ModeGlyph, at::CopyGlyph, at::ExitGlyph, at::ZoomGlyph, at::Preview, at::ZoomView, at::ZoomOut,
                     at::ZoomIn}) {
        MovePointer(g.x + p.x, g.y + p.y);
        EXPECT_TRUE(WaitFor([] { return IsHand(CurrentCursor()); })) << p.x << "," << p.y;
    }
    MovePointer(g.x + at::Background.x, g.y + at::Background.y);
    EXPECT_TRUE(WaitFor([] { return !IsHand(CurrentCursor()); })) << "the background keeps the arrow";
}
