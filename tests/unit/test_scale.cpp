// The window at a desktop scale of 2: every control twice as large in device pixels, reads still of the
// device pixel under the pointer, stored positions meaning the same place at every scale.
#include "Fixture.h"

#include "settings/CRegistry.h"
#include "toolkit/core/Backend.h"

#include <array>
#include <cmath>

using namespace toolkit;

namespace {
class Scaled : public Started {
protected:
    void SetUp() override
    {
        hl::Reset();
        contextsBefore = toolkit::gdi::LiveScreenContexts();
        backend::SetWindowScale(2);
    }
};
} // namespace

TEST(WholeScale, TheDesktopsScaleRoundsToAWholeFactorHalvesUp)
{
    const std::pair<double, int> cases[] = {{0, 1},    {0.5, 1}, {1, 1},   {1.25, 1}, {1.49, 1}, {1.5, 2},
                                            {1.75, 2}, {2, 2},   {2.5, 3}, {3, 3},    {1e9, 16}, {std::nan(""), 1}};
    for (const auto& [desktop, whole] : cases)
        EXPECT_EQ(backend::WholeScale(desktop), whole) << desktop;
}

TEST_F(Scaled, EveryControlAndHotspotIsTwiceAsLargeInDevicePixels)
{
    Launch();
    EXPECT_EQ(form->PixelWidth(), 280);
    EXPECT_EQ(form->PixelHeight(), 160);
    // The hotspots over the skin's glyphs, at twice their places of a scale of 1.
    const std::pair<Control*, std::array<int, 4>> at1[] = {
        {&form->Image1[0], {3, 68, 9, 9}},  {&form->Copy, {14, 67, 10, 10}},      {&form->Image1[1], {47, 68, 9, 9}},
        {&form->Image1[2], {58, 68, 9, 9}}, {&form->ZoomBut[0], {78, 69, 11, 8}}, {&form->ZoomBut[1], {121, 69, 13, 9}},
        {&form->Picture2, {5, 15, 60, 15}}, {&form->picEnlarge, {76, 6, 58, 58}}, {&form->tR, {5, 53, 20, 11}}};
    for (const auto& [c, r] : at1) {
        EXPECT_EQ(c->PixelLeft(), 2 * r[0]) << c->Name << c->Index;
        EXPECT_EQ(c->PixelTop(), 2 * r[1]) << c->Name << c->Index;
        EXPECT_EQ(c->PixelWidth(), 2 * r[2]) << c->Name << c->Index;
        EXPECT_EQ(c->PixelHeight(), 2 * r[3]) << c->Name << c->Index;
        // What the pointer finds at the middle of each is that control.
        const POINT p = hl::Centre(*form, *c);
        EXPECT_EQ(hl::HitTest(*form, p.x, p.y), c) << c->Name << c->Index;
    }
    Click(form->Image1[2]);
    EXPECT_EQ(form->PixelWidth(), 140) << "the compact layout";
}

TEST_F(Scaled, APickReadsTheDevicePixelAndTheWindowStandsTwiceAsFarFromThePointer)
{
    Launch();
    PaintUnique();
    PressOn(form->Picture2);
    MoveTo(301, 201);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(301, 201));
    const POINT corner = hl::ScreenOrigin(*form, *form);
    EXPECT_EQ(corner.x, 301 + 40);
    EXPECT_EQ(corner.y, 201 + 40);
    // Near the screen's far corner it goes to the other side, as far away.
    MoveTo(1000, 750);
    EXPECT_EQ(form->Sampled.PixelColor(), Unique(1000, 750));
    const POINT other = hl::ScreenOrigin(*form, *form);
    EXPECT_EQ(other.x + 280, 1000 - 40);
    EXPECT_EQ(other.y + 160, 750 - 40);
    Release();
}

TEST_F(Scaled, TheZoomViewFillsItsLargerSquareWithTheSameScreenSquare)
{
    Launch();
    PaintUnique();
    PressOn(form->Picture2);
    MoveTo(500, 400);
    Release();
    const Surface& view = form->picEnlarge.Drawing();
    ASSERT_EQ(view.Width, 116);
    ASSERT_EQ(view.Height, 116);
    // 21 screen pixels across 116: the corners are the square's corners, the middle its centre,
    // which the cross marks.
    EXPECT_EQ(view.At(2, 113), Unique(490, 410));
    EXPECT_EQ(view.At(113, 2), Unique(510, 390));
    EXPECT_EQ(view.At(56, 59), Unique(500, 400)) << "the centre block, beside the cross";
    EXPECT_NE(view.At(58, 58), Unique(500, 400)) << "the cross crosses at the centre";
}

TEST_F(Scaled, PositionsAreStoredAtFifteenTwipsToADevicePixelWhateverTheScale)
{
    // As a run at a scale of 1 left them: device pixel (200, 100).
    StoreSettings({{"Left", "3000"}, {"Top", "1500"}});
    Launch();
    EXPECT_EQ(hl::ScreenOrigin(*form, *form).x, 200);
    EXPECT_EQ(hl::ScreenOrigin(*form, *form).y, 100);
    form->Left = 400 * TwipsPerPixel;
    form->Top = 300 * TwipsPerPixel;
    Click(form->Image1[1]);
    EXPECT_EQ(StoredSetting("Left"), "6000");
    EXPECT_EQ(StoredSetting("Top"), "4500");
}

TEST_F(Scaled, AScaleChangedWhileRunningKeepsTheWindowsPlaceAndRescalesItsControls)
{
    Launch();
    form->Left = 123 * TwipsPerPixel;
    form->Top = 45 * TwipsPerPixel;
    backend::SetWindowScale(1);
    EXPECT_EQ(hl::ScreenOrigin(*form, *form).x, 123);
    EXPECT_EQ(hl::ScreenOrigin(*form, *form).y, 45);
    EXPECT_EQ(form->PixelWidth(), 140);
    EXPECT_EQ(form->Copy.PixelLeft(), 14);
    backend::SetWindowScale(3);
    EXPECT_EQ(hl::ScreenOrigin(*form, *form).x, 123);
    EXPECT_EQ(form->PixelWidth(), 420);
    EXPECT_EQ(form->Copy.PixelLeft(), 42);
}
