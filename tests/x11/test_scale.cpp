// The window on a scaled desktop, as Qt's own settings on X11 ask for it: twice as large, crisp (each
// skin pixel a 2 x 2 block), every hotspot where its glyph is drawn, and reads still of the exact
// device pixel under the pointer; the value fields' glyphs legible and all different at every scale.
#include "Glyphs.h"
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <string>
#include <vector>

using namespace xtest;

namespace {

// Resources on the server for the length of one test, removed afterwards.
class ServerResources {
public:
    explicit ServerResources(const std::string& line)
    {
        if (!line.empty())
            Sh("echo '" + line + "' | xrdb -merge");
    }
    ~ServerResources() { Sh("xrdb -remove"); }
    ServerResources(const ServerResources&) = delete;
    ServerResources& operator=(const ServerResources&) = delete;
};

// A desktop's scale as the user set it: a server resource, or Qt's variables.
struct Desktop {
    const char* name;
    std::string resource;
    std::map<std::string, std::string> env;
};

const Desktop Doubled[] = {
    {"Xft.dpi 192", "Xft.dpi: 192", {}},
    {"QT_SCALE_FACTOR=2", "", {{"QT_SCALE_FACTOR", "2"}}},
    {"QT_SCREEN_SCALE_FACTORS=2", "", {{"QT_SCREEN_SCALE_FACTORS", "2"}}},
    // 150 %: the skin cannot be drawn crisp at one and a half, so it is drawn at two.
    {"Xft.dpi 144", "Xft.dpi: 144", {}},
};

void PrintTo(const Desktop& d, std::ostream* os) { *os << d.name; }

at::Pt Times(at::Pt p, int k) { return {p.x * k, p.y * k}; }

// The three value fields at a scale of 1 (decimal mode), and tR across all three (hexadecimal).
struct Field {
    int x, y, w, h;
};
constexpr Field Red{5, 53, 20, 11}, Green{25, 53, 20, 11}, Blue{45, 53, 20, 11}, Code{5, 53, 60, 11};

std::string Shows(const Program& app, Field f, int k)
{
    const Geometry g = app.WindowGeometry();
    return ReadField(g.x + f.x * k, g.y + f.y * k, f.w * k, f.h * k, k);
}

std::string Readout(const Program& app, int k)
{
    return Shows(app, Red, k) + " " + Shows(app, Green, k) + " " + Shows(app, Blue, k);
}

// The colour the ticks read at (300, 300), waited for in the fields.
::testing::AssertionResult ShowsColour(const Program& app, Rgb c, int k, const std::string& hex = "")
{
    PaintRoot(290, 290, 21, 21, c);
    std::string got;
    if (WaitFor([&] {
            got = hex.empty() ? Readout(app, k) : Shows(app, Code, k);
            return got == (hex.empty() ? Decimal(c) : hex);
        }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the fields read \"" << got << "\"";
}

// The window's pixels but the zoom view's square, whose cross is one device pixel wide at every scale.
std::vector<Rgb> Skin(const Program& app, int k)
{
    const Geometry g = app.WindowGeometry();
    std::vector<Rgb> pixels = ReadScreen(g.x, g.y, g.width, g.height);
    for (int y = ViewTop * k; y < (ViewTop + ViewSide) * k; ++y)
        for (int x = ViewLeft * k; x < (ViewLeft + ViewSide) * k; ++x)
            pixels[static_cast<std::size_t>(y) * g.width + x] = {0, 0, 0};
    return pixels;
}

std::vector<Rgb> Doubled2(const std::vector<Rgb>& one, int width, int height)
{
    std::vector<Rgb> two(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < 2 * height; ++y)
        for (int x = 0; x < 2 * width; ++x)
            two[static_cast<std::size_t>(y) * 2 * width + x] = one[static_cast<std::size_t>(y / 2) * width + x / 2];
    return two;
}

class ScaledDesktop : public ::testing::TestWithParam<Desktop> {};

} // namespace

TEST_P(ScaledDesktop, TheWindowIsTwiceAsLargeCrispAndPicksTheDevicePixelUnderThePointer)
{
    const Rgb back{0x33, 0x66, 0x99}, ticked{0x12, 0x9A, 0xEF};
    FillRoot(back);
    PaintRoot(290, 290, 21, 21, ticked);
    std::vector<Rgb> one;
    {
        Program app;
        ASSERT_TRUE(ShowsColour(app, ticked, 1));
        one = Skin(app, 1);
    }
    const ServerResources resources(GetParam().resource);
    Program app(GetParam().env);
    const Geometry rest = app.WindowGeometry();
    EXPECT_EQ(rest.width, 280);
    EXPECT_EQ(rest.height, 160);
    ASSERT_TRUE(ShowsColour(app, ticked, 2));
    const std::vector<Rgb> two = Skin(app, 2), want = Doubled2(one, 140, 80);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < want.size() && i < two.size(); ++i)
        differ += !(two[i] == want[i]);
    EXPECT_EQ(differ, 0u) << "pixels of the window that are not its 100 % picture scaled by two";

    // An odd point whose neighbours, and whose halved and doubled points, all differ: the read is of
    // that device pixel.
    const int x = 301, y = 201;
    const Rgb colour{0xA1, 0xB2, 0xC3};
    PaintRoot(x - 1, y - 1, 3, 3, {0x0F, 0x0F, 0x0F});
    PaintRoot(x, y, 1, 1, colour);
    PaintRoot(x / 2, y / 2, 2, 2, {0x00, 0xF0, 0x00});
    PaintRoot(x * 2, y * 2, 2, 2, {0x00, 0x00, 0xF0});
    const at::Pt preview = Times(at::Preview, 2);
    MovePointer(rest.x + preview.x, rest.y + preview.y);
    ButtonDown();
    MovePointer(x + 60, y + 60);
    MovePointer(x, y);
    // Beside the pointer by twice the gap of 100 %, clear of the largest square the view reads (15
    // pixels round the point).
    EXPECT_TRUE(WindowAt(app, x + 40, y + 40)) << app.WindowGeometry().x << "," << app.WindowGeometry().y;
    EXPECT_TRUE(WaitFor([&] {
        const Geometry g = app.WindowGeometry();
        return PixelAt(g.x + preview.x, g.y + preview.y) == colour;
    })) << "the preview shows the pixel under the pointer";
    EXPECT_TRUE(WaitFor([&] { return Readout(app, 2) == Decimal(colour); })) << Readout(app, 2);
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y));
    const at::Pt copy = Times(at::CopyGlyph, 2);
    EXPECT_TRUE(WaitFor([&] {
        app.ClickAt(copy.x, copy.y);
        return Clipboard() == Decimal(colour);
    })) << Clipboard();
}

