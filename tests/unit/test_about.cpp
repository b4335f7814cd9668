#include "Fixture.h"
#include "toolkit/core/Backend.h"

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

// An end asked for by an event inside the box's loop (a click on the exit glyph, a handler that
// raises) never unwinds through the loop: the box is left, and the end runs once the handler that
// showed it is back, with the status the end calls for.
TEST_F(Started, AnEndAskedForWhileAMessageBoxShowsLeavesItsLoopAndEndsTheProgramFromItsCaller)
{
    struct Case {
        const char* what;
        std::function<void(Form1&)> event;
        int status;
        const char* error; // the description the end shows, if any
    };
    const std::vector<Case> cases{
        {"the exit command", [](Form1& f) { Dispatch([&] { f.Image1_Click(1); }); }, 0, nullptr},
        {"a handler that raises",
         [](Form1&) { Dispatch([] {
                          throw RaisedError{7, "test", "raised inside the box"};
                      }); }, 1,
         "raised inside the box"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hl::Reset();
        Launch();
        hl::Result().launchFails = true;
        Click(form->picEnlarge);
        bool returned = false; // the nested event came back to the box's loop, as a return, not a throw
        hl::WhileNextMessageShows([&] {
            c.event(*form);
            returned = true;
        });
        Click(form->Label2[0]);
        EXPECT_TRUE(returned);
        EXPECT_EQ(hl::Result().messages.size(), 1u);
        EXPECT_EQ(hl::Result().messagesLeft, 1);
        EXPECT_TRUE(hl::Result().ended);
        EXPECT_EQ(hl::Result().status, c.status);
        ASSERT_EQ(hl::Result().error.has_value(), c.error != nullptr);
        if (c.error) {
            EXPECT_EQ(hl::Result().error->Description, c.error);
        }
        Click(form->Copy); // nothing reaches the program once it ends
        EXPECT_EQ(hl::Clipboard().sets, 0);
    }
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
