/*
 * Checks how the arrow keys move the sampled point: by one pixel, or by ten with Shift, stopping
 * at the last pixel a monitor shows. One table of steps feeds two parameterised tests, because a
 * key acts differently by state: after a pick it moves the form's stored point, and during a pick
 * it moves the pointer itself, whose move is then read like one of the mouse. The other tests
 * cover who receives the keys: the pick, a value field with the caret, or nobody while the About
 * panel is open.
 */
#include "Fixture.h"

#include <ostream>

using namespace toolkit;

namespace {

// One step: the point it starts from, the key with its shift state, and the point it must end on.
struct Nudge {
    const char* what;
    POINT from;
    std::int16_t key, shift;
    POINT to;
};

// GoogleTest finds this by its name and the argument's type, and prints the row's label in a
// failure.
void PrintTo(const Nudge& n, std::ostream* os) { *os << n.what; }

// The screen is 1024 by 768, so the last pixel is (1023, 767). A step that would pass it is cut
// short, not refused: from 1019, ten to the right would be 1029 and ends on 1023.
const Nudge Nudges[] = {
    {"left", {500, 400}, vbKeyLeft, 0, {499, 400}},
    {"right", {500, 400}, vbKeyRight, 0, {501, 400}},
    {"up", {500, 400}, vbKeyUp, 0, {500, 399}},
    {"down", {500, 400}, vbKeyDown, 0, {500, 401}},
    {"shift left", {500, 400}, vbKeyLeft, vbShiftMask, {490, 400}},
    {"shift right", {500, 400}, vbKeyRight, vbShiftMask, {510, 400}},
    {"shift up", {500, 400}, vbKeyUp, vbShiftMask, {500, 390}},
    {"shift down", {500, 400}, vbKeyDown, vbShiftMask, {500, 410}},
    // At the edges a step stops on the last pixel.
    {"left at the left edge", {0, 5}, vbKeyLeft, 0, {0, 5}},
    {"shift left near it", {4, 5}, vbKeyLeft, vbShiftMask, {0, 5}},
    {"right at the right edge", {1023, 5}, vbKeyRight, 0, {1023, 5}},
    {"shift right near it", {1019, 5}, vbKeyRight, vbShiftMask, {1023, 5}},
    {"up at the top edge", {5, 0}, vbKeyUp, 0, {5, 0}},
    {"shift up near it", {5, 3}, vbKeyUp, vbShiftMask, {5, 0}},
    {"down at the bottom edge", {5, 767}, vbKeyDown, 0, {5, 767}},
    {"shift down near it", {5, 760}, vbKeyDown, vbShiftMask, {5, 767}},
    {"shift down into the corner", {1023, 764}, vbKeyDown, vbShiftMask, {1023, 767}},
};

std::string Decimal(COLORREF c)
{
    // Red is the low byte of a COLORREF. Blue is shifted down without a mask, so the top byte has
    // to be zero, as RGB leaves it.
    return std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string(c >> 16);
}

// A pixel of the view's centre block that neither diagonal crosses: the picked pixel itself.
COLORREF ViewCentre(PictureBox& view) { return view.Drawing().At(28, 29); }

class Nudged : public Started, public ::testing::WithParamInterface<Nudge> {
protected:
    void SetUp() override
    {
        Started::SetUp();
        PaintUnique();
    }
    // Releases the button at the end, so the key that follows meets a form with no pick under way.
    void PickAt(POINT p)
    {
        PressOn(form->Picture2);
        MoveTo(p.x, p.y);
        Release();
    }
};

} // namespace

