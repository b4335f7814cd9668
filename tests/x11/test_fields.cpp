// The value fields are painted from a strip of digits until the user presses in one; then it is a
// line edit like any other, and what the user types there is what a background click copies.
#include "Glyphs.h"
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

using namespace xtest;

namespace {
constexpr at::Pt RedField{35, 60};         // tR, the whole colour code wide in hexadecimal mode
constexpr at::Pt CompactBackground{40, 3}; // the title strip of the compact layout
} // namespace

TEST(Fields, WhatTheUserTypesInTheRedFieldIsWhatABackgroundClickCopiesInHexMode)
{
    PaintRoot(290, 290, 21, 21, {0x40, 0x80, 0xFF}); // the point the ticks read
    Program app;
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    // A click before the first tick copies black: again until the tick has read the point.
    ASSERT_TRUE(WaitFor([&] {
        app.ClickAt(at::Background.x, at::Background.y);
        return Clipboard() == "#4080FF";
    })) << Clipboard();
    // No ticks now, so nothing rewrites the field while the user types.
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    app.ClickAt(RedField.x, RedField.y);
    Sh("xdotool key ctrl+a type --delay 20 '#C0FFEE'");
    app.ClickAt(CompactBackground.x, CompactBackground.y);
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "#C0FFEE"; })) << Clipboard();
}

namespace {
// A field's rectangle in the window, in pixels: where its line of text is read.
struct FieldRect {
    int x, y, w, h;
};
constexpr FieldRect Red{5, 53, 20, 11}, Green{25, 53, 20, 11}, Blue{45, 53, 20, 11}, Code{5, 53, 60, 11};

std::string Shows(const Program& app, FieldRect f)
{
    const Geometry g = app.WindowGeometry();
    return ReadField(g.x + f.x, g.y + f.y, f.w, f.h, 1);
}
} // namespace

// The digits the user reads are the text the fields hold: read back from the screen's pixels, in both
// modes.
TEST(Fields, TheReadoutsPixelsReadAsTheColourInDecimalAndInHexadecimal)
{
    PaintRoot(290, 290, 21, 21, {0x40, 0x80, 0xFF});
    Program app;
    std::string shown;
    EXPECT_TRUE(WaitFor([&] {
        shown = Shows(app, Red) + " " + Shows(app, Green) + " " + Shows(app, Blue);
        return shown == "64 128 255";
    })) << shown;
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    EXPECT_TRUE(WaitFor([&] { return (shown = Shows(app, Code)) == "#4080FF"; })) << shown;
}

// Each alignment puts the same glyphs where the line edit would: two pixels in from the left, centred
// on the width the text uses (its last glyph's blank column with it), or ending three pixels and that
// column from the right edge.
TEST(Fields, EachAlignmentShowsTheTextWhereItSays)
{
    constexpr int Left = 100 + 10, Top = 100 + 10, Width = 60, Height = 11, Step = 20; // the probe's fields
    for (const char* text : {"7", "255", "#4080FF"}) {
        SCOPED_TRACE(text);
        FillRoot({0, 0, 0});
        Program probe({{"SWATCHLY_PROBE_TEXT", text}}, "", FIELD_PROBE_BINARY);
        for (int i = 0; i < 3; ++i) {
            const int y = Top + Step * i;
            std::vector<ReadGlyph> glyphs;
            ASSERT_TRUE(WaitFor([&] {
                glyphs = ReadFieldGlyphs(Left, y, Width, Height, 1);
                std::string read;
                for (const ReadGlyph& g : glyphs)
                    read += g.c;
                return read == text;
            })) << "field "
                << i << " reads " << ReadField(Left, y, Width, Height, 1);
            const int before = glyphs.front().x, after = Width - (glyphs.back().x + glyphs.back().width);
            switch (i) {
            case 0:
                EXPECT_EQ(before, 2) << "left";
                break;
            case 1:
                EXPECT_LE(std::abs(before - after), 3) << "centred: " << before << " and " << after;
                break;
            case 2:
                EXPECT_EQ(after, 5) << "right";
                EXPECT_GT(before, after) << "right";
                break;
            }
        }
    }
}

// Once the user presses in a field it is a line edit in a font of its own: every character of both
// modes must still read as itself there, none drawn like another (at 9 pixels an unsmoothed serif drew
// 9 like 3 and D like I).
TEST(Fields, InTheLineEditTheUserTypesInNoTwoCharactersOfTheReadoutDrawAlike)
{
    FillRoot({0x20, 0x20, 0x20});
    Program app;
    app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y); // no ticks to rewrite the field meanwhile
    app.ClickAt(RedField.x, RedField.y);
    const std::string all = "0123456789ABCDEF#";
    const std::vector<Ink> drawn = EachTyped(app, all, Code.x, Code.y, Code.w, Code.h);
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_GT(drawn[i].width, 0) << "'" << all[i] << "' did not show as one character";
    for (std::size_t a = 0; a < all.size(); ++a)
        for (std::size_t b = a + 1; b < all.size(); ++b)
            EXPECT_GE(InkDifference(drawn[a], drawn[b]), 4) << all[a] << " and " << all[b];
}
