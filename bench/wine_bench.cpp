// What the shipped Windows program costs under Wine, beside a floor that does the same work and no
// more (bench/win32/floor_pick.cpp), both driven from outside as a user drives them: real XTest moves
// on an X server of the bench's own, under a window manager, each move waited for until the X window
// stands at the pointer + 20. The CPU counted is every thread of every Wine process of the bench's
// prefix (the program or the floor, Wine's server, its services) and, apart, the X server's.
//
//   build/bench/wine_bench [ROUNDS [MOVES [IDLE_SECONDS]]]     (after scripts/build-windows.sh)
//
// Rounds of the program and of the floor take turns, so each pair meets the same load. Prints each
// round, then the medians and their ratios.
#include "tests/wine/WineSession.h"
#include "tests/x11/XSession.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Two points on backdrops of their own colours, so every move changes the value, the swatch, the view
// and the window's place; the window beside one covers neither the other nor its square, nor the
// resting places of the two windows.
constexpr xtest::Rgb ColourA{40, 120, 200}, ColourB{210, 60, 30};
constexpr int AX = 160, BX = 400, PY = 220;
constexpr int ProgramRestX = 560, ProgramRestY = 420, FloorRestX = 760, FloorRestY = 560;

double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string ReadWhole(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// CPU nanoseconds of every thread of a process, from the scheduler's own accounts.
long long ProcessCpuNanos(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d)
        return 0;
    long long sum = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        sum += std::atoll(ReadWhole(tasks + "/" + e->d_name + "/schedstat").c_str());
    }
    closedir(d);
    return sum;
}

// Every process whose environment names the prefix: the program or the floor, wineserver, and the
// services Wine starts for them.
std::vector<pid_t> WineProcesses(const std::string& prefix)
{
    const std::string mark = "WINEPREFIX=" + prefix;
    std::vector<pid_t> pids;
    DIR* d = opendir("/proc");
    while (dirent* e = readdir(d)) {
        const pid_t pid = std::atoi(e->d_name);
        if (pid <= 0)
            continue;
        const std::string env = ReadWhole("/proc/" + std::to_string(pid) + "/environ");
        for (std::size_t at = 0; at < env.size(); at = env.find('\0', at) + 1) {
            if (env.compare(at, mark.size() + 1, mark + '\0') == 0 ||
                (env.compare(at, mark.size(), mark) == 0 && at + mark.size() == env.size())) {
                pids.push_back(pid);
                break;
            }
            if (env.find('\0', at) == std::string::npos)
                break;
        }
    }
    closedir(d);
    return pids;
}

// The CPU of the processes, and apart the client's own (its process named after its .exe) and Wine's
// server's.
struct Cpu {
    long long all = 0, client = 0, server = 0;
};
Cpu CpuOf(const std::vector<pid_t>& pids, const std::string& client)
{
    Cpu cpu;
    for (pid_t p : pids) {
        const long long n = ProcessCpuNanos(p);
        const std::string comm = ReadWhole("/proc/" + std::to_string(p) + "/comm");
        cpu.all += n;
        if (comm.rfind("wineserver", 0) == 0)
            cpu.server += n;
        else if (comm.rfind(client.substr(0, 15), 0) == 0)
            cpu.client += n;
    }
    return cpu;
}

struct X {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
};

void Fake(const X& x, std::uint8_t type, std::uint8_t detail, int px = 0, int py = 0)
{
    xcb_test_fake_input(x.c, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? x.root : XCB_NONE,
                        static_cast<std::int16_t>(px), static_cast<std::int16_t>(py), 0);
    xcb_flush(x.c);
}

void Drain(const X& x)
{
    while (xcb_generic_event_t* e = xcb_poll_for_event(x.c))
        std::free(e);
}

// Waits for the window to be configured to (px, py) on the root: the window manager's synthetic
// ConfigureNotify (ICCCM) for a managed window, the server's own for an unmanaged one.
bool WaitPlaced(const X& x, xcb_window_t window, int px, int py, int milliseconds)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(x.c)) {
            bool hit = false;
            if ((e->response_type & 0x7F) == XCB_CONFIGURE_NOTIFY) {
                const auto* c = reinterpret_cast<xcb_configure_notify_event_t*>(e);
                hit = c->window == window && c->x == px && c->y == py;
            }
            std::free(e);
            if (hit)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || xcb_connection_has_error(x.c))
            return false;
        pollfd p{xcb_get_file_descriptor(x.c), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(left));
    }
}

