// The hand cursor the Windows program shows over what can be clicked, as the X server shows it.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

using namespace xtest;
using namespace winetest;

namespace {

// Where it shows (every clickable region) is test_pointer.cpp's; this is what it shows.
TEST(WineCursor, TheHandIsTheProgramsOwnCursorPixelForPixel)
{
    FillRoot({0, 0, 0});
    WindowManager windowManager;
    WinePrefix prefix;
    WineProgram app(prefix);
    const CursorImage hand = ExpectedHand();
    ASSERT_EQ(hand.width, 32);
    ASSERT_EQ(hand.height, 32);
    ASSERT_EQ(hand.hotX, 12);
    ASSERT_EQ(hand.hotY, 5);
    const Geometry g = app.WindowGeometry();
    MovePointer(g.x + at::CopyGlyph.x, g.y + at::CopyGlyph.y);
    CursorImage shown;
    EXPECT_TRUE(WaitFor([&] { return (shown = CurrentCursor()) == hand; }))
        << shown.width << " x " << shown.height << " at " << shown.hotX << "," << shown.hotY;
}

} // namespace
