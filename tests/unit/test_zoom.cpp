/*
 * Compares the enlarged view and the colour readout, pixel by pixel, with values worked out
 * independently from a known screen. PaintUnique gives the screen its pattern, a tick of ZoomTime
 * makes the form read around CursorPt, and ExpectedView computes what picEnlarge should then hold.
 * The StretchBlt test checks the same scaling and clipping directly on a bare PictureBox. The
 * remaining tests cover the zoom buttons, the hidden zoom window and a sampled point that lies
 * under the program's own window.
 */
#include "Fixture.h"

using namespace toolkit;

namespace {
// What the view must show: each screen pixel of the square a solid block, the blocks laid out by
// nearest pixel, then the two diagonals merged as pen OR NOT destination.
std::vector<COLORREF> ExpectedView(int cx, int cy, int zfact, COLORREF pen)
{
    // zfact pixels on either side of the centre one: 10 gives a square of 21.
    const int side = 2 * zfact + 1;
    std::vector<COLORREF> v(58 * 58);
    for (int y = 0; y < 58; ++y)
        for (int x = 0; x < 58; ++x) {
            // Integer division picks the nearest pixel. With zfact 10, view columns 28 to 30 give
            // x * 21 / 58 = 10, which is cx itself, so that pixel becomes a block three columns
            // wide.
            const int sx = cx - zfact + x * side / 58, sy = cy - zfact + y * side / 58;
            // Parts of the square beyond the 1024 by 768 screen are expected to be black.
            const bool on = sx >= 0 && sy >= 0 && sx < 1024 && sy < 768;
            v[y * 58 + x] = on ? Unique(sx, sy) : 0;
        }
    // The mask drops the top byte that ~ sets. A black pixel turns white under the line, and a
    // white one takes the pen's colour. The lines cross at (29, 29), which is merged twice and so
    // ends as pen OR the original colour.
    auto merge = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < 58 && y < 58)
            v[y * 58 + x] = (pen | ~v[y * 58 + x]) & 0xFFFFFFu;
    };
    for (int i = 0; i < 58; ++i)
        merge(i, i); // (0, 0) to (58, 58), the end point left out
    // At i = 0 the point is (58, 0), outside the view, and merge ignores it; the line really runs
    // from (57, 1) to (1, 57).
    for (int i = 0; i < 58; ++i)
        merge(58 - i, i); // (58, 0) to (0, 58)
    return v;
}

// Serves both TEST_P and TEST_F. SetUp must not call GetParam, since the TEST_F tests have no
// parameter. The pattern is painted after the base set-up, so nothing done there can replace it.
class Zoom : public Started, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        Started::SetUp();
        PaintUnique();
    }
};
} // namespace

TEST_P(Zoom, ViewShowsTheEnlargedSquareWithTheCrossOnTheSampledPixel)
{
    form->ZFact = static_cast<std::int16_t>(GetParam());
    // A point well inside the screen, its last pixel, and one near the origin: at factor 5 the
    // square around (2, 3) starts at (-3, -2), partly off the screen.
    for (POINT p : {POINT{300, 300}, POINT{1023, 767}, POINT{2, 3}}) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        form->CursorPt = p;
        ASSERT_TRUE(hl::Tick(form->ZoomTime));
        const Surface& view = form->picEnlarge.Drawing();
        ASSERT_EQ(view.Width, 58);
        ASSERT_EQ(view.Height, 58);
        const std::vector<COLORREF> expected = ExpectedView(p.x, p.y, form->ZFact, RGB(255, 168, 88));
        // Mismatches are counted so that a bad view gives one failure and not up to 3364.
        int wrong = 0;
        for (int i = 0; i < 58 * 58; ++i)
            wrong += view.Pixels[i] != expected[i];
        EXPECT_EQ(wrong, 0);
        // Beside the crossing point, the block is the sampled pixel itself (at 15 the block is one
        // view pixel wide, the crossing point alone).
        if (form->ZFact < 15) {
            EXPECT_EQ(view.At(29, 28), Unique(p.x, p.y));
            EXPECT_EQ(view.At(28, 29), Unique(p.x, p.y));
        }
        EXPECT_EQ(form->Sampled.PixelColor(), Unique(p.x, p.y));
    }
}

