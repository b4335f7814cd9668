// What one pick move costs against a real X server, counted in screen round trips.
//
// Run:   cmake -S . -B build && cmake --build build -j8 --target pick_bench
//        ./build/bench/pick_bench            (any Google Benchmark flag works, e.g.
//                                             --benchmark_repetitions=5)
// With DISPLAY set it runs on that display (and moves its pointer); without it, it starts its own
// Xvfb on a free display and stops it at the end. The settings are kept in a temporary folder.
//
// BM_PickMove     one move of a pick, as the program makes it: the real window is shown, a press went
//                 to Picture2's widget, and each iteration sends that widget a mouse move carrying the
//                 pointer's place, as the server's motion event does (Picture2_MouseMove: the pointer,
//                 Blito's square read, GetPixel, DoVal, the swatch, the window move) and then lets Qt
//                 process its events, so the repaint and the window's move are counted too. The pointer
//                 is warped between two points of different colours before each move, outside the
//                 measured time, so every move changes the readout, the swatch and the window's place.
//                 Its counters split the time into handler_us (the program's handler) and
//                 qt_events_us (Qt's repaint and window move), and screen_reads counts the image reads
//                 per move (1: GetPixel is served from the square that Blito read).
// BM_RawSquareRead one xcb_get_image of the zoom square (21 x 21 at ZFact 10, 31 x 31 at ZFact 15)
//                 on a connection of its own, reply freed: one screen round trip.
// BM_QueryPointer one xcb_query_pointer round trip.
//
// After the table, one line per square size: "pick move / raw square read = R.RR", the ratio of the
// mean times. It says how many raw square reads one move costs. A move needs one round trip, the
// square (the pointer's place comes with the event, the pixel from that same square); what lies above
// 1 is the program's own work and Qt's. A pointer query would add query / read, shown beside it.
//
// Then, with no --benchmark_filter and on the bench's own Xvfb, the whole program as its own process
// (bench/whole_program.cpp): a pick driven through XTest (a move in, the window at the pointer + 20
// out) against the raw read, the program's CPU per handled move, the CPU of an idle tick with the zoom
// view shown on a still screen (beside bare_window's Qt timer making the same one read, and against
// plain_tick, a plain xcb client with no Qt that sleeps to each tick for that read: "idle tick / plain
// xcb floor"), and start-up to the first painted frame and resident memory once idle against
// bare_window, a bare Qt 6 frameless window built beside it; then the same XTest pick of plain_pick, a
// plain xcb client that does only what every move must do, the floor of that pick here. About a
// minute in all.
// With --benchmark_format=json or csv the lines go to stderr.

#include "WholeProgram.h"
#include "app/Form1.h"
#include "toolkit/core/Backend.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/qt/Form.h"
#include "toolkit/qt/Startup.h"
#include "toolkit/qt/Screen.h"

#include <QApplication>

#include <algorithm>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

// An Xvfb of our own on a free display, for when there is no display to run on.
class OwnXServer {
public:
    ~OwnXServer() { Stop(); }

    // The display's name (":N"), or nothing when the server could not be started.
    std::optional<std::string> Start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return std::nullopt;
        pid_ = ::fork();
        if (pid_ < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            return std::nullopt;
        }
        if (pid_ == 0) {
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            if (std::FILE* null = std::fopen("/dev/null", "w")) {
                ::dup2(::fileno(null), 1);
                ::dup2(::fileno(null), 2);
            }
            // -noreset: the server would otherwise reset whenever its last client left.
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-noreset", "-nolisten",
                     "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 10000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty()) {
            Stop();
            return std::nullopt;
        }
        return ":" + number;
    }

    void Stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

// The benchmark's own X client: it places the colours, moves the pointer and makes the raw reads.
struct Bench {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    int width = 0, height = 0;
    POINT points[2]{};
    Form1* form = nullptr;
};
Bench bench;

void Sync() { std::free(xcb_get_input_focus_reply(bench.connection, xcb_get_input_focus(bench.connection), nullptr)); }

void WarpPointer(POINT p)
{
    xcb_warp_pointer(bench.connection, XCB_NONE, bench.root, 0, 0, 0, 0, static_cast<std::int16_t>(p.x),
                     static_cast<std::int16_t>(p.y));
    Sync(); // the server has moved it before the program asks where it is
}