TEST_P(Nudged, AfterAPickThePointMovesAndIsReadAtOnce)
{
    const Nudge& n = GetParam();
    PickAt(n.from);
    // Makes sure the pick itself landed before the key is judged.
    ASSERT_EQ(form->ClipText, Decimal(Unique(n.from.x, n.from.y)));
    // The count and the pointer are noted between pick and key, so that the checks below measure
    // the key press alone.
    const long reads = hl::Screen().reads;
    const POINT pointer = hl::Screen().pointer;

    hl::KeyDown(*form, n.key, n.shift);
    const COLORREF want = Unique(n.to.x, n.to.y);
    EXPECT_EQ(form->CursorPt.x, n.to.x);
    EXPECT_EQ(form->CursorPt.y, n.to.y);
    EXPECT_EQ(form->Sampled.PixelColor(), want);
    EXPECT_EQ(form->ClipText, Decimal(want));
    EXPECT_EQ(form->tR.Text.Get(), std::to_string(want & 0xFF));
    EXPECT_EQ(form->Picture2.BackColor.Get(), want);
    EXPECT_EQ(form->Shape2.FillColor.Get(), want);
    EXPECT_EQ(ViewCentre(form->picEnlarge), want);
    EXPECT_EQ(hl::Screen().reads - reads, 1) << "one read serves the view and the pixel";
    EXPECT_EQ(Contexts(), 0);
    EXPECT_EQ(hl::Screen().pointer.x, pointer.x) << "the pointer is not the point any more";
    EXPECT_EQ(hl::Screen().pointer.y, pointer.y);

    // The refresh goes on at the new point.
    hl::Screen().Set(n.to.x, n.to.y, RGB(1, 2, 3));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->ClipText, "1 2 3");
}

TEST_P(Nudged, DuringAPickThePointerMovesAndItsMoveReadsAsTheMouseWould)
{
    const Nudge& n = GetParam();
    PressOn(form->Picture2);
    // There is no release here, so the pick is still running when the key comes.
    MoveTo(n.from.x, n.from.y);

    hl::KeyDown(*form, n.key, n.shift);
    const COLORREF want = Unique(n.to.x, n.to.y);
    EXPECT_EQ(hl::Screen().pointer.x, n.to.x);
    EXPECT_EQ(hl::Screen().pointer.y, n.to.y);
    EXPECT_EQ(form->CursorPt.x, n.to.x);
    EXPECT_EQ(form->CursorPt.y, n.to.y);
    EXPECT_EQ(form->ClipText, Decimal(want));
    EXPECT_EQ(form->Picture2.BackColor.Get(), want);
    EXPECT_EQ(ViewCentre(form->picEnlarge), want);
    EXPECT_EQ(form->Picking, True);
    // While picking, the window sits 20 pixels right of and below the point, at 15 twips to the
    // pixel: for x = 499 its left is (499 + 20) * 15 = 7785. This holds where its 140 by 80 pixels
    // still fit on the screen; near the right and bottom edges the comparison below takes over.
    if (n.to.x + 20 + 140 <= 1024 && n.to.y + 20 + 80 <= 768) {
        EXPECT_EQ(form->Left.Get(), (n.to.x + 20) * 15);
        EXPECT_EQ(form->Top.Get(), (n.to.y + 20) * 15);
    }
    // Wherever the window goes, it is where a move of the mouse to that point puts it.
    const float left = form->Left, top = form->Top;
    MoveTo(n.from.x, n.from.y);
    MoveTo(n.to.x, n.to.y);
    EXPECT_EQ(form->Left.Get(), left);
    EXPECT_EQ(form->Top.Get(), top);

    // The pick ends on the pixel the key chose, and the release keeps its colour in Shape2.
    Release();
    EXPECT_EQ(form->Shape2.FillColor.Get(), want);
    EXPECT_EQ(form->CursorPt.x, n.to.x);
    EXPECT_EQ(form->CursorPt.y, n.to.y);
}

// Runs both tests above for each of the 17 rows.
INSTANTIATE_TEST_SUITE_P(Keys, Nudged, ::testing::ValuesIn(Nudges));

TEST_F(Started, TheKeyboardIsTakenForThePickAndGivenBackOnRelease)
{
    EXPECT_FALSE(hl::KeyboardTaken());
    PressOn(form->Picture2);
    EXPECT_TRUE(hl::KeyboardTaken());
    // A second button goes down and up in the middle of the pick. The keyboard must stay with the
    // pick until the button that began it is released.
    hl::Press(*form, 2);
    Release(2);
    EXPECT_TRUE(hl::KeyboardTaken()) << "the pick goes on";
    Release(1);
    EXPECT_FALSE(hl::KeyboardTaken());
}

