// The program on sway (wlroots), whose XWayland gives out no pixels: the screen is read through
// wlr-screencopy. A native Wayland window of known colours, a pointer of the tests' own, the readout
// read off the clipboard by another X client, and the screen read back by a screencopy client.
#include "Session.h"

#include "../x11/Points.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

using namespace wayland;
namespace at = xtest::at;

namespace {

constexpr Rgb Background{0x20, 0x40, 0x60}; // the desktop's, as the compositor is set up
constexpr Rgb Red{0xC0, 0x30, 0x20}, Green{0x10, 0xE0, 0xA0}, Blue{0x30, 0x60, 0xC0};

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class Sway : public ::testing::Test {
protected:
    // The window of known colours lies at (40, 40), 400 x 300; sway puts the program's in the middle.
    static constexpr int ColoursX = 40, ColoursY = 40;

    explicit Sway(Options options = {})
        : desktop(Compositor::Kind::Sway, options), pointer(desktop), colours(desktop, ColoursX, ColoursY, 400, 300)
    {
        colours.Fill(Red);
        colours.Show();
        program = std::make_unique<Program>(desktop);
        window = program->Window();
    }

    int X(at::Pt p) const { return window.x + p.x; }
    int Y(at::Pt p) const { return window.y + p.y; }
    void ClickAt(at::Pt p) { pointer.Click(X(p), Y(p)); }

    // A pick from the preview swatch to (x, y), released there.
    void PickAt(int x, int y)
    {
        pointer.Move(X(at::Preview), Y(at::Preview));
        pointer.Down();
        pointer.Move(x, y);
        Pause(300);
        pointer.Up();
    }

    // Clicks the copy glyph until the clipboard holds want, or the time is up; what it held.
    std::string CopyUntil(const std::string& want)
    {
        std::string got;
        xtest::WaitFor(
            [&] {
                ClickAt(at::CopyGlyph);
                got = desktop.Clipboard();
                return got == want;
            },
            3000);
        return got;
    }

    bool Shows(at::Pt p, Rgb colour, int ms = 3000)
    {
        return xtest::WaitFor([&] { return desktop.PixelAt(X(p), Y(p)) == colour; }, ms);
    }

    Compositor desktop;
    Pointer pointer;
    Colours colours;
    std::unique_ptr<Program> program;
    xtest::Geometry window;
};

} // namespace

TEST_F(Sway, APickReadsTheExactPixelUnderThePointerOverAWaylandWindowAndTheBackgroundInBothModes)
{
    // One pixel of its own under the pointer: the cursor drawn over it would read as the cursor.
    colours.Rect(100, 100, 1, 1, Green);
    colours.Show();
    struct Target {
        const char* what;
        int x, y;
        Rgb colour;
    };
    const Target targets[] = {
        {"a lone pixel of the Wayland window", ColoursX + 100, ColoursY + 100, Green},
        {"the Wayland window", ColoursX + 300, ColoursY + 250, Red},
        {"the background", 1000, 150, Background},
    };
    ASSERT_NE(desktop.PixelAt(window.x, window.y), Background) << "the program's window is not shown";
    for (const Target& t : targets) {
        SCOPED_TRACE(t.what);
        ASSERT_EQ(desktop.PixelAt(t.x, t.y), t.colour);
        pointer.Move(X(at::Preview), Y(at::Preview));
        pointer.Down();
        pointer.Move(700, 600); // somewhere else first
        pointer.Move(t.x, t.y);
        // Held there: the preview swatch, in the window that travelled beside the pointer, shows the
        // pixel under the pointer.
        window = program->Window();
        EXPECT_TRUE(Shows(at::Preview, t.colour));
        pointer.Up();
        window = program->Window();
        // Resting there after the release, the pointer's cursor lies over the point: the refresh
        // goes on showing the screen's pixel, not the cursor's, while the screen changes elsewhere.
        Pause(300);
        colours.Show();
        Pause(500);
        EXPECT_EQ(desktop.PixelAt(X(at::Preview), Y(at::Preview)), t.colour);
        EXPECT_EQ(desktop.PixelAt(X(at::CurrentSwatch), Y(at::CurrentSwatch)), t.colour);
        EXPECT_EQ(CopyUntil(Decimal(t.colour)), Decimal(t.colour));
        ClickAt(at::ModeGlyph);
        EXPECT_EQ(CopyUntil(Hex(t.colour)), Hex(t.colour));
        ClickAt(at::ModeGlyph);
    }
    EXPECT_EQ(program->Stderr().find("cannot read"), std::string::npos) << program->Stderr();
}

