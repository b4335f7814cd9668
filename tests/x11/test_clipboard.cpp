/*
 * Checks what becomes of a copied colour once the program ends, with a clipboard manager running
 * and without one. Both tests walk the same table of endings, and each round starts a new program,
 * copies a colour, ends the program and waits for its exit. The clipboard is read only after that
 * wait, so the running program can't be the one answering.
 */
#include "ClipboardManager.h"
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

using namespace xtest;

namespace {

struct End {
    const char* what;
    // Only sets the ending off; the tests wait for the exit themselves.
    std::function<void(Program&)> end;
};

const End Ends[] = {
    {"the exit glyph", [](Program& app) { app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y); }},
    {"SIGTERM", [](Program& app) { app.Signal(SIGTERM); }},
    {"SIGINT", [](Program& app) { app.Signal(SIGINT); }},
    {"SIGHUP", [](Program& app) { app.Signal(SIGHUP); }},
    {"a close request", [](Program& app) { app.RequestClose(); }},
};

// Starts the program, lets its refresh read a colour of its own at the picked point (300, 300) and
// copies it; returns the text the clipboard holds.
std::string CopyAColour(Program& app, Rgb colour)
{
    PaintRoot(300, 300, 1, 1, colour);
    const std::string want = std::to_string(colour.r) + " " + std::to_string(colour.g) + " " + std::to_string(colour.b);
    return CopyUntil(app, want);
}

} // namespace

TEST(ClipboardHandOver, TheCopiedColourIsStillThereAfterTheProgramEndsWhenAManagerRuns)
{
    FillRoot({0, 0, 0});
    int shade = 0x20;
    for (const End& e : Ends) {
        SCOPED_TRACE(e.what);
        // Differs each round, so an earlier copy can't pass for this one: first "32 153 222", then
        // "64 153 190".
        const Rgb colour{shade, 0x99, 0xFE - shade};
        shade += 0x20;
        const std::string text =
            std::to_string(colour.r) + " " + std::to_string(colour.g) + " " + std::to_string(colour.b);
        // Declared before the program, so it is there before the copy and is destroyed after the
        // program.
        ClipboardManager manager;
        Program app;
        // A failed copy stops the whole test; the checks below let the remaining endings run.
        ASSERT_EQ(CopyAColour(app, colour), text);
        e.end(app);
        EXPECT_EQ(app.WaitExit(10000), 0) << app.Stderr();
        EXPECT_EQ(manager.HandOvers(), 1);
        EXPECT_EQ(manager.Saved(), text);
        EXPECT_EQ(Clipboard(), text) << "read by another program after Swatchly is gone";
    }
}

TEST(ClipboardHandOver, WithoutAManagerTheEndIsStillPromptAndTheCopyGoesWithTheProgram)
{
    FillRoot({0, 0, 0});
    for (const End& e : Ends) {
        SCOPED_TRACE(e.what);
        Program app;
        ASSERT_EQ(CopyAColour(app, {0x12, 0x34, 0x56}), "18 52 86");
        e.end(app);
        // Well inside the five seconds the hand-over would wait for a manager that does not answer.
        EXPECT_EQ(app.WaitExit(4000), 0) << app.Stderr();
        EXPECT_EQ(Clipboard(), "");
    }
}
