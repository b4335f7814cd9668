// The Windows program's pointer images under Wine, read from the X server as any client sees them:
// the hand over every clickable region, the arrow elsewhere and for the whole of a pick.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

using namespace xtest;
using namespace winetest;

namespace {

bool ShowsHand()
{
    return WaitFor([] { return IsHand(CurrentCursor()); });
}
bool ShowsNoHand()
{
    return WaitFor([] { return !IsHand(CurrentCursor()); });
}

class WinePointer : public ::testing::Test {
protected:
    WinePointer() { FillRoot({0, 0, 0}); }
    WindowManager windowManager;
    WinePrefix prefix;
};

TEST_F(WinePointer, TheHandOverEveryClickableRegionTheArrowElsewhereAndThroughAPick)
{
    WineProgram app(prefix);
    const Geometry g = app.WindowGeometry();
    for (at::Pt p : {at::ModeGlyph, at::CopyGlyph, at::ExitGlyph, at::ZoomGlyph, at::Preview, at::ZoomView, at::ZoomOut,
                     at::ZoomIn}) {
        MovePointer(g.x + p.x, g.y + p.y);
        EXPECT_TRUE(ShowsHand()) << p.x << "," << p.y;
        MovePointer(g.x + at::Background.x, g.y + at::Background.y);
        EXPECT_TRUE(ShowsNoHand()) << "the background after " << p.x << "," << p.y;
    }

    // The press on the preview gives the arrow at once, over the window and away from it.
    MovePointer(g.x + at::Preview.x, g.y + at::Preview.y);
    ASSERT_TRUE(ShowsHand());
    ButtonDown();
    EXPECT_TRUE(ShowsNoHand()) << "pressed";
    MovePointer(200, 150);
    MovePointer(210, 160);
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().x == 230; })) << "the pick follows the pointer";
    EXPECT_TRUE(ShowsNoHand()) << "during the pick";
    ButtonUp();
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == g.x; }));
    MovePointer(g.x + at::Preview.x, g.y + at::Preview.y);
    EXPECT_TRUE(ShowsHand()) << "over the preview after the pick";

    // On the About panel each button face shows the hand once the pointer has moved over it.
    app.ClickAt(at::ZoomView.x, at::ZoomView.y);
    for (at::Pt p : {at::WebButton, at::MailButton, at::OkayButton}) {
        MovePointer(g.x + p.x, g.y + p.y);
        MovePointer(g.x + p.x + 1, g.y + p.y);
        EXPECT_TRUE(ShowsHand()) << "About button at " << p.x << "," << p.y;
    }
}

} // namespace
