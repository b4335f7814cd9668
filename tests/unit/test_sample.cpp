#include "Fixture.h"

#include "readout/ColorForms.h"
#include "toolkit/Menu.h"

using namespace toolkit;

namespace {
class Sample : public Started {
protected:
    void SetUp() override
    {
        Started::SetUp();
        PaintUnique();
    }
    void PickAt(int x, int y)
    {
        PressOn(form->Picture2);
        MoveTo(x, y);
        Release();
    }
    void Choose(const std::vector<std::string>& path)
    {
        hl::KeyDown(*form, vbKeyApps);
        ASSERT_TRUE(hl::Menu());
        ASSERT_TRUE(hl::ChooseMenuItem(path)) << path.back();
    }
    // The square of side 2 * reach + 1 round (cx, cy), painted from a function of the offsets.
    template <class F>
    void Paint(int cx, int cy, int reach, F colour)
    {
        for (int dy = -reach; dy <= reach; ++dy)
            for (int dx = -reach; dx <= reach; ++dx)
                hl::Screen().Set(cx + dx, cy + dy, colour(dx, dy));
    }
    std::string Tip() const { return form->Picture2.ToolTipText.Get(); }
};
const std::string Times = "\xD7"; // the multiplication sign, as the program's texts write it
// The mean of the 5 x 5 square of unique colours round a point, halves up.
COLORREF MeanOf(int cx, int cy)
{
    long r = 0, g = 0, b = 0;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int x = cx - 2; x <= cx + 2; ++x) {
            const COLORREF c = Unique(x, y);
            r += c & 0xFF;
            g += (c >> 8) & 0xFF;
            b += (c >> 16) & 0xFF;
        }
    return RGB(static_cast<int>((2 * r + 25) / 50), static_cast<int>((2 * g + 25) / 50), static_cast<int>((2 * b + 25) / 50));
}
} // namespace

// A dithered patch: the readout, both swatches, the copy and the recent colours take its mean; so does
// the refresh.
TEST_F(Sample, TheMeanOfTheSquareIsWhatEveryoneTakes)
{
    // Red 255 where dx + dy is even (5 of 9: 141.67, so 142), green 0 to 80 by tens (40), blue 200.
    const auto patch = [](int dx, int dy) { return RGB((dx + dy) % 2 == 0 ? 255 : 0, 30 * (dy + 1) + 10 * (dx + 1), 200); };
    Paint(300, 300, 1, patch);
    Choose({"Sample", "3 " + Times + " 3"});
    EXPECT_EQ(form->SampleSize, 3);
    PickAt(300, 300);
    const COLORREF mean = RGB(142, 40, 200);
    EXPECT_EQ(form->Sampled.PixelColor(), mean);
    EXPECT_EQ(form->Picture2.BackColor.Get(), mean);
    EXPECT_EQ(form->Shape2.FillColor.Get(), mean);
    EXPECT_EQ(form->tR.Text.Get(), "142");
    EXPECT_EQ(form->RecentColors.front(), mean);
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "142 40 200");
    EXPECT_NE(Tip().find("\nThe mean of 3 " + Times + " 3 pixels"), std::string::npos) << Tip();

    // The refresh follows the whole square: one more red above the middle makes 6 of 9.
    hl::Screen().Set(300, 299, RGB(255, 10, 200));
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->Sampled.PixelColor(), RGB(170, 40, 200));

    // 5 x 5 takes the ring round it too; 1 pixel is the middle alone again.
    Paint(300, 300, 2, [&](int dx, int dy) { return std::abs(dx) == 2 || std::abs(dy) == 2 ? RGB(0, 0, 0) : patch(dx, dy); });
    Choose({"Sample", "5 " + Times + " 5"});
    EXPECT_EQ(form->Sampled.PixelColor(), RGB(51, 14, 72)) << "at once; 1275 / 25, 360 / 25, 1800 / 25, halves up";
    Choose({"Sample", "1 pixel"});
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    EXPECT_EQ(form->Sampled.PixelColor(), patch(0, 0));
    EXPECT_EQ(Tip().find("The mean"), std::string::npos);
}

