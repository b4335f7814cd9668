#include "toolkit/Application.h"

#include "toolkit/core/Backend.h"
#include "toolkit/core/CommandLine.h"
#include "toolkit/qt/Form.h"
#include "toolkit/qt/PickOverlay.h"
#include "toolkit/qt/Resources.h"
#include "toolkit/qt/Scale.h"
#include "toolkit/qt/Startup.h"
#include "toolkit/qt/Screen.h"
#include "toolkit/qt/screen/Choose.h"
#include "SwatchlyIdentity.h"

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QScreen>
#include <QSocketNotifier>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace toolkit {

namespace {
int exitStatus = 0;
int signalPipe[2] = {-1, -1};

Form* running = nullptr;

// Qt ends the process with exit() when the X connection breaks, as when the server goes away at
// logout. The window's unload still runs then, so the settings are saved, without touching Qt.
void UnloadAtExit()
{
    if (!running || running->Unloaded())
        return;
    for (Control* c : running->Controls())
        c->SetPeer(nullptr);
    running->SetPeer(nullptr);
    EndSession(*running, vbAppWindows); // Qt's own exit status already says the display is gone
}

// The same signal once more ends the program at once, as it comes (SA_RESETHAND).
void OnSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int RunApplication(int argc, char** argv, const std::function<std::unique_ptr<Form>()>& makeMainWindow,
                   const PickAnywhere& pick)
{
    // Answered before the display is looked at: --help works anywhere.
    Options options;
    const std::string settings = "Settings are kept in $XDG_CONFIG_HOME/" SWATCHLY_SETTINGS_FOLDER
                                 "/registry.reg (~/.config/" SWATCHLY_SETTINGS_FOLDER "/registry.reg).\n"
                                 "See " SWATCHLY_COMMAND "(1).\n";
    // Streams only where there is a command line to answer: the first stream of a run sets up the C++
    // locale, a few hundred KiB of pages that a plain start never needs.
    if (argc > 1) {
        std::ostringstream out, err;
        const std::optional<int> status = ReadCommandLine(argc, argv, pick.Forms, settings, options, out, err);
        std::fputs(out.str().c_str(), stdout);
        std::fputs(err.str().c_str(), stderr);
        std::fflush(stdout);
        if (status)
            return *status;
    }
    argc = 1; // nothing is left for Qt to read
    {
        std::string said;
        const std::optional<int> status = qt::RefuseUnknownSource(said);
        std::fputs(said.c_str(), stderr);
        if (status)
            return *status;
    }
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, SWATCHLY_COMMAND ": no X display (DISPLAY is not set); " SWATCHLY_NAME " needs an X11 session.\n");
        return 2;
    }
    // Asked before Qt starts: Qt aborts, with advice of its own, on a display it cannot reach.
    if (!qt::TheScreen().Connected()) {
        std::fprintf(stderr, SWATCHLY_COMMAND ": cannot connect to the X display %s.\n", display);
        return 2;
    }
    if (!qt::TheScreen().TrueColour()) {
        std::fprintf(stderr,
                     SWATCHLY_COMMAND ": the X display %s shows its %d-bit colours through a palette; " SWATCHLY_NAME
                                      " can read colours only from a true-colour display.\n",
                     display, qt::TheScreen().Depth());
        return 2;
    }
    qt::OneDevicePixelPerPixel();
    QApplication::setApplicationName(QStringLiteral(SWATCHLY_COMMAND));
    QApplication::setDesktopFileName(QStringLiteral(SWATCHLY_DESKTOP_ID));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);
    qt::ApplyDesktopScale();
    if (options.pick) {
        const int status = qt::PickAnywhereNow(pick, options);
        qt::ReleaseResources();
        // A pick whose colour could not be kept among the recent ones said so; it was still picked.
        return status;
    }
    // After Qt: the desktops' D-Bus sources need it. Unreadable, the program still starts, and the
    // readout shows that nothing was read.
    qt::ChoosePixelSource();
    QObject::connect(qApp, &QGuiApplication::primaryScreenChanged, [] { qt::TheScreen().Refresh(); });
    if (QScreen* screen = QGuiApplication::primaryScreen())
        QObject::connect(screen, &QScreen::virtualGeometryChanged, [] { qt::TheScreen().Refresh(); });

    std::unique_ptr<Form> form = makeMainWindow();
    form->Visible.SetQuietly(False); // shown once Load has run
    auto peer = std::make_unique<qt::FormPeer>(*form);
    peer->Attach();

    // Logout, shutdown and Ctrl+C end the program through the same unload as the exit command, but
    // at once, even from inside a message box, and with no box of their own.
    const bool signalsRead = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) == 0;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    Form& window = *form;
    QObject::connect(&notifier, &QSocketNotifier::activated, [&window] {
        char byte;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        backend::Quit(EndSession(window, vbAppWindows));
    });
    QObject::connect(qApp, &QGuiApplication::commitDataRequest,
                     [&window](QSessionManager&) { backend::Quit(EndSession(window, vbAppWindows)); });

    Dispatch(form->Load);
    // Only now: a signal during the start finds nothing to save and ends the program as it comes.
    if (signalsRead) {
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART | SA_RESETHAND;
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            sigaction(sig, &action, nullptr);
    }
    int status = exitStatus;
    if (!Ending()) {
        running = form.get();
        std::atexit(UnloadAtExit);
        form->Visible = True;
        status = std::max(app.exec(), exitStatus);
        running = nullptr;
    }
    peer.reset();
    form.reset();
    qt::ReleaseResources();
    // The registry does not fail its caller for a save that did not reach the file (it said why on
    // stderr), but the status says the settings were not saved.
    return ExitStatus(status);
}

} // namespace toolkit