INSTANTIATE_TEST_SUITE_P(Desktops, ScaledDesktop, ::testing::ValuesIn(Doubled),
                         [](const ::testing::TestParamInfo<Desktop>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name.push_back(*c);
                             return name;
                         });

TEST(ScaledDesktop, TheWindowFollowsTheDesktopWhenItsDpiChangesWhileRunning)
{
    FillRoot({0x20, 0x20, 0x20});
    PaintRoot(290, 290, 21, 21, {0x40, 0x80, 0xFF});
    const ServerResources resources("");
    Program app;
    ASSERT_EQ(app.WindowGeometry().width, 140);
    const Geometry before = app.WindowGeometry();
    Sh("echo 'Xft.dpi: 192' | xrdb -merge");
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 280 && app.WindowGeometry().height == 160; }))
        << app.WindowGeometry().width;
    EXPECT_EQ(app.WindowGeometry().x, before.x) << "it grows from where it stands";
    EXPECT_EQ(app.WindowGeometry().y, before.y);
    EXPECT_TRUE(WaitFor([&] { return Readout(app, 2) == "64 128 255"; })) << Readout(app, 2);
    Sh("xrdb -remove");
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 140; })) << app.WindowGeometry().width;
    EXPECT_TRUE(WaitFor([&] { return Readout(app, 1) == "64 128 255"; })) << Readout(app, 1);
}

TEST(ScaledDesktop, QtsOwnSwitchOffLeavesTheWindowAtOne)
{
    const ServerResources resources("Xft.dpi: 192");
    Program app(std::map<std::string, std::string>{{"QT_ENABLE_HIGHDPI_SCALING", "0"}});
    EXPECT_EQ(app.WindowGeometry().width, 140);
    EXPECT_EQ(app.WindowGeometry().height, 80);
}

