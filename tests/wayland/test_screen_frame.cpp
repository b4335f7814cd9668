// A captured frame read in X pixels: under XWayland they are logical, the frame is the output's device
// pixels, and each X pixel must read the one device pixel at its top-left corner.
#include "toolkit/qt/screen/KWin.h"
#include "toolkit/qt/screen/ScreenFrame.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

using toolkit::qt::ReadFrame;
using toolkit::qt::ScreenFrame;

// A frame whose every device pixel tells its own place: 0x00RRGGBB with x in red and green, y in blue.
ScreenFrame Numbered(int width, int height, int logicalWidth, int logicalHeight, int left = 0, int top = 0)
{
    ScreenFrame f;
    f.width = width;
    f.height = height;
    f.logicalWidth = logicalWidth;
    f.logicalHeight = logicalHeight;
    f.left = left;
    f.top = top;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            f.pixels.push_back(static_cast<std::uint32_t>(x << 8 | y));
    return f;
}

// The device pixel (x, y) of a Numbered frame as a COLORREF.
COLORREF At(int x, int y) { return RGB(x >> 8, x & 0xFF, y); }

TEST(ScreenFrame, EachXPixelReadsTheDevicePixelAtItsCorner)
{
    struct Case {
        const char* what;
        ScreenFrame frame;
        int x, y;             // X pixel read
        int deviceX, deviceY; // the device pixel it must be
    } cases[] = {
        {"scale 1", Numbered(64, 48, 64, 48), 17, 9, 17, 9},
        {"scale 2: the X screen is half the frame", Numbered(64, 48, 32, 24), 17, 9, 34, 18},
        {"scale 2, last X pixel", Numbered(64, 48, 32, 24), 31, 23, 62, 46},
        {"scale 1.5 (853 X pixels across 1280)", Numbered(1280, 8, 853, 8), 852, 3, 1278, 3},
        {"a monitor right of another", Numbered(40, 20, 40, 20, 100, 0), 117, 5, 17, 5},
    };
    for (const Case& c : cases) {
        COLORREF got = 0;
        ASSERT_TRUE(ReadFrame(c.frame, c.x, c.y, 1, 1, &got)) << c.what;
        EXPECT_EQ(got, At(c.deviceX, c.deviceY)) << c.what;
    }
}

TEST(ScreenFrame, ASquareAtScaleTwoStepsTwoDevicePixelsAPixel)
{
    const ScreenFrame frame = Numbered(64, 48, 32, 24);
    COLORREF square[9];
    ASSERT_TRUE(ReadFrame(frame, 10, 5, 3, 3, square));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            EXPECT_EQ(square[row * 3 + col], At(20 + 2 * col, 10 + 2 * row)) << row << "," << col;
}

TEST(ScreenFrame, NothingOutsideTheFrameIsRead)
{
    const ScreenFrame frame = Numbered(40, 20, 40, 20, 100, 0);
    COLORREF c[4] = {};
    EXPECT_FALSE(ReadFrame(frame, 99, 0, 1, 1, c));   // left of it
    EXPECT_FALSE(ReadFrame(frame, 139, 0, 2, 1, c));  // partly right of it
    EXPECT_FALSE(ReadFrame(frame, 100, 19, 1, 2, c)); // partly below it
    EXPECT_FALSE(ReadFrame(ScreenFrame{}, 0, 0, 1, 1, c));
    EXPECT_TRUE(ReadFrame(frame, 138, 18, 2, 2, c));
}

// KWin's answer is outside input: a picture it does not describe, or one of another area, is no frame.
TEST(KWinFrame, OnlyAPictureAsTheAnswerDescribesItBecomesAFrame)
{
    using toolkit::qt::KWinFrame;
    // An area of 2 x 1 X pixels at scale 2: 4 x 2 device pixels, 32-bit, rows 16 bytes apart.
    QByteArray argb(4 * 4 * 2, '\0');
    auto* p = reinterpret_cast<std::uint32_t*>(argb.data());
    for (int i = 0; i < 8; ++i)
        p[i] = 0xFF000000u | static_cast<std::uint32_t>(0x102030 * (i + 1));
    const int argb32 = QImage::Format_ARGB32;
    ScreenFrame frame;
    ASSERT_TRUE(KWinFrame(50, 60, 2, 1, 4, 2, 16, argb32, argb, frame));
    COLORREF two[2] = {};
    ASSERT_TRUE(ReadFrame(frame, 50, 60, 2, 1, two));
    EXPECT_EQ(two[0], RGB(0x10, 0x20, 0x30));
    EXPECT_EQ(two[1], RGB(0x30, 0x60, 0x90)) << "the device pixel under the second X pixel's corner";

    struct Case {
        const char* what;
        int width, height, stride, format;
        QByteArray bytes;
    } cases[] = {
        {"64-bit pixels in rows of 32-bit ones (its image would be null)", 4, 2, 16, QImage::Format_RGBA64, argb},
        {"a stride shorter than a row", 4, 2, 12, argb32, argb},
        {"fewer bytes than the rows", 4, 2, 16, argb32, argb.left(20)},
        {"a width whose row overflows an int", 1 << 30, 1, 16, argb32, argb},
        {"far more pixels than the area at any scale", 4000, 2, 16000, argb32, QByteArray(32000, '\0')},
        {"no format", 4, 2, 16, QImage::Format_Invalid, argb},
        {"a format Qt does not have", 4, 2, 16, 9999, argb},
        {"no picture", 0, 0, 16, argb32, argb},
    };
    for (const Case& c : cases) {
        ScreenFrame f;
        EXPECT_FALSE(KWinFrame(50, 60, 2, 1, c.width, c.height, c.stride, c.format, c.bytes, f)) << c.what;
    }
}

} // namespace
