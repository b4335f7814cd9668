// The hand cursor the Windows program shows over what can be clicked, as the X server shows it.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace xtest;
using namespace winetest;

namespace {

// The hand as the resources hold it: a monochrome .cur, the AND mask set where clear, the XOR plane set
// where white, rows bottom-up.
CursorImage Hand()
{
    std::ifstream in(std::string(SWATCHLY_SOURCE_DIR) + "/resources/hand.cur", std::ios::binary);
    const std::string b(std::istreambuf_iterator<char>(in), {});
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(b.at(at)); };
    CursorImage hand{byte(6), byte(7), byte(10) | byte(11) << 8, byte(12) | byte(13) << 8, {}};
    const std::size_t image = byte(18) | byte(19) << 8, xorPlane = image + 40 + 8, stride = 4;
    const std::size_t andPlane = xorPlane + stride * hand.height;
    for (int y = 0; y < hand.height; ++y)
        for (int x = 0; x < hand.width; ++x) {
            const std::size_t row = hand.height - 1 - y, bit = 0x80 >> (x % 8);
            const bool clear = byte(andPlane + row * stride + x / 8) & bit;
            const bool white = byte(xorPlane + row * stride + x / 8) & bit;
            hand.pixels.push_back(clear ? 0u : white ? 0xFFFFFFFFu : 0xFF000000u);
        }
    return hand;
}

// Where it shows (every clickable region) is test_pointer.cpp's; this is what it shows.
TEST(WineCursor, TheHandIsTheProgramsOwnCursorPixelForPixel)
{
    FillRoot({0, 0, 0});
    WindowManager windowManager;
    WinePrefix prefix;
    WineProgram app(prefix);
    const CursorImage hand = Hand();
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