TEST_F(Started, AStepStopsWhereNoMonitorShowsTheNextPixel)
{
    // A smaller second monitor on the right, its top edges level: below it the screen ends at 1023.
    hl::Reset(1600, 768);
    hl::Screen().monitors = {{0, 0, 1024, 768}, {1024, 0, 576, 400}};
    Launch();
    PaintUnique();
    // The rectangle around both monitors is 1600 by 768, but below y = 400 nothing lies right of x
    // = 1023. At y = 300 a step therefore crosses to 1030, at y = 500 it stops on 1023, and
    // downwards from (1030, 395) it stops on 399.
    const struct {
        POINT from, to;
    } cases[] = {{{1020, 300}, {1030, 300}}, {{1020, 500}, {1023, 500}}, {{1030, 395}, {1030, 399}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y));
        // The row tells its own direction: an unchanged x means a step down.
        const std::int16_t key = c.from.x == c.to.x ? vbKeyDown : vbKeyRight;
        PressOn(form->Picture2);
        MoveTo(c.from.x, c.from.y);
        hl::KeyDown(*form, key, vbShiftMask);
        EXPECT_EQ(hl::Screen().pointer.x, c.to.x);
        EXPECT_EQ(hl::Screen().pointer.y, c.to.y);
        Release();
        // Puts the point back to the start, so the same step is tried again without a pick, where
        // the form's point moves and not the pointer.
        form->CursorPt = c.from;
        hl::KeyDown(*form, key, vbShiftMask);
        EXPECT_EQ(form->CursorPt.x, c.to.x);
        EXPECT_EQ(form->CursorPt.y, c.to.y);
        EXPECT_EQ(form->Sampled.PixelColor(), Unique(c.to.x, c.to.y));
    }
}

TEST_F(Started, AValueFieldWithTheCaretKeepsItsKeysAndOtherKeysDoNothing)
{
    PaintUnique();
    const std::string text = form->ClipText;
    Click(form->tG);
    ASSERT_EQ(hl::Caret(), &form->tG);
    // The arrow belongs to the text field here, so the point stays at its starting 300.
    hl::KeyDown(*form, vbKeyRight);
    EXPECT_EQ(form->CursorPt.x, 300);
    EXPECT_EQ(form->ClipText, text);

    // A press on the swatch takes the caret away; a key that is no arrow moves nothing.
    PressOn(form->Picture2);
    Release();
    ASSERT_EQ(hl::Caret(), nullptr);
    hl::KeyDown(*form, 65);
    EXPECT_EQ(form->CursorPt.x, 300);
    EXPECT_EQ(form->CursorPt.y, 300);
    // The control for the checks above: with the caret gone, the same key moves the point again.
    hl::KeyDown(*form, vbKeyRight);
    EXPECT_EQ(form->CursorPt.x, 301);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(301, 300));
}

TEST_F(Started, TheAboutPanelTakesNoNudge)
{
    PaintUnique();
    Click(form->picEnlarge);
    ASSERT_EQ(form->About.Visible, True);
    const COLORREF colour = form->Sampled.PixelColor();
    hl::KeyDown(*form, vbKeyLeft, vbShiftMask);
    EXPECT_EQ(form->CursorPt.x, 300);
    EXPECT_EQ(form->Sampled.PixelColor(), colour);
    // A nudge that restarted the timer would refresh the view underneath the open panel.
    EXPECT_EQ(form->ZoomTime.Enabled, False) << "the panel keeps the refresh stopped";
}

TEST_F(Started, WithTheZoomWindowHiddenANudgeReadsButDrawsNoView)
{
    PaintUnique();
    Click(form->Image1[2]);
    ASSERT_EQ(form->Zoom, 0);
    // Clears the view and keeps a copy of its pixels, so any drawing by the nudge would show as a
    // difference.
    form->picEnlarge.Cls();
    const Surface before = form->picEnlarge.Drawing();
    hl::KeyDown(*form, vbKeyUp);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(300, 299));
    EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(300, 299));
    EXPECT_EQ(form->picEnlarge.Drawing().Pixels, before.Pixels);
}