namespace toolkit::qt {

namespace {
// What the backend changed in the environment for Qt, and what each variable held before.
std::map<std::string, std::optional<std::string>>& Changed()
{
    static std::map<std::string, std::optional<std::string>> changed;
    return changed;
}

void Remember(const char* name)
{
    const char* value = std::getenv(name);
    Changed().try_emplace(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void Set(const char* name, const char* value)
{
    Remember(name);
    qputenv(name, value);
}

void Unset(const char* name)
{
    Remember(name);
    qunsetenv(name);
}
} // namespace

void OneDevicePixelPerPixel()
{
    Set("QT_ENABLE_HIGHDPI_SCALING", "0");
    Unset("QT_SCALE_FACTOR");
    Unset("QT_SCREEN_SCALE_FACTORS");
    Unset("QT_AUTO_SCREEN_SCALE_FACTOR");
    Unset("QT_FONT_DPI");
    // The screen is read through X, so the window lives there too (XWayland on a Wayland desktop).
    Set("QT_QPA_PLATFORM", "xcb");
    // A window this small goes to the server in one request per repaint; through shared memory each
    // repaint would first wait for the server to have read the last one.
    Set("QT_XCB_NO_MITSHM", "1");
    // The pointer through the core protocol: XInput 2 brings nothing the program uses (touch, tablets,
    // smooth scrolling), and its events cost Qt a quarter of the CPU of each pick move.
    Set("QT_XCB_NO_XI2", "1");
    // Qt's own event loop rather than GLib's: nothing here uses GLib's sources, and checking them on
    // every wake-up costs each pick move and each tick.
    Set("QT_NO_GLIB", "1");
}

std::vector<std::string> StartingEnvironment()
{
    const auto& changed = Changed();
    std::vector<std::string> environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view e(*entry);
        if (!changed.contains(std::string(e.substr(0, e.find('=')))))
            environment.emplace_back(e);
    }
    for (const auto& [name, value] : changed)
        if (value)
            environment.push_back(name + "=" + *value);
    return environment;
}

} // namespace toolkit::qt

namespace toolkit::backend {

ScreenSource& Screen() { return qt::TheScreen(); }

void ClipboardClear() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

void ClipboardSetText(const std::string& text)
{
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                                          QClipboard::Clipboard);
}

void Message(const std::string& text) { qt::ShowMessageBox(QMessageBox::Warning, QString::fromLatin1(text.c_str())); }

void LeaveNestedLoop()
{
    // The box the program waits on is the modal window; leaving it returns its exec().
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->reject();
}

void Fatal(const RaisedError& error)
{
    std::fprintf(stderr, SWATCHLY_COMMAND ": %s (%s, error %ld)\n", error.Description.c_str(), error.Source.c_str(),
                 static_cast<long>(error.Number));
    qt::ShowMessageBox(QMessageBox::Critical, QString::fromLatin1(error.Description.c_str()));
    Quit(1);
}

void Quit(int status)
{
    // Every event loop ends, a message box's too. A failure already met keeps its status.
    exitStatus = std::max(exitStatus, status);
    QCoreApplication::exit(exitStatus);
}

void EventDone() { qt::FinishEvent(); }

void RaiseTopMost(Form& form, bool show)
{
    if (qt::FormPeer* peer = qt::PeerOf(form))
        peer->RaiseTopMost(show);
}

} // namespace toolkit::backend
