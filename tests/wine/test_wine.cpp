// The Windows program, swatchly.exe, for real under Wine: real windows on a real X server, real
// input, the real clipboard, the real (Wine's) registry.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace xtest;
using namespace winetest;

namespace {

bool WidthIs(const WineProgram& app, int width)
{
    return WaitFor([&] { return app.WindowGeometry().width == width; });
}

// What the view shows for the point (cx, cy) of this picture of the screen; black off the screen.
std::vector<Rgb> ExpectedView(const std::vector<Rgb>& screen, int cx, int cy, int zfact, bool centred)
{
    const int w = Server().Width(), h = Server().Height();
    return xtest::ExpectedView(
        [&](int x, int y) {
            return x < 0 || y < 0 || x >= w || y >= h ? Rgb{0, 0, 0} : screen[y * w + x];
        },
        cx, cy, zfact, centred);
}

// Reads the view of the window at (x, y) until every pixel is what one of the two samplings gives.
::testing::AssertionResult ViewShows(int x, int y, const std::vector<Rgb>& screen, int cx, int cy, int zfact)
{
    const std::vector<Rgb> edge = ExpectedView(screen, cx, cy, zfact, false),
                           centre = ExpectedView(screen, cx, cy, zfact, true);
    std::vector<Rgb> got;
    const auto wrong = [&](int i) { return got[i] != edge[i] && got[i] != centre[i]; };
    if (WaitFor([&] {
            got = ReadScreen(x + ViewLeft, y + ViewTop, ViewSide, ViewSide);
            for (int i = 0; i < ViewSide * ViewSide; ++i)
                if (wrong(i))
                    return false;
            return true;
        }))
        return ::testing::AssertionSuccess();
    int count = 0;
    std::string first;
    for (int i = 0; i < ViewSide * ViewSide; ++i)
        if (wrong(i) && count++ < 4)
            first += " (" + std::to_string(i % ViewSide) + "," + std::to_string(i / ViewSide) + ") want " +
                     Decimal(edge[i]) + " or " + Decimal(centre[i]) + " got " + Decimal(got[i]) + ";";
    return ::testing::AssertionFailure() << count << " view pixels differ:" << first;
}

// A press on the preview, a move through a first stop to the point; the button stays down.
::testing::AssertionResult DragTo(const WineProgram& app, int x, int y)
{
    const Geometry g = app.WindowGeometry();
    MovePointer(g.x + at::Preview.x, g.y + at::Preview.y);
    ButtonDown();
    MovePointer(x + 50, y + 40);
    MovePointer(x, y);
    if (!WindowAt(app, x + 20, y + 20))
        return ::testing::AssertionFailure() << "during the pick at " << x << "," << y << ": " << Where(app);
    return ::testing::AssertionSuccess();
}

// The skin as the resources hold it: a 24-bit bottom-up bitmap.
std::vector<Rgb> SkinPixels(const char* file, int width, int height)
{
    std::ifstream in(std::string(SWATCHLY_SOURCE_DIR) + "/resources/" + file, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<Rgb> pixels(width * height);
    const std::size_t stride = (width * 3 + 3) / 4 * 4;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t at = 54 + (height - 1 - y) * stride + x * 3;
            pixels[y * width + x] = {static_cast<unsigned char>(bytes.at(at + 2)),
                                     static_cast<unsigned char>(bytes.at(at + 1)),
                                     static_cast<unsigned char>(bytes.at(at))};
        }
    return pixels;
}

// The program icon's images as the resources hold them (32-bit, bottom-up), each pixel 0xAARRGGBB.
std::map<int, std::vector<std::uint32_t>> IconImages()
{
    std::ifstream in(std::string(SWATCHLY_SOURCE_DIR) + "/resources/swatchly.ico", std::ios::binary);
    const std::string b(std::istreambuf_iterator<char>(in), {});
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8;
    };
    const auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
    std::map<int, std::vector<std::uint32_t>> images;
    for (int i = 0; i < u16(4); ++i) {
        const int side = static_cast<unsigned char>(b.at(6 + 16 * i));
        const std::size_t pixels = u32(6 + 16 * i + 12) + 40;
        std::vector<std::uint32_t>& image = images[side];
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.push_back(u32(pixels + 4 * ((side - 1 - y) * side + x)));
    }
    return images;
}

