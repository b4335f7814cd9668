// What the right-click menu must do alike in the Linux and the Windows program, for both suites.
#pragma once

#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace xtest {

// Keys typed as the user would, a little apart so each menu has come up before the next.
inline void MenuKey(const std::string& keys) { Sh("xdotool key --delay 60 " + keys); }

// With the refresh reading (64, 128, 255): a right click on the background opens the menu at the
// pointer and a "Copy as" form reaches another program; the Menu key and Shift+F10 open it below the
// preview swatch; a right click without a move on the swatch and on the copy glyph opens it too, and
// the copy glyph's left click still copies the readout.
template <class App>
void ExpectTheMenuOpensEveryWayAndCopiesAForm(const App& app, const std::function<void(at::Pt)>& rightClick)
{
    const Geometry g = app.WindowGeometry();
    rightClick(at::Background);
    ASSERT_TRUE(MenusShown(1));
    EXPECT_EQ(ShownMenus().front().x, g.x + at::Background.x) << "at the pointer";
    EXPECT_EQ(ShownMenus().front().y, g.y + at::Background.y);
    MenuKey("c"); // "Copy as", by its access key: the colour's figures come first
    ASSERT_TRUE(MenusShown(2));
    MenuKey("s"); // its CSS forms
    ASSERT_TRUE(MenusShown(3));
    MenuKey("Down Return"); // the second
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "hsl(219.9 100% 62.5%)"; })) << Clipboard();
    EXPECT_TRUE(MenusShown(0));

    for (const char* keys : {"Menu", "shift+F10"}) {
        SCOPED_TRACE(keys);
        MenuKey(keys);
        ASSERT_TRUE(MenusShown(1));
        EXPECT_EQ(ShownMenus().front().x, g.x + 5) << "below the preview swatch";
        EXPECT_EQ(ShownMenus().front().y, g.y + 30);
        MenuKey("Escape");
        EXPECT_TRUE(MenusShown(0));
    }

    for (const at::Pt p : {at::Preview, at::CopyGlyph}) {
        rightClick(p);
        EXPECT_TRUE(MenusShown(1));
        MenuKey("Escape");
        ASSERT_TRUE(MenusShown(0));
        app.ClickAt(at::Background.x, at::Background.y); // away from the tooltips
    }
    EXPECT_EQ(CopyUntil(app, "64 128 255"), "64 128 255") << "the copy glyph's left click is its own";
}

// "Recent colours" > "Save recent colours as...": the save dialog comes up, and the name typed into it
// (typed: a path as the system writes it) gets the recent colours as a palette, whole (file: that
// path as this machine reads it).
template <class App>
void ExpectTheRecentColoursSaveAsAPalette(const App& app, const std::function<void(at::Pt)>& rightClick,
                                          const std::string& typed, const std::string& file,
                                          const std::string& expected)
{
    (void)app;
    rightClick(at::Background);
    ASSERT_TRUE(MenusShown(1));
    MenuKey("r"); // "Recent colours"
    ASSERT_TRUE(MenusShown(2));
    MenuKey("s"); // "Save recent colours as..."
    ASSERT_TRUE(WaitFor([] { return !Sh("xdotool search --onlyvisible --name '^Save recent colours as$'").empty(); },
                        15000))
        << "the save dialog did not show";
    // Its name field has the focus, the suggested name selected: what is typed replaces it.
    ASSERT_TRUE(WaitFor(
        [] { return Sh("xdotool getwindowname $(xdotool getactivewindow)").find("Save recent colours as") == 0; },
        15000))
        << "the dialog never had the focus";
    Sh("xdotool type --delay 30 '" + typed + "'");
    MenuKey("Return");
    std::string contents;
    EXPECT_TRUE(WaitFor(
        [&] {
            std::ifstream in(file, std::ios::binary);
            contents.assign(std::istreambuf_iterator<char>(in), {});
            return contents == expected;
        },
        15000))
        << contents;
}

