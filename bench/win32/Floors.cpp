#include "Floors.h"

#include "Bench.h"

#include <cstdio>

namespace bench {

void ShowBackdrop() { ShowBackdropHere(); }
void Drain() { DrainMessages(); }
void PumpFor(unsigned milliseconds) { PumpMessagesFor(milliseconds); }
void RunLoopFor(unsigned milliseconds) { RunLoopHere(milliseconds); }

std::vector<double> DriveMoves(void* window, int moves, const std::function<void(int, int, unsigned)>& check)
{
    return DriveMoves(static_cast<HWND>(window), moves,
                      [&](POINT p, COLORREF colour) { check(p.x, p.y, static_cast<unsigned>(colour)); });
}

void WindowCorner(void* window, int& x, int& y)
{
    RECT r{};
    GetWindowRect(static_cast<HWND>(window), &r);
    x = r.left;
    y = r.top;
}

long long ThreadCpuNanos() { return ThreadCpuNanosHere(); }
long long ServerCpuNanos() { return ServerCpuNanosHere(); }

double SquareReadMicros(int x, int y, int rounds)
{
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = Side;
    bi.bmiHeader.biHeight = -Side;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC square = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(square, bitmap);
    HDC screen = GetDC(nullptr);
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        BitBlt(square, 0, 0, Side, Side, screen, x - Side / 2, y - Side / 2, SRCCOPY);
        GdiFlush();
        times.push_back(Micros(start));
    }
    ReleaseDC(nullptr, screen);
    SelectObject(square, old);
    DeleteDC(square);
    DeleteObject(bitmap);
    return Median(times);
}

namespace {
// Runs a program of the bench's folder with these arguments and returns what it printed; this
// program's windows are served meanwhile, so what the client uncovers is painted again.
std::string RunBeside(const std::string& exe, const std::string& arguments)
{
    char self[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string dir(self, n);
    dir.erase(dir.find_last_of("\\/") + 1);
    std::string line = "\"" + dir + exe + "\" " + arguments;
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &sa, 0))
        return std::string();
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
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
    CloseHandle(write);
    std::string output;
    if (started) {
        while (MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
            DrainMessages();
        char buffer[512];
        DWORD got = 0;
        while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0)
            output.append(buffer, got);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    } else {
        std::fprintf(stderr, "win32_pick_bench: cannot start %s\n", exe.c_str());
    }
    CloseHandle(read);
    return output;
}
} // namespace

PlainPick RunPlainPick(int width, int height)
{
    PlainPick r;
    const std::string out = RunBeside("win32_plain_pick.exe", std::to_string(width) + " " + std::to_string(height));
    r.ok = std::sscanf(out.c_str(), "moves %*d median_us %lf misplaced %d misread %d", &r.medianMicros, &r.misplaced,
                       &r.misread) == 3;
    return r;
}

PlainTick RunPlainTick(int x, int y)
{
    PlainTick r;
    const std::string out = RunBeside("win32_plain_tick.exe", std::to_string(x) + " " + std::to_string(y));
    r.ok = std::sscanf(out.c_str(), "ticks %d cpu_us %lf server_us %lf read_us %lf", &r.ticks, &r.cpuMicros,
                       &r.serverMicros, &r.readMicros) == 4;
    return r;
}

} // namespace bench