class Wine : public ::testing::Test {
protected:
    Wine() { FillRoot({0, 0, 0}); }
    // Starts on the stored values: centred and decimal, as the defaults are, with the zoom window and
    // factor as given; the exit then stores every setting again as text.
    void StartsWithAndStores(bool zoom, const std::string& zfact)
    {
        WineProgram app(prefix);
        EXPECT_TRUE(WindowAt(app, Server().Width() / 2, Server().Height() / 2)) << Where(app);
        EXPECT_TRUE(WidthIs(app, zoom ? 140 : 70)) << (zoom ? "the zoom window shown" : "the zoom window hidden");
        EXPECT_EQ(CopyUntil(app, "0 0 0"), "0 0 0") << "decimal, the default";
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        EXPECT_EQ(app.WaitExit(), 0) << app.Output();
        EXPECT_EQ(prefix.Setting("Top"), "REG_SZ " + std::to_string(Server().Height() / 2 * 15));
        EXPECT_EQ(prefix.Setting("Left"), "REG_SZ " + std::to_string(Server().Width() / 2 * 15));
        EXPECT_EQ(prefix.Setting("Dmode"), "REG_SZ False");
        EXPECT_EQ(prefix.Setting("Zoom"), zoom ? "REG_SZ True" : "REG_SZ False");
        EXPECT_EQ(prefix.Setting("ZFact"), "REG_SZ " + zfact);
    }
    WindowManager windowManager;
    WinePrefix prefix;
};