TEST(ScaledDesktop, EveryHotspotLiesOverItsGlyphAtTwice)
{
    FillRoot({0x20, 0x20, 0x20});
    PaintRoot(290, 290, 21, 21, {0x40, 0x80, 0xFF});
    Program app(std::map<std::string, std::string>{{"QT_SCALE_FACTOR", "2"}});
    const auto click = [&](at::Pt p) {
        const at::Pt at2 = Times(p, 2);
        app.ClickAt(at2.x, at2.y);
    };
    // Over a glyph the hand shows, twice its size, its hotspot where the finger's tip is, each of its
    // pixels a 2 x 2 block.
    {
        const Geometry g = app.WindowGeometry();
        MovePointer(g.x + 2 * at::CopyGlyph.x, g.y + 2 * at::CopyGlyph.y);
        CursorImage hand;
        EXPECT_TRUE(WaitFor([&] {
            hand = CurrentCursor();
            return hand.width == 64 && hand.height == 64;
        })) << hand.width
            << "x" << hand.height;
        EXPECT_EQ(hand.hotX, 24);
        EXPECT_EQ(hand.hotY, 10);
        bool blocks = hand.width == 64 && hand.pixels.size() == 64u * 64u;
        for (int y = 0; blocks && y < 64; ++y)
            for (int x = 0; blocks && x < 64; ++x)
                blocks = hand.pixels[y * 64 + x] == hand.pixels[(y / 2 * 2) * 64 + x / 2 * 2];
        EXPECT_TRUE(blocks) << "a pixel of the hand blended";
    }
    click(at::ModeGlyph);
    EXPECT_TRUE(WaitFor([&] { return Shows(app, Code, 2) == "#4080FF"; })) << Shows(app, Code, 2);
    EXPECT_TRUE(WaitFor([&] {
        click(at::CopyGlyph);
        return Clipboard() == "#4080FF";
    })) << Clipboard();
    // Zoom out shows 31 pixels across the view, zoom in 11: the painted square's edge moves.
    const Geometry g = app.WindowGeometry();
    const auto edgeShown = [&](int viewX) {
        return PixelAt(g.x + viewX, g.y + 2 * ViewTop + 20) == Rgb{0x40, 0x80, 0xFF};
    };
    click(at::ZoomOut);
    EXPECT_TRUE(WaitFor([&] { return edgeShown(2 * ViewLeft + 30) && !edgeShown(2 * ViewLeft + 2); }));
    click(at::ZoomIn);
    click(at::ZoomIn);
    EXPECT_TRUE(WaitFor([&] { return edgeShown(2 * ViewLeft + 2); }));
    click(at::ZoomGlyph);
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 140; })) << "the compact layout at twice";
    click(at::ZoomGlyph);
    EXPECT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 280; }));
    // The About panel covers the window; its okay button closes it.
    const Rgb viewPixel = PixelAt(g.x + 2 * at::ZoomView.x, g.y + 2 * at::ZoomView.y);
    click(at::ZoomView);
    EXPECT_TRUE(WaitFor([&] { return PixelAt(g.x + 2 * at::ZoomView.x, g.y + 2 * at::ZoomView.y) != viewPixel; }));
    click(at::OkayButton);
    EXPECT_TRUE(WaitFor([&] { return Shows(app, Code, 2) == "#4080FF"; }));
    click(at::ExitGlyph);
    EXPECT_EQ(app.WaitExit(), 0);
}

namespace {
struct Scale {
    const char* name;
    std::string resource;
    int k;
};
void PrintTo(const Scale& s, std::ostream* os) { *os << s.name; }
class FieldGlyphs : public ::testing::TestWithParam<Scale> {};
} // namespace

// Every character of both modes read back from the fields' pixels: each reads as itself, and no two
// of 0-9 A-F # draw alike (they differ in at least four pixels of the strip, scaled).
TEST_P(FieldGlyphs, EveryReadoutGlyphReadsAsItselfAndNoTwoDrawAlike)
{
    const ServerResources resources(GetParam().resource);
    const int k = GetParam().k;
    FillRoot({0x20, 0x20, 0x20});
    Program app;
    ASSERT_EQ(app.WindowGeometry().width, 140 * k);
    std::map<char, ReadGlyph> seen;
    const auto collect = [&](Field f) {
        const Geometry g = app.WindowGeometry();
        for (const ReadGlyph& glyph : ReadFieldGlyphs(g.x + f.x * k, g.y + f.y * k, f.w * k, f.h * k, k))
            seen.emplace(glyph.c, glyph);
    };
    for (const Rgb c : {Rgb{123, 45, 67}, Rgb{89, 0, 210}}) {
        EXPECT_TRUE(ShowsColour(app, c, k));
        for (Field f : {Red, Green, Blue})
            collect(f);
    }
    const at::Pt mode = Times(at::ModeGlyph, k);
    app.ClickAt(mode.x, mode.y);
    for (const auto& [c, hex] : std::vector<std::pair<Rgb, std::string>>{
             {{0x01, 0x23, 0x45}, "#012345"}, {{0x67, 0x89, 0xAB}, "#6789AB"}, {{0xCD, 0xEF, 0x09}, "#CDEF09"}}) {
        EXPECT_TRUE(ShowsColour(app, c, k, hex));
        collect(Code);
    }
    ExpectEachReadAndNoTwoAlike(seen, "0123456789ABCDEF#", 4 * k * k);
}

INSTANTIATE_TEST_SUITE_P(Scales, FieldGlyphs,
                         ::testing::Values(Scale{"Percent100", "", 1}, Scale{"Percent150", "Xft.dpi: 144", 2},
                                           Scale{"Percent200", "Xft.dpi: 192", 2}),
                         [](const ::testing::TestParamInfo<Scale>& info) { return std::string(info.param.name); });
