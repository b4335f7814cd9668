/*
 * Drives the colour picker's form through hl's simulated pointer, keys, screen and clipboard, and
 * checks when its context menu opens, what it shows and what a choice does. Menu paints the screen
 * with colours that can be worked out from the coordinates, so a test can foretell what a pick
 * reads. Colours mostly reach the recent list by real picks, nudges and copies. The refresh is run
 * by hand with hl::Tick, so a test changes a pixel first, ticks, and then checks. MenuSettings
 * puts off the launch, because stored settings must be in place before the form reads them.
 */
#include "Fixture.h"

#include "readout/ColorForms.h"
#include "readout/ColorScience.h"
#include "settings/CRegistry.h"

#include <map>
#include <optional>

using namespace toolkit;

namespace {
// Shares the launched form of Started. The helpers that use ASSERT return void, as GoogleTest
// requires, and a fatal failure inside one leaves that helper alone: the calling test runs on.
class Menu : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        // Gives each point the colour that Unique(x, y) returns; the point (100, 100), for
        // example, later copies as "100 100 64".
        PaintUnique();
    }
    POINT Background() const
    {
        const POINT o = hl::ScreenOrigin(*form, *form);
        return POINT{o.x + 70, o.y + 3}; // the title strip: no control lies there
    }
    void RightClick(POINT at)
    {
        // The press carries no coordinates, so the pointer must be in place first: what lies under
        // it decides between background, swatch and hotspot.
        MoveTo(at.x, at.y);
        hl::Press(*form, vbRightButton);
        Release(vbRightButton);
    }
    // A pick that ends on a screen point.
    void PickAt(int x, int y, std::int16_t button = vbLeftButton)
    {
        // The press has to land on the swatch for the move to count as a pick. Both buttons work,
        // but a right press released without a move opens the menu instead.
        PressOn(form->Picture2, button);
        MoveTo(x, y);
        Release(button);
    }
    void Choose(const std::vector<std::string>& path)
    {
        // A menu that is already open is used as it stands. Tests rely on this to open the menu,
        // change the screen or the form, and then choose from what was shown before the change.
        if (!hl::Menu())
            ShowMenu();
        ASSERT_TRUE(hl::ChooseMenuItem(path)) << path.back();
        EXPECT_FALSE(hl::Menu()) << "a choice closes the menu";
    }
    void ShowMenu()
    {
        hl::KeyDown(*form, vbKeyApps);
        ASSERT_TRUE(hl::Menu());
    }
    std::vector<std::string> Captions(const std::vector<std::string>& path)
    {
        // Lists the entries one level below the path, with "-" for a separator. A path that leads
        // nowhere gives an empty list, so a comparison with the expected captions fails instead of
        // crashing. Paths are written without the "&" mark and without the part after the tab:
        // "Copy as" finds "&Copy as".
        std::vector<std::string> out;
        const MenuItem* item = hl::FindMenuItem(path);
        if (item)
            for (const MenuItem& i : item->Items)
                out.push_back(i.Separator ? "-" : i.Caption);
        return out;
    }
    // Returns a copy, so a list taken before an action can be compared with the one after it.
    std::vector<COLORREF> Recent() const { return form->RecentColors; }
};

// Writes a colour the way both the menu captions and the stored "Recent" value spell it, such as
// "#4080FF".
std::string Hex(COLORREF c) { return ColorText(c, cfHex); }
} // namespace

