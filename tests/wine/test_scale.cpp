// The Windows program under Wine with the desktop at 200 % (LogPixels 192, which a DPI-aware program
// sees as the monitor's DPI): twice as large, the skin crisp, every hotspot over its glyph, the pick
// still of the device pixel under the pointer, and stored positions in the same place as at 100 %.
#include "Glyphs.h"
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <iterator>
#include <string>
#include <vector>

using namespace xtest;
using namespace winetest;

namespace {

// The expanded skin as the resources hold it (a 24-bit bottom-up bitmap), each pixel a 2 x 2 block.
std::vector<Rgb> SkinTimesTwo()
{
    std::ifstream in(std::string(SWATCHLY_SOURCE_DIR) + "/resources/skin_expanded.bmp", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    const int width = 140, height = 80;
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    std::vector<Rgb> two(4 * width * height);
    for (int y = 0; y < 2 * height; ++y)
        for (int x = 0; x < 2 * width; ++x) {
            const std::size_t at = 54 + (height - 1 - y / 2) * stride + (x / 2) * 3;
            two[y * 2 * width + x] = {static_cast<unsigned char>(bytes.at(at + 2)),
                                      static_cast<unsigned char>(bytes.at(at + 1)),
                                      static_cast<unsigned char>(bytes.at(at))};
        }
    return two;
}

class WineAt200 : public ::testing::Test {
protected:
    WineAt200()
    {
        FillRoot({0x20, 0x20, 0x20});
        prefix.Run("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d 192 /f");
    }
    void Click(const WineProgram& app, at::Pt p) const { app.ClickAt(2 * p.x, 2 * p.y); }
    WindowManager windowManager;
    WinePrefix prefix;
};

} // namespace

TEST_F(WineAt200, TheWindowIsTwiceAsLargeCrispAndPicksTheDevicePixelUnderThePointer)
{
    // Where a run at 100 % left it: device pixel (100, 50).
    prefix.SetSetting("Left", "REG_SZ", "1500");
    prefix.SetSetting("Top", "REG_SZ", "750");
    const int x = 301, y = 201;
    const Rgb colour{0xA1, 0xB2, 0xC3};
    PaintRoot(x - 1, y - 1, 3, 3, {0x0F, 0x0F, 0x0F});
    PaintRoot(x, y, 1, 1, colour);
    PaintRoot(x / 2, y / 2, 2, 2, {0x00, 0xF0, 0x00});
    PaintRoot(x * 2, y * 2, 2, 2, {0x00, 0x00, 0xF0});
    WineProgram app(prefix);
    EXPECT_TRUE(WindowAt(app, 100, 50)) << "the stored place, in device pixels as at 100 %";
    const Geometry rest = app.WindowGeometry();
    EXPECT_EQ(rest.width, 280);
    EXPECT_EQ(rest.height, 160);

    // The skin where no control lies, the title strip and the row of glyphs, is the 100 % skin
    // scaled by two: no pixel blended.
    MovePointer(0, 0);
    const std::vector<Rgb> skin = SkinTimesTwo();
    for (const auto& [top, rows] : {std::pair{0, 10}, std::pair{132, 28}})
        EXPECT_TRUE(ShowsRows(rest, skin, 280, top, rows)) << "skin rows from " << top;

    MovePointer(rest.x + 2 * at::Preview.x, rest.y + 2 * at::Preview.y);
    ButtonDown();
    MovePointer(x + 60, y + 60);
    // The window off the point first: two moves taken as one would read the point through the window
    // still lying over it.
    WindowAt(app, x + 100, y + 100);
    MovePointer(x, y);
    // Beside the pointer by twice the gap of 100 %, clear of the largest square the view reads.
    EXPECT_TRUE(WindowAt(app, x + 40, y + 40)) << app.WindowGeometry().x << "," << app.WindowGeometry().y;
    EXPECT_TRUE(WaitFor([&] { return PixelAt(x + 40 + 2 * at::Preview.x, y + 40 + 2 * at::Preview.y) == colour; }))
        << "the preview shows the device pixel under the pointer";
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y));
    EXPECT_TRUE(WaitFor([&] {
        Click(app, at::CopyGlyph);
        return Clipboard() == Decimal(colour);
    })) << Clipboard();
}

TEST_F(WineAt200, EveryHotspotLiesOverItsGlyphAndThePlaceIsStoredAsAt100)
{
    PaintRoot(290, 290, 21, 21, {0x40, 0x80, 0xFF});
    WineProgram app(prefix);
    // Over a glyph the hand shows, twice its size, its hotspot where the finger's tip is.
    const Geometry start = app.WindowGeometry();
    MovePointer(start.x + 2 * at::CopyGlyph.x, start.y + 2 * at::CopyGlyph.y);
    CursorImage hand;
    EXPECT_TRUE(WaitFor([&] {
        hand = CurrentCursor();
        return hand.width == 64 && hand.height == 64 && hand.hotX == 24 && hand.hotY == 10;
    })) << hand.width
        << "x" << hand.height << " hotspot " << hand.hotX << "," << hand.hotY;
    Click(app, at::ModeGlyph);
    EXPECT_TRUE(WaitFor([&] {
        Click(app, at::CopyGlyph);
        return Clipboard() == "#4080FF";
    })) << Clipboard();
    Click(app, at::ZoomGlyph);
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 140; })) << "the compact layout at twice";
    Click(app, at::ZoomGlyph);
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 280; }));
    const Geometry g = app.WindowGeometry();
    const Rgb viewPixel = PixelAt(g.x + 2 * at::ZoomView.x, g.y + 2 * at::ZoomView.y);
    Click(app, at::ZoomView);
    EXPECT_TRUE(WaitFor([&] { return PixelAt(g.x + 2 * at::ZoomView.x, g.y + 2 * at::ZoomView.y) != viewPixel; }))
        << "the About panel";
    Click(app, at::OkayButton);
    EXPECT_TRUE(WaitFor([&] { return PixelAt(g.x + 2 * at::ZoomView.x, g.y + 2 * at::ZoomView.y) == viewPixel; }));
    Click(app, at::ExitGlyph);
    EXPECT_EQ(app.WaitExit(), 0) << app.Output();
    // 15 twips to a device pixel, as a run at 100 % stores them.
    EXPECT_EQ(prefix.Setting("Left"), "REG_SZ " + std::to_string(g.x * 15));
    EXPECT_EQ(prefix.Setting("Top"), "REG_SZ " + std::to_string(g.y * 15));
}

