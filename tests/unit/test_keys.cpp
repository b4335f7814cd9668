// Every action by a key: the pick from the focused swatch, the menu's commands by the keys it shows,
// Escape on the About panel; and what a screen reader is told of the readout.
#include "Fixture.h"

#include "toolkit/Menu.h"

#include <functional>
#include <ostream>

using namespace toolkit;

namespace {

std::string Decimal(COLORREF c)
{
    return std::to_string(c & 0xFF) + " " + std::to_string((c >> 8) & 0xFF) + " " + std::to_string(c >> 16);
}

class Keys : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        PaintUnique();
        form->CursorPt = POINT{300, 200};
    }
    void OnSwatch(std::int16_t key, std::int16_t shift = 0) { hl::KeyDown(*form, form->Picture2, key, shift); }
    void Key(std::int16_t key, std::int16_t shift = 0) { hl::KeyDown(*form, key, shift); }
    std::string Readout() const { return form->tR.Text.Get() + " " + form->tG.Text.Get() + " " + form->tB.Text.Get(); }
};

// Started by Enter or Space, taken by either: the point moves by the arrows with the window beside it,
// the swatches and the recent colours take the colour only when it is taken.
TEST_F(Keys, APickFromTheSwatchMovesByTheArrowsAndIsTakenByEnterOrSpace)
{
    for (std::int16_t start : {vbKeyReturn, vbKeySpace}) {
        for (std::int16_t take : {vbKeyReturn, vbKeySpace}) {
            SCOPED_TRACE(std::to_string(start) + " then " + std::to_string(take));
            const POINT from = form->CursorPt;
            const float left = form->Left, top = form->Top;
            const COLORREF current = form->Shape2.FillColor;
            OnSwatch(start);
            ASSERT_EQ(form->Picking, True);
            EXPECT_TRUE(hl::KeyboardTaken());
            EXPECT_EQ(Readout(), Decimal(Unique(from.x, from.y)));
            EXPECT_NE(form->Left.Get(), left); // beside the point, off it

            Key(vbKeyRight, vbShiftMask);
            Key(vbKeyDown);
            const POINT to{from.x + 10, from.y + 1};
            EXPECT_EQ(form->CursorPt.x, to.x);
            EXPECT_EQ(form->CursorPt.y, to.y);
            EXPECT_EQ(Readout(), Decimal(Unique(to.x, to.y)));
            EXPECT_EQ(form->Picture2.BackColor.Get(), Unique(to.x, to.y));
            EXPECT_EQ(form->Shape2.FillColor.Get(), current);
            // The pointer is no part of it: a move of the mouse meanwhile reads nothing.
            MoveTo(700, 500);
            EXPECT_EQ(Readout(), Decimal(Unique(to.x, to.y)));

            Key(take);
            EXPECT_EQ(form->Picking, 0);
            EXPECT_FALSE(hl::KeyboardTaken());
            EXPECT_EQ(form->Left.Get(), left);
            EXPECT_EQ(form->Top.Get(), top);
            EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(to.x, to.y));
            ASSERT_FALSE(form->RecentColors.empty());
            EXPECT_EQ(form->RecentColors.front(), Unique(to.x, to.y));
            EXPECT_EQ(Contexts(), 0);
        }
    }
}

TEST_F(Keys, EscapeCancelsAPickFromTheSwatch)
{
    const std::string before = Readout();
    const COLORREF current = form->Shape2.FillColor;
    OnSwatch(vbKeyReturn);
    Key(vbKeyLeft, vbShiftMask);
    Key(vbKeyEscape);
    EXPECT_EQ(form->Picking, 0);
    EXPECT_FALSE(hl::KeyboardTaken());
    EXPECT_EQ(form->CursorPt.x, 300);
    EXPECT_EQ(Readout(), before);
    EXPECT_EQ(form->Shape2.FillColor.Get(), current);
    EXPECT_TRUE(form->RecentColors.empty());
    EXPECT_EQ(Contexts(), 0);
}

TEST_F(Keys, TheSwatchPassesOtherKeysToTheWindow)
{
    OnSwatch(vbKeyRight); // a nudge, as on the window
    EXPECT_EQ(form->Picking, 0);
    EXPECT_EQ(form->CursorPt.x, 301);
    EXPECT_EQ(Readout(), Decimal(Unique(301, 200)));
    hl::Click(*form, form->picEnlarge);
    OnSwatch(vbKeyReturn); // under the About panel no pick starts
    EXPECT_EQ(form->Picking, 0);
}

