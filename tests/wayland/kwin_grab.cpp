// Prints the colour of one pixel of KDE Plasma's screen as KWin captures it for a program it trusts
// (#RRGGBB), through the same source the program reads with. The source's pictures come later than
// its reads: it reads again as each one comes, for at most five seconds.
#include "toolkit/qt/screen/KWin.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: kwin_grab SCREEN_WIDTH SCREEN_HEIGHT X Y\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    const int x = std::atoi(argv[3]), y = std::atoi(argv[4]);
    std::unique_ptr<toolkit::qt::PixelSource> source;
    COLORREF c = 0;
    bool read = false;
    const auto attempt = [&] {
        read = source->Read(x, y, 1, 1, &c);
        if (read || source->Refused())
            app.quit();
    };
    source = toolkit::qt::MakeKWinSource(std::atoi(argv[1]), std::atoi(argv[2]), [&] { attempt(); });
    if (!source) {
        std::fprintf(stderr, "kwin_grab: no session bus\n");
        return 1;
    }
    QTimer::singleShot(0, attempt);
    QTimer::singleShot(5000, &app, [&] { app.quit(); });
    app.exec();
    if (!read) {
        std::fprintf(stderr, "kwin_grab: %s\n", source->Why().empty() ? "no picture came" : source->Why().c_str());
        return 1;
    }
    std::printf("#%02X%02X%02X\n", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
                static_cast<unsigned>((c >> 16) & 0xFF));
    return 0;
}