TEST_F(Menu, ARightClickOnTheBackgroundOpensItAtThePointerAndCopiesNothing)
{
    // With hexadecimal on, a left click here would fill the clipboard, so the zero count of sets
    // below shows that the right button does not take that path.
    Click(form->Image1[0]); // hexadecimal: a left click on the background copies
    const float left = form->Left, top = form->Top;
    RightClick(Background());
    ASSERT_TRUE(hl::Menu());
    // An empty position stands for the pointer's place; a menu opened by key carries a point of
    // its own.
    EXPECT_FALSE(hl::Menu()->at) << "at the pointer";
    EXPECT_EQ(hl::Clipboard().sets, 0);
    EXPECT_EQ(form->Left.Get(), left);
    EXPECT_EQ(form->Top.Get(), top);
    EXPECT_EQ(form->Dragging, 0);
    hl::DismissMenu();

    // A right drag still moves the window, and opens nothing.
    const POINT p = Background();
    MoveTo(p.x, p.y);
    hl::Press(*form, vbRightButton);
    MoveTo(p.x + 30, p.y + 10);
    Release(vbRightButton);
    // Positions are in twips, 15 to the pixel: a drag of 30 pixels adds 30 * 15 = 450.
    EXPECT_EQ(form->Left.Get(), left + 450);
    EXPECT_FALSE(hl::Menu());
}

TEST_F(Menu, OnTheSwatchTheRightButtonPicksWithAMoveAndOpensTheMenuWithout)
{
    PickAt(50, 60, vbRightButton);
    EXPECT_FALSE(hl::Menu());
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(50, 60));
    EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(50, 60));
    EXPECT_EQ(Recent(), std::vector<COLORREF>{Unique(50, 60)});

    // The same button without a move is a click. The state left by the pick above must survive it:
    // the window stays, the sampled colour is still that of (50, 60), and the list keeps its
    // single entry.
    const float left = form->Left;
    PressOn(form->Picture2, vbRightButton);
    Release(vbRightButton);
    EXPECT_TRUE(hl::Menu());
    EXPECT_EQ(form->Picking, 0);
    EXPECT_EQ(form->Left.Get(), left);
    EXPECT_EQ(Contexts(), 0);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(50, 60));
    EXPECT_EQ(Recent().size(), 1u) << "the click that opened the menu kept nothing";
}

TEST_F(Menu, ARightClickOnAHotspotOpensItAndLeavesTheHotspotAlone)
{
    // Each of these controls acts on a left click. The checks in the loop cover what those actions
    // would change: the end of the program, Dmode, Zoom, ZFact, the About panel and the clipboard.
    // The values expected are those of a fresh start, so one stray action also fails the rounds
    // after it.
    for (Control* c : std::initializer_list<Control*>{&form->Image1[0], &form->Copy, &form->Image1[1], &form->Image1[2],
                                                      &form->ZoomBut[0], &form->ZoomBut[1], &form->picEnlarge}) {
        SCOPED_TRACE(c->Name + std::to_string(c->Index));
        RightClick(hl::Centre(*form, *c));
        EXPECT_TRUE(hl::Menu());
        hl::DismissMenu();
        EXPECT_FALSE(hl::Result().ended);
        EXPECT_EQ(form->Dmode, 0);
        EXPECT_EQ(form->Zoom, -1);
        EXPECT_EQ(form->ZFact, 10);
        EXPECT_EQ(form->About.Visible, False);
        EXPECT_EQ(hl::Clipboard().sets, 0);
    }
    Click(form->Copy);
    EXPECT_FALSE(hl::Menu()) << "a left click is the hotspot's own";
    EXPECT_EQ(hl::Clipboard().sets, 1);
}

TEST_F(Menu, TheMenuKeyAndShiftF10OpenItBelowTheSwatch)
{
    // A shift of 0 stands for the menu key and the shift mask for Shift+F10, so the two rounds
    // cover both ways to open the menu without a mouse.
    for (const std::int16_t shift : {std::int16_t{0}, std::int16_t{vbShiftMask}}) {
        hl::KeyDown(*form, shift ? vbKeyF10 : vbKeyApps, shift);
        ASSERT_TRUE(hl::Menu());
        // The position must be present before it is read; a menu opened by key has no pointer
        // place to fall back on.
        ASSERT_TRUE(hl::Menu()->at);
        EXPECT_EQ(hl::Menu()->at->x, 5);
        EXPECT_EQ(hl::Menu()->at->y, 30);
        hl::DismissMenu();
    }
    hl::KeyDown(*form, vbKeyF10);
    EXPECT_FALSE(hl::Menu()) << "F10 alone";

    // The left button is still down here, so the key arrives in the middle of a pick and must be
    // ignored. Release ends the pick before the About panel is tried.
    PressOn(form->Picture2);
    hl::KeyDown(*form, vbKeyApps);
    EXPECT_FALSE(hl::Menu()) << "not during a pick";
    Release();
    Click(form->picEnlarge);
    ASSERT_NE(form->About.Visible, False);
    hl::KeyDown(*form, vbKeyApps);
    RightClick(hl::Centre(*form, form->About));
    EXPECT_FALSE(hl::Menu()) << "not over the About panel";
}

