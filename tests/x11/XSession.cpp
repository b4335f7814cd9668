/*
 * Runs throwaway X servers and the helpers around them, and gives tests the means to paint the
 * root window, drive the pointer, read pixels back and watch the program's windows. Servers form a
 * chain: the newest becomes the current one and sets DISPLAY, which child processes inherit, and
 * stopping it puts back the one before. Painting and screen reading share one cached xcb
 * connection, which follows the current server, while the shell tools go through Sh, which makes
 * sure that a server exists first. Children are started with fork and exec, write into files in
 * temporary folders, and are reaped by polling waitpid. Nearly everything that depends on another
 * process goes through WaitFor, so it ends at a deadline and the caller can report what was last
 * seen.
 */
#include "XSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace xtest {

namespace {
// The tests start every server, bus and desktop they use: nothing of the session they were started
// from reaches them or the programs they start.
const bool leftTheSession = [] {
    // Done in the initialiser of a static, so the variables are gone before main and before a test
    // can start a child that would inherit them.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS",
                             "DBUS_SYSTEM_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        unsetenv(name);
    return true;
}();

// Once the process's last test has run, what is left (the shared server's end, the sanitizers' leak
// check at exit) is bounded too: a process still there a minute later says so and ends, rather than
// running into the test's time limit with nothing said.
class EndWatch : public ::testing::Environment {
    void TearDown() override
    {
        // The handler may interrupt the process at any point, so it keeps to write and _exit,
        // which are allowed in a signal handler; the message is a static array for the same
        // reason.
        std::signal(SIGALRM, [](int) {
            static const char said[] = "the test process did not end within 60 s of its last test: ended\n";
            [[maybe_unused]] const ssize_t n = write(2, said, sizeof said - 1);
            _exit(124);
        });
        // The alarm is never cancelled: a process that ends in time takes it along.
        alarm(60);
    }
};
// GoogleTest takes ownership of the registered object and deletes it, so nothing here may.
[[maybe_unused]] const ::testing::Environment* const endWatch = ::testing::AddGlobalTestEnvironment(new EndWatch);

// The connection, the display name it was made for, and the screen, pixmap and graphics context
// belong together: Connect replaces them as a set, and the ids mean nothing on another connection.
xcb_connection_t* connection = nullptr;
std::string connectedTo;
xcb_screen_t* screen = nullptr;
xcb_pixmap_t background = 0;
xcb_gcontext_t gc = 0;
// The server in use, the newest one not yet stopped in the usual nesting; its previous_ leads to
// the one below it. Null until a server has started.
XServer* current = nullptr;

// Called first by each function that uses the shared connection. It costs a string comparison when
// the server is unchanged; otherwise it connects anew and gives the root a black picture, so
// whatever was painted through an earlier connection is replaced.
void Connect()
{
    if (connection && connectedTo == Server().Display())
        return;
    // A test that started a server of its own paints and reads that one, not the one used before.
    if (connection)
        xcb_disconnect(connection);
    connectedTo = Server().Display();
    connection = xcb_connect(connectedTo.c_str(), nullptr);
    // xcb_connect does not return null on failure but a connection in an error state, so this is
    // the test that counts.
    if (xcb_connection_has_error(connection))
        throw std::runtime_error("cannot connect to the test X server");
    screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The root's background is a pixmap of ours, so the picture on the screen is exactly what we painted.
    background = xcb_generate_id(connection);
    // A window's background pixmap must have the window's own depth, hence root_depth and not a
    // fixed number.
    xcb_create_pixmap(connection, screen->root_depth, background, screen->root, screen->width_in_pixels,
                      screen->height_in_pixels);
    gc = xcb_generate_id(connection);
    const std::uint32_t black = 0;
    xcb_create_gc(connection, gc, background, XCB_GC_FOREGROUND, &black);
    const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
    // A new pixmap's contents are undefined, so it is filled before the root shows it.
    xcb_poly_fill_rectangle(connection, background, gc, 1, &all);
    xcb_change_window_attributes(connection, screen->root, XCB_CW_BACK_PIXMAP, &background);
    // Changing the background attribute repaints nothing by itself; clearing does, and a width and
    // height of 0 reach to the window's far edges.
    xcb_clear_area(connection, 0, screen->root, 0, 0, 0, 0);
    // The reply to this otherwise unneeded question comes after the server has handled all
    // requests before it, so the picture is on the screen when the function returns. The painting
    // functions end the same way.
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

// The display number a server writes to its -displayfd once it listens; empty when it ended first.
std::string DisplayNumber(int fd)
{
    // Read byte by byte, blocking, up to the newline. If the child ends first, read returns 0, but
    // this needs every write end closed, which is why Spawn closes the parent's copy. The session
    // bus's address is read with this too.
    std::string number;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n')
        number += c;
    close(fd);
    return number;
}

// A file that is missing or cannot be opened reads as an empty string, which Said and Alive rely
// on.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Starts a helper program with its standard output and error in the file log, so that one which does not
// start can say why; the descriptor keep stays open in it (where it tells us its display or address),
// and env is set in it on top of ours.
pid_t Spawn(std::vector<std::string> args, const std::string& log, int keep = -1,
            const std::map<std::string, std::string>& env = {})
{
    // The pointers lead into args, which is this function's own copy and is not changed
    // afterwards, so they still hold in the child. execvp needs the null at the end.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        // Opened for appending, so what is already in the log stays. Both standard output and
        // error go to this one descriptor, in the order written.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        dup2(out, 1);
        dup2(out, 2);
        execvp(argv[0], argv.data());
        // Reached when execvp failed, as it does not return otherwise. The message lands in the
        // log through descriptor 2, where Said finds it. _exit keeps the child from running the
        // test process's exit handlers and static destructors.
        std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    // While the parent held this write end open, DisplayNumber would wait forever on a child that
    // died without a word. It is closed before the fork result is looked at, so a failed fork
    // leaves no descriptor behind either.
    if (keep >= 0)
        close(keep);
    if (pid < 0)
        throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    return pid;
}

// What a helper said, for a failure's message: its last lines.
std::string Said(const std::string& log)
{
    std::string said = ReadFile(log);
    if (said.size() > 3000)
        said = "..." + said.substr(said.size() - 3000);
    return said.empty() ? " (it said nothing)" : ":\n" + said;
}

// Ends a helper and waits for it, for a bounded time: one still there 10 s after SIGTERM is killed and
// named on stderr, so that a test's end never hangs on it unseen.
void End(pid_t& pid, const char* what)
{
    // Also a guard for kill: a pid of 0 would signal our own process group, and -1 every process
    // we may signal.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    bool ended = false;
    // waitpid reports a child's end once, so the result is kept in ended rather than asked for
    // again below.
    WaitFor([&] { return ended = ended || waitpid(pid, nullptr, WNOHANG) == pid; }, 10000);
    if (!ended) {
        std::fprintf(stderr, "%s (pid %d) did not end within 10 s of SIGTERM: killed\n", what, static_cast<int>(pid));
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    // The caller's variable is reset through the reference, so a second End on it does nothing and
    // cannot hit a process that was given the same number later.
    pid = -1;
}
} // namespace

// For a child just forked: it replaces the process or ends it with 127, and never returns to the
// caller. The const_cast serves execvp's signature, which does not write to the strings.
void Exec(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

XServer::XServer(int width, int height, int depth, Reach reach) : width_(width), height_(height), logDir_(TempDir())
{
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    // Xvfb's form for a screen, for example 1024x768x24.
    const std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    // -noreset: without it the server resets when its last client leaves, and the root is lost.
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", geometry, "-noreset",
                  reach == Reach::Network ? "-listen" : "-nolisten", "tcp"},
                 Log(), fds[1]);
    // This read is also the wait for the server: the number comes once it accepts clients, so no
    // polling is needed before the display is used.
    const std::string number = DisplayNumber(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)" + Said(Log()));
    display_ = (reach == Reach::Network ? "127.0.0.1:" : ":") + number;
    // Programs started from here on inherit this display. The current server is remembered first
    // and then replaced, and Stop undoes both.
    setenv("DISPLAY", display_.c_str(), 1);
    previous_ = current;
    current = this;
}

XServer::XServer(const std::vector<Head>& heads) : width_(0), height_(0), logDir_(TempDir())
{
    // The heads are taken as lying side by side: the widths add up and the tallest sets the
    // height. Heads of 800x600 and 1024x768 need a host of 1824x768.
    for (const Head& h : heads) {
        width_ += h.width;
        height_ = std::max(height_, h.height);
    }
    // The host must come first: its constructor points DISPLAY at itself, and Xephyr, started
    // below, inherits that and opens its windows there.
    host_ = std::make_unique<XServer>(width_, height_);
    std::vector<std::string> args{"Xephyr", "+xinerama", "-noreset", "-nolisten", "tcp"};
    for (const Head& h : heads)
        args.insert(args.end(), {"-screen", std::to_string(h.width) + "x" + std::to_string(h.height)});
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    // Placed right behind the program's name, before the -screen options already in the list.
    args.insert(args.begin() + 1, {"-displayfd", std::to_string(fds[1])});
    pid_ = Spawn(args, Log(), fds[1]);
    const std::string number = DisplayNumber(fds[0]);
    if (number.empty())
        throw std::runtime_error("Xephyr did not start (is the xserver-xephyr package installed?)" + Said(Log()));
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);
    previous_ = host_->previous_; // the host is nobody's to return to
    current = this;
}