// Each command the menu lists names its key after the tab, and that key does what the item does.
struct Command {
    const char* item; // the caption before the tab, without its access key
    const char* keyName;
    std::int16_t key, shift;
    std::function<bool(Form1&)> done;
};
void PrintTo(const Command& c, std::ostream* os) { *os << c.item; }

const Command Commands[] = {
    {"HEX Mode", "M", vbKeyM, 0, [](Form1& f) { return f.Dmode == True && f.tR.Text.Get()[0] == '#'; }},
    {"Hide Zoom Window", "Z", vbKeyZ, 0, [](Form1& f) { return f.Zoom == 0 && f.Width.Get() == 1050; }},
    {"Zoom In", "+", vbKeyAdd, 0, [](Form1& f) { return f.ZFact == 5; }},
    {"Zoom Out", "-", vbKeySubtract, 0, [](Form1& f) { return f.ZFact == 15; }},
    {"About Swatchly...", "F1", vbKeyF1, 0, [](Form1& f) { return f.About.Visible == True; }},
    {"Copy To Clipboard", "Ctrl+C", vbKeyC, vbCtrlMask,
     [](Form1& f) { return hl::Clipboard().text == Decimal(Unique(300, 200)) && f.ClipText == hl::Clipboard().text; }},
    {"Exit Swatchly", "Ctrl+Q", vbKeyQ, vbCtrlMask, [](Form1&) { return hl::Result().ended; }},
};

class MenuCommand : public Keys, public ::testing::WithParamInterface<Command> {
protected:
    void SetUp() override
    {
        Keys::SetUp();
        Key(vbKeyRight);
        Key(vbKeyLeft); // the point read: (300, 200)
    }
};

TEST_P(MenuCommand, ItsKeyDoesWhatTheMenuItemDoes)
{
    const Command& c = GetParam();
    Key(vbKeyApps);
    const MenuItem* item = hl::FindMenuItem({c.item});
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Caption.substr(item->Caption.find('\t') + 1), c.keyName);
    ASSERT_TRUE(hl::ChooseMenuItem({c.item}));
    EXPECT_TRUE(c.done(*form)) << "by the menu";

    SetUp(); // started afresh
    Key(c.key, c.shift);
    EXPECT_TRUE(c.done(*form)) << "by the key";
}

INSTANTIATE_TEST_SUITE_P(Commands, MenuCommand, ::testing::ValuesIn(Commands));

TEST_F(Keys, AKeyWithoutItsCtrlIsNotItsCommand)
{
    Key(vbKeyQ);
    Key(vbKeyC);
    EXPECT_FALSE(hl::Result().ended);
    EXPECT_EQ(hl::Clipboard().sets, 0);
}

TEST_F(Keys, EscapeClosesTheAboutPanelAsItsOkayFace)
{
    Key(vbKeyF1);
    ASSERT_EQ(form->About.Visible, True);
    Key(vbKeyM); // the panel takes no other key
    EXPECT_EQ(form->Dmode, 0);
    Key(vbKeyEscape);
    EXPECT_EQ(form->About.Visible, False);
    EXPECT_EQ(form->ZoomTime.Enabled, form->Zoom);
}

// The swatch that picks says the colour as a reader speaks it, and the red field names what it shows.
TEST_F(Keys, TheSwatchSaysTheColourAndTheFieldsTheirParts)
{
    Key(vbKeyRight);
    const COLORREF c = Unique(301, 200);
    EXPECT_EQ(form->Picture2.AccessibleDescription.Get(), "red " + std::to_string(c & 0xFF) + ", green " +
                                                              std::to_string((c >> 8) & 0xFF) + ", blue " +
                                                              std::to_string(c >> 16));
    EXPECT_EQ(form->tR.AccessibleName.Get(), "Red");
    Key(vbKeyM);
    EXPECT_EQ(form->Picture2.AccessibleDescription.Get(), form->ClipText);
    EXPECT_EQ(form->tR.AccessibleName.Get(), "Colour code");
    form->RecallColor(RGB(1, 2, 3)); // a recent colour used again
    EXPECT_EQ(form->Picture2.AccessibleDescription.Get(), "#010203");
    hl::Screen().unreadable = true;
    Key(vbKeyRight);
    EXPECT_EQ(form->Picture2.AccessibleDescription.Get(), "not read");
}

} // namespace
