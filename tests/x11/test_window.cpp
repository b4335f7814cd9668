#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace xtest;

TEST(RealWindow, StartsCentredBorderlessOnTopAndOutOfTheTaskBar)
{
    FillRoot({0, 0, 0});
    Program app;
    const Geometry g = app.WindowGeometry();
    EXPECT_EQ(g.x, Server().Width() / 2);
    EXPECT_EQ(g.y, Server().Height() / 2);
    EXPECT_EQ(g.width, 140);
    EXPECT_EQ(g.height, 80);

    const std::string props = Sh("xprop -id " + app.Window());
    EXPECT_NE(props.find("_NET_WM_STATE_ABOVE"), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << props;
    // Motif hints: flags say decorations are given, and the decorations are none.
    EXPECT_NE(props.find("_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x1, 0x0"), std::string::npos) << props;
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"swatchly\", \"swatchly\""), std::string::npos) << props;
    EXPECT_NE(props.find("WM_NAME(STRING) = \"Swatchly\""), std::string::npos) << props;
    EXPECT_NE(props.find("_NET_WM_ICON(CARDINAL)"), std::string::npos) << "no program icon";
}

TEST(RealWindow, CopyGlyphPutsTheReadoutOnTheClipboardForOtherPrograms)
{
    FillRoot({0, 0, 0});
    Program app;
    app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "0 0 0"; })) << Clipboard();
}

TEST(RealWindow, ExitGlyphEndsTheProgramWithStatusZero)
{
    Program app;
    app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
    EXPECT_EQ(app.WaitExit(), 0) << app.Stderr();
}

TEST(RealWindow, TerminationSignalsEndThroughTheUnloadPath)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Program app;
        app.Signal(sig);
        EXPECT_EQ(app.WaitExit(), 0) << "signal " << sig << ": " << app.Stderr();
    }
}

TEST(RealScreen, AtDepth16TheReadConvertsWithTheVisualsMasks)
{
    XServer shallow(640, 480, 16);
    Sh("xsetroot -solid '#4080FF'");
    Program app;
    app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    // 5-6-5 bits: 0x40 keeps 8 of 31 steps, 0x80 32 of 63, 0xFF all 31; each scaled back to 0..255.
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "65 129 255"; })) << Clipboard();
}