XServer::~XServer()
{
    Stop();
    std::filesystem::remove_all(logDir_);
}

// May be called by a test before the destructor does so again: the pid is then -1 and the host
// gone, so neither is ended twice.
void XServer::Stop()
{
    // A server stopped while another is in use leaves DISPLAY and the current one alone. That is
    // also how a nested server's host goes quietly: it was taken out of the chain when the nested
    // one started.
    if (current == this) {
        // Back to the server that was in use before this one.
        current = previous_;
        if (current)
            setenv("DISPLAY", current->display_.c_str(), 1);
        else
            unsetenv("DISPLAY");
    }
    // A later server may be given the same display number, and Connect, which compares names,
    // would then go on with a dead connection. Null makes it connect again.
    if (connection && connectedTo == display_) {
        xcb_disconnect(connection);
        connection = nullptr;
    }
    End(pid_, "the X server");
    // After the nested server has ended, since that one is a client of the host.
    host_.reset();
}

XServer& Server()
{
    if (current)
        return *current;
    // The shared server starts when something first needs one and no other is current. Its
    // constructor makes it current, so later calls return above, and it ends with the process's
    // static objects.
    static XServer server(1024, 768);
    return server;
}

std::string Sh(const std::string& command, int* status)
{
    // Called for its effect: it may start the shared server, and with it set DISPLAY, which the
    // shell then inherits.
    Server();
    return Run(command, status);
}

