#include "WholeProgram.h"

#include <xcb/xtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace wholeprogram {

namespace {

using Clock = std::chrono::steady_clock;

// The root shows this colour where no window lies, so a window's first frame is seen when its pixels
// stop showing it (a Qt window has no background of its own and shows what lay under it until painted).
constexpr std::uint32_t Backdrop = 0x123456u;
// Inside the preview swatch of the program, and inside the bare window.
constexpr Point Probe{35, 22};
// A pick of about a second, as a user's drag lasts; a fifth of one did not let this machine settle.
constexpr int Moves = 5000, WarmUpMoves = 200, Starts = 7;
constexpr double IdleSeconds = 6.0, TickSeconds = 0.2;

struct X {
    xcb_connection_t* c;
    xcb_window_t root;
};

void Sync(const X& x) { std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr)); }

// Waits for an event the predicate takes; drops the others.
bool WaitEvent(const X& x, int milliseconds, const std::function<bool(const xcb_generic_event_t&)>& wanted)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x.c)) {
            const bool done = wanted(*e);
            std::free(e);
            if (done)
                return true;
        }
        if (xcb_connection_has_error(x.c))
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        pollfd p{xcb_get_file_descriptor(x.c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

std::uint32_t PixelAt(const X& x, int px, int py)
{
    xcb_get_image_reply_t* r =
        xcb_get_image_reply(x.c,
                            xcb_get_image(x.c, XCB_IMAGE_FORMAT_Z_PIXMAP, x.root, static_cast<std::int16_t>(px),
                                          static_cast<std::int16_t>(py), 1, 1, ~0u),
                            nullptr);
    std::uint32_t p = 0;
    if (r && xcb_get_image_data_length(r) >= 4)
        std::memcpy(&p, xcb_get_image_data(r), 4);
    std::free(r);
    return p & 0xFFFFFFu;
}

void FillRoot(const X& x, int rx, int ry, int w, int h, std::uint32_t colour)
{
    const xcb_gcontext_t gc = xcb_generate_id(x.c);
    xcb_create_gc(x.c, gc, x.root, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE,
                  std::array<std::uint32_t, 2>{colour, XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN}.data());
    const xcb_rectangle_t r{static_cast<std::int16_t>(rx), static_cast<std::int16_t>(ry), static_cast<std::uint16_t>(w),
                            static_cast<std::uint16_t>(h)};
    xcb_poly_fill_rectangle(x.c, x.root, gc, 1, &r);
    xcb_free_gc(x.c, gc);
    Sync(x);
}

double CpuSeconds(pid_t pid)
{
    clockid_t id;
    timespec t{};
    if (clock_getcpuclockid(pid, &id) != 0 || clock_gettime(id, &t) != 0)
        return -1;
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double ResidentKib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return -1;
}

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void FakeInput(const X& x, std::uint8_t type, std::uint8_t detail, int px = 0, int py = 0)
{
    xcb_test_fake_input(x.c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? x.root : XCB_NONE,
                        static_cast<std::int16_t>(px), static_cast<std::int16_t>(py), 0);
    xcb_flush(x.c);
}

bool ConfiguredTo(const xcb_generic_event_t& e, xcb_window_t window, int px, int py)
{
    if ((e.response_type & 0x7F) != XCB_CONFIGURE_NOTIFY)
        return false;
    const auto& c = reinterpret_cast<const xcb_configure_notify_event_t&>(e);
    return c.window == window && c.x == px && c.y == py;
}

// A program started on the bench's display, its window found when it is mapped.
class Running {
public:
    Running(const X& x, const char* path, const std::string& configHome, const char* argument = nullptr) : x_(x)
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x.c))
            std::free(e);
        start_ = Clock::now();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(path, path, argument, static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Running()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // A program that does not end in time is killed, so the next start has the screen to itself.
            for (int i = 0; i < 200 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (::kill(pid_, 0) == 0) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
            }
        }
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    // Waits for the window to be mapped and for its first frame to reach the screen; milliseconds
    // from the launch, or a negative number when either does not come.
    double FirstFrame()
    {
        if (!WaitEvent(x_, 10000, [this](const xcb_generic_event_t& e) {
                if ((e.response_type & 0x7F) != XCB_MAP_NOTIFY)
                    return false;
                window_ = reinterpret_cast<const xcb_map_notify_event_t&>(e).window;
                return true;
            }))
            return -1;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x_.c, xcb_get_geometry(x_.c, window_), nullptr);
        if (!g)
            return -1;
        place_ = Point{g->x, g->y};
        std::free(g);
        const auto deadline = start_ + std::chrono::seconds(10);
        while (PixelAt(x_, place_.x + Probe.x, place_.y + Probe.y) == Backdrop) {
            if (Clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        return Millis(Clock::now() - start_);
    }
    // Sleeps until this long after the launch.
    void Until(double seconds) const
    {
        std::this_thread::sleep_until(
            start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
    }
    pid_t Pid() const { return pid_; }
    // Whether it still runs; one that has ended is reaped here.
    bool Alive()
    {
        if (pid_ <= 0 || ::waitpid(pid_, nullptr, WNOHANG) == 0)
            return pid_ > 0;
        pid_ = -1;
        return false;
    }
    xcb_window_t Window() const { return window_; }
    Point Place() const { return place_; }

private:
    const X& x_;
    pid_t pid_ = -1;
    Clock::time_point start_;
    xcb_window_t window_ = 0;
    Point place_{0, 0};
};

// A pick driven as the user drives it: press on the preview swatch, then XTest moves between a and b,
// each done when the window has moved to the pointer + 20; then the release, done when the window is
// back home. The time of each move, and the application's CPU (every thread) per move.
bool DriveMoves(const X& x, Running& app, Point home, const Point& a, const Point& b, std::vector<double>& micros,
                double& cpuPerMove, std::string& error)
{
    const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, app.Window(), XCB_CW_EVENT_MASK, &events);
    FakeInput(x, XCB_MOTION_NOTIFY, 0, home.x + Probe.x, home.y + Probe.y);
    Sync(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    FakeInput(x, XCB_BUTTON_PRESS, 1);
    Sync(x);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double cpu0 = 0;
    for (int i = 0; i < WarmUpMoves + Moves; ++i) {
        if (i == WarmUpMoves)
            cpu0 = CpuSeconds(app.Pid());
        const Point p = i % 2 ? b : a;
        const auto sent = Clock::now();
        FakeInput(x, XCB_MOTION_NOTIFY, 0, p.x, p.y);
        if (!WaitEvent(x, 5000, [&](const xcb_generic_event_t& e) {
                return ConfiguredTo(e, app.Window(), p.x + 20, p.y + 20);
            })) {
            FakeInput(x, XCB_BUTTON_RELEASE, 1);
            error = "the window did not follow an XTest move " + std::to_string(i) + " to " + std::to_string(p.x) +
                    "," + std::to_string(p.y);
            return false;
        }
        if (i >= WarmUpMoves)
            micros.push_back(Millis(Clock::now() - sent) * 1000);
    }
    cpuPerMove = (CpuSeconds(app.Pid()) - cpu0) * 1e6 / Moves;
    FakeInput(x, XCB_BUTTON_RELEASE, 1);
    if (!WaitEvent(x, 5000,
                   [&](const xcb_generic_event_t& e) { return ConfiguredTo(e, app.Window(), home.x, home.y); })) {
        error = "the release did not put the window back";
        return false;
    }
    return true;
}

// The program's idle tick on a still screen, then a pick driven through XTest.
bool MeasureProgram(const X& x, const Point& a, const Point& b, const std::string& configHome, Figures& f,
                    std::string& error)
{
    Running program(x, SWATCHLY_BINARY, configHome);
    if (program.FirstFrame() < 0) {
        error = "the program showed no frame";
        return false;
    }
    const Point home = program.Place();

    // Idle: the zoom view shown, nothing on the screen changing.
    program.Until(1.5);
    const double idle0 = CpuSeconds(program.Pid());
    std::this_thread::sleep_for(std::chrono::duration<double>(IdleSeconds));
    const double idle1 = CpuSeconds(program.Pid());
    f.idleCoreShare = (idle1 - idle0) / IdleSeconds;
    f.idleTickMicros = (idle1 - idle0) * 1e6 / (IdleSeconds / TickSeconds);
    // The ticks still read the screen: a change at the sampled point reaches the preview swatch.
    constexpr std::uint32_t Changed = 0x20C040u;
    FillRoot(x, 300 - 20, 300 - 20, 41, 41, Changed);
    const auto seen = Clock::now() + std::chrono::seconds(2);
    while (PixelAt(x, home.x + Probe.x, home.y + Probe.y) != Changed)
        if (Clock::now() > seen) {
            error = "an idle tick did not show a change of the screen";
            return false;
        }
    FillRoot(x, 300 - 20, 300 - 20, 41, 41, Backdrop);

    // A pick as the user makes it.
    return DriveMoves(x, program, home, a, b, f.moveMicros, f.cpuPerMoveMicros, error);
}

} // namespace

bool Measure(xcb_connection_t* connection, const Point& a, const Point& b, const std::string& configHome, Figures& f,
             std::string& error)
{
    X x{connection, xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root};
    const std::uint32_t rootValues[] = {Backdrop, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(x.c, x.root, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, rootValues);
    xcb_clear_area(x.c, 0, x.root, 0, 0, 0, 0);
    Sync(x);

    // Start-up and memory, the two programs in turn; the first start of each warms the caches and is
    // not counted.
    for (int run = 0; run <= Starts; ++run)
        for (const bool bare : {false, true}) {
            Running program(x, bare ? BARE_WINDOW_BINARY : SWATCHLY_BINARY, configHome);
            const double ms = program.FirstFrame();
            if (ms < 0) {
                error = std::string(bare ? "the bare window" : "the program") + " showed no frame";
                return false;
            }
            program.Until(1.5);
            const double kib = ResidentKib(program.Pid());
            if (run == 0)
                continue;
            (bare ? f.bareStartMillis : f.startMillis).push_back(ms);
            (bare ? f.bareResidentKib : f.residentKib).push_back(kib);
        }

    // The floor of an idle tick: a bare Qt window whose timer reads one square a tick.
    {
        Running bare(x, BARE_WINDOW_BINARY, configHome, "tick");
        if (bare.FirstFrame() < 0) {
            error = "the bare window showed no frame";
            return false;
        }
        bare.Until(1.5);
        const double cpu0 = CpuSeconds(bare.Pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(IdleSeconds));
        f.bareTickMicros = (CpuSeconds(bare.Pid()) - cpu0) * 1e6 / (IdleSeconds / TickSeconds);
    }

    // The floor under that: no toolkit at all, a plain xcb client sleeping to each tick for the same
    // read. It has no window to wait for; it ends at once when it cannot connect or a read fails.
    {
        Running plain(x, PLAIN_TICK_BINARY, configHome);
        plain.Until(1.5);
        const double cpu0 = CpuSeconds(plain.Pid());
        std::this_thread::sleep_for(std::chrono::duration<double>(IdleSeconds));
        const double cpu1 = CpuSeconds(plain.Pid());
        if (!plain.Alive() || cpu0 < 0 || cpu1 < 0) {
            error = "the plain xcb client stopped before its ticks were measured";
            return false;
        }
        f.plainTickMicros = (cpu1 - cpu0) * 1e6 / (IdleSeconds / TickSeconds);
    }

    // The program, ended before the floor's window comes up where its own stood.
    if (!MeasureProgram(x, a, b, configHome, f, error))
        return false;

    // The same pick of a plain xcb client doing only what every move must do: its floor.
    Running plain(x, PLAIN_PICK_BINARY, configHome);
    if (plain.FirstFrame() < 0) {
        error = "the plain xcb pick showed no window";
        return false;
    }
    return DriveMoves(x, plain, plain.Place(), a, b, f.plainMoveMicros, f.plainCpuPerMoveMicros, error);
}

} // namespace wholeprogram