namespace {
struct Dpi {
    const char* name;
    int logPixels, k;
};
void PrintTo(const Dpi& d, std::ostream* os) { *os << d.name; }
class WineFieldGlyphs : public ::testing::TestWithParam<Dpi> {};

// The value fields at a scale of 1: the three decimal ones, and tR across them in hexadecimal mode.
struct Field {
    int x, y, w, h;
};
constexpr Field Red{5, 53, 20, 11}, Green{25, 53, 20, 11}, Blue{45, 53, 20, 11}, Code{5, 53, 60, 11};
} // namespace

// The fields are painted from the same hand-drawn glyphs as on Linux: each character of both modes
// reads back from the screen as itself, and no two of 0-9 A-F # draw alike.
TEST_P(WineFieldGlyphs, EveryReadoutGlyphReadsAsItselfAndNoTwoDrawAlike)
{
    WindowManager windowManager;
    WinePrefix prefix;
    FillRoot({0x20, 0x20, 0x20});
    prefix.Run("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d " +
               std::to_string(GetParam().logPixels) + " /f");
    const int k = GetParam().k;
    WineProgram app(prefix);
    ASSERT_EQ(app.WindowGeometry().width, 140 * k);
    std::map<char, ReadGlyph> seen;
    const auto read = [&](Field f) {
        const Geometry g = app.WindowGeometry();
        return ReadFieldGlyphs(g.x + f.x * k, g.y + f.y * k, f.w * k, f.h * k, k);
    };
    const auto text = [&](Field f) {
        std::string t;
        for (const ReadGlyph& glyph : read(f))
            t.push_back(glyph.c);
        return t;
    };
    // The colour the ticks read at (300, 300), waited for in the fields, then each glyph kept.
    const auto shows = [&](Rgb c, const std::vector<std::pair<Field, std::string>>& fields) {
        PaintRoot(290, 290, 21, 21, c);
        std::string got;
        const bool all = WaitFor([&] {
            got.clear();
            bool same = true;
            for (const auto& [f, want] : fields) {
                const std::string t = text(f);
                got += t + "|";
                same = same && t == want;
            }
            return same;
        });
        EXPECT_TRUE(all) << "the fields read " << got;
        for (const auto& [f, want] : fields)
            for (const ReadGlyph& glyph : read(f))
                seen.emplace(glyph.c, glyph);
    };
    for (const Rgb c : {Rgb{123, 45, 67}, Rgb{89, 0, 210}})
        shows(c, {{Red, std::to_string(c.r)}, {Green, std::to_string(c.g)}, {Blue, std::to_string(c.b)}});
    app.ClickAt(at::ModeGlyph.x * k, at::ModeGlyph.y * k);
    shows({0x01, 0x23, 0x45}, {{Code, "#012345"}});
    shows({0x67, 0x89, 0xAB}, {{Code, "#6789AB"}});
    shows({0xCD, 0xEF, 0x09}, {{Code, "#CDEF09"}});
    ExpectEachReadAndNoTwoAlike(seen, "0123456789ABCDEF#", 4 * k * k);
}

// A press in a painted field makes it the system's edit, and what the user types there is what a
// background click copies in hexadecimal mode.
TEST_F(WineAt200, WhatTheUserTypesInAFieldIsWhatABackgroundClickCopies)
{
    PaintRoot(290, 290, 21, 21, {0x40, 0x80, 0xFF});
    WineProgram app(prefix);
    Click(app, at::ModeGlyph);
    ASSERT_TRUE(WaitFor([&] {
        const Geometry g = app.WindowGeometry();
        return ReadField(g.x + 2 * Code.x, g.y + 2 * Code.y, 2 * Code.w, 2 * Code.h, 2) == "#4080FF";
    })) << "the colour code shown";
    Click(app, at::ZoomGlyph); // no ticks now, so nothing rewrites the field while the user types
    app.ClickAt(2 * 35, 2 * 60);
    Sh("xdotool key ctrl+a type --delay 20 '#C0FFEE'");
    app.ClickAt(2 * 40, 2 * 3);
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "#C0FFEE"; })) << Clipboard();
}

INSTANTIATE_TEST_SUITE_P(Scales, WineFieldGlyphs,
                         ::testing::Values(Dpi{"Percent100", 96, 1}, Dpi{"Percent150", 144, 2},
                                           Dpi{"Percent200", 192, 2}),
                         [](const ::testing::TestParamInfo<Dpi>& info) { return std::string(info.param.name); });