TEST_F(Menu, CopyAsShowsTheColourInEachFormAndCopiesTheOneChosen)
{
    // Three different channels make a swapped order visible. COLORREF holds red in the low byte:
    // 64 + 128 * 256 + 255 * 65536 = 16744512, while ARGB reads 0xFF4080FF. The HSL lightness is
    // (255 + 64) / 2 / 255, shown as 62.5% in the CSS form and rounded to 63% in the comma form.
    hl::Screen().Set(40, 40, RGB(64, 128, 255));
    PickAt(40, 40);
    ShowMenu();
    EXPECT_EQ(Captions({"Copy as"}), (std::vector<std::string>{"&Hex", "C&SS", "&Numbers", "C&ode"}));
    EXPECT_EQ(Captions({"Copy as", "Hex"}),
              (std::vector<std::string>{"#4080FF\tHex", "4080FF\tHex digits", "#4080FFFF\tHex with alpha"}));
    EXPECT_EQ(Captions({"Copy as", "CSS"}),
              (std::vector<std::string>{"rgb(64 128 255)\tCSS rgb", "hsl(219.9 100% 62.5%)\tCSS hsl",
                                        "oklch(62.7% 0.2005 262.18)\tOKLCH", "oklab(62.7% -0.0273 -0.1987)\tOKLab",
                                        "rgb(64, 128, 255)\tCSS rgb, commas", "hsl(220, 100%, 63%)\tHSL"}));
    EXPECT_EQ(Captions({"Copy as", "Numbers"}),
              (std::vector<std::string>{"64, 128, 255\tRGB", "0.251, 0.502, 1.000\tRGB 0 to 1",
                                        "hsv(220, 75%, 100%)\tHSV", "cmyk(75%, 50%, 0%, 0%)\tCMYK"}));
    EXPECT_EQ(Captions({"Copy as", "Code"}), (std::vector<std::string>{"0xFF4080FF\tARGB", "16744512\tCOLORREF"}));
    // Taken before the choice, because the check is on the difference: one clear for one copy.
    const int clears = hl::Clipboard().clears;
    Choose({"Copy as", "CSS", "hsl(220, 100%, 63%)"});
    EXPECT_EQ(hl::Clipboard().text, "hsl(220, 100%, 63%)");
    EXPECT_EQ(hl::Clipboard().clears, clears + 1) << "cleared first, as the copy glyph does";
    Choose({"Copy as", "CSS", "oklch(62.7% 0.2005 262.18)"});
    EXPECT_EQ(hl::Clipboard().text, "oklch(62.7% 0.2005 262.18)");

    // What the menu showed is what it copies, though the point reads another colour meanwhile.
    ShowMenu();
    // The tick lets the form read the new pixel while the menu is open. Had the menu worked from
    // the current colour, the copy would be 1 + 2 * 256 + 3 * 65536 = 197121.
    hl::Screen().Set(40, 40, RGB(1, 2, 3));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    Choose({"Copy as", "Code", "16744512"});
    EXPECT_EQ(hl::Clipboard().text, "16744512");
}