// Unlike Sh it needs no X server and starts none. The output is returned as it came, with its
// trailing newline; standard error is not captured unless the command redirects it.
std::string Run(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        throw std::runtime_error("popen");
    char buffer[4096];
    std::size_t n;
    // Read to the end before pclose, so a command with much to say does not stall on a full pipe.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    const int rc = pclose(p);
    // A shell ended by a signal has no exit status and gives -1.
    if (status)
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return out;
}

std::vector<Rgb> ReadScreen(int x, int y, int w, int h)
{
    Connect();
    std::vector<Rgb> out;
    // A rectangle reaching outside the root is refused by the server as a whole, not clipped, and
    // ends in the exception below. The ~0u asks for all planes.
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<std::int16_t>(x),
                      static_cast<std::int16_t>(y), static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h), ~0u),
        nullptr);
    if (!r)
        throw std::runtime_error("cannot read the test screen");
    const std::uint8_t* d = xcb_get_image_data(r);
    // Four bytes a pixel, blue first and the fourth unused, without padding between rows, so the
    // pixels come out row by row and (x, y) of the rectangle is at y * w + x.
    for (int i = 0; i < w * h; ++i)
        out.push_back(Rgb{d[i * 4 + 2], d[i * 4 + 1], d[i * 4]});
    std::free(r);
    return out;
}

Rgb PixelAt(int x, int y) { return ReadScreen(x, y, 1, 1)[0]; }

void PaintRoot(int x, int y, int w, int h, Rgb c)
{
    Connect();
    // Red in the high byte: (64, 128, 255) becomes 0x4080FF. The channels are not masked, so they
    // have to be within 0 to 255.
    const std::uint32_t pixel = static_cast<std::uint32_t>((c.r << 16) | (c.g << 8) | c.b);
    xcb_change_gc(connection, gc, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t rect{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                               static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h)};
    // Drawn into the pixmap first; clearing the same rectangle then makes the server copy it to
    // the root. Drawing on the root itself would be lost at the next repaint.
    xcb_poly_fill_rectangle(connection, background, gc, 1, &rect);
    xcb_clear_area(connection, 0, screen->root, rect.x, rect.y, rect.width, rect.height);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void PaintRootImage(int x, int y, int w, int h, const std::vector<Rgb>& pixels)
{
    Connect();
    // In bands of rows, each one request well under the core protocol's limit.
    const int rows = std::max(1, 60000 / std::max(1, w));
    std::vector<std::uint32_t> band;
    for (int top = 0; top < h; top += rows) {
        // At a width of 1024 a band has 60000 / 1024 = 58 rows, about 238 KB. A height of 768 then
        // takes 13 full bands and a last one of 14 rows.
        const int n = std::min(rows, h - top);
        band.resize(static_cast<std::size_t>(w) * n);
        for (std::size_t i = 0; i < band.size(); ++i) {
            // pixels is the whole picture, row by row, and must hold w * h entries; top * w skips
            // the bands already sent.
            const Rgb& c = pixels[static_cast<std::size_t>(top) * w + i];
            band[i] = static_cast<std::uint32_t>((c.r << 16) | (c.g << 8) | c.b);
        }
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, background, gc, static_cast<std::uint16_t>(w),
                      static_cast<std::uint16_t>(n), static_cast<std::int16_t>(x), static_cast<std::int16_t>(y + top),
                      0, screen->root_depth, static_cast<std::uint32_t>(band.size() * 4),
                      reinterpret_cast<const std::uint8_t*>(band.data()));
    }
    // Cleared once, after the last band, so the picture does not appear on the screen in pieces.
    xcb_clear_area(connection, 0, screen->root, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                   static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

void FillRoot(Rgb c) { PaintRoot(0, 0, Server().Width(), Server().Height(), c); }

// No --sync: this xdotool waits forever when the pointer is already where it is sent. Each command's
// requests reach the server before it exits, so the order of moves and clicks holds without it.
void MovePointer(int x, int y) { Sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y)); }
// The button stays down after xdotool has ended, until ButtonUp lets it go, so moves made between
// the two are a drag.
void ButtonDown(int button) { Sh("xdotool mousedown " + std::to_string(button)); }
void ButtonUp(int button) { Sh("xdotool mouseup " + std::to_string(button)); }