TEST_F(Wine, FirstStartIsCentredSkinnedOnTopOutOfTheTaskBarAndCopiesTheReadout)
{
    WineProgram app(prefix);
    EXPECT_TRUE(WindowAt(app, Server().Width() / 2, Server().Height() / 2)) << Where(app);
    const Geometry g = app.WindowGeometry();
    EXPECT_EQ(g.width, 140);
    EXPECT_EQ(g.height, 80);
    const std::string state = Sh("xprop -id " + app.Window() + " _NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    EXPECT_NE(Sh("xprop -id " + app.Window() + " _NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
        << "the window has a frame";

    // The window's icon is the program's, at the sizes the system asks for.
    std::map<int, std::vector<std::uint32_t>> shownIcons;
    std::istringstream icon(Sh("xprop -id " + app.Window() + " -notype -f _NET_WM_ICON 32c '=$0+\\n' _NET_WM_ICON"));
    icon.ignore(64, '=');
    for (std::uint32_t w, h; icon >> w && icon.ignore(1) >> h;) {
        std::vector<std::uint32_t>& image = shownIcons[static_cast<int>(w)];
        for (std::uint32_t i = 0, v; i < w * h && icon.ignore(1) >> v; ++i)
            image.push_back(v);
        icon.ignore(1);
    }
    const std::map<int, std::vector<std::uint32_t>> icons = IconImages();
    ASSERT_EQ(icons.size(), 3u);
    EXPECT_FALSE(shownIcons.empty()) << "no window icon";
    for (const auto& [side, image] : shownIcons) {
        ASSERT_TRUE(icons.count(side)) << "an icon of " << side << " pixels";
        EXPECT_EQ(image, icons.at(side)) << "the " << side << "-pixel icon";
    }

    // The skin shows where no control lies: the title strip and the row of glyphs.
    MovePointer(0, 0);
    const std::vector<Rgb> skin = SkinPixels("skin_expanded.bmp", 140, 80);
    for (const auto& [top, rows] : {std::pair{0, 5}, std::pair{66, 14}})
        EXPECT_TRUE(ShowsRows(g, skin, 140, top, rows)) << "skin rows from " << top;

    EXPECT_EQ(CopyUntil(app, "0 0 0"), "0 0 0");
}

TEST_F(Wine, APickReadsThePixelUnderThePointerWhileTheWindowFollowsAndTheViewRefreshes)
{
    const int w = Server().Width();
    std::vector<Rgb> screen = PaintRootUnique();
    WineProgram app(prefix);
    const Geometry rest = app.WindowGeometry();

    struct Point {
        int x, y;
    };
    for (const Point p : {Point{300, 200}, Point{301, 200}, Point{300, 201}, Point{0, 0}, Point{700, 500}}) {
        SCOPED_TRACE("pick at " + std::to_string(p.x) + "," + std::to_string(p.y));
        const Rgb want = Unique(p.x, p.y);
        ASSERT_TRUE(DragTo(app, p.x, p.y));
        EXPECT_EQ(PixelUntil(p.x + 20 + at::Preview.x, p.y + 20 + at::Preview.y, want), want) << "preview";
        EXPECT_TRUE(ViewShows(p.x + 20, p.y + 20, screen, p.x, p.y, 10)) << "during the pick";
        ButtonUp();
        EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
        EXPECT_EQ(PixelUntil(rest.x + at::CurrentSwatch.x, rest.y + at::CurrentSwatch.y, want), want) << "current";
        EXPECT_EQ(CopyUntil(app, Decimal(want)), Decimal(want));
    }
    const Point last{700, 500};
    EXPECT_TRUE(ViewShows(rest.x, rest.y, screen, last.x, last.y, 10)) << "after the release";
    // The zoom buttons change the square; the ticks redraw it.
    for (const auto& [button, zfact] :
         {std::pair{at::ZoomIn, 5}, std::pair{at::ZoomOut, 10}, std::pair{at::ZoomOut, 15}}) {
        app.ClickAt(button.x, button.y);
        EXPECT_TRUE(ViewShows(rest.x, rest.y, screen, last.x, last.y, zfact)) << "zoom factor " << zfact;
    }
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    EXPECT_EQ(CopyUntil(app, Hex(Unique(last.x, last.y))), Hex(Unique(last.x, last.y)));

    // Every 200 ms the picked point is read again: the readout and both swatches follow the screen.
    const Rgb next{0xFA, 0x05, 0x7E};
    PaintRoot(last.x, last.y, 1, 1, next);
    screen[last.y * w + last.x] = next;
    EXPECT_EQ(CopyUntil(app, Hex(next)), Hex(next));
    EXPECT_EQ(PixelUntil(rest.x + at::Preview.x, rest.y + at::Preview.y, next), next);
    EXPECT_EQ(PixelUntil(rest.x + at::CurrentSwatch.x, rest.y + at::CurrentSwatch.y, next), next);
    EXPECT_TRUE(ViewShows(rest.x, rest.y, screen, last.x, last.y, 15));

    // The compact layout stops the refresh; the expanded one starts it again.
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    ASSERT_TRUE(WidthIs(app, 70)) << Where(app);
    const Rgb later{0x01, 0xFE, 0x02};
    PaintRoot(last.x, last.y, 1, 1, later);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    EXPECT_EQ(CopyUntil(app, Hex(next), 500), Hex(next)) << "refreshed in the compact layout";
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    ASSERT_TRUE(WidthIs(app, 140)) << Where(app);
    EXPECT_EQ(CopyUntil(app, Hex(later)), Hex(later));
}

// The arrow keys during a pick move the point by one pixel, or ten with Shift; the mouse goes on from
// there, the release ends the pick where the point is, and the pointer is left there.
TEST_F(Wine, ArrowKeysDuringAPickNudgeThePointAndTheReleaseStillEndsIt)
{
    const std::vector<Rgb> screen = PaintRootUnique();
    WineProgram app(prefix);
    const Geometry rest = app.WindowGeometry();
    const auto pointer = [] {
        int x = -1, y = -1;
        std::sscanf(Sh("xdotool getmouselocation --shell").c_str(), "X=%d Y=%d", &x, &y);
        return std::pair{x, y};
    };

    ASSERT_TRUE(DragTo(app, 300, 200));
    struct Step {
        const char* keys;
        int x, y; // the point after them
    };
    for (const Step s : {Step{"Right", 301, 200}, Step{"shift+Down", 301, 210}, Step{"Left Left", 299, 210}}) {
        SCOPED_TRACE(s.keys);
        Sh(std::string("xdotool key ") + s.keys);
        EXPECT_TRUE(WindowAt(app, s.x + 20, s.y + 20)) << Where(app);
        EXPECT_EQ(PixelUntil(s.x + 20 + at::Preview.x, s.y + 20 + at::Preview.y, Unique(s.x, s.y)), Unique(s.x, s.y));
    }
    // The mouse moves on from the nudged point, as a mouse does, by so much; the window still follows.
    Sh("xdotool mousemove_relative -- -100 -100");
    EXPECT_TRUE(WindowAt(app, 199 + 20, 110 + 20)) << Where(app);
    EXPECT_TRUE(ViewShows(199 + 20, 110 + 20, screen, 199, 110, 10));
    Sh("xdotool key Up");
    EXPECT_TRUE(WindowAt(app, 199 + 20, 109 + 20)) << Where(app);
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << "the release did not end the pick: " << Where(app);
    EXPECT_EQ(pointer(), (std::pair{199, 109})) << "the pointer is left at the nudged point";
    const Rgb picked = Unique(199, 109);
    EXPECT_EQ(CopyUntil(app, Decimal(picked)), Decimal(picked));
    EXPECT_EQ(PixelUntil(rest.x + at::CurrentSwatch.x, rest.y + at::CurrentSwatch.y, picked), picked);
    // The next pick starts afresh.
    ASSERT_TRUE(DragTo(app, 500, 400));
    ButtonUp();
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    EXPECT_EQ(CopyUntil(app, Decimal(Unique(500, 400))), Decimal(Unique(500, 400)));
    // Nothing is left holding the pointer: the window stays put as the pointer crosses it.
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    MovePointer(rest.x + at::Background.x, rest.y + at::Background.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
}

// In hexadecimal mode a click on the background copies the code; each click the code as it is then,
// read by another X client.
TEST_F(Wine, EachCopyFromTheBackgroundReachesOtherPrograms)
{
    WineProgram app(prefix);
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    const auto copied = [&](const std::string& want) {
        std::string got;
        WaitFor([&] {
            app.ClickAt(at::Background.x, at::Background.y);
            got = Clipboard();
            return got == want;
        });
        return got;
    };
    EXPECT_EQ(copied("#000000"), "#000000");
    // The refresh reads the point again (300, 300 on a first start), and the next click copies that.
    for (const Rgb c : {Rgb{0xFA, 0x05, 0x7E}, Rgb{0x12, 0x34, 0x56}}) {
        PaintRoot(300, 300, 1, 1, c);
        EXPECT_EQ(copied(Hex(c)), Hex(c));
    }
}

TEST_F(Wine, TheWindowIsDraggedByItsBackgroundAndComesBackThereAfterARestart)
{
    Geometry moved;
    {
        WineProgram app(prefix);
        const Geometry g = app.WindowGeometry();
        MovePointer(g.x + at::Background.x, g.y + at::Background.y);
        ButtonDown();
        for (int step = 1; step <= 4; ++step)
            MovePointer(g.x + at::Background.x - 25 * step, g.y + at::Background.y - 30 * step);
        ButtonUp();
        EXPECT_TRUE(WindowAt(app, g.x - 100, g.y - 120)) << Where(app);
        moved = app.WindowGeometry();
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        EXPECT_EQ(app.WaitExit(), 0) << app.Output();
    }
    EXPECT_EQ(prefix.Setting("Left"), "REG_SZ " + std::to_string(moved.x * 15));
    EXPECT_EQ(prefix.Setting("Top"), "REG_SZ " + std::to_string(moved.y * 15));
    WineProgram again(prefix);
    EXPECT_TRUE(WindowAt(again, moved.x, moved.y)) << Where(again);
}

TEST_F(Wine, SettingsRoundTripThroughTheRegistry)
{
    prefix.SetSetting("Top", "REG_SZ", "-450"); // partly off the top edge
    prefix.SetSetting("Left", "REG_SZ", "3000");
    prefix.SetSetting("Dmode", "REG_SZ", "True");
    prefix.SetSetting("Zoom", "REG_SZ", "False");
    prefix.SetSetting("ZFact", "REG_SZ", "7");
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        WineProgram app(prefix);
        EXPECT_TRUE(WindowAt(app, 200, -30)) << Where(app);
        EXPECT_EQ(app.WindowGeometry().width, 70) << "the compact layout";
        EXPECT_EQ(CopyUntil(app, "#000000"), "#000000") << "hexadecimal mode";
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        EXPECT_EQ(app.WaitExit(), 0) << app.Output();
        for (const auto& [name, value] :
             {std::pair{"Top", "-450"}, std::pair{"Left", "3000"}, std::pair{"Dmode", "True"},
              std::pair{"Zoom", "False"}, std::pair{"ZFact", "7"}})
            EXPECT_EQ(prefix.Setting(name), std::string("REG_SZ ") + value) << name;
    }
}

TEST_F(Wine, APlaceOffEveryScreenComesBackToTheCentre)
{
    // Left on a monitor since unplugged: Wine would not even map a window there.
    for (const auto& [name, value] : {std::pair{"Top", "150000"}, std::pair{"Left", "150000"},
                                      std::pair{"Dmode", "False"}, std::pair{"Zoom", "True"}, std::pair{"ZFact", "10"}})
        prefix.SetSetting(name, "REG_SZ", value);
    WineProgram app(prefix);
    EXPECT_TRUE(WindowAt(app, Server().Width() / 2, Server().Height() / 2)) << Where(app);
}

TEST_F(Wine, HostileStoredValuesEachTakeTheirOwnDefault)
{
    prefix.SetSetting("Top", "REG_DWORD", "5");                 // a number, not text
    prefix.SetSetting("Left", "REG_SZ", std::string(300, '9')); // longer than the read buffer
    prefix.SetSetting("Dmode", "REG_SZ", "");                   // empty
    prefix.SetSetting("Zoom", "REG_DWORD", "0");                // a number again
    prefix.SetSetting("ZFact", "REG_SZ", "15");                 // the one good value
    StartsWithAndStores(true, "15");                            // the zoom window's default: shown
}

TEST_F(Wine, StoredValuesAreReadByTheirType)
{
    prefix.SetSetting("Top", "REG_DWORD", "0x35353535"); // its bytes spell 5555
    prefix.SetSetting("Left", "REG_BINARY", "333030");   // its bytes spell 300
    prefix.SetSetting("Dmode", "REG_MULTI_SZ", "True");  // a list, not a text
    // Texts without their final NUL, as other programs may store them.
    prefix.SetRawSetting("\"ZFact\"=hex(1):37,00");
    prefix.SetRawSetting("\"Zoom\"=hex(1):46,00,61,00,6c,00,73,00,65,00");
    ASSERT_EQ(prefix.Setting("Zoom"), "REG_SZ False");
    StartsWithAndStores(false, "7"); // Zoom False and ZFact 7, each read to its last character
}

TEST_F(Wine, TheExitGlyphEndsWithStatusZeroAndTheSettingsReachTheRegistryFiles)
{
    WineProgram app(prefix);
    app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
    EXPECT_EQ(app.WaitExit(), 0) << app.Output();
    ASSERT_TRUE(prefix.Settle());
    const std::string file = prefix.SystemRegistryFile();
    const std::size_t key = file.find("[Software\\\\Norvane\\\\Swatchly]");
    ASSERT_NE(key, std::string::npos) << "no settings key in the registry files";
    const std::string body = file.substr(key, file.find("\n\n", key) - key);
    for (const std::string& value :
         {"\"Top\"=\"" + std::to_string(Server().Height() / 2 * 15) + "\"",
          "\"Left\"=\"" + std::to_string(Server().Width() / 2 * 15) + "\"", std::string("\"Dmode\"=\"False\""),
          std::string("\"Zoom\"=\"True\""), std::string("\"ZFact\"=\"10\"")})
        EXPECT_NE(body.find(value), std::string::npos) << value << " in\n" << body;
}

TEST_F(Wine, ACloseRequestSavesTheSettingsAndEndsWithStatusZero)
{
    WineProgram app(prefix);
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    ASSERT_TRUE(WidthIs(app, 70));
    // Windows' own taskkill, without /f, asks the program's windows to close.
    int status = 0;
    const std::string said = prefix.Run("wine taskkill /im swatchly.exe", &status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(app.WaitExit(), 0) << app.Output();
    EXPECT_EQ(prefix.Setting("Zoom"), "REG_SZ False");
}

TEST_F(Wine, AWindowDestroyedFromOutsideEndsTheProgramAndTheSettingsAreSaved)
{
    // With the zoom view's ticks running, and in the compact layout, where no timer of its own runs.
    {
        WineProgram app(prefix);
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        ASSERT_EQ(CopyUntil(app, "#000000"), "#000000");
        Sh("xdotool windowclose " + app.Window());
        EXPECT_EQ(app.WaitExit(), 0) << "still running without its window? " << app.Output();
        EXPECT_EQ(prefix.Setting("Dmode"), "REG_SZ True");
    }
    WineProgram app(prefix);
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    ASSERT_TRUE(WidthIs(app, 70));
    Sh("xdotool windowclose " + app.Window());
    EXPECT_EQ(app.WaitExit(), 0) << "still running without its window? " << app.Output();
    EXPECT_EQ(prefix.Setting("Zoom"), "REG_SZ False");
    EXPECT_EQ(prefix.Setting("Dmode"), "REG_SZ True");
}

TEST_F(Wine, WithoutADisplayItSaysWhyAndEndsWithAFailure)
{
    // No display at all, and one that nobody answers: the message names what was tried.
    const struct {
        const char* env;
        const char* named;
    } cases[] = {{"-u DISPLAY", "(DISPLAY is not set, so Wine has no X display)"},
                 {"DISPLAY=:9999", "(Wine tried the X display DISPLAY names, \":9999\")"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env);
        int status = 0;
        const std::string said =
            prefix.Run(std::string("timeout 60 env ") + c.env + " wine '" SWATCHLY_WINDOWS_EXE "'", &status);
        EXPECT_EQ(status, 1) << said; // 124: it waited for messages that never come
        EXPECT_NE(said.find("swatchly: cannot open the window: "), std::string::npos) << said;
        EXPECT_NE(said.find(c.named), std::string::npos) << said;
    }
}

TEST_F(Wine, TheEndOfTheSessionSavesTheSettings)
{
    WineProgram app(prefix);
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    ASSERT_EQ(CopyUntil(app, "#000000"), "#000000");
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    ASSERT_TRUE(WidthIs(app, 70));
    // In the middle of a pick, with the window beside the pointer: the place kept is its own.
    ASSERT_TRUE(DragTo(app, 300, 200));
    int status = 0;
    const std::string said = prefix.Run("timeout 60 wineboot --end-session", &status);
    ButtonUp();
    EXPECT_EQ(status, 0) << said;
    EXPECT_NE(app.WaitExit(), -1) << "still running after the end of the session";
    EXPECT_EQ(prefix.Setting("Dmode"), "REG_SZ True");
    EXPECT_EQ(prefix.Setting("Zoom"), "REG_SZ False");
    EXPECT_EQ(prefix.Setting("Top"), "REG_SZ " + std::to_string(Server().Height() / 2 * 15));
    EXPECT_EQ(prefix.Setting("Left"), "REG_SZ " + std::to_string(Server().Width() / 2 * 15));
}

TEST_F(Wine, StaysAboveTheWindowTheUserWorksIn)
{
    WineProgram app(prefix);
    const Geometry g = app.WindowGeometry();
    // Another program's window over ours, and the user working in it.
    Sh("(display -geometry +450+350 " SWATCHLY_SOURCE_DIR "/docs/about.png >/dev/null 2>&1 &)");
    std::string other;
    ASSERT_TRUE(WaitFor(
        [&] {
            other = Sh("xdotool search --onlyvisible --class display 2>/dev/null | head -1");
            return !other.empty();
        },
        10000));
    other = other.substr(0, other.find('\n'));
    Sh("xdotool windowactivate " + other + " 2>/dev/null");
    EXPECT_TRUE(WaitFor([&] { return Sh("xdotool getactivewindow") == other + "\n"; })) << "the other is active";
    char ours[16];
    std::snprintf(ours, sizeof ours, "0x%lx", std::stoul(app.Window()));
    const auto topmost = [] {
        const std::string stacking = Sh("xprop -root _NET_CLIENT_LIST_STACKING");
        const std::size_t last = stacking.find_last_of(", ");
        return stacking.substr(last + 1, stacking.find('\n', last) - last - 1);
    };
    EXPECT_TRUE(WaitFor([&] { return topmost() == ours; })) << Sh("xprop -root _NET_CLIENT_LIST_STACKING");
    // And it shows: the skin where the other window lies under it.
    MovePointer(0, 0);
    const std::vector<Rgb> skin = SkinPixels("skin_expanded.bmp", 140, 80);
    EXPECT_TRUE(ShowsRows(g, skin, 140, 0, 5)) << "covered by the other window";
}

TEST_F(Wine, TheAboutPanelsWebAndMailButtonsReachTheSystemOpener)
{
    WineProgram app(prefix);
    app.ClickAt(at::ZoomView.x, at::ZoomView.y);
    const std::vector<Rgb> about = SkinPixels("about.bmp", 140, 80);
    const Geometry g = app.WindowGeometry();
    MovePointer(0, 0);
    EXPECT_TRUE(ShowsRows(g, about, 140, 0, 5)) << "the About picture is not shown";

    const std::string web = "https://norvane.example/swatchly/", mail = "mailto:support@norvane.example";
    app.ClickAt(at::WebButton.x, at::WebButton.y);
    EXPECT_TRUE(WaitFor([&] { return prefix.Opened() == web + "\n"; }, 15000)) << prefix.Opened();
    app.ClickAt(at::MailButton.x, at::MailButton.y);
    EXPECT_TRUE(WaitFor([&] { return prefix.Opened() == web + "\n" + mail + "\n"; }, 15000)) << prefix.Opened();
    app.ClickAt(at::WebButton.x, at::WebButton.y); // again: the panel stayed open
    EXPECT_TRUE(WaitFor([&] { return prefix.Opened() == web + "\n" + mail + "\n" + web + "\n"; }, 15000))
        << prefix.Opened();
    EXPECT_TRUE(app.Running());

    app.ClickAt(at::OkayButton.x, at::OkayButton.y);
    const std::vector<Rgb> skin = SkinPixels("skin_expanded.bmp", 140, 80);
    MovePointer(0, 0);
    EXPECT_TRUE(ShowsRows(g, skin, 140, 0, 5)) << "the panel did not close";
}

TEST_F(Wine, ALaunchThatCannotStartIsShownAndTheProgramGoesOn)
{
    // Beside the program an Explorer.exe that is no program: the system finds it first and cannot
    // start it.
    const std::string folder = prefix.Dir() + "/app";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(SWATCHLY_WINDOWS_EXE, folder + "/swatchly.exe");
    std::ofstream(folder + "/Explorer.exe").close();
    WineProgram app(prefix, folder + "/swatchly.exe");
    app.ClickAt(at::ZoomView.x, at::ZoomView.y);
    app.ClickAt(at::WebButton.x, at::WebButton.y);

    // The message box: a second window of the program's.
    std::string box;
    const auto windows = [] { return Sh("xdotool search --onlyvisible --classname swatchly.exe 2>/dev/null"); };
    WaitFor(
        [&] {
            const std::string found = windows();
            for (std::size_t start = 0, end; (end = found.find('\n', start)) != std::string::npos; start = end + 1)
                if (found.substr(start, end - start) != app.Window())
                    box = found.substr(start, end - start);
            return !box.empty();
        },
        10000);
    ASSERT_FALSE(box.empty()) << "no message box";
    Sh("xdotool windowactivate --sync " + box + " 2>/dev/null; xdotool key Return");
    EXPECT_TRUE(WaitFor([&] { return windows().find(box) == std::string::npos; })) << "the box stays";
    EXPECT_TRUE(app.Running());
    EXPECT_EQ(prefix.Opened(), "");

    app.ClickAt(at::OkayButton.x, at::OkayButton.y); // the picker still answers
    const std::vector<Rgb> skin = SkinPixels("skin_expanded.bmp", 140, 80);
    const Geometry g = app.WindowGeometry();
    MovePointer(0, 0);
    EXPECT_TRUE(ShowsRows(g, skin, 140, 0, 5)) << "the panel did not close";
}

// CRegistry on the system's registry calls, and the backend's own tests, built for Windows.
TEST_F(Wine, TheWindowsUnitTestsPass)
{
    std::string output;
    EXPECT_EQ(RunConsoleProgram(prefix, SWATCHLY_WINDOWS_TESTS_EXE, &output), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
}

} // namespace

TEST_F(Wine, EscapeDuringAPickEndsItAsIfItNeverHappened)
{
    const std::vector<Rgb> screen = PaintRootUnique();
    WineProgram app(prefix);
    const Geometry rest = app.WindowGeometry();
    const Rgb before = Unique(300, 200), there = Unique(600, 150);
    ASSERT_TRUE(DragTo(app, 300, 200));
    ButtonUp();
    ASSERT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    ASSERT_EQ(CopyUntil(app, Decimal(before)), Decimal(before));

    ASSERT_TRUE(DragTo(app, 600, 150));
    ASSERT_EQ(PixelUntil(620 + at::Preview.x, 170 + at::Preview.y, there), there) << "the move read";
    Sh("xdotool key Escape");
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    EXPECT_EQ(PixelUntil(rest.x + at::Preview.x, rest.y + at::Preview.y, before), before);
    EXPECT_EQ(PixelUntil(rest.x + at::CurrentSwatch.x, rest.y + at::CurrentSwatch.y, before), before);
    EXPECT_TRUE(ViewShows(rest.x, rest.y, screen, 300, 200, 10));
    // The release, later and elsewhere, takes nothing.
    MovePointer(640, 160);
    ButtonUp();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    EXPECT_EQ(CopyUntil(app, Decimal(before)), Decimal(before));
    EXPECT_EQ(PixelUntil(rest.x + at::CurrentSwatch.x, rest.y + at::CurrentSwatch.y, before), before);
    EXPECT_TRUE(ViewShows(rest.x, rest.y, screen, 300, 200, 10)) << "the refresh goes on at the point picked before";
}

TEST_F(Wine, TheRefreshKeepsItsValuesWhileTheWindowIsDraggedOverThePoint)
{
    const std::vector<Rgb> screen = PaintRootUnique();
    WineProgram app(prefix);
    const Geometry rest = app.WindowGeometry();
    const int x = 300, y = 200;
    const Rgb picked = Unique(x, y);
    ASSERT_TRUE(DragTo(app, x, y));
    ButtonUp();
    ASSERT_TRUE(WindowAt(app, rest.x, rest.y)) << Where(app);
    ASSERT_EQ(CopyUntil(app, Decimal(picked)), Decimal(picked));

    // By its background, so that the window covers the point with its title.
    ASSERT_TRUE(DragWindowTo(app, x - 5, y - 5)) << Where(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(600)); // three ticks
    EXPECT_EQ(CopyUntil(app, Decimal(picked)), Decimal(picked));
    EXPECT_EQ(PixelUntil(x - 5 + at::Preview.x, y - 5 + at::Preview.y, picked), picked);
    EXPECT_TRUE(ViewShows(x - 5, y - 5, screen, x, y, 10));

    ASSERT_TRUE(DragWindowTo(app, rest.x, rest.y)) << Where(app);
    const Rgb next{0x44, 0x55, 0x66};
    PaintRoot(x, y, 1, 1, next);
    EXPECT_EQ(CopyUntil(app, Decimal(next)), Decimal(next));
}
