// A pick move and an idle tick of the program on sway (its pixels through wlr-screencopy) beside the
// same on Xvfb (X's own read), in one run on the same machine: the program's CPU for each move of a
// drag paced as a mouse is (every 5 ms), and its share of a core while idle with the zoom view shown
// on a still screen; with the compositor's (sway's) and the X server's (Xvfb's) own CPU beside them,
// since a screencopy frame is the compositor's work. On sway, the same drag beside its floor: a plain
// screencopy client with no toolkit that reads the zoom square at each place of the drag, with the
// compositor's CPU in each. Run by hand, as root or as a user sway runs as.
#include "tests/wayland/Session.h"
#include "tests/x11/Points.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <utility>
#include <string>
#include <thread>

namespace {

constexpr int Moves = 1000;
constexpr auto Pace = std::chrono::milliseconds(5);
constexpr auto Idle = std::chrono::seconds(10);

// The CPU a process has had, in nanoseconds, over all its threads.
double CpuNs(pid_t pid)
{
    double total = 0;
    std::error_code e;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", e)) {
        std::ifstream in(task.path() / "schedstat");
        double ns = 0;
        in >> ns;
        total += ns;
    }
    return total;
}

// The places of the drag, the same for the program and its floor.
int DragX(int i) { return 60 + (i * 7) % 360; }
int DragY(int i) { return 60 + (i * 13) % 260; }

struct Figures {
    double programPerMove, serverPerMove, programIdle, serverIdle; // µs a move; share of a core in %
};

// Moves the pointer over a zigzag of points while the button is held, then idles.
Figures Measure(pid_t program, pid_t server, const std::function<void(int, int)>& move,
                const std::function<void(bool)>& button, xtest::Geometry window)
{
    move(window.x + xtest::at::Preview.x, window.y + xtest::at::Preview.y);
    button(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the pick's first frame
    const double p0 = CpuNs(program), s0 = CpuNs(server);
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < Moves; ++i) {
        move(DragX(i), DragY(i));
        next += Pace;
        std::this_thread::sleep_until(next);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double p1 = CpuNs(program), s1 = CpuNs(server);
    button(false);
    std::this_thread::sleep_for(std::chrono::seconds(1)); // the release done, the ticks begin
    const double p2 = CpuNs(program), s2 = CpuNs(server);
    std::this_thread::sleep_for(Idle);
    const double p3 = CpuNs(program), s3 = CpuNs(server);
    const double idleNs = std::chrono::duration<double, std::nano>(Idle).count();
    return {(p1 - p0) / Moves / 1000, (s1 - s0) / Moves / 1000, 100 * (p3 - p2) / idleNs, 100 * (s3 - s2) / idleNs};
}

// The floor's drag on sway, driven as the program's is: its window starts in the middle, as the
// program's does.
Figures MeasureFloor(const wayland::Compositor& desktop, wayland::Pointer& pointer)
{
    wayland::Child floor({PLAIN_SCREENCOPY_BINARY}, desktop.Environment());
    constexpr int Width = 140, Height = 80;
    const xtest::Geometry home{(desktop.Width() - Width) / 2, (desktop.Height() - Height) / 2, Width, Height};
    if (!xtest::WaitFor([&] { return desktop.PixelAt(home.x + 2, home.y + 2) == wayland::Rgb{0xC0, 0xC0, 0xC0}; }))
        throw std::runtime_error("the plain screencopy client's window did not show");
    return Measure(
        floor.Pid(), desktop.Pid(), [&](int px, int py) { pointer.Move(px, py); },
        [&](bool down) { down ? pointer.Down() : pointer.Up(); }, home);
}

void Print(const char* where, const Figures& f)
{
    std::printf("%-34s %9.1f µs %9.1f µs %9.3f %% %9.3f %%\n", where, f.programPerMove, f.serverPerMove, f.programIdle,
                f.serverIdle);
}

} // namespace

int main()
{
    std::printf("%d moves every %lld ms, then %lld s idle with the zoom view shown on a still screen\n", Moves,
                static_cast<long long>(Pace.count()), static_cast<long long>(Idle.count()));
    std::printf("%-34s %12s %12s %11s %11s\n", "", "program", "server", "program", "server");
    std::printf("%-34s %12s %12s %11s %11s\n", "", "a move", "a move", "idle", "idle");
    Figures x{};
    {
        xtest::XServer server(1280, 720);
        xtest::Program app;
        xcb_connection_t* c = xcb_connect(server.Display().c_str(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        const auto move = [&](int px, int py) {
            xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, static_cast<std::int16_t>(px),
                                static_cast<std::int16_t>(py), 0);
            xcb_flush(c);
        };
        const auto button = [&](bool down) {
            xcb_test_fake_input(c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                                0);
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        };
        x = Measure(app.Pid(), server.Pid(), move, button, app.WindowGeometry());
        xcb_disconnect(c);
    }
    Print("X11 on Xvfb (X's own read)", x);
    Figures w{};
    double swayAlone = 0;
    Figures floor{};
    {
        wayland::Compositor desktop(wayland::Compositor::Kind::Sway);
        wayland::Pointer pointer(desktop);
        wayland::Colours colours(desktop, 40, 40, 400, 300);
        colours.Fill({0xC0, 0x30, 0x20});
        colours.Show();
        // The compositor's own idle, before the program runs: what it costs beside that is the program's doing.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double s0 = CpuNs(desktop.Pid());
        std::this_thread::sleep_for(Idle);
        swayAlone = 100 * (CpuNs(desktop.Pid()) - s0) / std::chrono::duration<double, std::nano>(Idle).count();
        {
            wayland::Program app(desktop);
            w = Measure(
                app.Pid(), desktop.Pid(), [&](int px, int py) { pointer.Move(px, py); },
                [&](bool down) { down ? pointer.Down() : pointer.Up(); }, app.Window());
        }
        floor = MeasureFloor(desktop, pointer);
    }
    Print("sway (wlr-screencopy)", w);
    std::printf("%-34s %12s %12s %11s %9.3f %%\n", "sway with no program", "", "", "", swayAlone);
    std::printf("%-34s %9.1f µs %9.1f µs\n", "sway, plain screencopy client", floor.programPerMove,
                floor.serverPerMove);
    std::printf("ratio on sway, program / plain screencopy client: a move %.2f (program), %.2f (sway)\n",
                w.programPerMove / floor.programPerMove, w.serverPerMove / floor.serverPerMove);
    std::printf("ratio sway / X11: a move %.2f (program), idle %.2f (program)\n", w.programPerMove / x.programPerMove,
                x.programIdle > 0 ? w.programIdle / x.programIdle : 0.0);
    return 0;
}