// The colour's name, and its contrast with the colour kept before it, head the menu and fill the
// preview's tooltip; each copies its figure and keeps no colour.
TEST_F(Menu, TheNameAndTheContrastWithTheColourKeptBeforeHeadTheMenuAndTheTooltip)
{
    const std::string tip = "Click and Hold Me to find a Color";
    EXPECT_EQ(form->Picture2.ToolTipText.Get(), tip) << "the start's black is no pick";
    ShowMenu();
    EXPECT_EQ(hl::Menu()->items.front().Caption, "&Copy as");
    hl::DismissMenu();

    hl::Screen().Set(40, 40, RGB(255, 255, 255));
    // This grey on white has a ratio of 4.54, just above the 4.5 that WCAG asks for AA and for AAA
    // large text, so it passes both but not plain AAA.
    hl::Screen().Set(50, 50, RGB(0x76, 0x76, 0x76));
    PickAt(40, 40);
    EXPECT_EQ(form->Picture2.ToolTipText.Get(), tip + "\nwhite, exactly") << "nothing kept before it";
    PickAt(50, 50);
    EXPECT_EQ(form->Picture2.ToolTipText.Get(),
              tip + "\nnear gray / grey\nWith #FFFFFF: 4.54:1 AA, AAA large, APCA Lc 71.6");
    ShowMenu();
    std::vector<std::string> head;
    for (const MenuItem& i : hl::Menu()->items)
        head.push_back(i.Separator ? "-" : i.Caption);
    // Cuts the list to the three figures, the separator and the first ordinary entry. A shorter
    // menu would be padded with empty strings and fail the comparison.
    head.resize(5);
    EXPECT_EQ(head, (std::vector<std::string>{"near gray / grey\tName", "4.54:1 AA, AAA large\tWCAG 2 with #FFFFFF",
                                              "Lc 71.6\tAPCA on #FFFFFF", "-", "&Copy as"}));
    const std::vector<COLORREF> kept = Recent();
    // What is copied is shorter than the caption: "near gray / grey" gives "gray", and the ratio
    // comes without its AA grades.
    Choose({"near gray / grey"});
    EXPECT_EQ(hl::Clipboard().text, "gray");
    Choose({"4.54:1 AA, AAA large"});
    EXPECT_EQ(hl::Clipboard().text, "4.54:1");
    Choose({"Lc 71.6"});
    EXPECT_EQ(hl::Clipboard().text, "Lc 71.6");
    EXPECT_EQ(Recent(), kept) << "a figure is no colour";

    // The same colour again leaves the contrast with the one before; the tip follows the refresh.
    PickAt(50, 50);
    EXPECT_NE(form->Picture2.ToolTipText.Get().find("With #FFFFFF"), std::string::npos);
    hl::Screen().Set(50, 50, RGB(100, 149, 237));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    const COLORREF cornflower = RGB(100, 149, 237), grey = RGB(0x76, 0x76, 0x76);
    // The order of the arguments matters for APCA, which tells text from background; the WCAG
    // ratio is the same both ways round.
    EXPECT_EQ(form->Picture2.ToolTipText.Get(),
              tip + "\ncornflowerblue, exactly\nWith #767676: " + RatioText(ContrastRatio(cornflower, grey)) +
                  " fails AA, APCA " + ApcaText(ApcaContrast(cornflower, grey)))
        << "the current colour as the text, the one kept before as its background";
    hl::Screen().unreadable = true;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(form->Picture2.ToolTipText.Get(), tip) << "no figures of a colour not read";
}