// The low eight bits of x and y are red and green, and blue holds what is above them. (300, 500)
// gives 300 - 256 = 44, 500 - 256 = 244, and 0x40 | 1 << 2 | 1 = 69. No two pixels are alike while
// x is below 4096 and y below 1024; beyond that the bits overlap. Blue is at least 64, so no pixel
// is black.
Rgb Unique(int x, int y) { return {x & 0xFF, y & 0xFF, 0x40 | ((x >> 8) << 2) | (y >> 8)}; }

// Returns the picture it painted, for comparing with the screen later, as Differing does.
std::vector<Rgb> PaintRootUnique()
{
    const int w = Server().Width(), h = Server().Height();
    std::vector<Rgb> screen(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            screen[static_cast<std::size_t>(y) * w + x] = Unique(x, y);
    PaintRootImage(0, 0, w, h, screen);
    return screen;
}

// xclip waits for the clipboard's owner to answer, so timeout bounds it. No owner, no text and no
// answer all read as an empty string.
std::string Clipboard() { return Sh("timeout 5 xclip -o -selection clipboard 2>/dev/null"); }

void MarkCross(std::vector<Rgb>& view)
{
    const auto mark = [&view](int x, int y) {
        Rgb& p = view[y * ViewSide + x];
        // Each channel becomes the pen's bits or the inverted pixel's: where the pen is 0, 64
        // turns into 191; where it is 255, the result is 255. The mask cuts off the high bits that
        // ~ sets in an int.
        p = {CrossPen.r | (~p.r & 0xFF), CrossPen.g | (~p.g & 0xFF), CrossPen.b | (~p.b & 0xFF)};
    };
    for (int i = 0; i < ViewSide; ++i)
        mark(i, i);
    // Starts at 1 because for y = 0 the column would be ViewSide, already in the next row. If
    // ViewSide is even, the two lines share the pixel at its half, which is marked twice and ends
    // as the pen or the original pixel.
    for (int y = 1; y < ViewSide; ++y)
        mark(ViewSide - y, y);
}

CursorImage CurrentCursor()
{
    xcb_connection_t* c = xcb_connect(Server().Display().c_str(), nullptr);
    CursorImage shown;
    // XFixes wants each client to state its version before other requests. The connection is new
    // on every call, so this is asked every time.
    std::free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
    if (xcb_xfixes_get_cursor_image_reply_t* r =
            xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr)) {
        const std::uint32_t* p = xcb_xfixes_get_cursor_image_cursor_image(r);
        // The pixels are copied out, as they lie inside the reply that is freed next. Without a
        // reply the image stays as it was default-made.
        shown =
            CursorImage{r->width, r->height, r->xhot, r->yhot, std::vector<std::uint32_t>(p, p + r->width * r->height)};
        std::free(r);
    }
    xcb_disconnect(c);
    return shown;
}

// Tells the hand by its size and hot spot alone; the pixels are for a comparison with
// ExpectedHand.
bool IsHand(const CursorImage& s) { return s.width == 32 && s.height == 32 && s.hotX == 12 && s.hotY == 5; }

// A monochrome .cur: the AND mask set where clear, the XOR plane set where white, rows bottom-up.
CursorImage ExpectedHand()
{
    std::ifstream in(std::string(SWATCHLY_SOURCE_DIR) + "/resources/hand.cur", std::ios::binary);
    const std::string b(std::istreambuf_iterator<char>(in), {});
    // at() checks the bounds, so a missing or shortened file throws instead of giving a wrong
    // picture.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(b.at(at)); };
    // From the file's first directory entry: width and height in a byte each, then the hot spot as
    // two little-endian 16-bit numbers.
    CursorImage hand{byte(6), byte(7), byte(10) | byte(11) << 8, byte(12) | byte(13) << 8, {}};
    // The image starts with a 40-byte header and a palette of two 4-byte colours, then the XOR
    // plane, then the AND plane. A stride of 4 bytes holds rows of up to 32 pixels.
    const std::size_t image = byte(18) | byte(19) << 8, xorPlane = image + 40 + 8, stride = 4;
    const std::size_t andPlane = xorPlane + stride * hand.height;
    for (int y = 0; y < hand.height; ++y)
        for (int x = 0; x < hand.width; ++x) {
            // The file's last row is the picture's top one: with a height of 32, y = 0 reads row
            // 31. The leftmost pixel is a byte's highest bit, so x = 10 is bit 0x20 of byte 1.
            const std::size_t row = hand.height - 1 - y, bit = 0x80 >> (x % 8);
            const bool clear = byte(andPlane + row * stride + x / 8) & bit;
            const bool white = byte(xorPlane + row * stride + x / 8) & bit;
            // The AND bit decides first: where it is set the pixel is fully transparent whatever
            // the XOR bit says. The others are opaque white or black.
            hand.pixels.push_back(clear ? 0u : white ? 0xFFFFFFFFu : 0xFF000000u);
        }
    return hand;
}

