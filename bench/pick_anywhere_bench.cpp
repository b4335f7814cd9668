// What the one-shot pick (swatchly --pick) costs on a real X server, each figure beside a floor
// measured in the same run: from the command's start to its frozen picture and loupe on the screen,
// beside one plain read of the whole screen (the size of the picture it freezes) through X's GetImage;
// and from a pointer move (XTest) to the loupe's new picture on the screen, beside one plain read of the
// loupe's size. The program's CPU (every thread) per move beside the plain read's. Run by hand
// (./build/bench/pick_anywhere_bench); it starts its own Xvfb.
#include "tests/x11/XSession.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

xcb_connection_t* c = nullptr;
xcb_window_t root = 0;

// One plain read: what the program's own read of the screen does, and nothing more.
double PlainRead(int w, int h)
{
    const Clock::time_point t0 = Clock::now();
    std::free(xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, w, h, ~0u), nullptr));
    return Micros(Clock::now() - t0);
}

double ProcessCpuMicros()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

// The CPU every thread of a process has run, from the scheduler's own accounts.
double ThreadsCpuMicros(pid_t pid)
{
    double total = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(dir)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        if (in >> ns)
            total += ns / 1e3;
    }
    return total;
}

std::uint32_t Pixel(int x, int y)
{
    xcb_get_image_reply_t* r =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, x, y, 1, 1, ~0u), nullptr);
    std::uint32_t p = 0xFFFFFFFFu;
    if (r) {
        p = *reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(r)) & 0xFFFFFFu;
        std::free(r);
    }
    return p;
}

void Move(int x, int y)
{
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(x),
                        static_cast<std::int16_t>(y), 0);
    xcb_flush(c);
}

// The loupe's frame is black where the painted screen is not: its corner beside (x, y) tells that
// the loupe for that point is on the screen.
bool LoupeAt(int x, int y) { return Pixel(x + 20, y + 20) == 0; }

bool WaitLoupe(int x, int y, bool shown, double limitMicros = 5e6)
{
    const Clock::time_point t0 = Clock::now();
    while (LoupeAt(x, y) != shown)
        if (Micros(Clock::now() - t0) > limitMicros)
            return false;
    return true;
}

pid_t StartPick(const std::string& config)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        freopen("/dev/null", "w", stdout);
        execl(SWATCHLY_BINARY, "swatchly", "--pick", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

void Stop(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main()
{
    xtest::XServer server(1280, 800);
    xtest::PaintRootUnique();
    c = xcb_connect(server.Display().c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot reach the bench's X server\n");
        return 1;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::string config = xtest::TempDir();
    const int a[2] = {200, 200}, b[2] = {700, 400};

    std::vector<double> starts, wholeReads;
    for (int run = 0; run < 10; ++run) {
        Move(a[0], a[1]);
        wholeReads.push_back(PlainRead(1280, 800));
        const Clock::time_point t0 = Clock::now();
        const pid_t pid = StartPick(config);
        if (!WaitLoupe(a[0], a[1], true)) {
            std::fprintf(stderr, "the command's loupe did not show\n");
            Stop(pid);
            return 1;
        }
        starts.push_back(Micros(Clock::now() - t0));
        Stop(pid);
        WaitLoupe(a[0], a[1], false);
    }

    Move(a[0], a[1]);
    const pid_t pid = StartPick(config);
    WaitLoupe(a[0], a[1], true);
    std::vector<double> moves, squareReads;
    double squareCpu = 0;
    const int rounds = 200;
    const double cpu0 = ThreadsCpuMicros(pid);
    for (int i = 0; i < rounds; ++i) {
        const int* to = i % 2 ? a : b;
        const int* from = i % 2 ? b : a;
        const Clock::time_point t0 = Clock::now();
        Move(to[0], to[1]);
        if (!WaitLoupe(to[0], to[1], true) || !WaitLoupe(from[0], from[1], false)) {
            std::fprintf(stderr, "the loupe did not follow the pointer\n");
            Stop(pid);
            return 1;
        }
        moves.push_back(Micros(Clock::now() - t0));
    }
    const double cpuPerMove = (ThreadsCpuMicros(pid) - cpu0) / rounds;
    Stop(pid);
    for (int i = 0; i < rounds; ++i) {
        const double before = ProcessCpuMicros();
        squareReads.push_back(PlainRead(118, 136));
        squareCpu += ProcessCpuMicros() - before;
    }
    std::filesystem::remove_all(config);

    const double start = Median(starts), whole = Median(wholeReads), move = Median(moves), square = Median(squareReads);
    std::printf("start to frozen picture and loupe on screen: %.1f ms (median of %zu); one plain read of the whole "
                "1280 x 800 screen: %.2f ms; ratio %.1f\n",
                start / 1000, starts.size(), whole / 1000, start / whole);
    std::printf("pointer move to the loupe's new picture on screen: %.0f us (median of %d); one plain read of "
                "the loupe's 118 x 136: %.0f us; ratio %.2f\n",
                move, rounds, square, move / square);
    std::printf("the command's CPU per move, every thread: %.0f us; the plain read's: %.0f us; ratio %.2f\n",
                cpuPerMove, squareCpu / rounds, cpuPerMove / (squareCpu / rounds));
    return 0;
}
