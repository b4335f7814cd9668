// The value fields are painted from a strip of digits until the user presses in one; then it is a
// line edit like any other, and what the user types there is what a background click copies.
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <string>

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
    app.ClickAt(at::Background.x, at::Background.y);
    ASSERT_TRUE(WaitFor([] { return Clipboard() == "#4080FF"; })) << Clipboard();
    // No ticks now, so nothing rewrites the field while the user types.
    app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
    app.ClickAt(RedField.x, RedField.y);
    Sh("xdotool key ctrl+a type --delay 20 '#C0FFEE'");
    app.ClickAt(CompactBackground.x, CompactBackground.y);
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "#C0FFEE"; })) << Clipboard();
}