// GoogleTest finds this by its name and prints colours with it when an expectation fails.
void PrintTo(const Rgb& c, std::ostream* os) { *os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

std::string Decimal(Rgb c) { return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b); }

std::string Hex(Rgb c)
{
    // Room for the #, six digits and the terminator; the masks keep each channel at two digits.
    // (64, 128, 255) gives #4080FF.
    char s[8];
    std::snprintf(s, sizeof s, "#%02X%02X%02X", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
    return s;
}

std::string Where(const Geometry& g)
{
    return "window at " + std::to_string(g.x) + "," + std::to_string(g.y) + " size " + std::to_string(g.width) + "x" +
           std::to_string(g.height);
}

bool ShowsRows(const Geometry& g, const std::vector<Rgb>& picture, int width, int top, int rows)
{
    return WaitFor([&] {
        const std::vector<Rgb> shown = ReadScreen(g.x, g.y + top, width, rows);
        // picture begins at the window's row 0 and is width pixels wide, so the comparison starts
        // top rows into it: with a width of 100 and a top of 5, at entry 500. It must hold at
        // least (top + rows) * width entries.
        return std::equal(shown.begin(), shown.end(), picture.begin() + static_cast<std::ptrdiff_t>(top) * width);
    });
}

std::vector<Rgb> ExpectedView(const std::function<Rgb(int, int)>& at, int cx, int cy, int zfact, bool centred)
{
    const int side = 2 * zfact + 1;
    // Maps a pixel of the view to one of the side source pixels, from its middle when centred,
    // else from its left edge, rounding down. With a zfact of 1 the side is 3; were ViewSide 8, v
    // = 5 would give 33 / 16 = 2 centred and 15 / 8 = 1 otherwise.
    const auto source = [&](int v) { return centred ? (2 * v + 1) * side / (2 * ViewSide) : v * side / ViewSide; };
    std::vector<Rgb> view(ViewSide * ViewSide);
    for (int y = 0; y < ViewSide; ++y)
        for (int x = 0; x < ViewSide; ++x)
            view[y * ViewSide + x] = at(cx - zfact + source(x), cy - zfact + source(y));
    // The cross goes on last, since it is made from the colours beneath it.
    MarkCross(view);
    return view;
}

// Asks every 20 ms until the predicate holds or the time is up. The deadline is checked between
// calls, so a slow predicate can overrun it.
bool WaitFor(const std::function<bool()>& predicate, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (predicate())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last try after the deadline. It also means that a wait of 0 ms still asks once, which
    // Command's destructor relies on.
    return predicate();
}

Rgb PixelUntil(int x, int y, Rgb want)
{
    // The last colour read is returned even if it never matched, so a failed comparison shows what
    // was there.
    Rgb got{};
    WaitFor([&] {
        got = PixelAt(x, y);
        return got == want;
    });
    return got;
}

Command::Command(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                 const std::string& dir)
    : dir_(dir.empty() ? TempDir() : dir), ownDir_(dir.empty())
{
    pid_ = fork();
    if (pid_ == 0) {
        // Set in the child after the fork, so the test process's own environment stays as it is.
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        dup2(open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 1);
        dup2(open((dir_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), 2);
        xtest::Exec(argv);
    }
}

Command::~Command()
{
    // Asks once, without waiting: -1 means still running. The kill is followed by a waitpid so
    // that no zombie stays behind.
    if (WaitExit(0) == -1) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (ownDir_)
        std::filesystem::remove_all(dir_);
}

int Command::WaitExit(int milliseconds)
{
    // A status of -1 stands for not ended yet. Once the child has been reaped, its status is kept
    // and returned without asking the system again.
    if (status_ == -1)
        WaitFor(
            [this] {
                int st = 0;
                if (waitpid(pid_, &st, WNOHANG) != pid_)
                    return false;
                // As a shell reports it: an end by SIGKILL, signal 9, gives 137.
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return true;
            },
            milliseconds);
    return status_;
}

std::string Command::Out() const { return ReadFile(dir_ + "/out"); }
std::string Command::Err() const { return ReadFile(dir_ + "/err"); }

Box Differing(const std::vector<Rgb>& painted, const std::vector<Box>& monitors)
{
    const int w = Server().Width(), h = Server().Height();
    const std::vector<Rgb> shown = ReadScreen(0, 0, w, h);
    // With no monitors given the whole screen counts; otherwise pixels outside all of them are
    // ignored.
    const auto looked = [&](int x, int y) {
        return monitors.empty() ||
               std::any_of(monitors.begin(), monitors.end(), [&](const Box& m) { return m.Contains(x, y); });
    };
    // Starts inside out, so the first differing pixel sets all four edges. When nothing differs it
    // stays that way, with a negative width and height that match no expected size.
    Box b{w, h, 0, 0};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (looked(x, y) && shown[static_cast<std::size_t>(y) * w + x] != painted[static_cast<std::size_t>(y) * w + x]) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                // The right and bottom edges lie one past the last pixel: a single difference at
                // (10, 20) gives (10, 20)-(11, 21), a width of 1.
                b.x1 = std::max(b.x1, x + 1);
                b.y1 = std::max(b.y1, y + 1);
            }
    return b;
}

::testing::AssertionResult LoupeBeside(const std::vector<Rgb>& painted, int x, int y, int scale,
                                       const std::vector<Box>& monitors)
{
    Box b{};
    const bool drawn = WaitFor([&] {
        // The box of all differences must have the loupe's exact size, leave out the point itself,
        // and have its middle less than one loupe's width and height from it. Anything else
        // changed on the watched screen widens the box and makes this fail, and a half-drawn loupe
        // is waited out.
        b = Differing(painted, monitors);
        return b.x1 - b.x0 == LoupeWidth * scale && b.y1 - b.y0 == LoupeHeight * scale && !b.Contains(x, y) &&
               std::abs((b.x0 + b.x1) / 2 - x) < LoupeWidth * scale &&
               std::abs((b.y0 + b.y1) / 2 - y) < LoupeHeight * scale;
    });
    if (drawn)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no whole loupe beside (" << x << ", " << y << "): the screen differs in ("
                                         << b.x0 << ", " << b.y0 << ")-(" << b.x1 << ", " << b.y1 << ")";
}

std::string TempDir()
{
    // mkdtemp replaces the six X in place and creates the folder for this user alone. Removing it
    // is left to the caller.
    std::string pattern = (std::filesystem::temp_directory_path() / "swatchly-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp");
    return pattern;
}

Program::Program(std::map<std::string, std::string> env, std::string configHome, const std::string& binary)
    : configHome_(std::move(configHome))
{
    // Before the fork, so that the child inherits a DISPLAY that works.
    Server();
    if (configHome_.empty()) {
        configHome_ = TempDir();
        ownConfig_ = true;
    }
    stderrDir_ = TempDir();
    stderrPath_ = stderrDir_ + "/stderr";
    pid_ = fork();
    if (pid_ == 0) {
        // Set ahead of env, so a test can still override it there.
        setenv("XDG_CONFIG_HOME", configHome_.c_str(), 1);
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        const int err = open(stderrPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        execl(binary.c_str(), "swatchly", static_cast<char*>(nullptr));
        _exit(127);
    }
    // A loaded machine may take long to show it; one that ended says so at once.
    WaitFor(
        [this] {
            const std::string found =
                Sh("xdotool search --all --onlyvisible --pid " + std::to_string(pid_) + " --class swatchly 2>/dev/null");
            // The first window listed is taken as the program's main one; with no output the id is
            // empty and the wait goes on. The later searches for message boxes leave out this id.
            window_ = found.substr(0, found.find('\n'));
            return !window_.empty() || !Running();
        },
        StartWait);
    if (window_.empty())
        throw std::runtime_error(std::string("the program's window did not appear: ") +
                                 (Running() ? "none was shown within " + std::to_string(StartWait / 1000) + " s"
                                            : "it ended with status " + std::to_string(status_)) +
                                 "; it said: " + Stderr());
}

Program::~Program()
{
    if (Running()) {
        // A killed program does not get to its leak check at exit, so a leak report can be in its
        // output if it ended by itself.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // Built with the sanitizers, the program reports there what it found, whatever the test checked.
    const std::string said = Stderr();
    // Added as a failure of the running test, not thrown, because this is a destructor. The output
    // is read once the program has ended, so it is complete.
    for (const char* finding : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
        if (said.find(finding) != std::string::npos)
            ADD_FAILURE() << "the program: " << said;
    if (ownConfig_)
        std::filesystem::remove_all(configHome_);
    std::filesystem::remove_all(stderrDir_);
}

WindowManager::WindowManager(const std::string& program) : dir_(TempDir())
{
    std::error_code ignored; // a folder left behind is no failure of the test
    Server();
    std::vector<std::string> args{program};
    std::map<std::string, std::string> env;
    if (program == "xfwm4") {
        args.push_back("--compositor=off");
        // xfwm4 reads its settings from xfconfd over a session bus: a bus of its own, never the desktop's,
        // and xfconfd (started by that bus) keeping them in this folder, never the user's.
        env = {{"XDG_CONFIG_HOME", dir_ + "/config"}, {"XDG_CACHE_HOME", dir_ + "/cache"},
               {"XDG_DATA_HOME", dir_ + "/data"}, {"XDG_RUNTIME_DIR", dir_}};
        try {
            env["DBUS_SESSION_BUS_ADDRESS"] = bus_.Start(dir_, env);
        } catch (...) {
            // The destructor does not run for an object whose constructor threw, so the folder is
            // removed here, and likewise in the failure branch below.
            std::filesystem::remove_all(dir_, ignored);
            throw;
        }
    }
    pid_ = Spawn(args, dir_ + "/log", -1, env);
    const bool up = WaitFor(
        [this] {
            int st;
            // An early end stops the wait at once. The child is reaped by this call, so the pid is
            // cleared, which below both marks the case and keeps End from signalling it.
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            // A window manager that follows the desktop conventions sets this property on the root
            // once it runs, and xprop then prints a window id for it.
            return Sh("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos;
        },
        StartWait);
    if (pid_ < 0 || !up) {
        // Both texts are made before the cleanup: the log goes with the folder, and End sets pid_
        // to -1, which would turn the second message into the first.
        const std::string said = Said(dir_ + "/log");
        const std::string why = pid_ < 0 ? " ended at start" : " did not set _NET_SUPPORTING_WM_CHECK within " +
                                                                    std::to_string(StartWait / 1000) + " s";
        End(pid_, program.c_str());
        bus_.Stop();
        std::filesystem::remove_all(dir_, ignored);
        throw std::runtime_error(program + " did not start: it" + why + said);
    }
}

WindowManager::~WindowManager()
{
    std::error_code ignored;
    // The manager goes first, as it uses the bus; the folder goes last, as the bus and its
    // services write in it.
    End(pid_, "the window manager");
    bus_.Stop();
    std::filesystem::remove_all(dir_, ignored);
}

std::string SessionBus::Start(const std::string& dir, const std::map<std::string, std::string>& env)
{
    log_ = dir + "/bus.log";
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe");
    // With --nofork the pid is the daemon's own, so it can be signalled and waited for. Its socket
    // is made in dir, and the services it starts inherit env from it.
    pid_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=unix:dir=" + dir,
                  "--print-address=" + std::to_string(fds[1])},
                 log_, fds[1], env);
    // The daemon writes its address once it listens; the pipe ends empty when it failed.
    const std::string address = DisplayNumber(fds[0]);
    if (address.empty()) {
        End(pid_, "the session bus");
        throw std::runtime_error("the session bus (dbus-daemon) did not start" + Said(log_));
    }
    address_ = address;
    return address;
}

namespace {
// Whether a process that need not be ours is still there (a zombie is not).
bool Alive(pid_t pid)
{
    // The line reads like "123 (name) S ...". The name may itself hold parentheses, so the last
    // one is looked for, and the state is two characters on. A process that is gone has no file
    // and reads as empty.
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t state = stat.rfind(')');
    return state != std::string::npos && state + 2 < stat.size() && stat[state + 2] != 'Z';
}
} // namespace

void SessionBus::Stop()
{
    if (pid_ <= 0)
        return;
    // The services the bus started (xfconfd) write their files as they end: they end before the bus,
    // and before their folder goes. Each question bounded: a bus that does not answer holds no end.
    const std::string call = "dbus-send --reply-timeout=5000 --bus=" + address_ +
                             " --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus org.freedesktop.DBus.";
    // Run and not Sh, as the bus has no need of an X server and this must not start one during the
    // clean-up.
    const std::string names = Run(call + "ListNames 2>/dev/null");
    std::vector<pid_t> services;
    for (std::size_t at = 0; (at = names.find("string \":", at)) != std::string::npos;) {
        // Skips the word, the space and the quote, and stops at the colon. That colon picks out
        // the connections' unique names, such as :1.3; well-known names are passed over, since
        // their owners are listed by unique name too.
        at += 8;
        const std::string name = names.substr(at, names.find('"', at) - at);
        const std::string reply = Run(call + "GetConnectionUnixProcessID string:" + name + " 2>/dev/null");
        const std::size_t number = reply.find("uint32 ");
        // atoi gives 0 for what is no number, and a pid of 0 would signal our own group. The bus
        // itself is left out because it has to end last, and this process because it must not end
        // itself.
        if (number != std::string::npos)
            if (const pid_t pid = std::atoi(reply.c_str() + number + 7); pid > 0 && pid != pid_ && pid != getpid())
                services.push_back(pid);
    }
    for (pid_t pid : services)
        kill(pid, SIGTERM);
    // The services are the bus's children, not ours, so waitpid cannot be used and /proc is asked
    // instead. The bus is ended afterwards even if one of them is still there.
    WaitFor([&] { return std::none_of(services.begin(), services.end(), Alive); }, 10000);
    End(pid_, "the session bus");
}

Geometry GeometryOf(const std::string& window)
{
    // Where the window is on the screen, whatever its parent: xdotool counts a child window's place
    // in its parent twice (a Wine desktop's windows are children of the desktop's).
    const std::string out = Sh("xwininfo -id " + window + " 2>/dev/null");
    Geometry g;
    // The number after the first occurrence of the name, or 0 if it is absent, so a window that is
    // gone has a geometry of zeros. The search minds capitals, which keeps the line for the border
    // width out of "Width:".
    const auto field = [&out](const char* name) {
        const std::size_t at = out.find(name);
        return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(name));
    };
    g.x = field("Absolute upper-left X:");
    g.y = field("Absolute upper-left Y:");
    g.width = field("Width:");
    g.height = field("Height:");
    return g;
}

void ClickIn(const std::string& window, int x, int y, int button)
{
    // Asked anew at every click, so a window that was moved is still hit at the right place.
    const Geometry g = GeometryOf(window);
    Sh("xdotool mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) + " click " +
       std::to_string(button));
}

// Looks at the root's direct children, whose positions are screen coordinates. Override-redirect
// windows are those a window manager leaves alone, as menus and tooltips are, and viewable ones
// are on the screen now.
std::vector<Geometry> ShownPopups()
{
    Connect();
    std::vector<Geometry> shown;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
    if (!tree)
        return shown;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, children[i]), nullptr);
        // A window may vanish between the tree's reply and this question; its reply is then null
        // and it is skipped.
        const bool popup = a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        if (!popup)
            continue;
        if (xcb_get_geometry_reply_t* g =
                xcb_get_geometry_reply(connection, xcb_get_geometry(connection, children[i]), nullptr)) {
            shown.push_back(Geometry{g->x, g->y, g->width, g->height});
            std::free(g);
        }
    }
    std::free(tree);
    return shown;
}

