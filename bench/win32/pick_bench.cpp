// What one pick move and one idle tick of the Windows program cost, beside the floors of this system
// measured in the same run: plain Win32 clients, no toolkit, that do only the work every move and
// every tick must do (plain_pick.cpp, plain_tick.cpp), each run as its own process under the same
// system (the same Wine server).
//
// Run:   scripts/build-windows.sh
//        wine build-win32/bench/win32/win32_pick_bench.exe      (on an X display, under a window manager)
// It moves the pointer and shows a backdrop of two colours at the top left of the screen. The settings
// are neither read nor written: the window is set up as the start would leave it with the defaults.
//
// pick move   the moves of a pick as the system delivers them: a mouse-move message carrying the point
//             posted to the preview swatch's window, timed until it and every message that followed
//             (the repaints, the window's move) have run. The pointer alternates between two points of
//             different colours before each move, outside the measured time, so every move changes the
//             readout, the view and the window's place; each move is checked to have read the right
//             colour and put the window beside the point. Beside it the plain client's move, driven the
//             same way.
// idle tick   the zoom timer left running on a still screen: the CPU a tick of the program's thread
//             and of Wine's server, beside the plain client's; and the median time of one tick's
//             handler and its messages, beside the plain client's one read.
// Under Wine the CPU is the kernel's account of each (its scheduler statistics, through Wine's drive of
// the root folder); elsewhere it is left out.
#include "Floors.h"
#include "app/Form1.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"

#include <chrono>
#include <cstdio>

using namespace toolkit;
namespace sys = toolkit::win32::sys;

namespace {
constexpr int Rounds = 8, IdleRounds = 2;

struct Range {
    double low = 1e300, high = -1e300;
    void Add(double v)
    {
        low = std::min(low, v);
        high = std::max(high, v);
    }
};

void PrintRange(const char* what, const Range& r, const char* unit)
{
    std::printf("%-52s %9.2f – %.2f%s\n", what, r.low, r.high, unit);
}
} // namespace

