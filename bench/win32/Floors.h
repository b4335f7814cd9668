// What the Windows benchmark measures on the system's own calls, behind plain types: the bench's
// program side sees the toolkit's Win32 names and so cannot see the system's header. The plain
// clients (plain_pick.cpp, plain_tick.cpp) are run from here, each as a process of its own.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// The two points a pick alternates between, each on a backdrop of its own colour (ShowBackdrop), so
// every move changes all three values, the swatch, the view and the window's place. Neither the
// window beside one point nor the square around it covers the other.
constexpr int BackdropX = 100, BackdropY = 100, BackdropW = 480, BackdropH = 320;
constexpr int PointAX = BackdropX + 60, PointBX = BackdropX + 300, PointY = BackdropY + 120;
constexpr int ColourAR = 40, ColourAG = 120, ColourAB = 200;
constexpr int ColourBR = 210, ColourBG = 60, ColourBB = 30;
constexpr int Moves = 40; // a round; rounds of the program and of its floor take turns
constexpr int TickMilliseconds = 200;
constexpr int IdleMilliseconds = 6000;
// The square a move and a tick read: ZFact 10, as the program starts.
constexpr int Side = 21;

inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void ShowBackdrop();
void Drain();
void PumpFor(unsigned milliseconds);
// As the program's own loop runs: asleep until a message comes.
void RunLoopFor(unsigned milliseconds);
// Microseconds a move: from its message posted until every message after it has run, and the CPU
// of this thread and of Wine's server meanwhile (empty where it cannot be read).
struct MoveTimes {
    std::vector<double> wall, cpu;
};
// The bench's driver (Bench.h) on a window of the program: check(x, y, colour 0x00BBGGRR) after each.
MoveTimes DriveMoves(void* window, int moves, const std::function<void(int, int, unsigned)>& check);
// Where a top-level window's top-left corner is.
void WindowCorner(void* window, int& x, int& y);
// CPU nanoseconds of this process's window thread and of Wine's server; -1 where they cannot be read.
long long ThreadCpuNanos();
long long ServerCpuNanos();
// The median of one BitBlt of the square around (x, y) into memory, with the screen context held.
double SquareReadMicros(int x, int y, int rounds);

// The plain pick client, started once; each Round has it make a round of moves while it is shown, and
// gives its medians.
struct PlainPick {
    bool ok = false;
    double wallMicros = 0, cpuMicros = -1;
    int misplaced = 0, misread = 0;
};
class PlainPickClient {
public:
    PlainPickClient(int width, int height, int rounds);
    ~PlainPickClient();
    PlainPickClient(const PlainPickClient&) = delete;
    PlainPickClient& operator=(const PlainPickClient&) = delete;
    PlainPick Round();

private:
    void* process_ = nullptr;
    void* output_ = nullptr;
    void* go_ = nullptr;
    void* done_ = nullptr;
};

struct PlainTick {
    bool ok = false;
    int ticks = 0;
    double cpuMicros = 0, serverMicros = 0, readMicros = 0, readCpuMicros = 0;
};
// Runs the plain tick client beside this program and waits for its line.
PlainTick RunPlainTick(int x, int y);

// The names of the plain pick client's two events, for a bench of this process id.
inline std::string GoEvent(unsigned long pid) { return "SwatchlyBenchGo" + std::to_string(pid); }
inline std::string DoneEvent(unsigned long pid) { return "SwatchlyBenchDone" + std::to_string(pid); }

} // namespace bench
