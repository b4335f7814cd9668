/*
 * Checks how the form's size, skin, tips and refresh timer follow its two switches, Dmode and
 * Zoom. Some tests set the switches directly and call SizeBox; others click the glyphs Image1[0]
 * and Image1[2], which flip the same switches and apply the layout. Look gathers the visible
 * results into one value so that two states can be compared as a whole.
 */
#include "Fixture.h"

using namespace toolkit;

namespace {
struct Look {
    float redWidth, redHeight, redFont, width;
    std::string skin, modeTip, zoomTip;
    bool timer;
    // The defaulted comparison takes in a member added to Look at once, but Of must fill it too,
    // in declaration order.
    bool operator==(const Look&) const = default;
};
Look Of(Form1& f)
{
    return {f.tR.Width,
            f.tR.Height,
            f.tR.FontSize,
            f.Width,
            f.Picture.Get()->Name,
            f.Image1[0].ToolTipText,
            f.Image1[2].ToolTipText,
            f.ZoomTime.Enabled != 0};
}
} // namespace

TEST_F(Started, SizeBoxOverBothModesAndBothLayouts)
{
    struct Case {
        Boolean dmode, zoom;
        float redWidth;
        float width;
        const char* skin;
        const char* zoomTip;
        bool timer;
    };
    // The window's width follows Zoom alone and the red field's width follows Dmode alone: 2100
    // twips is 140 pixels, 1050 is 70.
    const Case cases[] = {{0, -1, 300, 2100, "skin_expanded", "Hide Zoom Window", true},
                          {-1, -1, 900, 2100, "skin_expanded", "Hide Zoom Window", true},
                          {0, 0, 300, 1050, "skin_compact", "Show Zoom Window", false},
                          {-1, 0, 900, 1050, "skin_compact", "Show Zoom Window", false}};
    for (const Case& c : cases) {
        form->Dmode = c.dmode;
        form->Zoom = c.zoom;
        form->SizeBox();
        SCOPED_TRACE(std::to_string(c.dmode) + "/" + std::to_string(c.zoom));
        EXPECT_EQ(form->tR.Width.Get(), c.redWidth);
        EXPECT_EQ(form->tR.FontSize.Get(), 7);
        EXPECT_EQ(form->Width.Get(), c.width);
        EXPECT_EQ(form->Height.Get(), 1200);
        EXPECT_EQ(form->Picture.Get()->Name, c.skin);
        EXPECT_EQ(form->Image1[2].ToolTipText.Get(), c.zoomTip);
        EXPECT_EQ(form->ZoomTime.Enabled != 0, c.timer);
    }
}

TEST_F(Started, RedFieldKeepsItsLastHeightInHexMode)
{
    // 225 twips until decimal mode has once been applied, 165 from then on.
    form->Dmode = -1;
    form->SizeBox();
    EXPECT_EQ(form->tR.Height.Get(), 165) << "start-up already applied decimal mode";
    // Setting 225 by hand shows that SizeBox in hexadecimal mode leaves the height alone rather
    // than writing 165.
    form->tR.Height = 225;
    form->SizeBox();
    EXPECT_EQ(form->tR.Height.Get(), 225);
}

TEST_F(Started, EachToggleTwiceRestoresTheFirstStateAndTheTipsNameTheAction)
{
    for (Control* glyph : {static_cast<Control*>(&form->Image1[0]), static_cast<Control*>(&form->Image1[2])}) {
        const Look first = Of(*form);
        Click(*glyph);
        const Look second = Of(*form);
        EXPECT_NE(second, first);
        Click(*glyph);
        EXPECT_EQ(Of(*form), first);
    }
    Click(form->Image1[0]);
    EXPECT_EQ(form->Dmode, -1);
    EXPECT_EQ(form->Image1[0].ToolTipText.Get(), "RGB Mode");
    EXPECT_EQ(form->tR.Text.Get(), "#000000");
    Click(form->Image1[2]);
    EXPECT_EQ(form->Zoom, 0);
    EXPECT_EQ(form->Image1[2].ToolTipText.Get(), "Show Zoom Window");
}

TEST_F(Started, ShowingTheZoomWindowRedrawsTheViewAtOnce)
{
    hl::Screen().FillRect(290, 290, 21, 21, RGB(10, 200, 30));
    Click(form->Image1[2]);
    // The view is cleared while hidden, so the colour found below can only come from the redraw on
    // showing.
    form->picEnlarge.Cls();
    Click(form->Image1[2]);
    EXPECT_EQ(form->picEnlarge.Drawing().At(10, 20), RGB(10, 200, 30));
    EXPECT_EQ(Contexts(), 0);
}

TEST_F(Started, CompactLayoutClipsTheZoomControls)
{
    Click(form->Image1[2]);
    const POINT view = hl::Centre(*form, form->picEnlarge);
    // The view's centre lies beyond the compact window's 70 pixels, so hit testing finds nothing
    // there.
    EXPECT_EQ(hl::HitTest(*form, view.x, view.y), nullptr);
}
