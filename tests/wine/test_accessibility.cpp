// The Windows program as a screen reader meets it through MSAA, under Wine: a client of its own
// (accessibility_probe.exe) reads the window's children, their names, values and states, and presses
// them by their default action; the keys reach the program's commands.
#include "Points.h"
#include "WineSession.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace xtest;
using namespace winetest;

namespace {

// One child as the probe read it.
struct Child {
    std::string role, name, value, description, states, action;
    bool Shown() const { return states.rfind("shown", 0) == 0; }
};

class WineAccessibility : public ::testing::Test {
protected:
    WineAccessibility() { PaintRootUnique(); }

    // The window's children by name, as a reader reads them now; empty when the probe found none.
    std::map<std::string, Child> Read(const std::string& press = "")
    {
        int status = 0;
        const std::string output = prefix.Run("wine '" + std::string(SWATCHLY_ACCESSIBILITY_PROBE_EXE) + "'" +
                                                  (press.empty() ? "" : " press '" + press + "'") + " 2>/dev/null",
                                              &status);
        last = output;
        if (status != 0)
            return {};
        std::map<std::string, Child> children;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> f;
            std::istringstream fields(line);
            for (std::string field; std::getline(fields, field, '|');)
                f.push_back(field);
            if (f.size() >= 7 && f[0] != "window" && f[0] != "pressed")
                children[f[2]] = Child{f[1], f[2], f[3], f[4], f[5], f[6]};
        }
        return children;
    }
    std::map<std::string, Child> ReadUntil(const std::function<bool(std::map<std::string, Child>&)>& done)
    {
        std::map<std::string, Child> children;
        WaitFor([&] { return done(children = Read()); }, 15000);
        return children;
    }

    WindowManager windowManager; // gives the window the keyboard, as a desktop does
    WinePrefix prefix;
    std::string last; // what the probe said last, for a failure
};

std::string Part(Rgb c, int i) { return std::to_string(i == 0 ? c.r : i == 1 ? c.g : c.b); }

} // namespace