TEST_F(Menu, TheCopyGlyphCopiesTheFormChosenForIt)
{
    hl::Screen().Set(40, 40, RGB(64, 128, 255));
    PickAt(40, 40);
    ShowMenu();
    // Here the name stands before the tab and the value after it, the reverse of "Copy as". A path
    // into this submenu therefore names the form, such as "HSL", and stays valid whatever the
    // current colour is.
    EXPECT_EQ(Captions({"C button copies"}),
              (std::vector<std::string>{"Readout\t64 128 255", "-", "&Hex", "C&SS", "&Numbers", "C&ode"}));
    EXPECT_EQ(Captions({"C button copies", "CSS"})[5], "HSL\thsl(220, 100%, 63%)");
    EXPECT_NE(hl::FindMenuItem({"C button copies", "Readout"})->Checked, False);
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "64 128 255") << "by default, the readout's own form";

    Choose({"C button copies", "CSS", "HSL"});
    EXPECT_EQ(form->CopyFormat, cfHsl);
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "hsl(220, 100%, 63%)");
    Click(form->Image1[0]); // hexadecimal: the background click copies the same form
    // Emptied so that the text found below can come from the background click alone, not from the
    // copy glyph before it.
    hl::Clipboard() = {};
    const POINT p = Background();
    MoveTo(p.x, p.y);
    hl::Press(*form);
    Release();
    EXPECT_EQ(hl::Clipboard().text, "hsl(220, 100%, 63%)");
    ShowMenu();
    // The check mark moves with the choice: the old form must lose it as well as the new one gain
    // it.
    EXPECT_EQ(hl::FindMenuItem({"C button copies", "Readout"})->Checked, False);
    EXPECT_NE(hl::FindMenuItem({"C button copies", "CSS", "HSL"})->Checked, False);

    Choose({"C button copies", "Code", "ARGB"});
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "0xFF4080FF");
}

TEST_F(Menu, RecentColoursAreKeptNewestFirstNoTwoAlikeInARowAtMostSixteen)
{
    // Traced with the newest first: (10, 10); then (20, 20) before it; the repeated pick and the
    // copy add nothing; then (10, 10) once more. A colour may return later, but not directly after
    // itself.
    PickAt(10, 10);
    PickAt(20, 20);
    PickAt(20, 20);
    Click(form->Copy); // the same colour again
    PickAt(10, 10);
    EXPECT_EQ(Recent(), (std::vector<COLORREF>{Unique(10, 10), Unique(20, 20), Unique(10, 10)}));
    hl::KeyDown(*form, vbKeyRight); // a nudge after the pick keeps what it reads
    EXPECT_EQ(Recent().front(), Unique(11, 10));
    hl::Screen().Set(11, 10, RGB(7, 7, 7));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    Click(form->Copy); // a copy keeps the colour it copied
    EXPECT_EQ(Recent().front(), RGB(7, 7, 7));
    // Three from the picks, one from the nudge and one from the copy make five. Had the refresh
    // kept its colour too, the copy would have added nothing, so the list's front is checked after
    // the copy.
    EXPECT_EQ(Recent().size(), 5u) << "the refresh alone keeps nothing";

    // Twenty more picks on top of five make 25, so the nine oldest fall off, four of these picks
    // among them: x runs from 119 down to 104.
    for (int i = 0; i < 20; ++i)
        PickAt(100 + i, 50);
    ASSERT_EQ(Recent().size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Recent()[i], Unique(119 - i, 50));

    ShowMenu();
    const MenuItem* recent = hl::FindMenuItem({"Recent colours"});
    ASSERT_TRUE(recent);
    ASSERT_EQ(recent->Items.size(), 19u); // sixteen, a separator, the saving and the clearing
    EXPECT_EQ(recent->Items[0].Caption, Hex(Unique(119, 50)));
    // The entry carries the colour itself beside its caption, for the menu to draw.
    EXPECT_EQ(recent->Items[0].Swatch, Unique(119, 50));
    EXPECT_EQ(recent->Items[17].Caption, "&Save recent colours as...");
    EXPECT_EQ(recent->Items[18].Caption, "C&lear recent colours");
}

