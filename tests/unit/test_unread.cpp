// A read of the screen that fails is no colour: the last values stay, the readout shows a mark instead
// of digits, nothing is copied, and stderr says why once.
#include "Fixture.h"

#include <algorithm>

using namespace toolkit;

namespace {
// Everything the window shows of the value.
struct Shown {
    std::string r, g, b, clip;
    COLORREF preview, current, pixel;
    std::vector<COLORREF> view;
    bool operator==(const Shown&) const = default;
};
Shown Showing(Form1& f)
{
    return {f.tR.Text,
            f.tG.Text,
            f.tB.Text,
            f.ClipText,
            f.Picture2.BackColor,
            f.Shape2.FillColor,
            f.Sampled.PixelColor(),
            f.picEnlarge.Drawing().Pixels};
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

enum class Way { Pick, Tick, Nudge };

class ReadFails : public Started, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override
    {
        Started::SetUp();
        PaintUnique();
    }
    // Reads the point (x, y) the way under test: a whole pick that ends there, a tick of the refresh,
    // or the arrow key that steps the picked point onto it.
    void ReadAt(int x, int y)
    {
        switch (GetParam()) {
        case Way::Pick:
            PressOn(form->Picture2);
            MoveTo(x, y);
            Release();
            break;
        case Way::Tick:
            form->CursorPt = POINT{x, y};
            ASSERT_TRUE(hl::Tick(form->ZoomTime));
            break;
        case Way::Nudge:
            form->CursorPt = POINT{x - 1, y};
            hl::KeyDown(*form, vbKeyRight);
            break;
        }
        ASSERT_EQ(form->CursorPt.x, x);
        ASSERT_EQ(form->CursorPt.y, y);
    }
    // The user's ways of copying the value: the copy glyph, and in hexadecimal mode the background.
    void CopyBothWays()
    {
        Click(form->Copy);
        const POINT background{hl::ScreenOrigin(*form, *form).x + 2, hl::ScreenOrigin(*form, *form).y + 2};
        ASSERT_EQ(hl::HitTest(*form, background.x, background.y), form.get());
        MoveTo(background.x, background.y);
        hl::Press(*form);
        hl::Release(*form);
    }
};
} // namespace

TEST_P(ReadFails, TheLastValuesStayTheReadoutShowsTheMarkAndNothingIsCopied)
{
    ReadAt(100, 100);
    const Shown good = Showing(*form);
    ASSERT_EQ(good.clip, "100 100 64");

    hl::Screen().unreadable = true;
    ::testing::internal::CaptureStderr();
    ReadAt(200, 150);
    ReadAt(201, 150);
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(said), 1) << said; // once, not on every read
    EXPECT_NE(said.find("the scripted screen refuses"), std::string::npos) << said;

    EXPECT_TRUE(form->Sampled.Unread());
    Shown mark = good;
    mark.r = mark.g = mark.b = "--";
    mark.clip = "";
    EXPECT_EQ(Showing(*form), mark); // swatches, view and PixelColor as they were

    hl::Clipboard() = hl::ClipboardRecord{"kept", true, 0, 0};
    CopyBothWays();
    Click(form->Image1[0]); // hexadecimal
    EXPECT_EQ(form->tR.Text.Get(), "#------");
    CopyBothWays();
    EXPECT_EQ(hl::Clipboard().text, "kept");
    EXPECT_EQ(hl::Clipboard().clears + hl::Clipboard().sets, 0);

    // Readable again: all as usual, and nothing more said.
    hl::Screen().unreadable = false;
    ::testing::internal::CaptureStderr();
    ReadAt(300, 200);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(form->Sampled.Unread());
    EXPECT_EQ(form->tR.Text.Get(), "#2CC844");
    EXPECT_EQ(form->Picture2.BackColor.Get(), Unique(300, 200));
    EXPECT_EQ(form->Shape2.FillColor.Get(), Unique(300, 200));
    CopyBothWays();
    EXPECT_EQ(hl::Clipboard().text, "#2CC844");

    // A new failure after the recovery is said again.
    hl::Screen().unreadable = true;
    ::testing::internal::CaptureStderr();
    ReadAt(310, 200);
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Lines(said), 1) << said;
    EXPECT_EQ(form->tR.Text.Get(), "#------");
}

