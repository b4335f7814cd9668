// A real X server for the tests: Xvfb on a free display, the real program on it, real input through
// XTest (xdotool), the clipboard read by another client (xclip) and the screen read back over X.
#pragma once

#include "Points.h"

#include <sys/types.h>

#include <cstdint>
#include <chrono>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

struct xcb_connection_t;

namespace xtest {

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
// As GoogleTest prints a colour in a failure's message.
void PrintTo(const Rgb& c, std::ostream* os);
// The colour as the readout shows it: "64 128 255" and "#4080FF".
std::string Decimal(Rgb c);
std::string Hex(Rgb c);

// The zoom view in the window, in pixels, and the pen of the cross drawn over it.
constexpr int ViewLeft = 76, ViewTop = 6, ViewSide = 58;
constexpr Rgb CrossPen{255, 168, 88};
// Draws the view's cross over an expected picture of the view, as the view does: pen OR NOT what lies
// under it, the end points left out.
void MarkCross(std::vector<Rgb>& view);

class XServer {
public:
    // How clients reach it: through its local socket, or over TCP as a display on another machine is.
    enum class Reach { Local, Network };
    XServer(int width, int height, int depth = 24, Reach reach = Reach::Local);
    // Several monitors (Xinerama heads), side by side from the left in the order given, each
    // width x height: Xephyr, nested in an Xvfb of its own.
    struct Head {
        int width, height;
    };
    explicit XServer(const std::vector<Head>& heads);
    ~XServer();
    // Ends the server now, as a logout does.
    void Stop();
    const std::string& Display() const { return display_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    pid_t Pid() const { return pid_; }

private:
    std::string Log() const { return logDir_ + "/log"; }
    pid_t pid_ = -1;
    std::string display_;
    int width_, height_;
    std::string logDir_; // what the server said, kept for a failure's message
    XServer* previous_ = nullptr;
    std::unique_ptr<XServer> host_; // the server a nested one shows its heads on
};

// The server the tests talk to: the newest one alive, else a 1024 x 768 x 24 one started on first use.
XServer& Server();

// In a child just forked: becomes the program argv names (found on PATH), or ends with status 127.
[[noreturn]] void Exec(const std::vector<std::string>& argv);

// Runs a shell command on the test display; returns its standard output. Only fixed command texts
// and numbers of our own go in.
std::string Sh(const std::string& command, int* status = nullptr);
// The same, on whatever display the command names itself, with no server started for it.
std::string Run(const std::string& command, int* status = nullptr);
std::vector<Rgb> ReadScreen(int x, int y, int w, int h);
Rgb PixelAt(int x, int y);
// Paints a rectangle of the root window (what the program will sample) and waits until it shows.
void PaintRoot(int x, int y, int w, int h, Rgb colour);
void FillRoot(Rgb colour);
// Paints a picture of w * h pixels, row by row, onto the root at (x, y) and waits until it shows.
void PaintRootImage(int x, int y, int w, int h, const std::vector<Rgb>& pixels);
// Every pixel a colour that names its place (x and y in the low bytes, their high bits in blue), so a
// read of the wrong pixel shows, and where it came from.
Rgb Unique(int x, int y);
// Paints the whole root so; returns the picture painted, row by row.
std::vector<Rgb> PaintRootUnique();
std::string Clipboard();
// The pointer image the server shows right now, as any client can ask for it (XFixes).
struct CursorImage {
    int width = 0, height = 0, hotX = -1, hotY = -1;
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, row by row
    bool operator==(const CursorImage&) const = default;
};
CursorImage CurrentCursor();
// The program's hand: 32 x 32 with its hotspot at (12, 5).
bool IsHand(const CursorImage& cursor);
// The hand as the resources hold it (resources/hand.cur), as the server shows it: black ink, white
// outline, the rest clear.
CursorImage ExpectedHand();
// Real input through XTest: the pointer to a screen point, then a button down or up there.
void MovePointer(int x, int y);
void ButtonDown(int button = 1);
void ButtonUp(int button = 1);

// How long a window manager, a compositor or a program's window may take to come up: on a loaded
// machine (2 cores, other tests beside) much longer than on an idle one.
constexpr int StartWait = 60000;

// A D-Bus session bus of a test's own, for as long as this lives.
class SessionBus {
public:
    SessionBus() = default;
    ~SessionBus() { Stop(); }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    // Starts dbus-daemon listening in the folder dir, the services it starts with env on top of ours;
    // returns the bus's address. Throws with what the daemon said when it does not start.
    std::string Start(const std::string& dir, const std::map<std::string, std::string>& env = {});
    void Stop();

private:
    pid_t pid_ = -1;
    std::string log_, address_;
};

// A window manager (openbox) on the current test server for as long as this lives.
class WindowManager {
public:
    // openbox, or another window manager by its program's name (xfwm4, run without compositing).
    explicit WindowManager(const std::string& program = "openbox");
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

private:
    std::string dir_; // its settings, bus and what it said
    SessionBus bus_;
    pid_t pid_ = -1;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};
// Where a window (by its id) lies on the screen, and a click at a point of it, in pixels from its
// top-left corner: for the Linux and the Windows program alike.
Geometry GeometryOf(const std::string& window);
void ClickIn(const std::string& window, int x, int y, int button = 1);
// Where the windows that bypass the window manager (menus, tooltips) lie that are shown now.
std::vector<Geometry> ShownPopups();
// The menu and its open submenus, one a level: the popups taller than a tooltip's one line.
std::vector<Geometry> ShownMenus();
// Whether that many levels are shown within the wait.
bool MenusShown(std::size_t levels);

// An atom of the server, by name (XCB_ATOM_NONE when it cannot be had).
std::uint32_t Intern(xcb_connection_t* connection, const char* name);

class Program {
public:
    // Starts the program (or another of the toolkit's, by its path) with its settings in a folder of its
    // own; waits for its window.
    explicit Program(std::map<std::string, std::string> env = {}, std::string configHome = "",
                     const std::string& binary = SWATCHLY_BINARY);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    std::string Window() const { return window_; }
    const std::string& ConfigHome() const { return configHome_; }
    Geometry WindowGeometry() const;
    // A click at a point of the window, in pixels from its top-left corner.
    void ClickAt(int x, int y, int button = 1) const;
    // Waits for the program to end; returns its exit status, or -1 if it did not end in time.
    int WaitExit(int milliseconds = 5000);
    bool Running();
    void Signal(int sig) const;
    // A close request as a window manager sends it: WM_DELETE_WINDOW through WM_PROTOCOLS.
    void RequestClose() const;
    pid_t Pid() const { return pid_; }
    // A message box of the program's, once one is shown; empty if none comes.
    std::string MessageBox() const;
    // Dismisses it as a user would, with Return; true once it is gone.
    bool DismissMessageBox(const std::string& box) const;
    std::string Stderr() const;

private:
    pid_t pid_ = -1;
    std::string window_;
    std::string configHome_;
    std::string stderrDir_;
    std::string stderrPath_;
    bool ownConfig_ = false;
    int status_ = -1;
};

// How long a test waits for what it looks for, unless it says: what a loaded 2-core machine takes. Only
// a test that fails waits so long.
constexpr int Wait = 10000;
// Polls until the predicate holds or the time is up.
bool WaitFor(const std::function<bool()>& predicate, int milliseconds = Wait);
// The screen's pixel at (x, y) once it is the wanted colour, or what it last was when the time is up.
Rgb PixelUntil(int x, int y, Rgb want);

// Where the window of a program (the Linux or the Windows one) lies, for a failure's message.
std::string Where(const Geometry& g);
template <class App> std::string Where(const App& app) { return Where(app.WindowGeometry()); }
// Whether its top-left corner comes to (x, y) within the wait.
template <class App> bool WindowAt(const App& app, int x, int y)
{
    return WaitFor([&] {
        const Geometry g = app.WindowGeometry();
        return g.x == x && g.y == y;
    });
}
// Whether the window at g comes to show rows top to top + rows of a picture as wide as it (a skin),
// pixel for pixel, within the wait.
bool ShowsRows(const Geometry& g, const std::vector<Rgb>& picture, int width, int top, int rows);
// The pixel at a point of a program's window.
template <class App> Rgb WindowPixel(const App& app, at::Pt p)
{
    const Geometry g = app.WindowGeometry();
    return PixelAt(g.x + p.x, g.y + p.y);
}
// Drags a program's window by its background until its top-left corner comes to (x, y); whether it did.
template <class App> bool DragWindowTo(const App& app, int x, int y)
{
    const Geometry g = app.WindowGeometry();
    MovePointer(g.x + at::Background.x, g.y + at::Background.y);
    ButtonDown();
    // A first step beside where it starts, then at once where it goes: on the way nothing comes near
    // the point a test may keep under the window (the view's square round it would take in the window).
    MovePointer(g.x + at::Background.x + 7, g.y + at::Background.y + 7);
    MovePointer(x + at::Background.x, y + at::Background.y);
    ButtonUp();
    return WindowAt(app, x, y);
}
// What the zoom view shows for the point (cx, cy), at(x, y) giving the screen's pixels: the square of
// side 2 * zfact + 1 enlarged by nearest pixel, then the cross. A view pixel repeats the source pixel
// under its left or top edge, or (centred) under its middle: the two choices a system may make.
std::vector<Rgb> ExpectedView(const std::function<Rgb(int, int)>& at, int cx, int cy, int zfact, bool centred = false);
std::string TempDir();

// A program run with these arguments (found on PATH, or by its path), its stdout and stderr each kept in
// a file of dir (a folder of its own when empty), env set in it on top of ours; killed at the end if it
// has not ended.
class Command {
public:
    explicit Command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                     const std::string& dir = "");
    ~Command();
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;
    // The exit status (128 + the signal for one a signal ended), or -1 when it has not ended within the wait.
    int WaitExit(int milliseconds = 5000);
    std::string Out() const;
    std::string Err() const;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string dir_;
    bool ownDir_ = false;
};

// The loupe of the one-shot pick (--pick) at a scale: its enlarged square and the colour's strip below
// it, in a frame, for a short text (the default form's).
constexpr int LoupeWidth = 118, LoupeHeight = 136;
struct Box {
    int x0, y0, x1, y1; // x1, y1 past the end
    bool Contains(int x, int y) const { return x >= x0 && y >= y0 && x < x1 && y < y1; }
};
// Where the screen differs from the picture painted on it (the whole screen, row by row), on the
// monitors given (all the screen when none are).
Box Differing(const std::vector<Rgb>& painted, const std::vector<Box>& monitors = {});
// Waits for the whole loupe beside (x, y) over the picture painted: then the frozen picture is on the
// screen and the pointer's place has reached the command.
::testing::AssertionResult LoupeBeside(const std::vector<Rgb>& painted, int x, int y, int scale = 1,
                                       const std::vector<Box>& monitors = {});

// Clicks the copy glyph of a program's window (Linux or Windows) until the clipboard holds the wanted
// text or the time is up; returns what it held. A copy before the first tick copies black.
template <class App> std::string CopyUntil(const App& app, const std::string& want, int milliseconds = Wait)
{
    std::string got;
    WaitFor(
        [&] {
            app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
            got = Clipboard();
            return got == want;
        },
        milliseconds);
    return got;
}

// Puts another client's text ("kept") on the clipboard, then asks the program for a copy in every way
// it copies (the copy glyph in decimal and in hexadecimal mode, a click on the background in
// hexadecimal mode), waits for any copy to land and goes back to decimal. Returns what the clipboard
// holds then: "kept" when nothing was copied, empty when the other text could not be put there.
template <class App> std::string ClipboardAfterEveryCopy(const App& app, int settleMilliseconds)
{
    Sh("printf kept | xclip -selection clipboard -i >/dev/null 2>&1");
    if (Clipboard() != "kept")
        return {};
    app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    app.ClickAt(at::Background.x, at::Background.y);
    app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMilliseconds));
    const std::string held = Clipboard();
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    return held;
}

} // namespace xtest
