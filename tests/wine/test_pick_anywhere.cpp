// swatchly.exe --pick under Wine: the frozen screen over every monitor, the left one at negative
// coordinates as Windows counts them, and what the command prints and how it ends, through the
// streams it was given and through the console it was started from.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace xtest;
using namespace winetest;

namespace {

// wine with these arguments, its stdout and stderr each in a file of the prefix's folder.
struct WineCommand : Command {
    WineCommand(const WinePrefix& prefix, std::vector<std::string> args)
        : Command(WithWine(std::move(args)), {}, prefix.Dir())
    {
    }
    int WaitExit(int milliseconds = 15000) { return Command::WaitExit(milliseconds); }
    static std::vector<std::string> WithWine(std::vector<std::string> args)
    {
        args.insert(args.begin(), "wine");
        return args;
    }
};

// Its window over the whole screen, once shown.
bool PickShown()
{
    return !Sh("timeout 30 xdotool search --sync --onlyvisible --name '^Swatchly pick$' 2>/dev/null").empty();
}

// The heads from the left, in X's coordinates: 400 x 300 at 0, the primary 640 x 480 at 400. Windows
// puts the primary's corner at 0, 0: the left monitor lies at -400.
class WinePickAnywhere : public ::testing::Test {
protected:
    WinePickAnywhere()
    {
        int status = 0;
        const std::string said =
            prefix.Run("wine reg add 'HKCU\\Software\\Wine\\X11 Driver' /v PrimaryMonitor /d 1 /f", &status);
        if (status != 0 || !prefix.Settle())
            ADD_FAILURE() << "the primary monitor could not be chosen: " << said;
        PaintRootUnique();
        // What the screen shows before a pick, the part no monitor shows included.
        painted = ReadScreen(0, 0, Server().Width(), Server().Height());
    }
    // Waits for the command's window, then for its loupe beside the pointer's place: then clicks and
    // keys reach it.
    testing::AssertionResult Ready(int x, int y)
    {
        if (!PickShown())
            return testing::AssertionFailure() << "no window of the pick";
        MovePointer(x, y);
        // Only the monitors: what lies beside the smaller one is no picture of either.
        return LoupeBeside(painted, x, y, 1, {Box{0, 0, 400, 300}, Box{400, 0, 1040, 480}});
    }
    std::vector<Rgb> painted;
    XServer server{{{400, 300}, {640, 480}}};
    WindowManager windowManager;
    WinePrefix prefix;
};

TEST_F(WinePickAnywhere, AClickPrintsTheExactPixelOnEitherMonitorTheLeftOneAtNegativeCoordinates)
{
    const std::pair<int, int> points[] = {{0, 0}, {399, 299}, {400, 0}, {1039, 479}};
    for (const auto& [x, y] : points) {
        MovePointer(x, y);
        WineCommand pick(prefix, {SWATCHLY_WINDOWS_EXE, "--pick"});
        ASSERT_TRUE(Ready(x, y)) << pick.Err();
        ButtonDown();
        ButtonUp();
        EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
        EXPECT_EQ(pick.Out(), Hex(Unique(x, y)) + "\n") << x << ", " << y;
    }
    // Kept among the recent colours, in the program's registry.
    EXPECT_NE(prefix.Setting("Recent").find(Hex(Unique(1039, 479)) + " " + Hex(Unique(400, 0))), std::string::npos)
        << prefix.Setting("Recent");
}

TEST_F(WinePickAnywhere, TheKeysMoveThePointAndEscapeCancels)
{
    MovePointer(100, 100);
    WineCommand pick(prefix, {SWATCHLY_WINDOWS_EXE, "--pick", "--format", "rgblist"});
    ASSERT_TRUE(Ready(100, 100)) << pick.Err();
    Sh("xdotool key Right Right shift+Down");
    Sh("xdotool key Return");
    EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
    const Rgb c = Unique(102, 110);
    EXPECT_EQ(pick.Out(), std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + "\n");

    WineCommand cancelled(prefix, {SWATCHLY_WINDOWS_EXE, "--pick"});
    ASSERT_TRUE(Ready(200, 200)) << cancelled.Err();
    Sh("xdotool key Escape");
    EXPECT_EQ(cancelled.WaitExit(), 1) << cancelled.Err();
    EXPECT_EQ(cancelled.Out(), "");
}

// Started from a console (cmd's, through start /wait /b, as a script starts a program with windows and
// waits for it), the program writes to that console, and its status, which cmd ends with, says how the
// pick ended.
TEST_F(WinePickAnywhere, FromAConsoleTheColourAndTheStatusReachIt)
{
    std::string exe = std::string("Z:") + SWATCHLY_WINDOWS_EXE;
    std::replace(exe.begin(), exe.end(), '/', '\\');
    for (const bool take : {true, false}) {
        MovePointer(500, 100);
        WineCommand cmd(prefix, {"cmd", "/c", "start", "/wait", "/b", exe, "--pick", "--format", "hexdigits"});
        ASSERT_TRUE(Ready(500, 100)) << cmd.Err();
        if (take) {
            ButtonDown();
            ButtonUp();
        } else {
            Sh("xdotool key Escape");
        }
        EXPECT_EQ(cmd.WaitExit(), take ? 0 : 1) << cmd.Err();
        EXPECT_EQ(cmd.Out().find(Hex(Unique(500, 100)).substr(1)) != std::string::npos, take) << cmd.Out();
    }
}

// The window's hot key (the system's RegisterHotKey) starts the same pick, and its point becomes the
// window's picked point. Wine hands X's keys to its hot keys while one of its windows has the focus.
TEST_F(WinePickAnywhere, TheWindowsHotKeyStartsThePick)
{
    WineProgram app(prefix);
    app.ClickAt(at::Background.x, at::Background.y); // the focus, for Wine's keys
    const std::vector<Rgb> before = ReadScreen(0, 0, Server().Width(), Server().Height());
    MovePointer(100, 50);
    Sh("xdotool key ctrl+alt+p");
    ASSERT_TRUE(PickShown()) << app.Output();
    MovePointer(100, 50);
    // On the left monitor, away from the window on the primary.
    ASSERT_TRUE(LoupeBeside(before, 100, 50, 1, {Box{0, 0, 400, 300}}));
    ButtonDown();
    ButtonUp();
    EXPECT_EQ(CopyUntil(app, Decimal(Unique(100, 50))), Decimal(Unique(100, 50)));
}

// Pressed in another program (notepad, whose window keeps X's keyboard: Wine 8 cannot give it to a
// window of another program's), the hot key's pick takes its own keys from there for as long as it
// runs: the arrows move the point (Shift: by ten), Enter takes it, Escape cancels, and notepad gets
// none of them, its text and its caret as they were.
TEST_F(WinePickAnywhere, TheHotKeysPickTakesItsKeysFromTheProgramTheUserIsIn)
{
    WineProgram app(prefix);
    WineCommand notepad(prefix, {"notepad"});
    std::string window = Sh("timeout 30 xdotool search --sync --onlyvisible --name 'Notepad$' | head -n 1");
    window.erase(window.find_last_not_of('\n') + 1);
    ASSERT_FALSE(window.empty()) << notepad.Err();
    Sh("xdotool windowmove --sync " + window + " 500 250"); // on the primary, away from the points picked
    const auto edit = [this] {
        return prefix.Run("wine '" + std::string(SWATCHLY_EDIT_PROBE_EXE) + "' Notepad 2>&1");
    };
    Sh("xdotool windowactivate --sync " + window + " type abc");
    std::string text;
    ASSERT_TRUE(WaitFor([&] { return (text = edit()) == "3 3|abc"; })) << text;
    const std::vector<Rgb> before = ReadScreen(0, 0, Server().Width(), Server().Height());

    struct Case {
        const char* keys;
        int dx, dy; // where the point goes from 100, 50
        bool taken;
    } const cases[] = {
        {"Left Left Up shift+Right Return", 8, -1, true},
        {"Right shift+Down Escape", 0, 0, false}, // the colour kept stays the one taken before
    };
    Rgb kept{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        Sh("xdotool windowactivate --sync " + window);
        MovePointer(100, 50);
        Sh("xdotool key ctrl+alt+p");
        ASSERT_TRUE(PickShown()) << app.Output();
        MovePointer(100, 50);
        ASSERT_TRUE(LoupeBeside(before, 100, 50, 1, {Box{0, 0, 400, 300}}));
        Sh(std::string("xdotool key --delay 50 ") + c.keys);
        EXPECT_TRUE(WaitFor([] { return Sh("xdotool search --onlyvisible --name '^Swatchly pick$'").empty(); }))
            << "waited for the pick's window to go";
        EXPECT_EQ(edit(), "3 3|abc");
        if (c.taken)
            kept = Unique(100 + c.dx, 50 + c.dy);
        EXPECT_EQ(CopyUntil(app, Decimal(kept)), Decimal(kept));
    }
    // Once the pick is over the keys are the program's again (a click gives notepad the keyboard back,
    // the caret at the end of its line): the pick left no hold on them.
    Sh("xdotool mousemove --window " + window + " 200 100 click 1 key --delay 50 Left Return");
    EXPECT_TRUE(WaitFor([&] { return (text = edit()) == "4 4|ab\\r\\nc"; })) << text;
}

TEST(WinePickAnywhereCommandLine, AnUnknownFormIsRefusedWithTwo)
{
    XServer server(320, 240);
    WinePrefix prefix;
    WineCommand pick(prefix, {SWATCHLY_WINDOWS_EXE, "--pick", "--format", "rgba"});
    EXPECT_EQ(pick.WaitExit(), 2) << pick.Err();
    EXPECT_EQ(pick.Out(), "");
    EXPECT_NE(pick.Err().find("swatchly: unknown form 'rgba'"), std::string::npos) << pick.Err();
}

} // namespace
