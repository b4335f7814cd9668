#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace xtest;

namespace {
// The About picture as the program ships it, pixel by pixel.
std::vector<Rgb> AboutPicture()
{
    // The output is bare bytes without a header, three to a pixel, row by row, the same order
    // ReadScreen's result is compared in.
    const std::string raw = Sh("convert " SWATCHLY_SOURCE_DIR "/resources/about.png -depth 8 rgb:-");
    std::vector<Rgb> out;
    // Stopping at i + 2 drops an incomplete last pixel. The unsigned casts keep bytes above 127
    // positive: 0xFF must become 255, not -1 where char is signed.
    for (std::size_t i = 0; i + 2 < raw.size(); i += 3)
        out.push_back(Rgb{static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]),
                          static_cast<unsigned char>(raw[i + 2])});
    return out;
}

std::vector<Rgb> WindowPixels(const Program& app)
{
    const Geometry g = app.WindowGeometry();
    return ReadScreen(g.x, g.y, g.width, g.height);
}

// An opener that records each call's arguments, one call a line, arguments joined by '|', and the
// environment of the last call.
struct RecordingOpener {
    // Must stay the first member: log and environment are built from it, and members are
    // initialised in the order they are declared.
    std::string dir = TempDir();
    std::string log = dir + "/calls";
    std::string environment = dir + "/environment";
    RecordingOpener()
    {
        std::ofstream script(dir + "/xdg-open");
        // The environment goes to a .part file and is renamed before the call is logged, so a
        // reader that sees the call's line finds a complete file. Arguments a and b are logged as
        // "2:a|b"; the count in front shows whether a link arrived as a single argument.
        script << "#!/bin/sh\nenv > '" << environment << ".part' && mv '" << environment << ".part' '" << environment
               << "'\n(IFS='|'; echo \"$#:$*\") >> '" << log << "'\n";
        // Closed before anyone runs it: this flushes the text, and Linux refuses to execute a file
        // still open for writing.
        script.close();
        std::filesystem::permissions(dir + "/xdg-open", std::filesystem::perms::owner_all);
    }
    ~RecordingOpener() { std::filesystem::remove_all(dir); }
    std::vector<std::string> Calls() const
    {
        // Before the first call there is no log; the stream then fails to open and the result is
        // empty, so callers can poll the count from the start.
        std::ifstream in(log);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }
};
} // namespace

TEST(RealAbout, DraggingTheBackgroundMovesTheWindowWithThePointer)
{
    FillRoot({0, 0, 0});
    Program app;
    const Geometry before = app.WindowGeometry();
    const int x = before.x + at::Background.x, y = before.y + at::Background.y;
    MovePointer(x, y);
    ButtonDown();
    // Six steps of (5, 4) end at (30, 24), the offset the window must have moved by.
    for (int step = 1; step <= 6; ++step)
        MovePointer(x + 5 * step, y + 4 * step);
    ButtonUp();
    EXPECT_TRUE(WaitFor([&] {
        const Geometry g = app.WindowGeometry();
        return g.x == before.x + 30 && g.y == before.y + 24;
    })) << app.WindowGeometry().x
        << "," << app.WindowGeometry().y;
}

TEST(RealAbout, InHexModeAClickOnTheBackgroundCopiesTheCode)
{
    FillRoot({0x40, 0x80, 0xFF});
    Program app;
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    Sh("xdotool mousemove 0 0"); // away, so nothing but our click sets the clipboard
    // A click before the first tick copies black: again until the tick has read the point.
    EXPECT_TRUE(WaitFor([&] {
        app.ClickAt(at::Background.x, at::Background.y);
        return Clipboard() == "#4080FF";
    })) << Clipboard();
}