bool ConnectBench()
{
    bench.connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(bench.connection))
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(bench.connection)).data;
    bench.root = screen->root;
    bench.width = screen->width_in_pixels;
    bench.height = screen->height_in_pixels;
    // Two points far enough apart that the window, 20 pixels past one, never covers the other's square.
    bench.points[0] = POINT{bench.width * 2 / 5, bench.height * 2 / 5};
    bench.points[1] = POINT{bench.width * 3 / 5, bench.height * 2 / 5};
    // A patch of its own colour under each point, a little larger than the largest zoom square.
    const std::uint32_t colours[2] = {0x4080FFu, 0xC03010u};
    for (int i = 0; i < 2; ++i) {
        const xcb_window_t patch = xcb_generate_id(bench.connection);
        const std::uint32_t values[] = {colours[i], 1};
        xcb_create_window(bench.connection, XCB_COPY_FROM_PARENT, patch, bench.root,
                          static_cast<std::int16_t>(bench.points[i].x - 16),
                          static_cast<std::int16_t>(bench.points[i].y - 16), 33, 33, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(bench.connection, patch);
    }
    Sync();
    return true;
}

// A mouse event as the X server's would reach Picture2's widget, carrying the pointer's place.
void SendMouse(QEvent::Type type, POINT at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QWidget* widget = static_cast<toolkit::qt::WidgetPeer*>(bench.form->Picture2.GetPeer())->Widget();
    const QPointF global(at.x, at.y);
    QMouseEvent event(type, widget->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

void BM_PickMove(benchmark::State& state)
{
    Form1& form = *bench.form;
    form.ZFact = static_cast<std::int16_t>(state.range(0));
    state.SetLabel(std::to_string(2 * form.ZFact + 1) + " x " + std::to_string(2 * form.ZFact + 1));
    WarpPointer(bench.points[0]);
    SendMouse(QEvent::MouseButtonPress, bench.points[0], Qt::LeftButton, Qt::LeftButton);
    QCoreApplication::processEvents();
    int next = 1;
    double handler = 0, events = 0;
    const long readsBefore = toolkit::gdi::ScreenReads();
    for (auto _ : state) {
        WarpPointer(bench.points[next]);
        const auto start = std::chrono::steady_clock::now();
        SendMouse(QEvent::MouseMove, bench.points[next], Qt::NoButton, Qt::LeftButton);
        const auto handled = std::chrono::steady_clock::now();
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        handler += std::chrono::duration<double>(handled - start).count();
        events += std::chrono::duration<double>(end - handled).count();
        next ^= 1;
    }
    // Where a move's time goes: the program's handler, then Qt's repaint and window move; and how
    // many screen image reads one move makes (the pixel comes from the zoom square's read).
    state.counters["handler_us"] = benchmark::Counter(handler * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["qt_events_us"] = benchmark::Counter(events * 1e6, benchmark::Counter::kAvgIterations);
    state.counters["screen_reads"] = benchmark::Counter(static_cast<double>(toolkit::gdi::ScreenReads() - readsBefore),
                                                        benchmark::Counter::kAvgIterations);
    const POINT last = bench.points[next ^ 1];
    const bool followed = form.CursorPt.x == last.x && form.CursorPt.y == last.y &&
                          form.Left == static_cast<float>((last.x + 20) * toolkit::TwipsPerPixel);
    SendMouse(QEvent::MouseButtonRelease, last, Qt::LeftButton, Qt::NoButton);
    QCoreApplication::processEvents();
    if (toolkit::Ending())
        state.SkipWithError("the program ended during the pick");
    else if (!followed)
        state.SkipWithError("the pick did not follow the pointer; these times are not of a real move");
}
BENCHMARK(BM_PickMove)->ArgName("zfact")->Arg(10)->Arg(15)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RawSquareRead(benchmark::State& state)
{
    const int zfact = static_cast<int>(state.range(0));
    const int side = 2 * zfact + 1;
    state.SetLabel(std::to_string(side) + " x " + std::to_string(side));
    const POINT at = bench.points[0];
    for (auto _ : state) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            bench.connection,
            xcb_get_image(bench.connection, XCB_IMAGE_FORMAT_Z_PIXMAP, bench.root,
                          static_cast<std::int16_t>(at.x - zfact), static_cast<std::int16_t>(at.y - zfact),
                          static_cast<std::uint16_t>(side), static_cast<std::uint16_t>(side), ~0u),
            nullptr);
        if (!reply) {
            state.SkipWithError("the square could not be read");
            break;
        }
        benchmark::DoNotOptimize(xcb_get_image_data(reply));
        std::free(reply);
    }
}
BENCHMARK(BM_RawSquareRead)->ArgName("zfact")->Arg(10)->Arg(15)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_QueryPointer(benchmark::State& state)
{
    for (auto _ : state) {
        xcb_query_pointer_reply_t* reply =
            xcb_query_pointer_reply(bench.connection, xcb_query_pointer(bench.connection, bench.root), nullptr);
        if (!reply) {
            state.SkipWithError("the pointer could not be queried");
            break;
        }
        benchmark::DoNotOptimize(reply->root_x);
        std::free(reply);
    }
}
BENCHMARK(BM_QueryPointer)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Shows the table as the flags ask and keeps each benchmark's mean time for the ratios.
class RecordingReporter final : public benchmark::BenchmarkReporter {
public:
    explicit RecordingReporter(benchmark::BenchmarkReporter* shown) : shown_(shown) {}
    bool ReportContext(const Context& context) override { return shown_->ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0) {
                auto& [seconds, iterations] = totals_[{run.run_name.function_name, run.run_name.args}];
                seconds += run.real_accumulated_time;
                iterations += static_cast<double>(run.iterations);
            }
        shown_->ReportRuns(runs);
    }
    void Finalize() override { shown_->Finalize(); }

    // Mean seconds per iteration over every repetition.
    std::optional<double> Mean(const std::string& function, const std::string& args) const
    {
        const auto it = totals_.find({function, args});
        if (it == totals_.end())
            return std::nullopt;
        return it->second.first / it->second.second;
    }

private:
    benchmark::BenchmarkReporter* shown_;
    std::map<std::pair<std::string, std::string>, std::pair<double, double>> totals_;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintWholeProgram(const wholeprogram::Figures& f, std::optional<double> read, std::FILE* out)
{
    const double move = Median(f.moveMicros);
    if (read)
        std::fprintf(out,
                     "user-driven move / raw square read = %.2f (median %.0f us over %zu XTest moves; goal <= 4)\n",
                     move / (*read * 1e6), move, f.moveMicros.size());
    std::fprintf(out, "program CPU per handled move = %.0f us (goal <= 100 us)\n", f.cpuPerMoveMicros);
    const double plainMove = Median(f.plainMoveMicros);
    std::fprintf(out,
                 "user-driven move / plain xcb floor = %.2f, CPU per move / plain = %.2f (a plain xcb client doing only "
                 "what a move must do: median %.0f us a move, %.0f us CPU a move",
                 move / plainMove, f.cpuPerMoveMicros / f.plainCpuPerMoveMicros, plainMove, f.plainCpuPerMoveMicros);
    if (read)
        std::fprintf(out, "; its move / raw square read = %.2f", plainMove / (*read * 1e6));
    std::fprintf(out, ")\n");
    std::fprintf(out,
                 "idle tick, zoom view shown, still screen = %.0f us CPU a tick, %.3f %% of a core (goal <= 0.05 %%); "
                 "a bare Qt timer with one raw read: %.0f us, %.3f %%\n",
                 f.idleTickMicros, f.idleCoreShare * 100, f.bareTickMicros, f.bareTickMicros * 5e-4);
    std::fprintf(out,
                 "idle tick / plain xcb floor = %.2f (a plain xcb client with no Qt sleeping to each tick for one raw "
                 "read: %.0f us CPU a tick, %.3f %% of a core; the bare Qt timer / plain = %.2f)\n",
                 f.idleTickMicros / f.plainTickMicros, f.plainTickMicros, f.plainTickMicros * 5e-4,
                 f.bareTickMicros / f.plainTickMicros);
    const double start = Median(f.startMillis), bareStart = Median(f.bareStartMillis);
    std::fprintf(
        out,
        "start-up to first frame / bare Qt window = %.2f (medians %.1f ms and %.1f ms over %zu starts; goal <= 1.15)\n",
        start / bareStart, start, bareStart, f.startMillis.size());
    const double rss = Median(f.residentKib), bareRss = Median(f.bareResidentKib);
    std::fprintf(out, "resident memory once idle / bare Qt window = %.2f (%.1f MiB and %.1f MiB; goal <= 1.05)\n",
                 rss / bareRss, rss / 1024, bareRss / 1024);
    std::fflush(out);
}

void PrintRatios(const RecordingReporter& reporter, std::FILE* out)
{
    const std::optional<double> query = reporter.Mean("BM_QueryPointer", "");
    for (int zfact : {10, 15}) {
        const std::string args = "zfact:" + std::to_string(zfact);
        const std::optional<double> move = reporter.Mean("BM_PickMove", args);
        const std::optional<double> read = reporter.Mean("BM_RawSquareRead", args);
        const int side = 2 * zfact + 1;
        if (!move || !read) {
            std::fprintf(out, "pick move / raw square read: not measured for %d x %d (ZFact %d)\n", side, side, zfact);
            continue;
        }
        std::fprintf(out, "pick move / raw square read = %.2f (%d x %d, ZFact %d; goal <= 2.5", *move / *read, side,
                     side, zfact);
        if (query)
            std::fprintf(out, "; a pointer query would add %.2f", *query / *read);
        std::fprintf(out, ")\n");
    }
    std::fflush(out);
}

} // namespace

