/*
 * Drives the real program on X servers and checks its window as other programs meet it: its
 * properties through xprop, the focus through xdotool, the clipboard, and pixels read from the
 * screen. Simple cases use the shared server; those that need another size or depth, a window
 * manager or a display that goes away make their own XServer first, then the window manager, then
 * the Program. Since the program and the desktop answer in their own time, results are mostly
 * polled with WaitFor rather than read once.
 */
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <tuple>

using namespace xtest;

namespace {
// A missing file reads as an empty string, so a search for a setting fails plainly.
std::string ConfigText(const std::string& configHome)
{
    std::ifstream in(configHome + "/swatchly/registry.reg");
    return std::string(std::istreambuf_iterator<char>(in), {});
}
} // namespace

TEST(RealWindow, StartsCentredBorderlessOnTopAndOutOfTheTaskBar)
{
    FillRoot({0, 0, 0});
    Program app;
    const Geometry g = app.WindowGeometry();
    // It is the window's top-left corner, not its middle, that starts at the middle of the screen.
    EXPECT_EQ(g.x, Server().Width() / 2);
    EXPECT_EQ(g.y, Server().Height() / 2);
    EXPECT_EQ(g.width, 140);
    EXPECT_EQ(g.height, 80);

    const std::string props = Sh("xprop -id " + app.Window());
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << props;
    // Motif hints: flags say decorations are given, and the decorations are none.
    EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x1, 0x0"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"swatchly\", \"swatchly\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Swatchly\""), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << "no program icon";
}

TEST(RealWindow, CopyGlyphPutsTheReadoutOnTheClipboardForOtherPrograms)
{
    FillRoot({0, 0, 0});
    Program app;
    app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "0 0 0"; })) << Clipboard();
}

TEST(RealWindow, ExitGlyphEndsTheProgramWithStatusZero)
{
    Program app;
    app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
}

// Left to its default action, each of these signals would kill the process; a status of 0 shows
// that the program caught it and exited by itself.
TEST(RealWindow, TerminationSignalsEndThroughTheUnloadPath)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Program app;
        app.Signal(sig);
        EXPECT_EQ(app.WaitExit(), 0) << "signal " << sig << ": " << app.Stderr();
    }
}

TEST(RealWindow, TheSessionsEndWhileAMessageBoxIsOpenEndsTheProgramAndSaves)
{
    FillRoot({0, 0, 0});
    // An empty folder as the whole PATH leaves no opener to be found, which is what brings up the
    // message box.
    const std::string empty = TempDir();
    for (const std::string end : {"SIGTERM", "SIGINT", "the display gone"}) {
        SCOPED_TRACE(end);
        const std::string config = TempDir();
        XServer own(640, 480);
        Program app({{"PATH", empty}}, config);
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y); // hexadecimal, to be saved
        app.ClickAt(at::ZoomView.x, at::ZoomView.y);
        app.ClickAt(120, 68); // the web button: no opener, so a box says so
        ASSERT_FALSE(app.MessageBox().empty()) << "no message box";
        if (end == "the display gone") {
            own.Stop();
            EXPECT_NE(app.WaitExit(), -1) << "the program ends with its display";
        } else {
            app.Signal(end == "SIGTERM" ? SIGTERM : SIGINT);
            EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
        }
        const std::string stored = ConfigText(config);
        EXPECT_NE(stored.find("\"Dmode\"=\"True\""), std::string::npos) << stored;
        std::filesystem::remove_all(config);
    }
    std::filesystem::remove_all(empty);
}