TEST(RealAbout, PanelOpensLaunchesTheOpenerAndClosesBackToTheView)
{
    FillRoot({30, 60, 90});
    RecordingOpener opener;
    // The opener's folder comes first so its xdg-open is found before a real one; the rest of PATH
    // stays because the script itself needs env and mv.
    Program app({{"PATH", opener.dir + ":" + std::string(std::getenv("PATH"))}});
    const std::vector<Rgb> about = AboutPicture();
    // Stops here if the conversion gave nothing or another size, before the picture is used as the
    // expected one.
    ASSERT_EQ(about.size(), 140u * 80u);

    app.ClickAt(at::ZoomView.x, at::ZoomView.y);
    EXPECT_TRUE(WaitFor([&] { return WindowPixels(app) == about; })) << "the panel covers the whole window";

    app.ClickAt(120, 68); // web
    // Waiting for each call before the next click keeps the log in click order.
    ASSERT_TRUE(WaitFor([&] { return opener.Calls().size() == 1; }));
    app.ClickAt(20, 68); // e-mail
    ASSERT_TRUE(WaitFor([&] { return opener.Calls().size() == 2; }));
    app.ClickAt(120, 68);
    ASSERT_TRUE(WaitFor([&] { return opener.Calls().size() == 3; }));
    EXPECT_EQ(opener.Calls(),
              (std::vector<std::string>{"1:https://norvane.example/swatchly/", "1:mailto:support@norvane.example",
                                        "1:https://norvane.example/swatchly/"}));
    EXPECT_EQ(WindowPixels(app), about) << "the panel stays open";

    app.ClickAt(73, 67); // okay
    const Geometry g = app.WindowGeometry();
    EXPECT_TRUE(WaitFor([&] {
        return PixelAt(g.x + 76 + 10, g.y + 6 + 20) == (Rgb{30, 60, 90});
    })) << "the zoom view is drawn again";
    EXPECT_TRUE(app.Running());
}

// What the picker asks of its own toolkit stays in the picker: the browser or mail program it opens
// gets the user's settings.
TEST(RealAbout, TheOpenedProgramGetsTheEnvironmentThePickerWasStartedWith)
{
    FillRoot({0, 0, 0});
    RecordingOpener opener;
    Program app({{"PATH", opener.dir + ":" + std::string(std::getenv("PATH"))},
                 {"QT_SCALE_FACTOR", "2"},
                 {"QT_QPA_PLATFORM", "wayland;xcb"},
                 {"SWATCHLY_TEST_MARK", "kept"}});
    // At that scale the window is twice as large.
    app.ClickAt(2 * at::ZoomView.x, 2 * at::ZoomView.y);
    app.ClickAt(2 * at::WebButton.x, 2 * at::WebButton.y);
    ASSERT_TRUE(WaitFor([&] { return opener.Calls().size() == 1; }));
    std::map<std::string, std::string> env;
    std::ifstream in(opener.environment);
    // Splits at the first '=', so a value that contains '=' stays whole; lines without one are
    // skipped.
    for (std::string line; std::getline(in, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            env[line.substr(0, eq)] = line.substr(eq + 1);
    EXPECT_EQ(env["SWATCHLY_TEST_MARK"], "kept");
    EXPECT_EQ(env["QT_SCALE_FACTOR"], "2");
    EXPECT_EQ(env["QT_QPA_PLATFORM"], "wayland;xcb");
    for (const char* own : {"QT_ENABLE_HIGHDPI_SCALING", "QT_XCB_NO_MITSHM", "QT_XCB_NO_XI2", "QT_NO_GLIB"}) {
        // A variable already set for the test run may be inherited rightly, so only those unset
        // here must be absent.
        if (!std::getenv(own)) {
            EXPECT_EQ(env.count(own), 0u) << own << " reached the opened program";
        }
    }
    app.ClickAt(at::OkayButton.x, at::OkayButton.y);
}

TEST(RealAbout, WithoutAnOpenerThePickerShowsTheErrorAndGoesOn)
{
    FillRoot({0, 0, 0});
    const std::string empty = TempDir();
    Program app({{"PATH", empty}});
    app.ClickAt(at::ZoomView.x, at::ZoomView.y);
    app.ClickAt(120, 68); // web
    // The message box is a window of its own; dismiss it as a user would.
    const std::string box = app.MessageBox();
    ASSERT_FALSE(box.empty()) << "no message box";
    EXPECT_TRUE(app.DismissMessageBox(box));
    ASSERT_TRUE(app.Running());
    app.ClickAt(73, 67); // okay: the picker still answers
    const Geometry g = app.WindowGeometry();
    EXPECT_TRUE(WaitFor([&] { return PixelAt(g.x + 76 + 10, g.y + 6 + 20) == (Rgb{0, 0, 0}); }));
    std::filesystem::remove_all(empty);
}
