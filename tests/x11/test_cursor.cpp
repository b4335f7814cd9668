#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

using namespace xtest;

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

// The hand the program shows is the one it ships, pixel for pixel: its ink and outline as well as its
// size and hotspot.
TEST(RealCursor, TheHandIsTheProgramsOwnCursorPixelForPixel)
{
    FillRoot({0, 0, 0});
    Program app;
    const CursorImage hand = ExpectedHand();
    ASSERT_TRUE(IsHand(hand));
    const Geometry g = app.WindowGeometry();
    MovePointer(g.x + at::CopyGlyph.x, g.y + at::CopyGlyph.y);
    CursorImage shown;
    EXPECT_TRUE(WaitFor([&] { return (shown = CurrentCursor()) == hand; }))
        << shown.width << " x " << shown.height << " at " << shown.hotX << "," << shown.hotY;
}