int main()
{
    sys::Start();
    bench::ShowBackdrop();

    Form1 form;
    form.Visible.SetQuietly(False);
    win32::FormPeer peer(form);
    peer.Attach();
    Dispatch([&] {
        form.ZoomTime.Interval = bench::TickMilliseconds;
        form.CursorPt = POINT{300, 300};
        form.Left = 200 * TwipsPerPixel;
        form.Top = 200 * TwipsPerPixel;
        form.ZFact = bench::Side / 2;
        form.Zoom = True;
        form.DoVal();
        form.SizeBox();
        form.ZoomTime.Enabled = False; // the bench runs it itself
    });

    form.Visible = True;
    bench::PumpFor(500);

    // The pick: the press as the preview swatch receives it, the moves as the system delivers them.
    // Each round of the program's moves follows one of the plain client's, run while the program's
    // window is hidden from the screen (its model unchanged), so each pair meets the same load.
    void* swatch = peer.WindowOf(form.Picture2);
    Dispatch([&] { form.Picture2_MouseDown(1, 0, 0, 0); });
    bench::PumpFor(100);
    bench::PlainPickClient plainClient(form.PixelWidth(), form.PixelHeight(), Rounds);
    bench::PlainPick plainPick[Rounds];
    bench::MoveTimes move[Rounds];
    int misplaced = 0, misread = 0;
    long reads = 0, copies = 0;
    for (int r = 0; r < Rounds; ++r) {
        sys::Show(peer.Window(), false);
        plainPick[r] = plainClient.Round();
        sys::Show(peer.Window(), true);
        bench::PumpFor(200);
        const long reads0 = gdi::ScreenReads(), copies0 = win32::Presents();
        move[r] = bench::DriveMoves(swatch, bench::Moves, [&](int x, int y, unsigned colour) {
            int left = 0, top = 0;
            bench::WindowCorner(peer.Window(), left, top);
            if (left != x + 20 || top != y + 20)
                ++misplaced;
            if (form.Sampled.PixelColor() != colour)
                ++misread;
        });
        reads += gdi::ScreenReads() - reads0;
        copies += win32::Presents() - copies0;
    }
    const double readsPerMove = static_cast<double>(reads) / (Rounds * bench::Moves);
    const double copiesPerMove = static_cast<double>(copies) / (Rounds * bench::Moves);
    Dispatch([&] {
        form.Picture2_MouseUp(1, 0, 0, 0);
        form.ZoomTime.Enabled = False;
    });
    bench::PumpFor(300);

    // An idle tick's work, one by one: the first after the pick draws the view, the rest find a still
    // screen.
    Dispatch([&] { form.ZoomTime_Timer(); });
    bench::PumpFor(100);
    std::vector<double> tickWork, tickWorkCpu;
    for (int i = 0; i < bench::Moves; ++i) {
        const long long c0 = bench::ThreadCpuNanos();
        const auto start = std::chrono::steady_clock::now();
        Dispatch([&] { form.ZoomTime_Timer(); });
        bench::Drain();
        tickWorkCpu.push_back((bench::ThreadCpuNanos() - c0) / 1e3);
        tickWork.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    // The timer itself, left to run, in turn with the plain client's.
    bench::PlainTick plainTick[IdleRounds];
    double tickCpu = 0, tickServer = 0;
    long ticks = 0, tickCopies = 0;
    bool cpuRead = true;
    for (auto& plain : plainTick) {
        plain = bench::RunPlainTick(bench::PointAX, bench::PointY);
        Dispatch([&] { form.ZoomTime.Enabled = True; });
        bench::RunLoopFor(1000);
        const long ticks0 = gdi::ScreenReads(), copies0 = win32::Presents();
        const long long cpu0 = bench::ThreadCpuNanos(), server0 = bench::ServerCpuNanos();
        bench::RunLoopFor(bench::IdleMilliseconds);
        const long long cpu1 = bench::ThreadCpuNanos(), server1 = bench::ServerCpuNanos();
        Dispatch([&] { form.ZoomTime.Enabled = False; });
        ticks += gdi::ScreenReads() - ticks0;
        tickCopies += win32::Presents() - copies0;
        cpuRead = cpuRead && cpu0 >= 0 && server0 >= 0 && plain.ok;
        tickCpu += (cpu1 - cpu0) / 1e3;
        tickServer += (server1 - server0) / 1e3;
    }
    tickCpu /= std::max(1L, ticks);
    tickServer /= std::max(1L, ticks);
    const double squareRead = bench::SquareReadMicros(bench::PointAX, bench::PointY, bench::Moves);

    std::printf("pick move: %d rounds of %d moves, the program's and the plain client's in turn (medians)\n", Rounds,
                bench::Moves);
    Range wall, plainWall, wallRatio, cpu, plainMoveCpu, cpuRatio;
    std::vector<double> wallRatios, cpuRatios;
    bool cpuKnown = true;
    for (int r = 0; r < Rounds; ++r) {
        const bench::PlainPick& p = plainPick[r];
        const double w = bench::Median(move[r].wall), c = move[r].cpu.empty() ? -1 : bench::Median(move[r].cpu);
        wall.Add(w);
        cpuKnown = cpuKnown && c >= 0 && p.ok && p.cpuMicros >= 0;
        if (c >= 0)
            cpu.Add(c);
        if (!p.ok) {
            std::printf("  round %d: the program %.1f us (CPU %.1f us); the plain client gave no figure\n", r + 1, w,
                        c);
            continue;
        }
        plainWall.Add(p.wallMicros);
        wallRatio.Add(w / p.wallMicros);
        wallRatios.push_back(w / p.wallMicros);
        if (c >= 0 && p.cpuMicros > 0) {
            plainMoveCpu.Add(p.cpuMicros);
            cpuRatio.Add(c / p.cpuMicros);
            cpuRatios.push_back(c / p.cpuMicros);
        }
        std::printf("  round %d: the program %8.1f us (CPU %7.1f us), the plain client %8.1f us (CPU %7.1f us)\n",
                    r + 1, w, c, p.wallMicros, p.cpuMicros);
        if (p.misplaced || p.misread)
            std::printf("    the plain client: %d moves misplaced, %d misread\n", p.misplaced, p.misread);
    }
    std::printf("  the program: %.2f screen reads and %.2f copies of the view to its window a move;"
                " %d moves misplaced, %d misread of %d\n",
                readsPerMove, copiesPerMove, misplaced, misread, Rounds * bench::Moves);
    PrintRange("pick move (us)", wall, "");
    PrintRange("plain client's move (us)", plainWall, "");
    PrintRange("pick move / plain client's move", wallRatio, "");
    std::printf("%-52s %9.2f\n", "  the same, median of the rounds", bench::Median(wallRatios));
    if (cpuKnown) {
        PrintRange("pick move's CPU, with Wine's server's (us)", cpu, "");
        PrintRange("plain client's move's CPU (us)", plainMoveCpu, "");
        PrintRange("pick move CPU / plain client's", cpuRatio, "");
        std::printf("%-52s %9.2f\n", "  the same, median of the rounds", bench::Median(cpuRatios));
    }

    std::printf("idle tick on a still screen (%ld ticks in %d x %d ms, %ld copies of the view)\n", ticks, IdleRounds,
                bench::IdleMilliseconds, tickCopies);
    double plainCpu = 0, plainServer = 0, plainRead = 0;
    int plainTicks = 0;
    for (const auto& p : plainTick) {
        plainCpu += p.cpuMicros * p.ticks;
        plainServer += p.serverMicros * p.ticks;
        plainRead = std::max(plainRead, p.readMicros);
        plainTicks += p.ticks;
    }
    if (cpuRead && plainTicks > 0) {
        plainCpu /= plainTicks;
        plainServer /= plainTicks;
        std::printf("  CPU a tick: the program %.1f us + Wine's server %.1f us; the plain client %.1f + %.1f us"
                    " (%d ticks)\n",
                    tickCpu, tickServer, plainCpu, plainServer, plainTicks);
        std::printf("%-52s %9.2f\n", "idle tick CPU / plain client's (with the server's)",
                    (tickCpu + tickServer) / (plainCpu + plainServer));
        std::printf("%-52s %9.2f\n", "idle tick CPU / plain client's (own thread alone)", tickCpu / plainCpu);
    } else {
        std::printf("  no CPU figures here (they need Wine's view of the kernel's accounts)\n");
    }
    Range plainReads;
    for (const auto& p : plainTick)
        if (p.ok)
            plainReads.Add(p.readMicros);
    Range plainReadCpu;
    for (const auto& p : plainTick)
        if (p.ok)
            plainReadCpu.Add(p.readCpuMicros);
    std::printf(
        "  one tick's work %.1f us, %.1f us of its thread's CPU (medians); the plain client's read %.1f – %.1f us,"
        " %.1f – %.1f us of CPU\n",
        bench::Median(tickWork), bench::Median(tickWorkCpu), plainReads.low, plainReads.high, plainReadCpu.low,
        plainReadCpu.high);
    if (plainTicks > 0)
        std::printf("%-52s %9.2f – %.2f\n", "idle tick's work / plain client's",
                    bench::Median(tickWork) / plainReads.high, bench::Median(tickWork) / plainReads.low);
    std::printf("one BitBlt of the %d x %d square into memory: %.1f us\n", bench::Side, bench::Side, squareRead);
    return 0;
}