std::vector<Geometry> ShownMenus()
{
    std::vector<Geometry> menus;
    // Popups of 40 pixels or less in height are left out, so a menu that low would not be counted.
    for (const Geometry& g : ShownPopups())
        if (g.height > 40)
            menus.push_back(g);
    return menus;
}

bool MenusShown(std::size_t levels)
{
    // Each open submenu is a window of its own, so the count is the depth. It must match exactly,
    // and 0 waits until all have closed.
    return WaitFor([&] { return ShownMenus().size() == levels; });
}

std::uint32_t Intern(xcb_connection_t* c, const char* name)
{
    // The 0 has the server create the atom if it does not exist yet. A failed request gives
    // XCB_ATOM_NONE.
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

Geometry Program::WindowGeometry() const { return GeometryOf(window_); }

void Program::ClickAt(int x, int y, int button) const { ClickIn(window_, x, y, button); }

// Not a plain question: the call that finds the program ended also reaps it and stores its status.
// Later calls see the stored status and do not ask waitpid again.
bool Program::Running()
{
    if (status_ != -1 || pid_ <= 0)
        return false;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return false;
    }
    return true;
}

int Program::WaitExit(int milliseconds)
{
    WaitFor([this] { return !Running(); }, milliseconds);
    // Gives -1 when the program outlived the wait.
    return Running() ? -1 : status_;
}

