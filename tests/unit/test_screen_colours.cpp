/*
 * Checks how a screen's gamma ramp or colour profile is turned into what the window says about a
 * picked colour. The ScreenRamp test builds ramps by formula and feeds them straight to the
 * toolkit, with no window. The Altered tests start the form, pick one known pixel, then change the
 * scripted screen's alteration and tick the refresh timer, after which the tooltip and the menu
 * must tell the drawn colour from the shown one.
 */
#include "Fixture.h"

#include "readout/ColorForms.h"
#include "toolkit/Menu.h"
#include "toolkit/ScreenColours.h"
#include "toolkit/core/Ramp.h"

#include <cmath>
#include <vector>

using namespace toolkit;

namespace {
// A ramp of size entries: each channel 65535 * (i / (size - 1)) ^ gamma, times its scale.
struct Ramp {
    std::vector<std::uint16_t> r, g, b;
};
// Needs a size of at least 2, since it divides by size - 1, and scales from 0 to 1, since a larger
// product would not fit 16 bits.
Ramp Gamma(int size, double gamma, double scale = 1, double blueScale = 1)
{
    Ramp ramp;
    for (int i = 0; i < size; ++i) {
        const double v = std::pow(i / double(size - 1), gamma);
        ramp.r.push_back(static_cast<std::uint16_t>(std::lround(65535 * v * scale)));
        ramp.g.push_back(static_cast<std::uint16_t>(std::lround(65535 * v * scale)));
        ramp.b.push_back(static_cast<std::uint16_t>(std::lround(65535 * v * blueScale)));
    }
    return ramp;
}
// Red's length is passed for all three channels, so they must be equally long. The result is empty
// when the ramp is rejected.
std::optional<ShownTable> Table(const Ramp& ramp)
{
    return ramp::TableOf(ramp.r.data(), ramp.g.data(), ramp.b.data(), static_cast<int>(ramp.r.size()));
}
} // namespace

TEST(ScreenRamp, WhatARampShowsAndWhatMakesNoSense)
{
    // The identity, at the sizes servers use, and one that tops out at 65280 (i * 256): no alteration.
    for (const int size : {256, 1024, 4096}) {
        const auto identity = Table(Gamma(size, 1));
        ASSERT_TRUE(identity) << size;
        EXPECT_TRUE(ramp::Identity(*identity)) << size;
    }
    Ramp low = Gamma(256, 1);
    for (int i = 0; i < 256; ++i)
        low.r[i] = low.g[i] = low.b[i] = static_cast<std::uint16_t>(i * 256);
    ASSERT_TRUE(Table(low));
    EXPECT_TRUE(ramp::Identity(*Table(low)));

    // A night light: blue at 60 %; and a gamma of 2.2 on all three.
    const auto night = Table(Gamma(256, 1, 1, 0.6));
    ASSERT_TRUE(night);
    EXPECT_FALSE(ramp::Identity(*night));
    // Only blue is scaled: 255 * 0.6 = 153, while red and green come through unchanged.
    EXPECT_EQ(AsShown(*night, RGB(64, 128, 255)), RGB(64, 128, 153));
    const auto dark = Table(Gamma(1024, 2.2));
    ASSERT_TRUE(dark);
    EXPECT_EQ(AsShown(*dark, RGB(128, 255, 0)), RGB(56, 255, 0)) << "(128/255)^2.2 = 0.2195";

    // Answers that make no sense are none: a channel that falls (what a server that never set its
    // ramps answers), or a ramp of one entry.
    Ramp garbage = Gamma(256, 1);
    // Only green is spoilt, so one bad channel is enough to reject the whole ramp.
    garbage.g[1] = 45503;
    garbage.g[2] = 32711;
    EXPECT_FALSE(Table(garbage));
    const std::uint16_t one[1] = {65535};
    EXPECT_FALSE(ramp::TableOf(one, one, one, 1));
    // An all-zero ramp never falls, so a check for falling channels alone would let it through.
    const std::vector<std::uint16_t> zeros(256, 0);
    EXPECT_FALSE(ramp::TableOf(zeros.data(), zeros.data(), zeros.data(), 256)) << "memory never set";
}

namespace {
class Altered : public Started {
protected:
    // The pixel is set before the pick so that the pick reads it; the pointer then stays there for
    // the later ticks.
    void SetUp() override
    {
        Started::SetUp();
        hl::Screen().Set(40, 40, RGB(64, 128, 255));
        PressOn(form->Picture2);
        MoveTo(40, 40);
        Release();
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void Refresh() { ASSERT_TRUE(hl::Tick(form->ZoomTime)); }
    std::string Tip() const { return form->Picture2.ToolTipText.Get(); }
};
} // namespace

TEST_F(Altered, AGammaRampShowsTheColourAsTheScreenShowsItAndCopiesThat)
{
    EXPECT_EQ(Tip().find("gamma"), std::string::npos) << "nothing said while the screen alters nothing";
    hl::Screen().alteration.Ramp = true;
    // The blue of 255 becomes 153, hex 99, hence #408099 below.
    hl::Screen().alteration.Shown = Table(Gamma(256, 1, 1, 0.6));
    Refresh();
    EXPECT_NE(Tip().find("\nThe screen's gamma ramp shows it as #408099; the value is what was drawn"), std::string::npos)
        << Tip();
    hl::KeyDown(*form, vbKeyApps);
    ASSERT_TRUE(hl::FindMenuItem({"Shown as #408099"}));
    ASSERT_TRUE(hl::ChooseMenuItem({"Shown as #408099"}));
    EXPECT_EQ(hl::Clipboard().text, "#408099");
    EXPECT_EQ(form->RecentColors, std::vector<COLORREF>{RGB(64, 128, 255)}) << "what was drawn is kept, not this";
    Click(form->Copy);
    EXPECT_EQ(hl::Clipboard().text, "64 128 255") << "the copy is what was drawn";
}

TEST_F(Altered, AColourProfileIsSaidWithNothingToCopy)
{
    hl::Screen().alteration.Profile = true;
    Refresh();
    EXPECT_NE(Tip().find("\nA colour profile is set for the screen: it may show this colour otherwise"), std::string::npos)
        << Tip();
    hl::KeyDown(*form, vbKeyApps);
    const MenuItem* item = hl::FindMenuItem({"The screen's colour profile may show it otherwise"});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->Enabled, False);
    // A profile gives no table to compute a shown colour from, so not even the drawn value is
    // offered as one.
    EXPECT_FALSE(hl::FindMenuItem({"Shown as #4080FF"}));
    hl::DismissMenu();

    hl::Screen().alteration = {};
    Refresh();
    EXPECT_EQ(Tip().find("profile"), std::string::npos) << "gone when the system says so";
}
