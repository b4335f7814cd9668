// swatchly --pick on sway, whose XWayland gives out no pixels: the frozen picture comes through
// wlr-screencopy, and the click takes the output's own device pixel under the pointer, at scale 1 and 2.
#include "Session.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace wayland;

namespace {
constexpr Rgb Red{0xC0, 0x30, 0x20}, Green{0x10, 0xE0, 0xA0}, Blue{0x30, 0x60, 0xC0};
} // namespace

TEST(SwayPickAnywhere, TheCommandPrintsTheDevicePixelUnderThePointerAtEachScale)
{
    for (const int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        Compositor desktop(Compositor::Kind::Sway, Options{1280, 720, scale});
        Pointer pointer(desktop);
        Colours colours(desktop, 20, 20, 200, 150, scale);
        colours.Fill(Red);
        const int lx = 120, ly = 90;                                      // logical, on the desktop
        const int bx = scale * (lx - 20), by = scale * (ly - 20);         // its first device pixel
        colours.Rect(bx, by, scale, scale, Blue);
        colours.Rect(bx, by, 1, 1, Green);
        colours.Show();
        ASSERT_EQ(desktop.Grab(lx, ly, 1, 1)[0], Green);

        const std::string config = xtest::TempDir();
        std::map<std::string, std::string> env = desktop.Environment();
        env["XDG_CONFIG_HOME"] = config;
        xtest::Command pick({SWATCHLY_BINARY, "--pick", "--format", "rgb"}, env);
        ASSERT_FALSE(desktop.Sh("timeout 10 xdotool search --sync --onlyvisible --name 'Swatchly pick'").empty())
            << pick.Err();
        // Two motions onto the point: XWayland's place of the pointer lands with the second.
        pointer.Move(lx + 5, ly + 5);
        pointer.Move(lx, ly);
        pointer.Down();
        pointer.Up();
        EXPECT_EQ(pick.WaitExit(), 0) << pick.Err();
        EXPECT_EQ(pick.Out(), "rgb(16, 224, 160)\n");
        std::filesystem::remove_all(config);
    }
}
