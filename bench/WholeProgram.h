// The figures only the real program, running as its own process, can give: a pick driven through
// XTest as a user drives it and the program's CPU per handled move (beside a plain xcb client's pick),
// the cost of an idle tick (beside a bare Qt timer and a plain xcb client making the same one read),
// and start-up and memory against a bare Qt window. Each program runs on the bench's X server with a
// settings folder of its own.
#pragma once

#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace wholeprogram {

struct Point {
    int x, y;
};

struct Figures {
    std::vector<double> moveMicros; // one per XTest move: the move sent until the window is at pointer + 20
    double cpuPerMoveMicros = 0;    // the program's CPU time (every thread) over those moves, per move
    std::vector<double> plainMoveMicros; // the same for a plain xcb client doing only what a move must do
    double plainCpuPerMoveMicros = 0;
    double idleTickMicros = 0;      // the program's CPU time per 200 ms tick on a still screen
    double idleCoreShare = 0;       // the same as a share of one core
    double bareTickMicros = 0;      // the same for the bare window with a timer and one raw read a tick
    double plainTickMicros = 0;     // the same for a plain xcb client, no Qt, sleeping to each tick for one raw read
    std::vector<double> startMillis, bareStartMillis; // launch until the first painted frame is on the screen
    std::vector<double> residentKib, bareResidentKib; // resident memory once idle
};

// Runs the program and the bare window several times. Needs a server of the bench's own, with no window
// manager: it sets the root's background. Picks move between a and b, which lie away from the centre
// of the screen, where the program's window starts. Returns false with a reason when a step fails.
bool Measure(xcb_connection_t* connection, const Point& a, const Point& b, const std::string& configHome,
             Figures& figures, std::string& error);

} // namespace wholeprogram
