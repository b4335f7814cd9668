// What one pick move and one idle tick of the Windows program cost, beside one raw read of the zoom
// square from the screen, all measured in the same run.
//
// Run:   scripts/build-windows.sh
//        wine build-win32/bench/win32/win32_pick_bench.exe      (on an X display, under a window manager)
// It moves the pointer. The settings are neither read nor written: the window is set up as the start
// would leave it with the defaults.
//
// pick move        Picture2_MouseMove as a move during a pick delivers it (the pointer, Blito's square,
//                  GetPixel, DoVal, the swatch, the window's move), then the messages that follow (the
//                  repaints and the move). The pointer alternates between two points before each move,
//                  outside the measured time, so every move changes the readout and the window's place.
// idle tick        ZoomTime_Timer on a still screen, then its messages: nothing should reach the window.
// raw square read  one BitBlt of the 21 x 21 square from the screen into memory.
//
// Prints the medians (a move split into the delivered handler, its drawing and the window's move
// included, and the messages after it), and "pick move / raw square read" and "idle tick / raw square read", with the
// screen reads and the view's copies to its window per move and per tick.
#include "app/Form1.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace toolkit;
namespace sys = toolkit::win32::sys;

namespace {
constexpr int Rounds = 300;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Microseconds of each round of what, with before (not timed) run ahead of each.
double Measure(const std::function<void(int)>& before, const std::function<void()>& what)
{
    std::vector<double> times;
    for (int i = 0; i < Rounds; ++i) {
        before(i);
        const auto start = std::chrono::steady_clock::now();
        what();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return Median(times);
}
} // namespace

int main()
{
    sys::Start();
    Form1 form;
    form.Visible.SetQuietly(False);
    win32::FormPeer peer(form);
    peer.Attach();
    win32::Deliver([&] {
        form.ZoomTime.Interval = 200;
        form.CursorPt = POINT{300, 300};
        form.Left = 200 * TwipsPerPixel;
        form.Top = 200 * TwipsPerPixel;
        form.ZFact = 10;
        form.Zoom = True;
        form.DoVal();
        form.SizeBox();
        form.ZoomTime.Enabled = False; // the bench ticks it itself
    });
    form.Visible = True;
    sys::Pump(500);

    // Two points of different colours: the window's own background and the black zoom view.
    const POINT a{200 + 100, 200 + 75}, b{200 + 105, 200 + 35};
    win32::Deliver([&] { form.Picture2_MouseDown(1, 0, 0, 0); });
    long reads = gdi::ScreenReads(), copies = win32::Presents();
    std::vector<double> handler, messages;
    const double move = Measure(
        [&](int i) {
            const POINT p = i % 2 ? a : b;
            SetCursorPos(p.x, p.y);
            sys::Pump(5);
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            win32::Deliver([&] { form.Picture2_MouseMove(1, 0, 0, 0); });
            const auto delivered = std::chrono::steady_clock::now();
            sys::Pump(0);
            handler.push_back(std::chrono::duration<double, std::micro>(delivered - start).count());
            messages.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - delivered).count());
        });
    const double readsPerMove = static_cast<double>(gdi::ScreenReads() - reads) / Rounds;
    const double copiesPerMove = static_cast<double>(win32::Presents() - copies) / Rounds;
    win32::Deliver([&] {
        form.Picture2_MouseUp(1, 0, 0, 0);
        form.ZoomTime.Enabled = False;
    });
    sys::Pump(300);

    win32::Deliver([&] { form.ZoomTime_Timer(); }); // the first tick after the pick draws the view
    sys::Pump(100);
    reads = gdi::ScreenReads();
    copies = win32::Presents();
    const double tick = Measure([](int) {},
                                [&] {
                                    win32::Deliver([&] { form.ZoomTime_Timer(); });
                                    sys::Pump(0);
                                });
    const double readsPerTick = static_cast<double>(gdi::ScreenReads() - reads) / Rounds;
    const double copiesPerTick = static_cast<double>(win32::Presents() - copies) / Rounds;

    sys::Handle screen = sys::ScreenContext();
    sys::Image square;
    sys::MakeImage(square, 21, 21);
    const double raw = Measure([](int) {}, [&] { sys::CopyScreen(square, screen, 290, 290); });
    sys::FreeImage(square);
    sys::ReleaseScreenContext(screen);

    std::printf("pick move        %8.1f us  (%.2f screen reads, %.2f copies of the view to its window)\n", move,
                readsPerMove, copiesPerMove);
    std::printf("  of which the handler with its drawing and move %.1f us, the messages after it %.1f us\n",
                Median(handler), Median(messages));
    std::printf("idle tick        %8.1f us  (%.2f screen reads, %.2f copies of the view to its window)\n", tick,
                readsPerTick, copiesPerTick);
    std::printf("raw square read  %8.1f us\n", raw);
    std::printf("pick move / raw square read = %.2f\n", move / raw);
    std::printf("idle tick / raw square read = %.2f\n", tick / raw);
    return 0;
}
