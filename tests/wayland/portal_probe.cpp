// Reads the screen through one of the desktop's own sources, as the program would, and prints what it
// read and how long it took.
#include "toolkit/qt/screen/KWin.h"
#include "toolkit/qt/screen/Portal.h"

#include <QGuiApplication>
#include <QTimer>
#include <thread>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s portal|kwin XW XH X Y [pick|tick] [repeats]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const int xw = std::atoi(argv[2]), xh = std::atoi(argv[3]), x = std::atoi(argv[4]), y = std::atoi(argv[5]);
    // Any other word here, such as "tick", gives plain reads without BeginPick and EndPick.
    const bool pick = argc > 6 && std::strcmp(argv[6], "pick") == 0;
    const int repeats = argc > 7 ? std::atoi(argv[7]) : 1;
    // Milliseconds to sleep after each read, none by default.
    const int pause = argc > 8 ? std::atoi(argv[8]) : 0;
    // Any first word but "kwin" selects the portal. One source serves all the repeats, so later
    // timings show a source already used.
    auto source =
        std::strcmp(argv[1], "kwin") == 0 ? toolkit::qt::MakeKWinSource(xw, xh) : toolkit::qt::MakePortalSource(xw, xh);
    if (!source) {
        std::printf("none\n");
        return 3;
    }
    for (int i = 0; i < repeats; ++i) {
        // In pick mode the time covers BeginPick and EndPick as well as the read.
        const auto t0 = std::chrono::steady_clock::now();
        if (pick)
            source->BeginPick();
        COLORREF c = 0;
        const bool ok = source->Read(x, y, 1, 1, &c);
        if (pick)
            source->EndPick();
        const auto us =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
        // A COLORREF holds red in its lowest byte: 0x003C1EC8 prints as 200 30 60. The time keeps
        // its microseconds, 1234 of them printing as 1.234ms.
        if (ok)
            std::printf("%s %d %d %d %.3fms\n", source->Name(), int(c & 0xFF), int((c >> 8) & 0xFF),
                        int((c >> 16) & 0xFF), us / 1000.0);
        else
            std::printf("%s unread (%s) %.3fms\n", source->Name(), source->Why().c_str(), us / 1000.0);
        // Flushed before the pause, so a reader on a pipe gets each result as it comes.
        std::fflush(stdout);
        if (pause)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
    return 0;
}