TEST_F(Sway, TheZoomViewShowsTheSquareRoundThePickedPixel)
{
    // A 3 x 3 block of distinct colours round the point, on the Wayland window.
    const int cx = ColoursX + 200, cy = ColoursY + 150;
    std::map<std::pair<int, int>, Rgb> block;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const Rgb c{0x40 + 0x40 * (dx + 1), 0x40 + 0x40 * (dy + 1), 0x11 * (dx + 3 * dy + 5)};
            block[{cx + dx, cy + dy}] = c;
            colours.Rect(200 + dx, 150 + dy, 1, 1, c);
        }
    colours.Show();
    PickAt(cx, cy);
    pointer.Move(1200, 700); // the cursor away from the view that is read back
    constexpr int zfact = 10, side = 2 * zfact + 1;
    std::vector<Rgb> want(xtest::ViewSide * xtest::ViewSide);
    for (int y = 0; y < xtest::ViewSide; ++y)
        for (int x = 0; x < xtest::ViewSide; ++x) {
            const int sx = cx - zfact + x * side / xtest::ViewSide, sy = cy - zfact + y * side / xtest::ViewSide;
            const auto it = block.find({sx, sy});
            want[y * xtest::ViewSide + x] = it != block.end() ? it->second : Red;
        }
    xtest::MarkCross(want);
    std::vector<Rgb> got;
    const bool same = xtest::WaitFor([&] {
        got = desktop.Grab(window.x + xtest::ViewLeft, window.y + xtest::ViewTop, xtest::ViewSide, xtest::ViewSide);
        return got == want;
    });
    int differ = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        differ += want[i] != got[i];
    EXPECT_TRUE(same) << differ << " of " << want.size() << " view pixels differ";
}

TEST_F(Sway, TheRefreshFollowsAChangeOfTheWaylandWindowsColours)
{
    const int x = ColoursX + 300, y = ColoursY + 50;
    PickAt(x, y);
    EXPECT_EQ(CopyUntil(Decimal(Red)), Decimal(Red)) << program->Stderr();
    // The pointer is on the program's window now; the Wayland window changes under the picked point.
    colours.Fill(Blue);
    colours.Show();
    EXPECT_TRUE(Shows(at::CurrentSwatch, Blue));
    EXPECT_TRUE(Shows(at::Preview, Blue));
    EXPECT_EQ(CopyUntil(Decimal(Blue)), Decimal(Blue));
    // And back, on a screen that has been still meanwhile.
    Pause(500);
    colours.Fill(Red);
    colours.Show();
    EXPECT_EQ(CopyUntil(Decimal(Red)), Decimal(Red));
}

// An unknown source is refused before anything starts; a named one is the only one used.
TEST(ScreenSourceNamed, AnUnknownNameEndsTheStartInOneLine)
{
    const std::string out = xtest::Run("SWATCHLY_SCREEN_SOURCE=wayland " SWATCHLY_BINARY " 2>&1; echo status $?");
    EXPECT_EQ(out, "swatchly: SWATCHLY_SCREEN_SOURCE=wayland names no screen source; it may be x11, screencopy, "
                   "kwin or portal.\nstatus 2\n");
}

// The Wayland desktops' sources live in a module of their own: a plain X session never loads it, nor
// what it links (libwayland, PipeWire); under sway it is loaded.
namespace {
bool Maps(pid_t pid, const std::string& what)
{
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    const std::string all((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return all.find(what) != std::string::npos;
}
} // namespace

TEST(StartOnX11, NothingOfTheWaylandDesktopsIsLoaded)
{
    xtest::Program program;
    ASSERT_TRUE(Maps(program.Pid(), "libQt6Widgets")) << "the maps were not read";
    for (const char* library : {"swatchly-desktops", "libwayland-client", "libpipewire"})
        EXPECT_FALSE(Maps(program.Pid(), library)) << library;
}

// A compositor that takes the connection and never answers: the window still comes up, and says why
// nothing is read.
TEST(ScreenSourceNamed, ACompositorThatNeverAnswersHoldsUpNothing)
{
    const std::string dir = xtest::TempDir();
    const std::string path = dir + "/silent-wayland";
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // connections wait in the backlog, never accepted
    {
        xtest::Program program({{"WAYLAND_DISPLAY", path}, {"SWATCHLY_SCREEN_SOURCE", "screencopy"}});
        EXPECT_TRUE(xtest::WaitFor([&] { return program.Stderr().find("wlr-screencopy") != std::string::npos; }))
            << program.Stderr();
    }
    ::close(listener);
    std::filesystem::remove_all(dir);
}

TEST(ScreenSourceNamed, OnSwayX11AloneReadsNothingAndScreencopyReads)
{
    Compositor desktop(Compositor::Kind::Sway);
    {
        Program x(desktop, {{"SWATCHLY_SCREEN_SOURCE", "x11"}});
        EXPECT_TRUE(xtest::WaitFor([&] { return x.Stderr().find("BadMatch") != std::string::npos; }, 5000))
            << "XWayland's refusal was not said: " << x.Stderr();
        EXPECT_FALSE(Maps(x.Pid(), "swatchly-desktops"));
    }
    Program screencopy(desktop, {{"SWATCHLY_SCREEN_SOURCE", "screencopy"}});
    Pause(500); // some ticks, each reading
    EXPECT_EQ(screencopy.Stderr(), "");
    EXPECT_TRUE(Maps(screencopy.Pid(), "swatchly-desktops"));
}

TEST_F(Sway, AChangeUnderThePickedPointShowsWithinATick)
{
    const int x = ColoursX + 300, y = ColoursY + 50;
    PickAt(x, y);
    ASSERT_EQ(CopyUntil(Decimal(Red)), Decimal(Red)) << program->Stderr();
    // The refresh reads every 200 ms: a change shows at the next tick, not the one after.
    constexpr auto Tick = std::chrono::milliseconds(250);
    std::vector<long long> late;
    for (int i = 0; i < 8; ++i) {
        const Rgb colour = i % 2 ? Red : Blue;
        Pause(97 * (i + 1) % 200); // at other moments of the tick
        colours.Fill(colour);
        colours.Show();
        const auto shown = std::chrono::steady_clock::now();
        ASSERT_TRUE(Shows(at::CurrentSwatch, colour)) << "change " << i << " never showed";
        late.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - shown)
                           .count());
    }
    std::ostringstream all;
    for (const long long ms : late)
        all << ms << " ms ";
    for (const long long ms : late)
        EXPECT_LE(ms, Tick.count()) << "from the change to the swatch: " << all.str();
}