TEST_F(WineAccessibility, AReaderReadsTheColourAndPressesTheGlyphs)
{
    WineProgram app(prefix);
    auto children = ReadUntil([](auto& c) { return c.count("Red") && c.count("Exit Swatchly"); });
    ASSERT_TRUE(children.count("Red")) << last;
    for (const char* field : {"Red", "Green", "Blue"}) {
        EXPECT_EQ(children[field].role, "text") << field;
        EXPECT_TRUE(children[field].Shown()) << field;
    }
    for (const char* glyph : {"HEX Mode", "Copy To Clipboard", "Exit Swatchly", "Hide Zoom Window", "Zoom In",
                              "Zoom Out", "About Swatchly...", "Click and Hold Me to find a Color"}) {
        EXPECT_EQ(children[glyph].role, "button") << glyph << "\n" << last;
        EXPECT_EQ(children[glyph].action, "Press") << glyph;
        EXPECT_NE(children[glyph].states.find("focusable"), std::string::npos) << glyph;
    }
    EXPECT_FALSE(children["About Swatchly"].Shown()) << "the About panel is closed";

    // A pick with the mouse, then a nudge: the fields read each colour, and the swatch says it.
    const Geometry rest = app.WindowGeometry();
    MovePointer(rest.x + at::Preview.x, rest.y + at::Preview.y);
    ButtonDown();
    MovePointer(350, 240);
    MovePointer(300, 200);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == 320; }));
    ButtonUp();
    const Rgb picked = Unique(300, 200), nudged = Unique(301, 200);
    children = ReadUntil([&](auto& c) { return c["Red"].value == Part(picked, 0); });
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(children[i == 0 ? "Red" : i == 1 ? "Green" : "Blue"].value, Part(picked, i)) << last;
    EXPECT_EQ(children["Click and Hold Me to find a Color"].description,
              "red " + Part(picked, 0) + ", green " + Part(picked, 1) + ", blue " + Part(picked, 2));
    Sh("xdotool key Right");
    children = ReadUntil([&](auto& c) { return c["Red"].value == Part(nudged, 0); });
    EXPECT_EQ(children["Red"].value, Part(nudged, 0)) << last;

    // A reader listening hears the swatch say each change of the colour once: a nudge, then a refresh
    // of a screen that changed under the point; nothing for the ticks that read the same between them.
    const std::string heard = prefix.Dir() + "/heard";
    prefix.Run("(wine '" + std::string(SWATCHLY_ACCESSIBILITY_PROBE_EXE) + "' watch 30 > '" + heard +
               "' 2>/dev/null &)");
    const auto events = [&] {
        std::vector<std::string> said;
        std::ifstream in(heard);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back(); // a console's line end
            if (line.rfind("event|", 0) == 0)
                said.push_back(line.substr(line.find('|', 6) + 1));
        }
        return said;
    };
    const auto listening = [&] {
        std::ifstream in(heard);
        return std::string(std::istreambuf_iterator<char>(in), {}).find("watching|yes") != std::string::npos;
    };
    ASSERT_TRUE(WaitFor(listening, 15000)) << "the probe did not listen";
    const auto spoken = [](Rgb c) { return "red " + Part(c, 0) + ", green " + Part(c, 1) + ", blue " + Part(c, 2); };
    Sh("xdotool key Right");
    const Rgb second = Unique(302, 200), refreshed{10, 20, 30};
    ASSERT_TRUE(WaitFor([&] { return events().size() >= 1; }, 15000)) << "no event for the nudge";
    PaintRoot(302, 200, 1, 1, refreshed);
    ASSERT_TRUE(WaitFor([&] { return events().size() >= 2; }, 15000)) << "no event for the refresh";
    EXPECT_EQ(events(), (std::vector<std::string>{spoken(second), spoken(refreshed)}));
    const Rgb shown = refreshed;

    // The mode glyph pressed by its action: the code's field, green and blue hidden under it.
    ASSERT_FALSE(Read("HEX Mode").empty()) << last;
    children = ReadUntil([](auto& c) { return c.count("Colour code"); });
    EXPECT_EQ(children["Colour code"].value, Hex(shown)) << last;
    EXPECT_FALSE(children["Green"].Shown());
    EXPECT_TRUE(children.count("RGB Mode")) << "the glyph names what it switches to now";

    // The zoom glyph: the zoom area is clipped off, and says so.
    ASSERT_FALSE(Read("Hide Zoom Window").empty()) << last;
    children = ReadUntil([](auto& c) { return c.count("Show Zoom Window"); });
    EXPECT_FALSE(children["Zoom In"].Shown()) << last;
    EXPECT_EQ(app.WindowGeometry().width * 2, rest.width);

    ASSERT_FALSE(Read("Exit Swatchly").empty()) << last;
    EXPECT_EQ(app.WaitExit(), 0);
    EXPECT_EQ(prefix.Setting("Dmode"), "REG_SZ True");
}

TEST_F(WineAccessibility, TheKeysRunTheCommandsTabMovesTheFocusAndEnterPicks)
{
    WineProgram app(prefix);
    auto children = ReadUntil([](auto& c) { return c.count("Click and Hold Me to find a Color"); });
    EXPECT_NE(children["Click and Hold Me to find a Color"].states.find("focused"), std::string::npos) << last;
    // The window has the keyboard once the window manager has given it.
    ClickIn(app.Window(), 70, 3);
    Sh("xdotool key Tab");
    children = ReadUntil([](auto& c) { return c["HEX Mode"].states.find("focused") != std::string::npos; });
    EXPECT_NE(children["HEX Mode"].states.find("focused"), std::string::npos) << last;
    Sh("xdotool key space"); // presses the focused glyph
    children = ReadUntil([](auto& c) { return c.count("Colour code"); });
    ASSERT_TRUE(children.count("Colour code")) << last;
    Sh("xdotool key m"); // the menu's key for the mode
    children = ReadUntil([](auto& c) { return c.count("Red"); });
    ASSERT_TRUE(children.count("Red")) << last;

    // Enter on the swatch picks at the point (300, 300 at first); the arrows move it, Enter takes it.
    Sh("xdotool key shift+Tab Return Right Return");
    const Rgb taken = Unique(301, 300);
    children = ReadUntil([&](auto& c) { return c["Red"].value == Part(taken, 0); });
    EXPECT_EQ(children["Green"].value, Part(taken, 1)) << last;
    Sh("xdotool key ctrl+c");
    EXPECT_TRUE(WaitFor([&] { return Clipboard() == Decimal(taken); }, 5000)) << Clipboard();
    Sh("xdotool key ctrl+q");
    EXPECT_EQ(app.WaitExit(), 0);
}