// One read of the screen takes the square, with the zoom view shown (its own read) or hidden.
TEST_F(Sample, TheSquareIsReadOnceAMove)
{
    form->SampleSize = 5;
    for (const bool zoom : {true, false}) {
        SCOPED_TRACE(zoom ? "zoom view shown" : "hidden");
        if ((form->Zoom == True) != zoom)
            Click(form->Image1[2]);
        PressOn(form->Picture2);
        MoveTo(300, 300);
        const long reads = hl::Screen().reads;
        MoveTo(301, 300);
        EXPECT_EQ(hl::Screen().reads - reads, 1) << "the square, its pixels from that read";
        Release();
        EXPECT_EQ(form->Sampled.PixelColor(), MeanOf(301, 300));
    }
}

// The zoom view outlines the square the mean is taken of, and nothing else changes in it.
TEST_F(Sample, TheZoomViewOutlinesTheSquare)
{
    form->CursorPt = POINT{300, 300};
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    const std::vector<COLORREF> plain = form->picEnlarge.Drawing().Pixels;
    form->SampleSize = 3;
    ASSERT_TRUE(hl::Tick(form->ZoomTime));
    const Surface& view = form->picEnlarge.Drawing();
    // At ZFact 10, 21 screen pixels over 58: the middle three are view pixels 24 to 32.
    int outline = 0;
    for (int y = 0; y < 58; ++y)
        for (int x = 0; x < 58; ++x) {
            const bool edge = ((x == 24 || x == 32) && y >= 24 && y <= 32) || ((y == 24 || y == 32) && x >= 24 && x <= 32);
            const bool changed = view.At(x, y) != plain[static_cast<std::size_t>(y) * 58 + x];
            if (changed && !edge)
                ADD_FAILURE() << "changed off the outline at " << x << "," << y;
            outline += changed;
        }
    EXPECT_GE(outline, 28) << "the four sides, the corners where the cross meets them aside";
}

// At the screen's corner, and beside a gap between two monitors, the mean is of the pixels that were
// read, and the tooltip says so; no failure is said, since nothing failed.
TEST_F(Sample, BesideWhatNoMonitorShowsTheMeanIsOfThePixelsRead)
{
    form->SampleSize = 3;
    // Four of nine at the corner: red 10, 11, 10, 11 is 10.5, up to 11; green 1 of 4 is 0.25, down to 0.
    Paint(1, 1, 1, [](int dx, int dy) { return RGB(10 + (dx + 1) % 2, dx == 0 && dy == 0 ? 1 : 0, 50); });
    ::testing::internal::CaptureStderr();
    PickAt(0, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(form->Sampled.Unread());
    EXPECT_EQ(form->Sampled.PixelColor(), RGB(11, 0, 50));
    EXPECT_NE(Tip().find("\nThe mean of the 4 of 9 pixels that could be read: the rest lie where no monitor shows"),
              std::string::npos)
        << Tip();

    // Two monitors with a gap of 100 pixels between them: whatever the screen holds there is not mixed in.
    hl::Screen().monitors = {{0, 0, 500, 768}, {600, 0, 424, 768}};
    form->SampleSize = 5;
    Paint(499, 300, 2, [](int dx, int) { return dx <= 0 ? RGB(20, 40, 60) : RGB(255, 255, 255); });
    ::testing::internal::CaptureStderr();
    PickAt(499, 300);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(form->Sampled.PixelColor(), RGB(20, 40, 60));
    EXPECT_NE(Tip().find("the 15 of 25 pixels"), std::string::npos) << Tip();
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "20 40 60");

    // The point itself in the gap: nothing read, however many neighbours a monitor shows.
    ::testing::internal::CaptureStderr();
    PickAt(500, 300);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(form->Sampled.Unread());
}

TEST_F(Sample, TheChoiceIsKeptAndAStrangeStoredOneIsOnePixel)
{
    Choose({"Sample", "5 " + Times + " 5"});
    hl::KeyDown(*form, vbKeyApps);
    EXPECT_NE(hl::FindMenuItem({"Sample", "5 " + Times + " 5"})->Checked, False);
    EXPECT_EQ(hl::FindMenuItem({"Sample", "1 pixel"})->Checked, False);
    hl::DismissMenu();
    Click(form->Image1[1]);
    ASSERT_TRUE(hl::Result().ended);
    EXPECT_EQ(StoredSetting("Sample"), "5");
    for (const auto& [stored, side] : std::initializer_list<std::pair<const char*, int>>{
             {"5", 5}, {" 3 ", 3}, {"1", 1}, {"4", 1}, {"7", 1}, {"-3", 1}, {"3x3", 1}, {"", 1}}) {
        hl::Reset();
        StoreSettings({{"Sample", stored}});
        Launch();
        EXPECT_EQ(form->SampleSize, side) << stored;
    }
}