// With a night light on the server's outputs (blue at 60 %) and the refresh reading (64, 128, 255), the
// menu offers the colour as the screen shows it, second after its name, and a click copies that.
template <class App>
void ExpectTheColourAsShownCopies(const App& app, const std::function<void(at::Pt)>& rightClick)
{
    ASSERT_EQ(CopyUntil(app, "64 128 255"), "64 128 255") << "the refresh has read the point";
    rightClick(at::Background);
    ASSERT_TRUE(MenusShown(1));
    MenuKey("Down Down Return"); // the colour's name, then "Shown as #408099"
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "#408099"; })) << Clipboard();
    EXPECT_TRUE(MenusShown(0));
}

// A colour profile put on the root window is said in the menu (an item that copies nothing: the menu
// grows by one), within the few seconds after which the program asks again.
template <class App>
void ExpectAProfileIsSaid(const App& app, const std::function<void(at::Pt)>& rightClick)
{
    ASSERT_EQ(CopyUntil(app, "64 128 255"), "64 128 255") << "the refresh has read the point";
    rightClick(at::Background);
    ASSERT_TRUE(MenusShown(1));
    const int before = ShownMenus().front().height;
    MenuKey("Escape");
    ASSERT_TRUE(MenusShown(0));
    Sh("xprop -root -f _ICC_PROFILE 8c -set _ICC_PROFILE 'a profile'");
    int height = before;
    EXPECT_TRUE(WaitFor(
        [&] {
            rightClick(at::Background);
            if (!MenusShown(1))
                return false;
            height = ShownMenus().front().height;
            MenuKey("Escape");
            MenusShown(0);
            return height > before;
        },
        20000))
        << "the menu never said the profile";
    Sh("xprop -root -remove _ICC_PROFILE");
}

// The screen round the refresh's point (300, 300) painted in stripes, red, blue, red: one pixel reads
// blue; "Sample" > "3 x 3" takes the mean of the nine, and "5 x 5" of the black ring round them too.
inline void PaintStripesAtTheRefreshPoint()
{
    PaintRoot(299, 299, 1, 3, {255, 0, 0});
    PaintRoot(300, 299, 1, 3, {0, 0, 255});
    PaintRoot(301, 299, 1, 3, {255, 0, 0});
}
template <class App>
void ExpectTheSampleChoiceTakesTheMean(const App& app, const std::function<void(at::Pt)>& rightClick)
{
    // Each choice reads the point again at once; a loaded machine may take its time to show it.
    constexpr int settle = 10000;
    ASSERT_EQ(CopyUntil(app, "0 0 255", settle), "0 0 255") << "one pixel, the middle";
    at::Pt background = at::Background;
    const auto choose = [&](const char* keys) {
        rightClick(background);
        ASSERT_TRUE(MenusShown(1));
        MenuKey("s"); // "Sample", by its access key
        ASSERT_TRUE(MenusShown(2));
        MenuKey(keys);
        ASSERT_TRUE(MenusShown(0));
    };
    choose("Down Return"); // 3 x 3: 6 of 9 red, 3 blue
    EXPECT_EQ(CopyUntil(app, "170 0 85", settle), "170 0 85");
    choose("Down Down Return"); // 5 x 5: 1530 / 25 and 765 / 25, halves up
    EXPECT_EQ(CopyUntil(app, "61 0 31", settle), "61 0 31");
    choose("Return"); // 1 pixel
    EXPECT_EQ(CopyUntil(app, "0 0 255", settle), "0 0 255");

    // With the zoom view hidden (no refresh, and no read of the square but the sample's own), a choice
    // still reads the point at once.
    const int wide = app.WindowGeometry().width;
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().width < wide; })) << "the zoom view hid";
    background = at::Pt{30, 3}; // the narrower window's title strip
    choose("Down Return");
    EXPECT_EQ(CopyUntil(app, "170 0 85", settle), "170 0 85");
}

} // namespace xtest
