#include "Fixture.h"

using namespace toolkit;

namespace {
const std::vector<std::string> Web{"xdg-open", "https://norvane.example/swatchly/"};
const std::vector<std::string> Mail{"xdg-open", "mailto:support@norvane.example"};
} // namespace

TEST_F(Started, AClickOnTheViewOpensThePanelAndStopsTheRefresh)
{
    Click(form->picEnlarge);
    EXPECT_EQ(form->About.Visible, True);
    EXPECT_EQ(form->ZoomTime.Enabled, False);
    EXPECT_EQ(form->Width.Get(), 2100);
    EXPECT_FALSE(hl::Tick(form->ZoomTime));
}

TEST_F(Started, WhileThePanelIsOpenNothingElseTakesAClick)
{
    Click(form->picEnlarge);
    const float left = form->Left;
    for (Control* c : {static_cast<Control*>(&form->Copy), static_cast<Control*>(&form->Image1[0]),
                       static_cast<Control*>(&form->Image1[1]), static_cast<Control*>(&form->Image1[2]),
                       static_cast<Control*>(&form->ZoomBut[0]), static_cast<Control*>(&form->Picture2),
                       static_cast<Control*>(&form->picEnlarge)}) {
        const POINT p = hl::Centre(*form, *c);
        const Control* hit = hl::HitTest(*form, p.x, p.y);
        EXPECT_TRUE(hit == &form->About || (hit && hit->Container == &form->About)) << c->Name;
    }
    // A press and drag where the background was.
    const POINT o = hl::ScreenOrigin(*form, *form);
    MoveTo(o.x + 70, o.y + 3);
    hl::Press(*form);
    MoveTo(o.x + 100, o.y + 30);
    Release();
    EXPECT_EQ(form->Left.Get(), left);
    EXPECT_EQ(form->Dragging, 0);
    // And where the swatch was: no pick starts.
    const POINT swatch = hl::Centre(*form, form->Picture2);
    MoveTo(swatch.x, swatch.y);
    hl::Press(*form);
    MoveTo(10, 10);
    EXPECT_EQ(form->Picking, 0);
    Release();
    EXPECT_EQ(form->Left.Get(), left);
}

TEST_F(Started, WebAndMailStartOneProcessEachTimeAndThePanelStaysOpen)
{
    Click(form->picEnlarge);
    Click(form->Label2[0]);
    Click(form->Label2[1]);
    Click(form->Label2[0]);
    EXPECT_EQ(hl::Result().launches, (std::vector<std::vector<std::string>>{Web, Mail, Web}));
    EXPECT_EQ(form->About.Visible, True);
}

TEST_F(Started, ACommandThatCannotStartIsReportedAndThePickerGoesOn)
{
    hl::Result().launchFails = true;
    Click(form->picEnlarge);
    Click(form->Label2[0]);
    EXPECT_FALSE(hl::Result().ended);
    ASSERT_EQ(hl::Result().messages.size(), 1u);
    EXPECT_EQ(hl::Result().messages[0], "File not found: xdg-open");
    Click(form->Label2[2]);
    EXPECT_EQ(form->About.Visible, False);
}

TEST_F(Started, OkayRestoresTheLayoutAndTheRefreshAndRedrawsTheView)
{
    Click(form->picEnlarge);
    hl::Screen().FillRect(280, 280, 41, 41, RGB(200, 10, 10));
    form->picEnlarge.Cls();
    Click(form->Label2[2]);
    EXPECT_EQ(form->About.Visible, False);
    EXPECT_EQ(form->ZoomTime.Enabled, True);
    EXPECT_EQ(form->picEnlarge.Drawing().At(10, 20), RGB(200, 10, 10));
    EXPECT_TRUE(hl::Tick(form->ZoomTime));
}

TEST_F(Started, HoveringAFaceShowsTheHand)
{
    Click(form->picEnlarge);
    form->Label2[0].MouseIcon = nullptr;
    const POINT p = hl::Centre(*form, form->Label2[0]);
    MoveTo(p.x, p.y);
    ASSERT_TRUE(form->Label2[0].MouseIcon.Get());
    EXPECT_EQ(form->Label2[0].MouseIcon.Get()->Name, "hand");
}

TEST(CommandLines, BecomeAnArgumentVectorNeverAShellLine)
{
    EXPECT_EQ(CommandArguments("Explorer https://norvane.example/swatchly/"), Web);
    // Whatever the rest of the line holds, it stays one argument.
    EXPECT_EQ(CommandArguments("Explorer mailto:a@b.c; rm -rf ~ $(x)"),
              (std::vector<std::string>{"xdg-open", "mailto:a@b.c; rm -rf ~ $(x)"}));
}
