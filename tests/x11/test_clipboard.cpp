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

// A close request as a window manager sends it: WM_DELETE_WINDOW through WM_PROTOCOLS.
void RequestClose(const Program& app)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        throw std::runtime_error("cannot connect to the test X server");
    auto intern = [c](const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
            c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(std::stoul(app.Window()));
    message.type = intern("WM_PROTOCOLS");
    message.data.data32[0] = intern("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    // A round trip first: the server may drop what a client sent just before it went away.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    xcb_disconnect(c);
}

struct End {
    const char* what;
    std::function<void(Program&)> end;
};

const End Ends[] = {
    {"the exit glyph", [](Program& app) { app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y); }},
    {"SIGTERM", [](Program& app) { app.Signal(SIGTERM); }},
    {"a close request", [](Program& app) { RequestClose(app); }},
};

// Starts the program, lets its refresh read a colour of its own at the picked point (300, 300) and
// copies it; returns the text the clipboard holds.
std::string CopyAColour(Program& app, Rgb colour)
{
    PaintRoot(300, 300, 1, 1, colour);
    const std::string want = std::to_string(colour.r) + " " + std::to_string(colour.g) + " " + std::to_string(colour.b);
    std::string got;
    WaitFor(
        [&] {
            app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
            got = Clipboard();
            return got == want;
        },
        3000);
    return got;
}

} // namespace

TEST(ClipboardHandOver, TheCopiedColourIsStillThereAfterTheProgramEndsWhenAManagerRuns)
{
    FillRoot({0, 0, 0});
    int shade = 0x20;
    for (const End& e : Ends) {
        SCOPED_TRACE(e.what);
        const Rgb colour{shade, 0x99, 0xFE - shade};
        shade += 0x20;
        const std::string text =
            std::to_string(colour.r) + " " + std::to_string(colour.g) + " " + std::to_string(colour.b);
        ClipboardManager manager;
        Program app;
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