struct Client {
    std::string name; // as the bench prints it
    std::string exe;  // its file's name, which its process takes
    pid_t pid = -1;
    xcb_window_t window = 0;
    int pressX = 0, pressY = 0; // where a pick starts, on the root
};

xcb_window_t FindWindow(const std::string& classname)
{
    const std::string found =
        xtest::Sh("timeout 60 xdotool search --sync --onlyvisible --classname '" + classname + "' | head -n 1");
    return static_cast<xcb_window_t>(std::strtoul(found.c_str(), nullptr, 10));
}

void Stop(Client& c)
{
    if (c.pid > 0) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, nullptr, 0);
        c.pid = -1;
    }
}

struct Round {
    double wallMicros = 0;                         // the median move
    double cpuMicros = 0;                          // every Wine process's CPU over the round, per move
    double clientMicros = 0, wineserverMicros = 0; // the client's own and Wine's server's
    double serverMicros = 0;                       // the X server's, per move
    int missed = 0;
};

Round Drive(const X& x, const Client& c, const std::string& prefix, pid_t xserver, int moves)
{
    Round r;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, c.window, XCB_CW_EVENT_MASK, &mask);
    Fake(x, XCB_MOTION_NOTIFY, 0, c.pressX, c.pressY);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Fake(x, XCB_BUTTON_PRESS, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Drain(x);
    const std::vector<pid_t> pids = WineProcesses(prefix);
    std::vector<double> wall;
    wall.reserve(static_cast<std::size_t>(moves));
    const Cpu cpu0 = CpuOf(pids, c.exe);
    const long long server0 = ProcessCpuNanos(xserver);
    for (int i = 0; i < moves; ++i) {
        const int px = (i % 2 == 0 ? AX : BX), py = PY;
        const auto start = Clock::now();
        Fake(x, XCB_MOTION_NOTIFY, 0, px, py);
        // Now and then Wine loses a move when they come as fast as this (the floor's more often than
        // the program's, being quicker): such a move is counted apart and not timed.
        if (!WaitPlaced(x, c.window, px + 20, py + 20, 250)) {
            ++r.missed;
            if (std::getenv("WINE_BENCH_DEBUG"))
                std::fprintf(stderr, "missed move %d to %d,%d: %s\n", i, px, py,
                             xtest::Where(xtest::GeometryOf(std::to_string(c.window))).c_str());
        } else
            wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    const Cpu cpu1 = CpuOf(pids, c.exe);
    const long long server1 = ProcessCpuNanos(xserver);
    Fake(x, XCB_BUTTON_RELEASE, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Drain(x);
    r.wallMicros = Median(wall);
    r.cpuMicros = static_cast<double>(cpu1.all - cpu0.all) / 1e3 / moves;
    r.clientMicros = static_cast<double>(cpu1.client - cpu0.client) / 1e3 / moves;
    r.wineserverMicros = static_cast<double>(cpu1.server - cpu0.server) / 1e3 / moves;
    r.serverMicros = static_cast<double>(server1 - server0) / 1e3 / moves;
    return r;
}

// CPU of every Wine process of the prefix and of the X server over some seconds, per second.
void Idle(const std::string& prefix, pid_t xserver, double seconds, double& wineMillis, double& serverMillis)
{
    std::this_thread::sleep_for(std::chrono::seconds(2)); // settled
    const std::vector<pid_t> pids = WineProcesses(prefix);
    const long long cpu0 = CpuOf(pids, "").all, server0 = ProcessCpuNanos(xserver);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    wineMillis = static_cast<double>(CpuOf(pids, "").all - cpu0) / 1e6 / took;
    serverMillis = static_cast<double>(ProcessCpuNanos(xserver) - server0) / 1e6 / took;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const int moves = argc > 2 ? std::atoi(argv[2]) : 1000;
    const double idleSeconds = argc > 3 ? std::atof(argv[3]) : 20;
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    xtest::XServer server(1024, 768);
    xtest::WindowManager wm;
    if (xtest::Sh("sh '" SWATCHLY_SOURCE_DIR "/tests/wine/make-prefix.sh' '" SWATCHLY_WINE_TEMPLATE
                  "' >/dev/null 2>&1; echo $?") != "0\n") {
        std::fprintf(stderr, "wine_bench: the Wine prefix could not be made\n");
        return 1;
    }
    winetest::WinePrefix prefix;
    // The program starts with its settings at their defaults but for its place; the zoom view is shown.
    prefix.SetSetting("Left", "REG_SZ", std::to_string(ProgramRestX * 15));
    prefix.SetSetting("Top", "REG_SZ", std::to_string(ProgramRestY * 15));
    xtest::PaintRoot(0, 0, 1024, 768, {128, 128, 128});
    xtest::PaintRoot(AX - 40, PY - 40, 80, 80, ColourA);
    xtest::PaintRoot(BX - 40, PY - 40, 80, 80, ColourB);

    X x;
    x.c = xcb_connect(server.Display().c_str(), nullptr);
    x.root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;

    Client program{"swatchly.exe", "swatchly.exe", winetest::Spawn({"wine", SWATCHLY_WINDOWS_EXE}, ""), 0, 0, 0};
    program.window = FindWindow("swatchly.exe");
    Client floor{"floor",
                 "win32_floor_pick.exe",
                 winetest::Spawn({"wine", SWATCHLY_WIN32_BENCH "/win32_floor_pick.exe", "pick",
                                  std::to_string(FloorRestX), std::to_string(FloorRestY)},
                                 ""),
                 0,
                 0,
                 0};
    floor.window = FindWindow("win32_floor_pick.exe");
    if (!program.window || !floor.window) {
        std::fprintf(stderr, "wine_bench: a window did not appear (program %u, floor %u)\n", program.window,
                     floor.window);
        return 1;
    }
    const xtest::Geometry g = xtest::GeometryOf(std::to_string(program.window));
    program.pressX = g.x + xtest::at::Preview.x;
    program.pressY = g.y + xtest::at::Preview.y;
    floor.pressX = FloorRestX + 35;
    floor.pressY = FloorRestY + 22;

    std::printf("%d rounds of %d XTest moves each, the program's and the floor's in turn\n", rounds, moves);
    std::printf("%-6s %-13s %8s %8s %8s %8s %8s %7s\n", "round", "who", "wall_us", "cpu_us", "own_us", "wsrv_us",
                "x_us", "missed");
    std::vector<double> pw, pc, fw, fc, po, fo, ps, fs;
    for (int i = 0; i < rounds; ++i)
        for (Client* c : {&program, &floor}) {
            const Round r = Drive(x, *c, prefix.Prefix(), server.Pid(), moves);
            std::printf("%-6d %-13s %8.0f %8.0f %8.0f %8.0f %8.0f %7d\n", i, c->name.c_str(), r.wallMicros, r.cpuMicros,
                        r.clientMicros, r.wineserverMicros, r.serverMicros, r.missed);
            std::fflush(stdout);
            (c == &program ? pw : fw).push_back(r.wallMicros);
            (c == &program ? pc : fc).push_back(r.cpuMicros);
            (c == &program ? po : fo).push_back(r.clientMicros);
            (c == &program ? ps : fs).push_back(r.wineserverMicros);
        }
    Stop(floor);

    double programIdle = 0, programIdleX = 0, floorIdle = 0, floorIdleX = 0;
    Idle(prefix.Prefix(), server.Pid(), idleSeconds, programIdle, programIdleX);
    Stop(program);
    floor.pid = winetest::Spawn({"wine", SWATCHLY_WIN32_BENCH "/win32_floor_pick.exe", "tick",
                                 std::to_string(FloorRestX), std::to_string(FloorRestY),
                                 std::to_string((moves - 1) % 2 == 0 ? AX : BX), std::to_string(PY)},
                                "");
    FindWindow("win32_floor_pick.exe");
    Idle(prefix.Prefix(), server.Pid(), idleSeconds, floorIdle, floorIdleX);
    Stop(floor);

    std::printf("\nfigure                               program      floor   ratio\n");
    std::printf("a move, wall (median, us)          %9.0f  %9.0f  %6.2f\n", Median(pw), Median(fw),
                Median(pw) / Median(fw));
    std::printf("a move, CPU of all Wine (us)       %9.0f  %9.0f  %6.2f\n", Median(pc), Median(fc),
                Median(pc) / Median(fc));
    std::printf("  of it the client's own (us)      %9.0f  %9.0f  %6.2f\n", Median(po), Median(fo),
                Median(po) / Median(fo));
    std::printf("  of it Wine's server's (us)       %9.0f  %9.0f  %6.2f\n", Median(ps), Median(fs),
                Median(ps) / Median(fs));
    std::printf("idle, zoom shown, CPU (ms/s)       %9.2f  %9.2f  %6.2f\n", programIdle, floorIdle,
                programIdle / floorIdle);
    std::printf("idle, the X server's CPU (ms/s)    %9.2f  %9.2f\n", programIdleX, floorIdleX);
    xcb_disconnect(x.c);
    return 0;
}
