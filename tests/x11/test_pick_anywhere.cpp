// swatchly --pick on a real X server: the frozen picture over the whole screen, the loupe beside the
// pointer, the click, the keys, and what the command prints and how it ends.
#include "ClipboardManager.h"
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace xtest;

namespace {

// One run of the command, its settings in a folder of their own unless one is given.
class PickCommand {
public:
    explicit PickCommand(const std::vector<std::string>& args, std::string configHome = "")
        : ownConfig_(configHome.empty()), config_(ownConfig_ ? TempDir() : std::move(configHome)),
          run_(Arguments(args), {{"XDG_CONFIG_HOME", config_}})
    {
    }
    ~PickCommand()
    {
        if (ownConfig_)
            std::filesystem::remove_all(config_);
    }

    // Whether its full-screen window is shown within the wait.
    bool Shown() const
    {
        return !Sh("timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(run_.Pid()) +
                   " --name 'Swatchly pick' 2>/dev/null")
                    .empty();
    }
    int WaitExit(int milliseconds = 5000) { return run_.WaitExit(milliseconds); }
    std::string Out() const { return run_.Out(); }
    std::string Err() const { return run_.Err(); }
    std::string Settings() const
    {
        std::ifstream in(config_ + "/swatchly/registry.reg");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    static std::vector<std::string> Arguments(const std::vector<std::string>& args)
    {
        Server();
        std::vector<std::string> argv{SWATCHLY_BINARY, "--pick"};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    bool ownConfig_;
    std::string config_;
    Command run_;
};

struct Fixture : testing::Test {
    void SetUp() override { painted = PaintRootUnique(); }
    std::vector<Rgb> painted;
};

using PickAnywhere = Fixture;

// Every corner and edge of the screen, and its middle: the exact pixel, printed once, and the loupe
// whole on the screen, clear of the point.
TEST_F(PickAnywhere, AClickPrintsTheExactPixelUnderThePointerWhereverItIs)
{
    const int w = Server().Width(), h = Server().Height();
    const std::pair<int, int> points[] = {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}, {w - 1, h / 2},
                                          {w / 2, 0}};
    for (const auto& [x, y] : points) {
        MovePointer(x, y);
        PickCommand pick({});
        ASSERT_TRUE(pick.Shown()) << pick.Err();
        EXPECT_TRUE(LoupeBeside(painted, x, y));
        ButtonDown();
        ButtonUp();
        EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
        EXPECT_EQ(pick.Out(), Hex(Unique(x, y)) + "\n") << x << ", " << y;
        EXPECT_EQ(pick.Err().find("swatchly"), std::string::npos) << pick.Err();
        EXPECT_NE(pick.Settings().find("\"Recent\"=\"" + Hex(Unique(x, y)) + "\""), std::string::npos)
            << "the colour was not kept: " << pick.Settings();
    }
}

// The pointer moves over the frozen picture: the loupe follows, and the click takes where it is now.
TEST_F(PickAnywhere, TheLoupeFollowsThePointer)
{
    MovePointer(100, 100);
    PickCommand pick({});
    ASSERT_TRUE(pick.Shown()) << pick.Err();
    ASSERT_TRUE(LoupeBeside(painted, 100, 100));
    MovePointer(300, 200);
    MovePointer(301, 202);
    EXPECT_TRUE(LoupeBeside(painted, 301, 202));
    ButtonDown();
    ButtonUp();
    EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
    EXPECT_EQ(pick.Out(), Hex(Unique(301, 202)) + "\n");
}

// The arrow keys move the point a pixel (Shift: ten), the pointer with it, and stop at the screen's
// edge; Return or the click then takes it.
TEST_F(PickAnywhere, TheArrowKeysMoveThePointAndStopAtTheEdge)
{
    const int w = Server().Width(), h = Server().Height();
    struct Case {
        int x, y;
        const char* keys;
        int wantX, wantY;
        bool click;
    } cases[] = {
        {100, 100, "Right Right Right shift+Down Left", 102, 110, false},
        {100, 100, "shift+Left shift+Up Up", 90, 89, true},
        {w - 3, 2, "shift+Right Up Up Up", w - 1, 0, false},
        {2, h - 1, "Left Left Left Down", 0, h - 1, true},
    };
    for (const Case& c : cases) {
        MovePointer(c.x, c.y);
        PickCommand pick({});
        ASSERT_TRUE(pick.Shown()) << pick.Err();
        ASSERT_TRUE(LoupeBeside(painted, c.x, c.y));
        Sh(std::string("xdotool key ") + c.keys);
        EXPECT_TRUE(LoupeBeside(painted, c.wantX, c.wantY)) << c.keys;
        if (c.click) {
            ButtonDown();
            ButtonUp();
        } else {
            Sh("xdotool key Return");
        }
        EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
        EXPECT_EQ(pick.Out(), Hex(Unique(c.wantX, c.wantY)) + "\n") << c.keys;
    }
}

// Escape and a right click cancel: nothing printed, nothing kept, status 1.
TEST_F(PickAnywhere, EscapeOrARightClickCancels)
{
    for (const bool escape : {true, false}) {
        MovePointer(50, 60);
        PickCommand pick({"--copy"});
        ASSERT_TRUE(pick.Shown()) << pick.Err();
        ASSERT_TRUE(LoupeBeside(painted, 50, 60));
        if (escape) {
            Sh("xdotool key Escape");
        } else {
            ButtonDown(3);
            ButtonUp(3);
        }
        EXPECT_EQ(pick.WaitExit(), 1) << pick.Err();
        EXPECT_EQ(pick.Out(), "");
        EXPECT_EQ(pick.Settings().find("Recent"), std::string::npos) << pick.Settings();
    }
}

// The settings with real processes: two commands at once, while the window runs, and the window's
// save at its end; every colour is kept, the file whole.
TEST_F(PickAnywhere, TwoCommandsAtOnceAndTheRunningWindowsSaveKeepEveryColour)
{
    Program window;
    const Geometry g = window.WindowGeometry();
    // The window's own pick, of (200, 150).
    MovePointer(g.x + at::Preview.x, g.y + at::Preview.y);
    ButtonDown();
    MovePointer(250, 190);
    MovePointer(200, 150);
    ASSERT_TRUE(WindowAt(window, 220, 170)) << Where(window);
    ButtonUp();
    ASSERT_TRUE(WindowAt(window, g.x, g.y)) << Where(window);

    MovePointer(600, 100); // each loupe there, clear of the points picked
    PickCommand first({}, window.ConfigHome()), second({}, window.ConfigHome());
    ASSERT_TRUE(first.Shown()) << first.Err();
    ASSERT_TRUE(second.Shown()) << second.Err();
    const std::pair<int, int> points[] = {{300, 200}, {50, 600}};
    std::vector<std::string> printed;
    for (const auto& [x, y] : points) {
        MovePointer(x, y);
        ButtonDown();
        ButtonUp();
        // One of the two takes each click: the one that holds the pointer.
        ASSERT_TRUE(WaitFor([&] { return static_cast<std::size_t>((first.WaitExit(0) != -1) + (second.WaitExit(0) != -1)) == printed.size() + 1; }))
            << "the click at " << x << ", " << y << " ended no pick";
        printed.push_back(Hex(Unique(x, y)) + "\n");
    }
    EXPECT_EQ(first.WaitExit(), 0);
    EXPECT_EQ(second.WaitExit(), 0);
    std::vector<std::string> outs{first.Out(), second.Out()};
    std::sort(outs.begin(), outs.end());
    std::sort(printed.begin(), printed.end());
    EXPECT_EQ(outs, printed);

    window.RequestClose();
    ASSERT_EQ(window.WaitExit(), 0) << window.Stderr();
    std::ifstream file(window.ConfigHome() + "/swatchly/registry.reg");
    const std::string stored(std::istreambuf_iterator<char>(file), {});
    EXPECT_NE(stored.find("\"Recent\"=\"" + Hex(Unique(200, 150)) + " " + Hex(Unique(50, 600)) + " " +
                          Hex(Unique(300, 200)) + "\""),
              std::string::npos)
        << stored;
}

// The window's own shortcut, a grab of the whole desktop's key: it starts the same pick, whose point
// becomes the window's picked point. A second window finds the key held by the first, and says so.
TEST_F(PickAnywhere, TheWindowsShortcutStartsThePickAndASecondFindsItHeld)
{
    Program window;
    const std::vector<Rgb> shown = ReadScreen(0, 0, Server().Width(), Server().Height()); // the window too
    MovePointer(123, 45);
    Sh("xdotool key ctrl+alt+p");
    ASSERT_FALSE(Sh("timeout 10 xdotool search --sync --onlyvisible --pid " + std::to_string(window.Pid()) +
                    " --name 'Swatchly pick'")
                     .empty())
        << window.Stderr();
    // Round the window, whose refresh goes on under the frozen picture's copy of it.
    const Geometry g = window.WindowGeometry();
    const int w = Server().Width(), h = Server().Height();
    ASSERT_TRUE(LoupeBeside(shown, 123, 45, 1,
                            {Box{0, 0, w, g.y}, Box{0, g.y, g.x, h}, Box{g.x + g.width, g.y, w, h},
                             Box{g.x, g.y + g.height, g.x + g.width, h}}));
    ButtonDown();
    ButtonUp();
    EXPECT_EQ(CopyUntil(window, Decimal(Unique(123, 45))), Decimal(Unique(123, 45)));

    Program second;
    EXPECT_TRUE(WaitFor([&] { return second.Stderr().find("Another program holds Ctrl+Alt+P") != std::string::npos; }))
        << second.Stderr();
    // The window that picked ends as usual, its pick's overlay gone with it.
    window.RequestClose();
    EXPECT_EQ(window.WaitExit(), 0) << window.Stderr();
}

// Each form by its word, in any case, as the menu's Copy as gives it.
TEST(PickAnywhereForms, EachFormPrintsTheColourAsTheMenuCopiesIt)
{
    PaintRoot(0, 0, Server().Width(), Server().Height(), Rgb{64, 128, 255});
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, "#4080FF"},
        {{"--format", "hex"}, "#4080FF"},
        {{"--format=HexDigits"}, "4080FF"},
        {{"--format", "rgb"}, "rgb(64, 128, 255)"},
        {{"--format", "rgblist"}, "64, 128, 255"},
        {{"--format", "hsl"}, "hsl(220, 100%, 63%)"},
        {{"--format", "hsv"}, "hsv(220, 75%, 100%)"},
        {{"--format", "cmyk"}, "cmyk(75%, 50%, 0%, 0%)"},
        {{"--format", "float"}, "0.251, 0.502, 1.000"},
        {{"--format", "colorref"}, "16744512"},
        {{"--format", "readout"}, "64 128 255"},
    };
    for (const auto& [args, want] : cases) {
        MovePointer(10, 10);
        PickCommand pick(args);
        ASSERT_TRUE(pick.Shown()) << pick.Err();
        ButtonDown();
        ButtonUp();
        EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
        EXPECT_EQ(pick.Out(), want + "\n") << (args.empty() ? "" : args.back());
    }
}

