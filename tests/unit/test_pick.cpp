/*
 * Drives one gesture of the form, a press on Picture2, moves of the pointer and then a release or
 * Escape, and checks what each step reads, shows and restores. PaintUnique fills the screen with
 * colours that Unique(x, y) predicts, so a sampled colour proves which pixel was read. While the
 * gesture runs, Picking is -1 and Contexts() is 1; both are 0 once it ends. Order matters: the
 * position a release brings back is the one from before the press, not from the last move.
 */
#include "Fixture.h"

#include <tuple>

using namespace toolkit;

TEST_F(Started, EachMoveReadsThePixelUnderThePointerAndTheWindowFollows)
{
    PaintUnique();
    PressOn(form->Picture2);
    EXPECT_EQ(form->Picking, -1);
    EXPECT_EQ(form->Picture2.MousePointer, vbArrow);
    EXPECT_EQ(form->ZoomTime.Enabled, False);
    EXPECT_EQ(Contexts(), 1);

    MoveTo(10, 5);
    // Positions are in twips, 15 to a pixel, and the window's corner sits 20 pixels right of and
    // below the pointer: (10 + 20) * 15 = 450 and (5 + 20) * 15 = 375.
    EXPECT_EQ(form->Left.Get(), 450);
    EXPECT_EQ(form->Top.Get(), 375);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(10, 5));
    EXPECT_EQ(form->Picture2.BackColor.Get(), Unique(10, 5));
    EXPECT_EQ(form->ClipText, "10 5 64");

    MoveTo(1023, 767); // the screen's last pixel
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(1023, 767));
    // Red carries only the low byte of x, so 1023 shows as 255.
    EXPECT_EQ(form->tR.Text.Get(), std::to_string(1023 & 0xFF));
    Release();
}

TEST_F(Started, ReleaseRestoresThePositionToTheTwipAndKeepsTheColour)
{
    PaintUnique();
    form->Left = 1234.5f;
    form->Top = 2345.6f;
    PressOn(form->Picture2);
    MoveTo(200, 100);
    MoveTo(400, 300);
    Release();
    EXPECT_EQ(form->Picking, 0);
    // The two coordinates come back differently: Left keeps its half twip, 1234.5, while Top
    // returns as a whole one, 2346 for 2345.6.
    EXPECT_FLOAT_EQ(form->Left.Get(), 1234.5f);
    EXPECT_EQ(form->Top.Get(), 2346.0f);
    EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(400, 300));
    EXPECT_EQ(form->ZoomTime.Enabled, True);
    EXPECT_EQ(form->Picture2.MousePointer, vbCustom);
    EXPECT_EQ(Contexts(), 0);
    EXPECT_EQ(form->CursorPt.x, 400);
    EXPECT_EQ(form->CursorPt.y, 300);
}

TEST_F(Started, PressAndReleaseWithoutAMoveChangesOnlyTheCurrentSwatch)
{
    // Seeds the held sample with a colour of its own, so the swatch checked at the end can only
    // have got it from there and not from the screen.
    form->Sampled.Read(RGB(9, 8, 7));
    const float left = form->Left, top = form->Top;
    const COLORREF preview = form->Picture2.BackColor;
    const std::string text = form->ClipText;
    PressOn(form->Picture2);
    Release();
    EXPECT_EQ(form->Left.Get(), left);
    EXPECT_EQ(form->Top.Get(), top);
    EXPECT_EQ(form->Picture2.BackColor.Get(), preview);
    EXPECT_EQ(form->ClipText, text);
    EXPECT_EQ(form->CursorPt.x, 300);
    EXPECT_EQ(form->CursorPt.y, 300);
    EXPECT_EQ(form->Shape2.FillColor.Get(), RGB(9, 8, 7));
}

TEST_F(Started, AFurtherButtonDuringAPickIsIgnored)
{
    PaintUnique();
    const float left = form->Left;
    PressOn(form->Picture2, 1);
    MoveTo(50, 60);
    hl::Press(*form, 2);
    EXPECT_EQ(Contexts(), 1) << "one gesture, one screen context";
    Release(2);
    EXPECT_EQ(form->Picking, -1) << "only the release of the first button ends the pick";
    MoveTo(70, 80);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(70, 80));
    Release(1);
    EXPECT_EQ(form->Picking, 0);
    EXPECT_EQ(form->Left.Get(), left);
    EXPECT_EQ(Contexts(), 0);
}

TEST_F(Started, WithTheZoomWindowHiddenMovesDrawNoView)
{
    PaintUnique();
    Click(form->Image1[2]);
    ASSERT_EQ(form->Zoom, 0);
    // Blanks the view first, so that anything drawn during the move would show as a difference.
    form->picEnlarge.Cls();
    const Surface before = form->picEnlarge.Drawing();
    PressOn(form->Picture2);
    MoveTo(30, 40);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(30, 40));
    EXPECT_EQ(form->picEnlarge.Drawing().Pixels, before.Pixels);
    Release();
    EXPECT_EQ(form->ZoomTime.Enabled, False);
}