TEST_F(Sway, DuringAPickTheWindowTravelsBesideThePointerAsSwaySees)
{
    // Where sway has the program's window, as its tree says.
    const auto swayRect = [&] {
        const std::string id = program->WindowId();
        const std::string find =
            "import json, sys\n"
            "def walk(n):\n"
            "    if n.get('window') == " + id + ": print('[%d,%d]' % (n['rect']['x'], n['rect']['y']))\n"
            "    for c in n.get('nodes', []) + n.get('floating_nodes', []): walk(c)\n"
            "walk(json.load(sys.stdin))\n";
        return desktop.Sh("swaymsg -s '" + desktop.Environment().at("SWAYSOCK") + "' -t get_tree | python3 -c \"" + find +
                          "\"");
    };
    ASSERT_NE(desktop.Environment().count("SWAYSOCK"), 0u);
    const std::string before = swayRect();
    ASSERT_NE(before, "") << "sway does not know the program's window";
    pointer.Move(X(at::Preview), Y(at::Preview));
    pointer.Down();
    struct Point {
        int x, y;
    };
    std::string seen;
    for (const Point p : {Point{300, 200}, Point{900, 500}, Point{150, 600}}) {
        pointer.Move(p.x, p.y);
        // The window lies beside the pointer, clear of it: not over it, and no further than its own size.
        EXPECT_TRUE(xtest::WaitFor([&] {
            seen = swayRect();
            int wx = 0, wy = 0;
            if (std::sscanf(seen.c_str(), "[%d,%d]", &wx, &wy) != 2)
                return false;
            const bool near = std::abs(wx - p.x) < window.width + 50 && std::abs(wy - p.y) < window.height + 50;
            const bool clear = !(p.x >= wx && p.x < wx + window.width && p.y >= wy && p.y < wy + window.height);
            return near && clear;
        })) << "the pointer at " << p.x << "," << p.y << "; sway has the window at " << seen << ", ";
    }
    pointer.Up();
    // Where it was left, X and sway agree.
    EXPECT_TRUE(xtest::WaitFor([&] {
        const xtest::Geometry g = program->Window();
        return swayRect() == "[" + std::to_string(g.x) + "," + std::to_string(g.y) + "]\n";
    })) << swayRect();
}

namespace {
class SwayAtScaleTwo : public Sway {
protected:
    SwayAtScaleTwo() : Sway(Options{1280, 720, 2}) {}
};
} // namespace

TEST_F(SwayAtScaleTwo, APickReadsTheDevicePixelUnderThePointer)
{
    // The X screen is the desktop in logical pixels, half the frame: each of its pixels covers four
    // of the output's. The Wayland window draws at the output's scale, each of the four its own.
    ASSERT_EQ(desktop.Sh("xdpyinfo | grep -o 'dimensions: *[0-9x]*' | tr -s ' '"), "dimensions: 640x360\n");
    Colours fine(desktop, 20, 20, 200, 150, 2);
    fine.Fill(Red);
    const int lx = 120, ly = 120;                     // logical, on the desktop
    const int bx = 2 * (lx - 20), by = 2 * (ly - 20); // its first device pixel, in the window's buffer
    fine.Rect(bx, by, 2, 2, Blue);
    fine.Rect(bx, by, 1, 1, Green);
    fine.Show();
    int deviceW = 0;
    const std::vector<Rgb> four = desktop.Grab(lx, ly, 1, 1, &deviceW);
    ASSERT_EQ(deviceW, 2);
    ASSERT_EQ(four, (std::vector<Rgb>{Green, Blue, Blue, Blue}));
    window = program->Window();
    PickAt(lx, ly);
    EXPECT_EQ(CopyUntil(Decimal(Green)), Decimal(Green));
}