INSTANTIATE_TEST_SUITE_P(Ways, ReadFails, ::testing::Values(Way::Pick, Way::Tick, Way::Nudge));

TEST_F(Started, APointThatNoMonitorShowsIsNotRead)
{
    PaintUnique();
    hl::Screen().monitors = {{0, 0, 512, 768}, {600, 0, 424, 768}}; // nothing shows 512 to 599
    form->CursorPt = POINT{505, 300};
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    const Shown good = Showing(*form);
    ASSERT_FALSE(form->Sampled.Unread());

    // Both the point alone, with the view hidden, and the square around it, whose left part a monitor
    // shows.
    for (const bool zoom : {true, false}) {
        SCOPED_TRACE(zoom ? "view shown" : "view hidden");
        form->Zoom = zoom ? True : False;
        form->CursorPt = POINT{515, 300};
        ::testing::internal::CaptureStderr();
        form->ZoomTime_Timer();
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(form->Sampled.Unread());
        EXPECT_EQ(form->ClipText, "");
        EXPECT_EQ(form->Picture2.BackColor.Get(), good.preview);
        EXPECT_EQ(form->picEnlarge.Drawing().Pixels, good.view);
        if (zoom) {
            EXPECT_NE(said.find("no monitor"), std::string::npos) << said;
        }
    }
}

TEST_F(Started, APickThatEndsWhereNothingCouldBeReadKeepsTheCurrentSwatch)
{
    PaintUnique();
    const COLORREF current = form->Shape2.FillColor;
    PressOn(form->Picture2);
    MoveTo(40, 50);
    hl::Screen().unreadable = true;
    ::testing::internal::CaptureStderr();
    MoveTo(41, 50);
    Release();
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(40, 50));
    EXPECT_EQ(form->Picture2.BackColor.Get(), Unique(40, 50));
    EXPECT_EQ(form->Shape2.FillColor.Get(), current);
    EXPECT_EQ(form->tG.Text.Get(), "--");
}

TEST(UnreadStart, AScreenThatCannotBeReadAtAllIsSaidOnceAndTheWindowStartsShowingTheMark)
{
    hl::Reset();
    ConfigHome config;
    hl::Screen().unreadable = true;
    hl::Screen().why = "no source reads here";
    ::testing::internal::CaptureStderr();
    Form1 form;
    hl::Start(form);
    ASSERT_TRUE(hl::Tick(form.ZoomTime));
    const std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(hl::Result().ended);
    EXPECT_EQ(said, "swatchly: cannot read the screen's pixels (no source reads here); the readout shows that "
                    "nothing was read.\n");
    EXPECT_TRUE(form.Sampled.Unread());
    EXPECT_EQ(form.tR.Text.Get(), "--");
    EXPECT_EQ(form.ClipText, "");

    hl::Screen().unreadable = false;
    hl::Screen().Set(300, 300, RGB(1, 2, 3));
    ASSERT_TRUE(hl::Tick(form.ZoomTime));
    EXPECT_EQ(form.ClipText, "1 2 3");
}

TEST_F(Started, AValueWithAllBitsSetShowsTheMarkInBothModes)
{
    form->Sampled.Read(CLR_INVALID); // what GetPixel returns when it fails: never shown as 255 0 0
    form->DoVal();
    EXPECT_EQ(form->tR.Text.Get() + form->tG.Text.Get() + form->tB.Text.Get(), "------");
    form->Dmode = True;
    form->DoVal();
    EXPECT_EQ(form->tR.Text.Get(), "#------");
    EXPECT_EQ(form->ClipText, "");
}