TEST_F(Started, OneScreenReadServesTheViewAndThePixel)
{
    PaintUnique();
    PressOn(form->Picture2);
    // The count of reads runs on from start, so only its growth over the move means anything.
    const long before = hl::Screen().reads;
    MoveTo(500, 400);
    EXPECT_EQ(hl::Screen().reads - before, 1);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(500, 400));
    Release();
    // The next event reads the screen afresh: what changed there shows.
    hl::Screen().Set(500, 400, RGB(1, 2, 3));
    // The tick reads at the point the pick left behind, 500, 400, which is why the pixel changed
    // there is the one that shows.
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->Sampled.PixelColor(), RGB(1, 2, 3));
}

TEST_F(Started, NearTheRightOrBottomEdgeOfItsMonitorThePickPutsTheWindowOnTheOtherSideOfThePointer)
{
    // The primary, 1280 x 1024, and on its right a smaller second monitor; the window is 140 x 80.
    hl::Reset(2304, 1024);
    // Each monitor is x, y, width, height. Rows 768 to 1023 beside the primary belong to no
    // monitor, so fitting on the 1024 high screen is not enough. The monitors are set before
    // Launch.
    hl::Screen().monitors = {{0, 0, 1280, 1024}, {1280, 0, 1024, 768}};
    Launch();
    struct Case {
        int x, y;             // the pointer
        int wantX, wantY;     // the window's top-left corner
        bool compact = false; // 70 pixels wide
    };
    // The window fits while pointer + 20 + its size stays within the monitor: 1120 + 20 + 140 =
    // 1280 fits, 1121 does not and flips to 1121 - 20 - 140 = 961. At 1400, 700 the bottom would
    // be 800, past 768, so the top is 700 - 100 = 600. With 70 pixels of width, 1190 still fits
    // and 1200 flips to 1110.
    const Case cases[] = {
        {100, 100, 120, 120},    {1120, 10, 1140, 30},   // the last point where the window fits on the right
        {1121, 10, 961, 30},                             // one further: on the left of the pointer
        {10, 924, 30, 944},                              // the last point where it fits below
        {10, 925, 30, 825},                              // one further: above
        {1279, 1023, 1119, 923}, {1400, 700, 1420, 600}, // the second monitor is shorter than the screen
        {2303, 767, 2143, 667},  {1200, 100, 1110, 120, true}, {1190, 100, 1210, 120, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // The click toggles the zoom view, so it is made only when the present state differs from
        // the one the case needs.
        if ((form->Zoom == 0) != c.compact)
            Click(form->Image1[2]);
        const float left = form->Left, top = form->Top;
        PressOn(form->Picture2);
        MoveTo(c.x, c.y);
        EXPECT_EQ(form->Left.Get(), c.wantX * 15);
        EXPECT_EQ(form->Top.Get(), c.wantY * 15);
        EXPECT_EQ(hl::HitTest(*form, c.x, c.y), nullptr) << "the window never covers the picked point";
        Release();
        EXPECT_EQ(form->Left.Get(), left);
        EXPECT_EQ(form->Top.Get(), top);
    }
}

TEST_F(Started, EscapeDuringAPickEndsItAsIfItNeverHappened)
{
    PaintUnique();
    for (const bool zoom : {true, false}) {
        SCOPED_TRACE(zoom ? "view shown" : "view hidden");
        form->Zoom = zoom ? True : False;
        form->SizeBox();
        form->CursorPt = POINT{300, 300};
        // Brings the readout, the preview and the sample in line with the point 300, 300, so the
        // snapshot below starts from a settled state.
        form->ZoomTime_Timer();
        const auto shown = [&] {
            return std::make_tuple(form->tR.Text.Get(), form->tG.Text.Get(), form->tB.Text.Get(), form->ClipText,
                                   form->Picture2.BackColor.Get(), form->Shape2.FillColor.Get(),
                                   form->Sampled.PixelColor(), form->CursorPt.x, form->CursorPt.y, form->Left.Get(),
                                   form->Top.Get(), form->picEnlarge.Drawing().Pixels, form->RecentColors);
        };
        const auto before = shown();

        PressOn(form->Picture2);
        MoveTo(500, 400);
        MoveTo(600, 410);
        // Proves the moves did change the state; without it, the comparison after Escape could
        // pass because nothing had happened.
        ASSERT_EQ(form->Sampled.PixelColor(), Unique(600, 410));
        hl::KeyDown(*form, vbKeyEscape);
        EXPECT_EQ(shown(), before);
        EXPECT_EQ(form->Picking, 0);
        EXPECT_EQ(Contexts(), 0);
        EXPECT_FALSE(hl::KeyboardTaken());
        EXPECT_EQ(form->ZoomTime.Enabled.Get(), form->Zoom);
        EXPECT_EQ(form->Picture2.MousePointer, vbCustom);

        // The gesture's later moves and its release do nothing more.
        MoveTo(700, 420);
        Release();
        EXPECT_EQ(shown(), before);
    }
}