TEST(RealWindow, ADisplayItCannotUseIsSaidInOneLineAndEndsWithAPlainStatus)
{
    // A display number no server answers on.
    int free = 900;
    for (;; ++free) {
        // xcb_connect returns a connection object even when it fails, so the error has to be asked
        // for, and the object is released either way.
        xcb_connection_t* c = xcb_connect((":" + std::to_string(free)).c_str(), nullptr);
        const bool answered = !xcb_connection_has_error(c);
        xcb_disconnect(c);
        if (!answered)
            break;
    }
    const std::string config = TempDir();
    const auto run = [&](const std::string& display) {
        int status = -1;
        // The order of the redirections matters: stderr goes to the captured output first, and
        // only then is stdout dropped. The limit of 10 seconds turns a hang into timeout's own
        // status, 124, which fails the comparisons with 2.
        const std::string said = Sh(
            "XDG_CONFIG_HOME=" + config + " " + display + " timeout 10 " SWATCHLY_BINARY " 2>&1 >/dev/null", &status);
        return std::pair{status, said};
    };
    const auto [unsetStatus, unsetSaid] = run("env -u DISPLAY");
    EXPECT_EQ(unsetStatus, 2) << unsetSaid;
    EXPECT_NE(unsetSaid.find("DISPLAY is not set"), std::string::npos) << unsetSaid;

    XServer palette(320, 240, 8);
    for (const auto& [what, display, says] :
         {std::tuple{"no server", "DISPLAY=:" + std::to_string(free), std::string("cannot connect")},
          std::tuple{"an 8-bit palette", "DISPLAY=" + palette.Display(), std::string("palette")}}) {
        SCOPED_TRACE(what);
        const auto [status, said] = run(display);
        // An unreachable server and an unusable one must end with the same status as an unset
        // DISPLAY, checked above to be 2.
        EXPECT_EQ(status, unsetStatus) << said;
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(says), std::string::npos) << said;
    }
    std::filesystem::remove_all(config);
}

// The values scaled back are cut, not rounded: 8 * 255 / 31 is 65.8 and gives 65, and 32 * 255 /
// 63 is 129.5 and gives 129. Rounding would give 66 and 130.
TEST(RealScreen, AtDepth16TheReadConvertsWithTheVisualsMasks)
{
    XServer shallow(640, 480, 16);
    Sh("xsetroot -solid '#4080FF'");
    Program app;
    // 5-6-5 bits: 0x40 keeps 8 of 31 steps, 0x80 32 of 63, 0xFF all 31; each scaled back to 0..255.
    EXPECT_EQ(CopyUntil(app, "65 129 255"), "65 129 255");
}

TEST(RealWindowManager, StaysAboveTheWindowTheUserWorksInUndecoratedAndOutOfTheTaskBar)
{
    XServer own(1024, 768);
    WindowManager windowManager;
    Program app;
    const Geometry g = app.WindowGeometry();
    EXPECT_EQ(g.x, 512);
    EXPECT_EQ(g.y, 384);
    EXPECT_NE(Sh("xprop -id " + app.Window() + " _NET_FRAME_EXTENTS").find("= 0, 0, 0, 0"), std::string::npos)
        << "the window manager drew no frame";
    const std::string state = Sh("xprop -id " + app.Window() + " _NET_WM_STATE");
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_ABOVE"), std::string::npos) << state;

    // Another program's window over ours, and the user working in it.
    Sh("(display -geometry +450+350 " SWATCHLY_SOURCE_DIR "/docs/about.png >/dev/null 2>&1 &)");
    std::string other;
    ASSERT_TRUE(WaitFor([&] {
        other = Sh("xdotool search --onlyvisible --class display 2>/dev/null | head -1");
        return !other.empty();
    }));
    Sh("xdotool windowactivate " + other.substr(0, other.find('\n')) + " 2>/dev/null");
    char ours[16];
    // The window's id is read as a decimal number, while xprop prints ids in hexadecimal, so it is
    // converted before the two are compared.
    std::snprintf(ours, sizeof ours, "0x%lx", std::stoul(app.Window()));
    // The stacking list runs from bottom to top, so its last id is the topmost window. In a line
    // ending in "0x1, 0x2" the last separator is the space before 0x2, and the cut runs from there
    // to the newline.
    auto topmost = [] {
        const std::string stacking = Sh("xprop -root _NET_CLIENT_LIST_STACKING");
        const std::size_t last = stacking.find_last_of(", ");
        return stacking.substr(last + 1, stacking.find('\n', last) - last - 1);
    };
    // The newline is kept in this comparison because xdotool ends its own output with one.
    EXPECT_TRUE(WaitFor([&] { return Sh("xdotool getactivewindow") == other.substr(0, other.find('\n') + 1); }))
        << "the other window is the active one";
    EXPECT_EQ(topmost(), ours) << Sh("xprop -root _NET_CLIENT_LIST_STACKING");
}