TEST_F(Menu, TheBlackOfTheStartIsNoPickAndIsNotKept)
{
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "0 0 0") << "copied, as ever";
    // A press and release without a move reads nothing, so the black of the start is still current
    // when the menu copies it. Neither this nor the copy before it may put it on the list.
    PressOn(form->Picture2);
    Release();
    Choose({"Copy as", "Hex", "#000000"});
    EXPECT_TRUE(Recent().empty());
    // The first refresh reads the starting point (300, 300); from then on a copy has a real colour
    // to keep.
    ASSERT_TRUE(hl::Tick(form->ZoomTime)); // now the point is read
    Click(form->Copy);
    EXPECT_EQ(Recent(), std::vector<COLORREF>{Unique(300, 300)});
}

TEST_F(Menu, ARecalledColourIsCurrentUntilTheScreenIsReadAgain)
{
    PickAt(100, 100);
    PickAt(200, 200);
    // The entry's own submenu offers this beside the copy forms. A recall sets every place that
    // shows the colour but leaves the point where the last pick put it.
    Choose({"Recent colours", Hex(Unique(100, 100)), "Use this colour"});
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(100, 100));
    EXPECT_EQ(form->tR.Text.Get(), "100");
    EXPECT_EQ(form->tB.Text.Get(), std::to_string((Unique(100, 100) >> 16) & 0xFF));
    EXPECT_EQ(form->Picture2.BackColor.Get(), Unique(100, 100));
    EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(100, 100));
    EXPECT_EQ(form->CursorPt.x, 200);
    EXPECT_EQ(form->CursorPt.y, 200);
    EXPECT_EQ(Recent(), (std::vector<COLORREF>{Unique(200, 200), Unique(100, 100)})) << "a recall keeps nothing";

    // The view still follows the point; the readout keeps the recalled colour.
    const long reads = hl::Screen().reads;
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_GT(hl::Screen().reads, reads);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(100, 100));
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "100 100 64");

    hl::KeyDown(*form, vbKeyDown); // a nudge reads the screen again
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(200, 201));
    // A second tick shows that the nudge has ended the hold for good: the refresh goes on with the
    // new point and does not bring the recalled colour back.
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(200, 201));

    // A recent colour copies in any form, without becoming the current one.
    Choose({"Recent colours", Hex(Unique(200, 200)), "CSS", "rgb(200, 200, 64)"});
    EXPECT_EQ(hl::Clipboard().text, "rgb(200, 200, 64)");
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(200, 201));
}

TEST_F(Menu, ClearRecentColoursEmptiesTheList)
{
    ShowMenu();
    EXPECT_EQ(hl::FindMenuItem({"Recent colours"})->Enabled, False) << "nothing kept yet";
    hl::DismissMenu();
    PickAt(10, 10);
    PickAt(20, 20);
    Choose({"Recent colours", "Clear recent colours"});
    EXPECT_TRUE(Recent().empty());
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(20, 20)) << "the current colour stays";
    PickAt(30, 30);
    EXPECT_EQ(Recent(), std::vector<COLORREF>{Unique(30, 30)});
}

TEST_F(Menu, AColourThatWasNotReadIsNeitherCopiedNorKeptButARecentOneComesBack)
{
    PickAt(10, 10);
    hl::Screen().unreadable = true;
    ::testing::internal::CaptureStderr();
    // A pick, a nudge and a copy, each over a screen that cannot be read: none of them may reach
    // the list or the clipboard.
    PickAt(20, 20);
    hl::KeyDown(*form, vbKeyRight);
    Click(form->Copy);
    ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(form->Sampled.Unread());
    EXPECT_EQ(Recent(), std::vector<COLORREF>{Unique(10, 10)});
    ShowMenu();
    EXPECT_EQ(hl::FindMenuItem({"Copy as"})->Enabled, False);
    // The colour of (10, 10) is the last one read, and a disabled parent must keep its entries
    // from being chosen.
    EXPECT_FALSE(hl::ChooseMenuItem({"Copy as", "Hex", Hex(Unique(10, 10))})) << "the last colour read is stale";
    EXPECT_EQ(hl::Clipboard().sets, 0);

    // A colour of the list was read before: it comes back as the current one, and copies.
    Choose({"Recent colours", Hex(Unique(10, 10)), "Use this colour"});
    EXPECT_FALSE(form->Sampled.Unread());
    EXPECT_EQ(form->tR.Text.Get(), "10");
    // The reads still fail during this tick, and the recalled colour must not be marked unread
    // again by it.
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->tR.Text.Get(), "10") << "held against the refresh, whose reads fail";
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "10 10 64");
}

