#include "toolkit/Application.h"

#include "toolkit/core/Backend.h"
#include "toolkit/core/CommandLine.h"
#include "toolkit/core/Gdi.h"
#include "toolkit/win32/Peers.h"
#include "toolkit/win32/Sys.h"
#include "toolkit/win32/SysPick.h"
#include "SwatchlyIdentity.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sstream>
#include <string>

namespace toolkit {

namespace {
int exitStatus = 0;
Form* running = nullptr;

win32::sys::Handle MainWindow()
{
    win32::FormPeer* peer = running ? win32::PeerOf(*running) : nullptr;
    return peer ? peer->Window() : nullptr;
}
} // namespace

namespace {
// The one-shot pick of the command line: the colour on the console it was started from.
int PickFromCommandLine(const PickAnywhere& pick, const Options& options)
{
    win32::sys::PickLook look;
    look.zfact = pick.ZoomFactor ? pick.ZoomFactor() : 10;
    look.scale = backend::WholeScale(win32::sys::PrimaryDpi() / 96.0);
    look.copy = options.copy;
    const int form = options.form >= 0 ? options.form : pick.Default;
    COLORREF colour = 0;
    win32::sys::PickPoint point;
    std::string why;
    const int status =
        win32::sys::PickAnywhere([&](COLORREF c) { return pick.Text(c, form); }, look, colour, point, why);
    if (status == 2)
        win32::sys::WriteErr(SWATCHLY_COMMAND ": cannot read the screen's pixels (" + why + "); nothing is picked.\n");
    if (status != 0)
        return status;
    win32::sys::WriteOut(pick.Text(colour, form) + "\n");
    if (pick.Keep)
        pick.Keep(colour);
    return 0;
}
} // namespace

int RunApplication(int argc, char** argv, const std::function<std::unique_ptr<Form>()>& makeMainWindow,
                   const PickAnywhere& pick)
{
    win32::sys::AttachStandardStreams();
    Options options;
    std::ostringstream out, err;
    const std::optional<int> ended = ReadCommandLine(
        argc, argv, pick.Forms, "Settings are kept in the registry, in HKEY_LOCAL_MACHINE\\" SWATCHLY_SETTINGS_KEY ".\n",
        options, out, err);
    win32::sys::WriteOut(out.str());
    win32::sys::WriteErr(err.str());
    if (ended)
        return *ended;
    win32::sys::Start();
    if (options.pick)
        return PickFromCommandLine(pick, options);
    // The primary monitor's scale to load with; the window then follows the monitor it lies on.
    backend::SetWindowScale(backend::WholeScale(win32::sys::PrimaryDpi() / 96.0));
    std::unique_ptr<Form> form = makeMainWindow();
    running = form.get();
    form->Visible.SetQuietly(False); // shown once Load has run
    auto peer = std::make_unique<win32::FormPeer>(*form);
    if (!peer->Window()) {
        // Nothing would ever show or end the program: say why, wherever it can be seen, and end.
        const std::string why = win32::sys::WindowFailure();
        std::fprintf(stderr, SWATCHLY_COMMAND ": cannot open the window: %s\n", why.c_str());
        win32::sys::Message(nullptr, SWATCHLY_NAME " cannot open its window: " + why + ".", true);
        return 1;
    }
    peer->Attach();

    win32::sys::ScaleTips(peer->Window(), WindowScale());
    // A screen that cannot be read at all is said once now, and the window starts showing so.
    gdi::ProbeScreen();
    Dispatch(form->Load);
    int status = exitStatus;
    if (!Ending()) {
        form->Visible = True;
        peer->OnDpiChanged(win32::sys::WindowDpi(peer->Window())); // where the settings put it
        // The loop's own status says when the window procedure's last guard stopped the program.
        status = std::max(win32::sys::Loop(), exitStatus);
    }
    peer.reset();
    running = nullptr;
    form.reset();
    // A value the system's registry refused to store: the settings were not saved.
    return ExitStatus(status);
}

} // namespace toolkit

namespace toolkit::backend {

void ClipboardClear() { win32::sys::ClipboardClear(MainWindow()); }
void ClipboardSetText(const std::string& text) { win32::sys::ClipboardSetText(MainWindow(), text); }

void Message(const std::string& text)
{
    win32::sys::Message(MainWindow(), text, false);
    ResumePendingEnd();
}

void Fatal(const RaisedError& error)
{
    std::fprintf(stderr, SWATCHLY_COMMAND ": %s (%s, error %d)\n", error.Description.c_str(), error.Source.c_str(),
                 static_cast<int>(error.Number));
    win32::sys::Message(MainWindow(), error.Description, true);
    exitStatus = 1;
    win32::sys::Quit(1);
}

void Quit(int status)
{
    exitStatus = status;
    win32::sys::Quit(status);
}

void EventDone() { win32::EventDone(); }

void LeaveNestedLoop() { win32::sys::LeaveNestedLoops(); }

} // namespace toolkit::backend
