// The program on weston, where nothing can read the screen: its XWayland gives out no pixels and
// the compositor offers no interface that would. The readout shows that, the reason is said once,
// nothing is copied. Weston headless has no seat, and XTest there ends
// its XWayland, so the clicks are events sent to the window; setting the clipboard there ends weston
// itself, so it is only read.
#include "Session.h"

#include "../x11/Points.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace wayland;
namespace at = xtest::at;

namespace {
void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The three value fields (decimal mode) in a picture of the window, w pixels wide, as its RGB bytes.
std::vector<std::string> Fields(const std::string& window, int w)
{
    std::vector<std::string> fields;
    for (int left : {5, 25, 45}) {
        std::string f;
        for (int row = 53; row < 53 + 11; ++row)
            f += window.substr(static_cast<std::size_t>((row * w + left) * 3), 20 * 3);
        fields.push_back(f);
    }
    return fields;
}

bool Inked(const std::string& field)
{
    for (std::size_t i = 0; i + 2 < field.size(); i += 3)
        if (static_cast<unsigned char>(field[i]) + static_cast<unsigned char>(field[i + 1]) +
                static_cast<unsigned char>(field[i + 2]) <
            3 * 96)
            return true;
    return false;
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}
} // namespace

TEST(Weston, NothingCanBeReadTheProgramSaysWhyOnceCopiesNothingAndEndsNormally)
{
    Compositor desktop(Compositor::Kind::Weston);
    Program program(desktop);
    const std::string id = program.WindowId();
    // The window as XWayland holds it: an X window's own pixels can be read, the screen's cannot.
    const auto shown = [&] { return desktop.Sh("import -window " + id + " -depth 8 rgb:-"); };
    const auto click = [&](at::Pt p) {
        desktop.Sh(std::string(SWATCHLY_WAYLAND_TOOLS) + "/xclick " + id + " " + std::to_string(p.x) + " " +
                   std::to_string(p.y));
    };
    Pause(700); // some ticks of the refresh, each failing to read
    const std::string before = shown();
    const int width = program.Window().width;
    ASSERT_EQ(before.size(), static_cast<std::size_t>(width * program.Window().height * 3));
    // The readout shows that nothing was read: the same mark in each field, no digits of a colour.
    const std::vector<std::string> fields = Fields(before, width);
    EXPECT_TRUE(fields[0] == fields[1] && fields[1] == fields[2] && Inked(fields[0]))
        << "the fields show no mark of a value not read";
    // The clicks arrive: the display mode changes what the fields show.
    click(at::ModeGlyph);
    EXPECT_TRUE(xtest::WaitFor([&] { return shown() != before; })) << "the click on the mode glyph did not arrive";
    click(at::CopyGlyph);
    Pause(300);
    int status = 0;
    const std::string copied = desktop.Sh("timeout 5 xclip -o -selection clipboard 2>/dev/null", &status);
    EXPECT_EQ(copied, "") << "copied a colour that was never read";
    EXPECT_NE(status, 0);
    click(at::ModeGlyph);
    Pause(500);
    const std::string err = program.Stderr();
    EXPECT_EQ(Count(err, "cannot read the screen's pixels"), 1) << err;
    EXPECT_EQ(Count(err, "\n"), 1) << err;
    // The cause is the compositor's, and the line says what would read there.
    EXPECT_NE(err.find("offers none of the screen interfaces Swatchly reads through (wlr-screencopy, KWin's "
                       "ScreenShot2, the desktop portal's Screenshot)"),
              std::string::npos)
        << err;
    EXPECT_EQ(err.find("BadMatch"), std::string::npos) << err;
    // A normal end: the exit glyph.
    click(at::ExitGlyph);
    EXPECT_EQ(program.WaitExit(5000), 0) << program.Stderr();
}