// A focused full-screen window of another program (a picture viewer) lies, for these window managers,
// in a layer above every window that asks to stay on top; Swatchly's window must still show, and must
// leave the focus where it is.
class AboveFullScreen : public ::testing::TestWithParam<const char*> {};

TEST_P(AboveFullScreen, AFocusedFullScreenWindowOfAnotherProgramLeavesSwatchlyInSight)
{
    XServer own(1024, 768);
    WindowManager windowManager(GetParam());
    Program app;
    const Geometry g = app.WindowGeometry();
    // The skin's top rows: the title, which nothing the program reads changes.
    const auto title = [&] { return ReadScreen(g.x, g.y, g.width, 6); };
    const std::vector<Rgb> shown = title();

    const std::string picture = TempDir() + "/full.png";
    Sh("convert -size 64x64 xc:'#2040A0' " + picture);
    // The shell's $! is the viewer's process id, kept for the kill that ends it later.
    const std::string feh = Sh("feh -F -Z " + picture + " >/dev/null 2>&1 & echo $!");
    std::string viewer;
    ASSERT_TRUE(WaitFor(
        [&] {
            viewer = Sh("xdotool search --onlyvisible --class feh 2>/dev/null | head -1");
            return !viewer.empty() && Sh("xdotool getactivewindow") == viewer &&
                   Sh("xprop -id " + viewer.substr(0, viewer.find('\n')) + " _NET_WM_STATE").find("FULLSCREEN") !=
                       std::string::npos;
        },
        10000))
        << "the viewer is full-screen and active";
    // WaitFor is content with the first match, so without this pause the title could be read
    // before the viewer has drawn over it, and the check would prove nothing.
    usleep(500 * 1000);
    EXPECT_TRUE(WaitFor([&] { return title() == shown; })) << "the window is covered";
    EXPECT_EQ(Sh("xdotool getactivewindow"), viewer) << "the focus stayed with the viewer";
    // A pick over the picture still reads it.
    MovePointer(g.x + at::Preview.x, g.y + at::Preview.y);
    ButtonDown();
    MovePointer(200, 150);
    MovePointer(210, 160);
    ButtonUp();
    // Each try copies anew, since the pick may not have reached the readout yet. Both forms name
    // the picture's colour: 0x20, 0x40 and 0xA0 are 32, 64 and 160.
    EXPECT_TRUE(WaitFor([&] {
        app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
        const std::string c = Clipboard();
        return c == "32 64 160" || c == "#2040A0";
    })) << Clipboard();

    // The viewer gone, the window is the window manager's again: on top, out of the task bar.
    Sh("kill " + feh);
    // Both signs are needed: the state asked for is back on the window, and the window manager
    // lists the window among its clients. The id is printed in hexadecimal to match xprop's list.
    EXPECT_TRUE(WaitFor([&] {
        return Sh("xprop -id " + app.Window() + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR") !=
                   std::string::npos &&
               Sh("xprop -root _NET_CLIENT_LIST").find(Sh("printf 0x%x " + app.Window())) != std::string::npos;
    })) << Sh("xprop -root _NET_CLIENT_LIST");
    EXPECT_TRUE(WaitFor([&] { return title() == shown; }));
}

// The whole test runs once under each window manager, whose name reaches it through GetParam.
INSTANTIATE_TEST_SUITE_P(WindowManagers, AboveFullScreen, ::testing::Values("openbox", "xfwm4"));