INSTANTIATE_TEST_SUITE_P(Factors, Zoom, ::testing::Values(5, 10, 15));

TEST_F(Zoom, ASquareFarLargerThanTheScreenReadsOnlyWhatTheScreenHolds)
{
    // 65535 pixels across: held whole, the square alone would take 17 GB.
    form->ZFact = 32767;
    // Neighbouring view columns are about 1130 screen pixels apart here, so only view pixel (29,
    // 29) falls on the screen, at (300, 200). Its neighbours would read x = -830 and x = 1430, and
    // are black before the diagonals are merged.
    form->CursorPt = POINT{300, 200};
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    const std::vector<COLORREF> expected = ExpectedView(300, 200, 32767, RGB(255, 168, 88));
    EXPECT_EQ(form->picEnlarge.Drawing().Pixels, expected);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(300, 200));
}

TEST_F(Zoom, AStretchOfTheScreenDrawsOnlyThePartOfItsTargetThatLiesOnTheBox)
{
    // A colour no screen pixel has, for the pixels the stretch must leave alone.
    constexpr COLORREF Untouched = RGB(7, 7, 7);
    // x, y, w, h is the target in the box, which is 40 by 30 pixels; sx, sy, sw, sh is the source
    // on the screen.
    struct Case {
        const char* what;
        int x, y, w, h, sx, sy, sw, sh;
    };
    const Case cases[] = {
        {"inside, enlarged", 3, 2, 30, 25, 100, 100, 11, 9},
        {"over the left and top edges", -13, -7, 58, 58, 500, 400, 21, 21},
        {"over the right and bottom edges", 25, 20, 58, 58, 500, 400, 21, 21},
        {"wholly left of the box", -100, 5, 50, 10, 10, 10, 5, 5},
        {"wholly below the box", 0, 30, 40, 30, 10, 10, 5, 5},
        {"shrunk", 2, 3, 30, 20, 40, 50, 95, 61},
        {"from over the screen's corner", 0, 0, 40, 30, 1010, -5, 21, 21},
        {"two thousand million pixels across", -1000000000, -1000000000, 2000000000, 2000000000, 0, 0, 1024, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PictureBox box("Box");
        box.Width = 40 * TwipsPerPixel;
        box.Height = 30 * TwipsPerPixel;
        box.BackColor = Untouched;
        // Fills the box with the marker colour, so that any pixel the stretch wrongly writes shows
        // up.
        box.Cls();
        HDC screen = GetDC(nullptr);
        EXPECT_EQ(StretchBlt(box.hDC(), c.x, c.y, c.w, c.h, screen, c.sx, c.sy, c.sw, c.sh, SRCCOPY), 1);
        ReleaseDC(nullptr, screen);
        const Surface& drawn = box.Drawing();
        int wrong = 0;
        for (int ty = 0; ty < 30; ++ty)
            for (int tx = 0; tx < 40; ++tx) {
                // 64 bits, because the products below outgrow an int: in the last case col is
                // about 1000000000 and is multiplied by 1024. There the whole box shows screen
                // pixel (512, 384).
                const long long col = tx - static_cast<long long>(c.x), row = ty - static_cast<long long>(c.y);
                COLORREF expected = Untouched;
                if (col >= 0 && col < c.w && row >= 0 && row < c.h) {
                    // For the target at (-13, -7), box pixel (0, 0) is col 13, row 7: 13 * 21 / 58
                    // = 4 and 7 * 21 / 58 = 2, so it shows screen pixel (504, 402). Clipping must
                    // not shift this mapping.
                    const long long px = c.sx + col * c.sw / c.w, py = c.sy + row * c.sh / c.h;
                    // Inside the target, a source pixel off the screen is drawn black; only
                    // outside the target does the marker colour stay.
                    expected = px >= 0 && py >= 0 && px < 1024 && py < 768
                                   ? Unique(static_cast<int>(px), static_cast<int>(py))
                                   : 0;
                }
                wrong += drawn.At(tx, ty) != expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(Started, ZoomButtonsStepByFiveWithinFiveToFifteen)
{
    struct Case {
        std::int16_t start;
        int button;
        std::vector<int> after;
    };
    // Button 0 zooms out by raising the factor, as a larger square fills the same view. From 7 it
    // goes to 12, then 17 is held at 15; button 1 would take 7 to 2 and is held at 5.
    const Case cases[] = {{10, 0, {15, 15, 15}}, {10, 1, {5, 5, 5}}, {7, 0, {12, 15}}, {7, 1, {5}}};
    for (const Case& c : cases) {
        form->ZFact = c.start;
        for (int expected : c.after) {
            Click(form->ZoomBut[c.button]);
            EXPECT_EQ(form->ZFact, expected) << "from " << c.start << " button " << c.button;
        }
    }
}

TEST_F(Started, TickRereadsTheLastPointIntoReadoutAndBothSwatches)
{
    hl::Screen().Set(300, 300, RGB(64, 128, 255));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->ClipText, "64 128 255");
    EXPECT_EQ(form->Picture2.BackColor.Get(), RGB(64, 128, 255));
    EXPECT_EQ(form->Shape2.FillColor.Get(), RGB(64, 128, 255));
    EXPECT_EQ(Contexts(), 0);

    // The colour changes while the point stays put, so the tick has to read the screen afresh.
    hl::Screen().Set(300, 300, RGB(1, 2, 3));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->ClipText, "1 2 3");
}

TEST_F(Started, NoTickWhileTheZoomWindowIsHidden)
{
    Click(form->Image1[2]);
    EXPECT_FALSE(hl::Tick(form->ZoomTime));
    Click(form->Image1[2]);
    EXPECT_TRUE(hl::Tick(form->ZoomTime));
}

TEST_F(Started, TheRefreshKeepsItsValuesWhileTheWindowCoversThePoint)
{
    PaintUnique();
    form->CursorPt = POINT{300, 300};
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    const std::string text = form->ClipText;
    const std::vector<COLORREF> view = form->picEnlarge.Drawing().Pixels;

    // Dragged by its background so that its top-left pixel lies on the point.
    const POINT grab{hl::ScreenOrigin(*form, *form).x + 2, hl::ScreenOrigin(*form, *form).y + 2};
    // Pressing 2 pixels inside the corner and moving to (302, 302) keeps that offset, which puts
    // the window's origin exactly on (300, 300).
    MoveTo(grab.x, grab.y);
    hl::Press(*form);
    MoveTo(300 + 2, 300 + 2);
    Release();
    ASSERT_EQ(hl::ScreenOrigin(*form, *form).x, 300);
    ASSERT_EQ(hl::ScreenOrigin(*form, *form).y, 300);
    // What the screen shows there now is the window's own skin.
    hl::Screen().FillRect(300, 300, form->PixelWidth(), form->PixelHeight(), RGB(192, 192, 192));
    // Had this tick read the screen, the text would now be "192 192 192".
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->ClipText, text);
    EXPECT_EQ(form->Picture2.BackColor.Get(), Unique(300, 300));
    EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(300, 300));
    EXPECT_EQ(form->picEnlarge.Drawing().Pixels, view);

    // Stepped with an arrow key to another point under the window, nothing can be read there.
    hl::KeyDown(*form, vbKeyRight);
    EXPECT_TRUE(form->Sampled.Unread());
    EXPECT_EQ(form->tR.Text.Get(), "--");
    // The swatch keeps the last colour that was read, although the readout shows dashes.
    EXPECT_EQ(form->Picture2.BackColor.Get(), Unique(300, 300));

    // Just clear of the window, on either side, the point is read again.
    for (const POINT clear : {POINT{299, 300}, POINT{300 + form->PixelWidth(), 300 + form->PixelHeight() - 1}}) {
        // One column left of the window, then the first column to its right on its last row: (299,
        // 300) and (440, 379) for a window of 140 by 80. An error of one pixel in the covered area
        // would fail here.
        form->CursorPt = clear;
        ASSERT_TRUE(hl::Tick(form->ZoomTime));
        EXPECT_EQ(form->Sampled.PixelColor(), hl::Screen().At(clear.x, clear.y)) << clear.x << "," << clear.y;
    }
}
