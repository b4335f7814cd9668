// Prints the colour of one pixel of KDE Plasma's screen as KWin captures it for a program it trusts
// (#RRGGBB), through the same source the program reads with.
#include "toolkit/qt/screen/KWin.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: kwin_grab SCREEN_WIDTH SCREEN_HEIGHT X Y\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    auto source = toolkit::qt::MakeKWinSource(std::atoi(argv[1]), std::atoi(argv[2]));
    COLORREF c = 0;
    if (!source || !source->Read(std::atoi(argv[3]), std::atoi(argv[4]), 1, 1, &c)) {
        std::fprintf(stderr, "kwin_grab: %s\n", source ? source->Why().c_str() : "no KWin");
        return 1;
    }
    std::printf("#%02X%02X%02X\n", static_cast<unsigned>(c & 0xFF), static_cast<unsigned>((c >> 8) & 0xFF),
                static_cast<unsigned>((c >> 16) & 0xFF));
    return 0;
}