TEST(PickAnywhereForms, AFormItDoesNotKnowIsRefusedBeforeAnythingIsShown)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--format", "rgba"}, {"--format"}, {"--bogus"}}) {
        PickCommand pick(args);
        EXPECT_EQ(pick.WaitExit(), 2) << args.back();
        EXPECT_EQ(pick.Out(), "");
        EXPECT_NE(pick.Err().find("swatchly: "), std::string::npos) << pick.Err();
    }
}

// --copy: the clipboard holds the text, and a clipboard manager takes it over when the command ends.
TEST_F(PickAnywhere, CopyPutsTheTextOnTheClipboardForTheClipboardManager)
{
    ClipboardManager manager;
    MovePointer(33, 44);
    PickCommand pick({"--copy", "--format", "rgb"});
    ASSERT_TRUE(pick.Shown()) << pick.Err();
    ButtonDown();
    ButtonUp();
    EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
    const Rgb c = Unique(33, 44);
    const std::string want = "rgb(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
    EXPECT_EQ(pick.Out(), want + "\n");
    EXPECT_EQ(manager.Saved(), want);
    EXPECT_EQ(Clipboard(), want);
}

// A display whose pixels are palette indices gives no colours: one line why, status 2, nothing printed.
TEST(PickAnywhereUnread, APaletteDisplaySaysWhyAndEndsWithTwo)
{
    XServer eightBit(320, 240, 8);
    PickCommand pick({});
    EXPECT_EQ(pick.WaitExit(), 2);
    EXPECT_EQ(pick.Out(), "");
    const std::string err = pick.Err();
    EXPECT_NE(err.find("palette"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
}

// Two monitors side by side, of different sizes (RandR's monitors, as a desktop's settings make them):
// the exact pixel at each one's edges, and the loupe wholly on the monitor that shows the point. What
// neither shows (below the smaller one) gives no colour: the click there takes nothing.
TEST(PickAnywhereMonitors, EachMonitorsEdgesAreReadExactlyAndTheLoupeStaysOnIt)
{
    XServer screen(900, 400);
    Sh("xrandr --setmonitor Left 400/100x300/75+0+0 screen && xrandr --setmonitor Right 500/100x400/100+400+0 none");
    ASSERT_NE(Sh("xrandr --listmonitors").find("Monitors: 2"), std::string::npos) << Sh("xrandr --listmonitors");
    std::vector<Rgb> painted = PaintRootUnique();
    // What no monitor shows is no part of the picture: the command shows black there.
    for (int y = 300; y < 400; ++y)
        for (int x = 0; x < 400; ++x)
            painted[static_cast<std::size_t>(y) * 900 + x] = Rgb{0, 0, 0};
    const std::pair<int, int> points[] = {{399, 0}, {399, 299}, {400, 0}, {400, 399}, {899, 399}, {0, 299}};
    for (const auto& [x, y] : points) {
        MovePointer(x, y);
        PickCommand pick({});
        ASSERT_TRUE(pick.Shown()) << pick.Err();
        ASSERT_TRUE(LoupeBeside(painted, x, y));
        const Box b = Differing(painted);
        const Box monitor = x < 400 ? Box{0, 0, 400, 300} : Box{400, 0, 900, 400};
        EXPECT_TRUE(monitor.Contains(b.x0, b.y0) && monitor.Contains(b.x1 - 1, b.y1 - 1))
            << "the loupe at (" << b.x0 << ", " << b.y0 << ") crosses its monitor's edge; the point " << x << ", " << y;
        ButtonDown();
        ButtonUp();
        EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
        EXPECT_EQ(pick.Out(), Hex(Unique(x, y)) + "\n") << x << ", " << y;
    }
    MovePointer(100, 350);
    PickCommand pick({});
    ASSERT_TRUE(pick.Shown()) << pick.Err();
    ButtonDown();
    ButtonUp();
    // The click took nothing (had it taken, the command would have ended with black): the next, on the
    // monitor, takes.
    MovePointer(100, 299);
    ButtonDown();
    ButtonUp();
    EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
    EXPECT_EQ(pick.Out(), Hex(Unique(100, 299)) + "\n");
}

// At 200 % the loupe is twice as large, still whole at the screen's corner, and the pixel exact.
TEST_F(PickAnywhere, AtTwiceTheScaleTheLoupeGrowsAndThePixelIsExact)
{
    Sh("echo 'Xft.dpi: 192' | xrdb -merge");
    const int w = Server().Width(), h = Server().Height();
    for (const auto& [x, y] : {std::pair{w - 1, h - 1}, std::pair{5, 7}}) {
        MovePointer(x, y);
        PickCommand pick({});
        ASSERT_TRUE(pick.Shown()) << pick.Err();
        EXPECT_TRUE(LoupeBeside(painted, x, y, 2));
        Sh("xdotool key Left Up");
        EXPECT_TRUE(LoupeBeside(painted, x - 1, y - 1, 2));
        ButtonDown();
        ButtonUp();
        EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
        EXPECT_EQ(pick.Out(), Hex(Unique(x - 1, y - 1)) + "\n");
    }
    Sh("xrdb -remove");
}

} // namespace