int main(int argc, char** argv)
{
    // With the table as JSON or CSV on stdout, the ratios go to stderr and leave it parseable.
    bool table = true, filtered = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.starts_with("--benchmark_format=") && arg != "--benchmark_format=console")
            table = false;
        filtered = filtered || arg.starts_with("--benchmark_filter=");
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    OwnXServer server;
    const char* display = std::getenv("DISPLAY");
    const bool ownServer = !display || !*display;
    if (ownServer) {
        const std::optional<std::string> started = server.Start();
        if (!started) {
            std::cerr << "pick_bench: no DISPLAY, and Xvfb could not be started (is the xvfb package installed?)\n";
            return 2;
        }
        ::setenv("DISPLAY", started->c_str(), 1);
    }
    if (!ConnectBench()) {
        std::cerr << "pick_bench: cannot connect to the X display " << std::getenv("DISPLAY") << "\n";
        return 2;
    }

    // The settings go to a folder of our own, so a user's stored window place is neither read nor
    // overwritten.
    std::error_code noTemp;
    std::string pattern = (std::filesystem::temp_directory_path(noTemp) / "pick_bench.XXXXXX").string();
    if (noTemp || !::mkdtemp(pattern.data())) {
        std::cerr << "pick_bench: cannot make a temporary folder\n";
        return 2;
    }
    const char* folder = pattern.c_str();
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    if (!std::getenv("XDG_RUNTIME_DIR"))
        ::setenv("XDG_RUNTIME_DIR", folder, 1);
    // As the program starts: device pixels, on X.
    toolkit::qt::OneDevicePixelPerPixel();

    int status = 0;
    {
        int qtArgc = 1;
        char name[] = "pick_bench";
        char* qtArgv[] = {name, nullptr};
        QApplication::setQuitOnLastWindowClosed(false);
        QApplication app(qtArgc, qtArgv);
        if (!toolkit::qt::TheScreen().Connected()) {
            std::cerr << "pick_bench: the program cannot read the X screen\n";
            status = 2;
        } else {
            auto form = std::make_unique<Form1>();
            form->Visible.SetQuietly(toolkit::False); // shown once Load has run
            auto peer = std::make_unique<toolkit::qt::FormPeer>(*form);
            peer->Attach();
            toolkit::Dispatch(form->Load);
            form->Visible = toolkit::True;
            QCoreApplication::processEvents();
            if (toolkit::Ending() || form->Zoom != toolkit::True) {
                std::cerr << "pick_bench: the window did not start with its zoom view shown\n";
                status = 2;
            } else {
                bench.form = form.get();
                RecordingReporter reporter(benchmark::CreateDefaultDisplayReporter());
                benchmark::RunSpecifiedBenchmarks(&reporter);
                PrintRatios(reporter, table ? stdout : stderr);
                bench.form = nullptr;
                peer.reset();
                form.reset();
                QCoreApplication::processEvents();
                if (filtered) {
                    // Only the benchmarks asked for.
                } else if (!ownServer) {
                    std::fprintf(table ? stdout : stderr,
                                 "whole-program figures: not measured on a display of yours (unset DISPLAY)\n");
                } else {
                    wholeprogram::Figures figures;
                    std::string error;
                    if (wholeprogram::Measure(bench.connection, {bench.points[0].x, bench.points[0].y},
                                              {bench.points[1].x, bench.points[1].y}, folder, figures, error)) {
                        PrintWholeProgram(figures, reporter.Mean("BM_RawSquareRead", "zfact:10"),
                                          table ? stdout : stderr);
                    } else {
                        std::cerr << "pick_bench: " << error << "\n";
                        status = 1;
                    }
                }
            }
            peer.reset();
            form.reset();
        }
    }
    benchmark::Shutdown();
    xcb_disconnect(bench.connection);
    server.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return status;
}
