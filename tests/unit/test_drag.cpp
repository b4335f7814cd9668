/*
 * Drives the main window with simulated mouse input to check dragging by the background and the
 * copy that a background click makes. The fixture supplies a point on the title strip in screen
 * pixels, where the tests press before they move or release. A press followed by moves drags the
 * window, and a press released in place copies the colour code in hexadecimal mode.
 */
#include "Fixture.h"

using namespace toolkit;

namespace {
class Drag : public Started {
protected:
    POINT Background() const
    {
        const POINT o = hl::ScreenOrigin(*form, *form);
        return POINT{o.x + 70, o.y + 3}; // the title strip: no control lies there
    }
};
} // namespace

TEST_F(Drag, ThirtyPixelsMoveTheWindow450TwipsAndKeepTheGrabPointUnderThePointer)
{
    const POINT start = Background();
    ASSERT_EQ(hl::HitTest(*form, start.x, start.y), form.get());
    const float left = form->Left, top = form->Top;
    MoveTo(start.x, start.y);
    hl::Press(*form);
    MoveTo(start.x + 10, start.y);
    MoveTo(start.x + 30, start.y + 7);
    // A pixel is 15 twips here, so 30 pixels give 450 and 7 give 105.
    EXPECT_EQ(form->Left.Get(), left + 450);
    EXPECT_EQ(form->Top.Get(), top + 105);
    EXPECT_EQ(hl::HitTest(*form, start.x + 30, start.y + 7), form.get());
    const POINT grab = hl::ScreenOrigin(*form, *form);
    EXPECT_EQ(start.x + 30 - grab.x, 70);
    EXPECT_EQ(start.y + 7 - grab.y, 3);
    Release();
    EXPECT_EQ(form->Dragging, 0);
    MoveTo(start.x + 90, start.y + 90);
    EXPECT_EQ(form->Left.Get(), left + 450) << "moves after the release do not drag";
}

TEST_F(Drag, MovesWithoutAPressDoNotMoveTheWindow)
{
    const POINT start = Background();
    const float left = form->Left, top = form->Top;
    MoveTo(start.x, start.y);
    MoveTo(start.x + 30, start.y + 30);
    EXPECT_EQ(form->Left.Get(), left);
    EXPECT_EQ(form->Top.Get(), top);
}

TEST_F(Drag, AClickOnTheBackgroundCopiesTheCodeInHexModeOnly)
{
    hl::Screen().Set(300, 300, RGB(64, 128, 255));
    // The tick makes the form read the new pixel at its starting point, 300, 300, so that the
    // later copy has this colour to give.
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    const POINT p = Background();
    MoveTo(p.x, p.y);
    hl::Press(*form);
    Release();
    EXPECT_FALSE(hl::Clipboard().hasText) << "decimal mode copies nothing";

    Click(form->Image1[0]);
    MoveTo(p.x, p.y);
    hl::Press(*form);
    Release();
    EXPECT_EQ(hl::Clipboard().text, "#4080FF");
    EXPECT_EQ(hl::Clipboard().clears, 0) << "the clipboard is not cleared first";

    form->tR.Text = "#123456"; // what the user typed into the field
    hl::Press(*form);
    Release();
    EXPECT_EQ(hl::Clipboard().text, "#123456");
}