namespace {
// For tests that decide what is stored before the form starts.
class MenuSettings : public Menu {
protected:
    // Replaces the SetUp of Menu without calling it, so nothing is launched here. A test stores
    // its settings and then calls Launch itself.
    void SetUp() override { hl::Reset(); }
    void Restart()
    {
        // Leaves through the form's own close glyph, since that is the way out on which the
        // settings are saved. Reset, painting and launch follow in that order, and the new form
        // reads what the old one stored.
        Click(form->Image1[1]);
        ASSERT_TRUE(hl::Result().ended);
        ASSERT_EQ(hl::Result().status, 0);
        hl::Reset();
        PaintUnique();
        Launch();
    }
};
} // namespace

TEST_F(MenuSettings, RecentColoursAndTheCopyFormSurviveARestartBesideWhatElseTheKeyHolds)
{
    // A value the program does not know, in the same key. A save has to leave it as it was.
    StoreSettings({{"ScreenCastToken", "a token of someone else's"}});
    Launch();
    PaintUnique();
    PickAt(10, 10);
    PickAt(20, 20);
    Choose({"C button copies", "Numbers", "CMYK"});
    const std::vector<COLORREF> kept = Recent();
    Restart();
    EXPECT_EQ(Recent(), kept);
    EXPECT_EQ(form->CopyFormat, cfCmyk);
    // The stored list is newest first, codes parted by one blank.
    EXPECT_EQ(StoredSetting("Recent"), Hex(kept[0]) + " " + Hex(kept[1]));
    EXPECT_EQ(StoredSetting("CopyFormat"), "cmyk");
    EXPECT_EQ(StoredSetting("ScreenCastToken"), "a token of someone else's");
    EXPECT_EQ(StoredSetting("ZFact"), "10") << "the five as before";
    EXPECT_EQ(StoredSetting("Dmode"), "False");

    Choose({"Recent colours", "Clear recent colours"});
    // A save that merged the cleared list with the stored one would bring the old colours back
    // here.
    Restart();
    EXPECT_TRUE(Recent().empty()) << "a cleared list stays cleared";
}

