// The floor of an idle tick on this system: a plain Win32 client, no toolkit and no window shown,
// whose 200 ms timer makes the one read every tick must make (the square around the point, with one BitBlt
// into memory) and nothing else. What it costs is the wake-up, the system's timer and the read.
//
// Started by win32_pick_bench.exe with the point; prints one line:
// "ticks N cpu_us C server_us S read_us R read_cpu_us P" (CPU of its thread and of Wine's server a
// tick, and the median time of one tick's work and of its thread's CPU in it).
#include "Bench.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int x = argc > 2 ? std::atoi(argv[1]) : 300, y = argc > 2 ? std::atoi(argv[2]) : 300;
    const HDC square = bench::MakeSquareMemory().dc;

    const bench::Clocks clocks;
    std::vector<double> reads, readCpu;
    int ticks = 0;
    auto tick = [&] {
        const long long cpu = clocks.thread.Nanos();
        const auto start = std::chrono::steady_clock::now();
        HDC screen = GetDC(nullptr);
        BitBlt(square, 0, 0, bench::Side, bench::Side, screen, x - bench::Side / 2, y - bench::Side / 2, SRCCOPY);
        ReleaseDC(nullptr, screen);
        GdiFlush();
        reads.push_back(bench::Micros(start));
        readCpu.push_back((clocks.thread.Nanos() - cpu) / 1e3);
        ++ticks;
    };
    // The tick is a window's timer, as the program's is; the window is never shown.
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "PlainTick";
    RegisterClassA(&wc);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  wc.hInstance, nullptr);
    const UINT_PTR timer = SetTimer(window, 1, bench::TickMilliseconds, nullptr);
    auto run = [&](DWORD milliseconds) {
        const UINT_PTR end = SetTimer(nullptr, 0, milliseconds, nullptr);
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.hwnd == nullptr && msg.wParam == end)
                break;
            if (msg.message == WM_TIMER && msg.hwnd == window && msg.wParam == timer)
                tick();
            else
                DispatchMessageA(&msg);
        }
        KillTimer(nullptr, end);
    };
    run(1000); // settled
    ticks = 0;
    reads.clear();
    readCpu.clear();
    const long long cpu0 = clocks.thread.Nanos(), server0 = clocks.server.Nanos();
    run(bench::IdleMilliseconds);
    const long long cpu1 = clocks.thread.Nanos(), server1 = clocks.server.Nanos();
    KillTimer(window, timer);
    DestroyWindow(window);
    const double n = std::max(1, ticks);
    std::printf("ticks %d cpu_us %.1f server_us %.1f read_us %.1f read_cpu_us %.1f\n", ticks, (cpu1 - cpu0) / 1e3 / n,
                server0 < 0 ? -1.0 : (server1 - server0) / 1e3 / n, bench::Median(reads), bench::Median(readCpu));
    std::fflush(stdout);
    return 0;
}