std::string Program::MessageBox() const
{
    std::string box;
    WaitFor([&] {
        const std::string found =
            Sh("xdotool search --all --onlyvisible --pid " + std::to_string(pid_) + " --name Swatchly 2>/dev/null");
        std::size_t start = 0;
        // One window id a line. Any visible window of the program with this name, other than the
        // main one, counts as a box; with several, the last listed is returned, and an empty
        // string if none came.
        for (std::size_t end; (end = found.find('\n', start)) != std::string::npos; start = end + 1)
            if (const std::string id = found.substr(start, end - start); id != window_)
                box = id;
        return !box.empty();
    }, 15000); // a box the program shows after a failed launch comes late on a loaded machine
    return box;
}

bool Program::DismissMessageBox(const std::string& box) const
{
    // Through XTest at the focused box: a key sent to the box itself is left held down when the box
    // closes on the press, and the held key then closes the next box at once.
    Sh("xdotool windowfocus " + box + " 2>/dev/null; xdotool key Return; xdotool keyup Return");
    return WaitFor([&] {
        return Sh("xdotool search --all --onlyvisible --pid " + std::to_string(pid_) + " --name Swatchly 2>/dev/null")
                   .find(box) == std::string::npos;
    });
}

void Program::Signal(int sig) const { kill(pid_, sig); }

void Program::RequestClose() const
{
    // A null name means DISPLAY, which the current server has set.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        throw std::runtime_error("cannot connect to the test X server");
    // The message a window manager sends when the user closes a window: the program is asked, and
    // may clean up or refuse, unlike with Signal.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    // xdotool prints window ids in decimal, which stoul reads as they are.
    message.window = static_cast<xcb_window_t>(std::stoul(window_));
    message.type = Intern(c, "WM_PROTOCOLS");
    message.data.data32[0] = Intern(c, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // A round trip first: the server may drop what a client sent just before it went away.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

std::string Program::Stderr() const
{
    // Can be called while the program runs, and then gives what it has written so far; a file that
    // cannot be opened gives an empty string.
    FILE* f = std::fopen(stderrPath_.c_str(), "r");
    if (!f)
        return {};
    std::string s;
    char b[1024];
    std::size_t n;
    while ((n = std::fread(b, 1, sizeof b, f)) > 0)
        s.append(b, n);
    std::fclose(f);
    return s;
}

} // namespace xtest