TEST_F(MenuSettings, AHostileValueTakesItsDefaultAloneAndAHistoryKeepsItsGoodEntries)
{
    const COLORREF red = RGB(255, 0, 0), lime = RGB(0, 255, 0), blue = RGB(64, 128, 255);
    std::string twenty;
    for (int i = 0; i < 20; ++i)
        twenty += Hex(RGB(i, 0, 0)) + " ";
    std::vector<COLORREF> firstSixteen;
    for (int i = 0; i < 16; ++i)
        firstSixteen.push_back(RGB(i, 0, 0));
    // Past 255 bytes: 32 codes, and 16 padded with blanks.
    std::string thirtyTwo, paddedSixteen;
    // Each code has seven characters, so 32 codes and 31 blanks make 255 bytes; the padded list
    // has 16 * 27 = 432. Both must still give their first sixteen colours.
    for (int i = 0; i < 32; ++i)
        thirtyTwo += (i ? " " : "") + Hex(RGB(i, 0, 0));
    for (int i = 0; i < 16; ++i)
        paddedSixteen += Hex(RGB(i, 0, 0)) + std::string(20, ' ');
    // Holds the stored text for both values and what the form should make of it. A nullopt leaves
    // the value out of the store, which differs from storing an empty text.
    struct Case {
        std::optional<std::string> recent;
        std::vector<COLORREF> colours;
        std::optional<std::string> format;
        std::int16_t copyFormat;
    };
    // A code counts when it is "#" and exactly six hex digits in either case, standing alone
    // between blanks or commas. Equal neighbours merge after the bad ones are dropped, so "#FF0000
    // #BAD #FF0000" gives one red. A form name may have blanks around it and any case, but a
    // number or a trailing comma falls back to cfReadout.
    const Case cases[] = {
        {std::nullopt, {}, std::nullopt, cfReadout},
        {"", {}, "", cfReadout},
        {"#4080ff", {blue}, "hsl", cfHsl},
        {"#4080FF junk #GGGGGG,#FF0000 4080FF #12345 #1234567 #FF0000X ,#00FF00,", {blue, red, lime}, " HSV ", cfHsv},
        {"#FF0000 #FF0000 #00FF00 #FF0000", {red, lime, red}, "Colorref", cfColorref},
        {"#FF0000 #BAD #FF0000", {red}, "readout", cfReadout},
        {twenty, firstSixteen, "5", cfReadout},
        {thirtyTwo, firstSixteen, "hsl" + std::string(300, ' '), cfHsl},
        {paddedSixteen, firstSixteen, std::string(300, ' ') + "cmyk", cfCmyk},
        {std::string(300, '#'), {}, "hexdigits,", cfReadout},
        {"\xff\xfe#00FF00", {}, std::string(1000, 'h'), cfReadout},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.recent ? c.recent->substr(0, 40) : "missing") + " / " + (c.format ? *c.format : "missing"));
        // Five good values go in beside the doubtful ones and are checked at the end of the round:
        // a bad neighbour must not reset them.
        std::map<std::string, std::string> values{
            {"Left", "3000"}, {"Top", "1500"}, {"Dmode", "True"}, {"Zoom", "False"}, {"ZFact", "5"}};
        if (c.recent)
            values["Recent"] = *c.recent;
        if (c.format)
            values["CopyFormat"] = *c.format;
        // Starts each round without a store, so that nothing an earlier round wrote can take part.
        std::filesystem::remove(config.StoreFile());
        StoreSettings(values);
        hl::Reset();
        Launch();
        EXPECT_EQ(Recent(), c.colours);
        EXPECT_EQ(form->CopyFormat, c.copyFormat);
        EXPECT_EQ(form->Left.Get(), 3000);
        EXPECT_EQ(form->Top.Get(), 1500);
        EXPECT_EQ(form->Dmode, -1);
        EXPECT_EQ(form->Zoom, 0);
        EXPECT_EQ(form->ZFact, 5);
        EXPECT_FALSE(hl::Result().ended);
    }
}

// Another instance (a pick from the command line) keeps colours while the window runs: the window's
// save keeps them beside its own, its own on top; a list the user cleared drops only what the window
// had shown.
TEST_F(MenuSettings, TheSaveKeepsTheColoursAnotherInstanceKeptMeanwhile)
{
    const COLORREF one = RGB(1, 1, 1), two = RGB(2, 2, 2), three = RGB(3, 3, 3);
    StoreSettings({{"Recent", Hex(one)}});
    Launch();
    PaintUnique();
    PickAt(10, 10);
    // Plays the other instance by writing the store while the window is open. The colour one is in
    // both lists, yet the merged list must hold it once.
    StoreSettings({{"Recent", Hex(two) + " " + Hex(one)}});
    PickAt(20, 20);
    Restart();
    EXPECT_EQ(Recent(), (std::vector<COLORREF>{Unique(20, 20), Unique(10, 10), two, one}));

    // The colour three arrives after the launch, so the window has never shown it. The clearing
    // therefore drops the four older colours and spares this one.
    StoreSettings({{"Recent", Hex(three) + " " + StoredSetting("Recent")}});
    Choose({"Recent colours", "Clear recent colours"});
    PickAt(30, 30);
    Restart();
    EXPECT_EQ(Recent(), (std::vector<COLORREF>{Unique(30, 30), three}));
}
