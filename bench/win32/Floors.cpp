/*
 * Carries out the benchmark's measurements with Win32 calls while its callers see plain types:
 * windows pass as void pointers and colours as unsigned values. Moves and CPU readings share one
 * set of clocks, made at first use. The two plain clients run as child processes whose standard
 * output comes back through a pipe. The pick client is paced round by round with a pair of named
 * events, and its line is read once a round is done; the tick client runs to its end before its
 * line is read.
 */
#include "Floors.h"

#include "Bench.h"

#include <cstdio>

namespace bench {

void ShowBackdrop() { ShowBackdropHere(); }
void Drain() { DrainMessages(); }
void PumpFor(unsigned milliseconds) { PumpMessagesFor(milliseconds); }
void RunLoopFor(unsigned milliseconds) { RunLoopHere(milliseconds); }

namespace {
const Clocks& TheClocks()
{
    // Building the clocks searches the process folders and opens files, so it happens once, and
    // the handles stay open between readings.
    static Clocks clocks; // the bench's one thread
    return clocks;
}
} // namespace

MoveTimes DriveMoves(void* window, int moves, const std::function<void(int, int, unsigned)>& check)
{
    // The Clocks argument selects the template in Bench.h rather than this overload.
    return DriveMoves(TheClocks(), static_cast<HWND>(window), moves,
                      [&](POINT p, COLORREF colour) { check(p.x, p.y, static_cast<unsigned>(colour)); });
}

void WindowCorner(void* window, int& x, int& y)
{
    RECT r{};
    GetWindowRect(static_cast<HWND>(window), &r);
    x = r.left;
    y = r.top;
}

long long ThreadCpuNanos() { return TheClocks().thread.Nanos(); }
long long ServerCpuNanos() { return TheClocks().server.Nanos(); }

double SquareReadMicros(int x, int y, int rounds)
{
    SquareMemory memory = MakeSquareMemory();
    const HDC square = memory.dc;
    HDC screen = GetDC(nullptr);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Side / 2 is 10 for a side of 21, so the square spans x - 10 to x + 10 with the point in
        // its middle.
        BitBlt(square, 0, 0, Side, Side, screen, x - Side / 2, y - Side / 2, SRCCOPY);
        // GDI may batch calls; flushing makes the copy finish inside the timed span.
        GdiFlush();
        times.push_back(Micros(start));
    }
    ReleaseDC(nullptr, screen);
    FreeSquareMemory(memory);
    return Median(times);
}

namespace {
std::string BesideThis(const std::string& exe)
{
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self, n);
    // The separator stays, and the quotes keep a folder with spaces in one argument.
    dir.erase(dir.find_last_of("\\/") + 1);
    return "\"" + dir + exe + "\"";
}

// Starts a program of the bench's folder with these arguments, its output into a pipe; false when it
// cannot.
bool Start(const std::string& exe, const std::string& arguments, HANDLE& process, HANDLE& output)
{
    const std::string line = BesideThis(exe) + " " + arguments;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE write = nullptr;
    if (!CreatePipe(&output, &write, &sa, 0))
        return false;
    // Both pipe ends are created inheritable; the client should get just the writing one.
    SetHandleInformation(output, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = write;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION pi{};
    std::vector<char> commandLine(line.begin(), line.end());
    commandLine.push_back('\0');
    const bool started =
        CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // With this copy closed, the client's exit ends the pipe, so a read in Line fails instead of
    // waiting forever.
    CloseHandle(write);
    if (!started) {
        std::fprintf(stderr, "win32_pick_bench: cannot start %s\n", exe.c_str());
        CloseHandle(output);
        output = nullptr;
        return false;
    }
    CloseHandle(pi.hThread);
    process = pi.hProcess;
    return true;
}

// Waits for the handle while this program's windows are served, so what the client uncovers is painted
// again; false when the client ended first.
bool Await(HANDLE what, HANDLE process)
{
    HANDLE both[2] = {what, process};
    for (;;) {
        // A message is reported one past the last handle: 2 with a process, 1 without. If both
        // handles are signalled the lower index wins, so a finished round counts even when the
        // client has just ended. The minute starts again after each message.
        const DWORD r = MsgWaitForMultipleObjects(process ? 2 : 1, both, FALSE, 60000, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            return true;
        if (r != WAIT_OBJECT_0 + (process ? 2 : 1))
            return false; // the client ended, or a minute went by
        DrainMessages();
    }
}

// One line of what the client printed.
std::string Line(HANDLE output)
{
    std::string line;
    char c;
    DWORD got = 0;
    // Reading byte by byte leaves any later line in the pipe for the next call.
    while (ReadFile(output, &c, 1, &got, nullptr) && got == 1 && c != '\n')
        line += c;
    return line;
}
} // namespace

PlainPickClient::PlainPickClient(int width, int height, int rounds)
{
    const unsigned long pid = GetCurrentProcessId();
    // Both events reset themselves when a wait takes them, so one signal serves one round. They
    // exist before the client starts, which receives the process id their names are built from.
    go_ = CreateEventA(nullptr, FALSE, FALSE, GoEvent(pid).c_str());
    done_ = CreateEventA(nullptr, FALSE, FALSE, DoneEvent(pid).c_str());
    HANDLE process = nullptr, output = nullptr;
    if (Start("win32_plain_pick.exe",
              std::to_string(width) + " " + std::to_string(height) + " " + std::to_string(rounds) + " " +
                  std::to_string(pid),
              process, output)) {
        process_ = process;
        output_ = output;
    }
}

PlainPickClient::~PlainPickClient()
{
    if (process_) {
        // The client is not terminated, just given up to ten seconds to end by itself.
        WaitForSingleObject(process_, 10000);
        CloseHandle(process_);
        CloseHandle(output_);
    }
    CloseHandle(go_);
    CloseHandle(done_);
}

PlainPick PlainPickClient::Round()
{
    PlainPick r;
    if (!process_)
        return r;
    SetEvent(go_);
    if (!Await(done_, process_))
        return r;
    const std::string line = Line(output_);
    // The skipped %*d is not counted by sscanf, so a full line gives 4.
    r.ok = std::sscanf(line.c_str(), "moves %*d wall_us %lf cpu_us %lf misplaced %d misread %d", &r.wallMicros,
                       &r.cpuMicros, &r.misplaced, &r.misread) == 4;
    return r;
}

PlainTick RunPlainTick(int x, int y)
{
    PlainTick r;
    HANDLE process = nullptr, output = nullptr;
    if (!Start("win32_plain_tick.exe", std::to_string(x) + " " + std::to_string(y), process, output))
        return r;
    // The client itself is the awaited handle here; its line waits in the pipe until it is read
    // below.
    Await(process, nullptr);
    const std::string line = Line(output);
    CloseHandle(process);
    CloseHandle(output);
    r.ok = std::sscanf(line.c_str(), "ticks %d cpu_us %lf server_us %lf read_us %lf read_cpu_us %lf", &r.ticks,
                       &r.cpuMicros, &r.serverMicros, &r.readMicros, &r.readCpuMicros) == 5;
    return r;
}

} // namespace bench
