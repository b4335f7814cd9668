/*
 * Checks the state the form starts in, how its controls look and stack, and how the program ends.
 * The Started tests take a running form from the fixture, drive it with clicks or a close request,
 * and read the outcome from hl::Result. The Dispatch test uses no form: it shows that a raised
 * error ends the program with its description kept, and that a callable passed in afterwards is
 * not run.
 */
#include "Fixture.h"

#include "toolkit/core/Backend.h"

#include <algorithm>

using namespace toolkit;

TEST_F(Started, FirstStartState)
{
    // Twips, 15 to a pixel: the middle of a 1024 by 768 screen is (7680, 5760), and 2100 by 1200
    // makes a window of 140 by 80 pixels.
    EXPECT_EQ(form->Left.Get(), 1024 * 15 / 2);
    EXPECT_EQ(form->Top.Get(), 768 * 15 / 2);
    EXPECT_EQ(form->Width.Get(), 2100);
    EXPECT_EQ(form->Height.Get(), 1200);
    EXPECT_EQ(form->Zoom, -1);
    EXPECT_EQ(form->Dmode, 0);
    EXPECT_EQ(form->ZFact, 10);
    EXPECT_EQ(form->CursorPt.x, 300);
    EXPECT_EQ(form->CursorPt.y, 300);
    EXPECT_EQ(form->Sampled.PixelColor(), 0u);
    // The texts are joined first, so one comparison covers the three boxes, each holding "0" for
    // black.
    EXPECT_EQ(form->tR.Text.Get() + form->tG.Text.Get() + form->tB.Text.Get(), "000");
    EXPECT_EQ(form->ZoomTime.Interval.Get(), 200);
    EXPECT_EQ(form->ZoomTime.Enabled, True);
    EXPECT_EQ(form->Picture.Get()->Name, "skin_expanded");
    EXPECT_EQ(form->About.Left.Get(), 0);
    EXPECT_EQ(form->About.Visible, False);
    EXPECT_EQ(form->Image1[0].ToolTipText.Get(), "HEX Mode");
    EXPECT_EQ(form->Image1[1].ToolTipText.Get(), "Exit Swatchly");
    EXPECT_EQ(form->Image1[2].ToolTipText.Get(), "Hide Zoom Window");
    EXPECT_EQ(form->Copy.ToolTipText.Get(), "Copy To Clipboard");
    EXPECT_EQ(form->ZoomBut[0].ToolTipText.Get(), "Zoom Out");
    EXPECT_EQ(form->ZoomBut[1].ToolTipText.Get(), "Zoom In");
    EXPECT_EQ(form->Picture2.ToolTipText.Get(), "Click and Hold Me to find a Color");
    EXPECT_EQ(form->picEnlarge.ToolTipText.Get(), "About Swatchly...");
    EXPECT_GE(hl::Result().raises, 1) << "activation must re-assert stay-on-top";
}

TEST_F(Started, EveryClickableRegionShowsTheHandCursor)
{
    Control* clickable[] = {&form->Image1[0],  &form->Copy,     &form->Image1[1],  &form->Image1[2], &form->ZoomBut[0],
                            &form->ZoomBut[1], &form->Picture2, &form->picEnlarge, &form->Label2[1]};
    for (Control* c : clickable) {
        SCOPED_TRACE(c->Name + std::to_string(c->Index));
        EXPECT_EQ(c->MousePointer, vbCustom);
        // Fatal, because the lines below dereference the icon.
        ASSERT_TRUE(c->MouseIcon.Get());
        EXPECT_EQ(c->MouseIcon.Get()->Name, "hand");
        EXPECT_EQ(c->MouseIcon.Get()->HotX, 12);
        EXPECT_EQ(c->MouseIcon.Get()->HotY, 5);
        EXPECT_EQ(c->MouseIcon.Get()->Width, 32);
    }
}

TEST_F(Started, ZOrderKeepsRedAboveGreenAndBlueAndAboutAboveAll)
{
    const auto& cs = form->Controls();
    // The index in the form's control list serves as the stacking order, a later place being
    // nearer the front.
    auto pos = [&](const Control& c) { return std::find(cs.begin(), cs.end(), &c) - cs.begin(); };
    EXPECT_GT(pos(form->tR), pos(form->tG));
    EXPECT_GT(pos(form->tR), pos(form->tB));
    for (const Control* c : cs) {
        // Only controls placed directly on the form are compared with About; those inside a
        // container are skipped.
        if (c->Container == nullptr && c != &form->About) {
            EXPECT_LT(pos(*c), pos(form->About)) << c->Name;
        }
    }
}

TEST_F(Started, ExitGlyphUnloadsThenEndsWithStatusZero)
{
    Click(form->Image1[1]);
    EXPECT_TRUE(form->Unloaded());
    EXPECT_TRUE(hl::Result().ended);
    EXPECT_EQ(hl::Result().status, 0);
    EXPECT_FALSE(hl::Result().error);
    EXPECT_FALSE(hl::Tick(form->ZoomTime)) << "nothing runs once the program ends";
}

TEST_F(Started, CloseRequestGoesThroughTheSameUnload)
{
    hl::RequestClose(*form, vbAppWindows);
    EXPECT_TRUE(form->Unloaded());
    EXPECT_TRUE(hl::Result().ended);
    EXPECT_EQ(hl::Result().status, 0);
}

TEST(Dispatch, ARaisedErrorEndsTheProgramWithItsDescription)
{
    // A plain TEST has no fixture to prepare the state, so it is cleared here.
    hl::Reset();
    Dispatch([] { Raise(0x80040002, "CRegistry:OpenKey", "Failed to open key x."); });
    ASSERT_TRUE(hl::Result().error);
    EXPECT_EQ(hl::Result().error->Description, "Failed to open key x.");
    EXPECT_TRUE(hl::Result().ended);
    EXPECT_NE(hl::Result().status, 0);
    bool ran = false;
    Dispatch([&] { ran = true; });
    EXPECT_FALSE(ran);
}
