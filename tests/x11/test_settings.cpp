/*
 * Runs the real program on a registry text file in a temporary config folder and checks what it
 * reads at its start and writes at its end. The usual path is to prepare the store, start a
 * Program on it, drive it by clicks or signals, wait for its exit and then read the store back as
 * text. The order matters, since the save belongs to the program's end. Stored positions are
 * pixels times 15. A test with an XServer of its own makes it before the Program, which is given
 * no display and is destroyed first.
 */
#include "Points.h"
#include "XSession.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xtest;

namespace {
// Gives an empty string when the file is missing; a find in it then yields npos, so the
// expectations fail with a message instead of throwing.
std::string StoreText(const std::string& configHome)
{
    std::ifstream in(configHome + "/swatchly/registry.reg");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A store as a previous run (or a hand) left it.
void WriteStore(const std::string& configHome, const std::string& top, const std::string& left,
                const std::string& zfact)
{
    std::filesystem::create_directories(configHome + "/swatchly");
    std::ofstream(configHome + "/swatchly/registry.reg")
        << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n\"Top\"=\""
        << top << "\"\n\"Left\"=\"" << left << "\"\n\"Dmode\"=\"False\"\n\"Zoom\"=\"True\"\n\"ZFact\"=\"" << zfact
        << "\"\n\n";
}
} // namespace

TEST(RealSettings, AStoredZoomFactorTheButtonsCannotReachTakesTheDefault)
{
    // A red square of 21 pixels round the point the ticks read: at the default factor it fills the view.
    FillRoot({0, 0, 0});
    // The square runs from 290 to 310 both ways, round (300, 300). The window stays clear of it:
    // the stored 1500 puts it at 100 pixels, and its 140 by 80 end at 240 and 180.
    PaintRoot(290, 290, 21, 21, {0xFF, 0, 0});
    const std::string config = TempDir();
    WriteStore(config, "1500", "1500", "2000");
    {
        Program app({}, config);
        const Geometry g = app.WindowGeometry();
        EXPECT_TRUE(WaitFor([&] {
            return PixelAt(g.x + 76 + 2, g.y + 6 + 29) == Rgb{0xFF, 0, 0};
        })) << "the view shows the square at the default factor";
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        ASSERT_EQ(app.WaitExit(), 0) << app.Stderr();
    }
    EXPECT_NE(StoreText(config).find("\"ZFact\"=\"10\""), std::string::npos) << StoreText(config);
    std::filesystem::remove_all(config);
}

TEST(RealSettings, AStoredPlaceThatLeavesASliverOnTheScreenComesWhollyOntoIt)
{
    const std::string config = TempDir();
    // Ten pixels of the window on the right edge, six at the bottom.
    WriteStore(config, std::to_string((Server().Height() - 6) * 15), std::to_string((Server().Width() - 10) * 15),
               "10");
    Program app({}, config);
    const Geometry g = app.WindowGeometry();
    // Moved no farther than needed, the 140 by 80 window ends flush with both edges. On a 1024 by
    // 768 screen a stored left of 1014 pixels becomes 884 and a top of 762 becomes 688.
    EXPECT_EQ(g.x, Server().Width() - 140);
    EXPECT_EQ(g.y, Server().Height() - 80);
    std::filesystem::remove_all(config);
}

// The first run changes place, mode, factor and layout and saves them at its exit. The second must
// come up in the same place, mode and layout; the factor is checked in the file alone.
TEST(RealSettings, ARestartComesBackAsTheUserLeftIt)
{
    FillRoot({0x12, 0x34, 0x56});
    const std::string config = TempDir();
    {
        Program app({}, config);
        // Move it by its background, switch to hex, zoom out, hide the zoom window, then exit.
        const Geometry g = app.WindowGeometry();
        const int x = g.x + at::Background.x, y = g.y + at::Background.y;
        MovePointer(x, y);
        ButtonDown();
        MovePointer(x - 50, y - 25);
        MovePointer(x - 100, y - 50);
        ButtonUp();
        ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().x == g.x - 100; }));
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        // One step out from the default factor of 10 gives the 15 expected in the file.
        app.ClickAt(at::ZoomOut.x, at::ZoomOut.y);
        app.ClickAt(at::ZoomGlyph.x, at::ZoomGlyph.y);
        ASSERT_TRUE(WaitFor([&] { return app.WindowGeometry().width == 70; }));
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        ASSERT_EQ(app.WaitExit(), 0) << app.Stderr();
    }
    const std::string stored = StoreText(config);
    EXPECT_EQ(stored.rfind("Windows Registry Editor Version 5.00", 0), 0u) << stored;
    EXPECT_NE(stored.find("[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]"), std::string::npos) << stored;
    // A first start puts the left edge at half the screen's width, so after the drag a screen 1024
    // pixels wide stores (512 - 100) * 15 = 6180.
    EXPECT_NE(stored.find("\"Left\"=\"" + std::to_string((Server().Width() / 2 - 100) * 15) + "\""), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("\"Top\"=\"" + std::to_string((Server().Height() / 2 - 50) * 15) + "\""), std::string::npos)
        << stored;
    EXPECT_NE(stored.find("\"Dmode\"=\"True\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"Zoom\"=\"False\""), std::string::npos) << stored;
    EXPECT_NE(stored.find("\"ZFact\"=\"15\""), std::string::npos) << stored;

    Program again({}, config);
    const Geometry g = again.WindowGeometry();
    EXPECT_EQ(g.x, Server().Width() / 2 - 100);
    EXPECT_EQ(g.y, Server().Height() / 2 - 50);
    EXPECT_EQ(g.width, 70) << "the compact layout";
    // The # and six digits show that the mode survived. The value is not the root's #123456, so
    // only the form of the readout matters here.
    again.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    EXPECT_TRUE(WaitFor([] { return Clipboard() == "#000000"; })) << "hex mode: " << Clipboard();
    std::filesystem::remove_all(config);
}

TEST(RealSettings, TerminationSignalsSaveToo)
{
    for (int sig : {SIGTERM, SIGHUP}) {
        // Each signal gets a fresh folder: with a shared one the second run would load Dmode True,
        // and the same click would turn it back to False.
        const std::string config = TempDir();
        Program app({}, config);
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        app.Signal(sig);
        ASSERT_EQ(app.WaitExit(), 0) << app.Stderr();
        EXPECT_NE(StoreText(config).find("\"Dmode\"=\"True\""), std::string::npos) << "signal " << sig;
        std::filesystem::remove_all(config);
    }
}

TEST(RealSettings, AStoreThatCannotBeWrittenStillStartsAndTheExitSaysWhy)
{
    FillRoot({0, 0, 0});
    const std::string parent = TempDir();
    // A plain file takes the folder's name, so nothing can be created below it, not even by root,
    // whom permission bits would not stop.
    const std::string config = parent + "/config";
    std::ofstream(config) << "a file where the folder should be";
    Program app({}, config);
    EXPECT_EQ(app.WindowGeometry().x, Server().Width() / 2) << "defaults";
    EXPECT_NE(app.Stderr().find("Failed to create key Software\\Norvane\\Swatchly."), std::string::npos)
        << app.Stderr();
    app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
    const std::string box = app.MessageBox();
    ASSERT_FALSE(box.empty()) << "the failed save is shown; running " << app.Running() << ": " << app.Stderr();
    EXPECT_TRUE(app.DismissMessageBox(box));
    const int status = app.WaitExit();
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the program ends";
    std::filesystem::remove_all(parent);
}

// When the session ends there may be nobody to click a box, so each of these ways must end the
// program without one. In the last, a box is already open from the exit click and the signal must
// get past it.
TEST(RealSettings, WithAStoreThatCannotBeWrittenTheSessionsEndSaysSoOnStderrAndEndsAtOnce)
{
    const std::string parent = TempDir();
    const std::string config = parent + "/config";
    std::ofstream(config) << "a file where the folder should be";
    for (const char* end :
         {"SIGTERM", "SIGINT", "a close request", "the display gone", "SIGTERM on the failed exit's box"}) {
        SCOPED_TRACE(end);
        XServer own(640, 480);
        Program app({}, config);
        const std::string how = end;
        if (how == "SIGTERM") {
            app.Signal(SIGTERM);
        } else if (how == "SIGINT") {
            app.Signal(SIGINT);
        } else if (how == "a close request") {
            app.RequestClose();
        } else if (how == "the display gone") {
            own.Stop();
        } else {
            app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
            ASSERT_FALSE(app.MessageBox().empty()) << app.Stderr();
            app.Signal(SIGTERM);
        }
        const int status = app.WaitExit();
        EXPECT_NE(status, -1) << "the program ends, with no box to click; " << app.Stderr();
        EXPECT_NE(status, 0);
        const std::string said = app.Stderr();
        // Said at the start, and again at the end.
        const std::string failure = "Failed to create key Software\\Norvane\\Swatchly.";
        // The second search starts one past the first hit, so the line said at the start cannot
        // pass for the one due at the end.
        const std::size_t first = said.find(failure);
        ASSERT_NE(first, std::string::npos) << said;
        EXPECT_NE(said.find(failure, first + 1), std::string::npos) << said;
    }
    std::filesystem::remove_all(parent);
}

TEST(RealSettings, TheDisplayGoingAwaySavesToo)
{
    const std::string config = TempDir();
    {
        XServer own(640, 480);
        Program app({}, config);
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        app.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
        // The # on the clipboard proves that the mode click was handled; stopping the server
        // before that could lose the click and leave nothing new to save.
        ASSERT_TRUE(WaitFor([] { return Clipboard().rfind('#', 0) == 0; })) << "hex mode is on";
        own.Stop();
        EXPECT_NE(app.WaitExit(), -1) << "the program ends with its display";
        EXPECT_NE(StoreText(config).find("\"Dmode\"=\"True\""), std::string::npos) << app.Stderr();
    }
    std::filesystem::remove_all(config);
}

namespace {
// Settings as a user left them: the window at (200, 100), hexadecimal, the zoom window hidden.
const char* const kUserSettings = "Windows Registry Editor Version 5.00\n\n"
                                  "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\Swatchly]\n"
                                  "\"Top\"=\"1500\"\n\"Left\"=\"3000\"\n\"Dmode\"=\"True\"\n\"Zoom\"=\"False\"\n"
                                  "\"ZFact\"=\"10\"\n\n";

void WriteFile(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The stored twips over 15 give the place: Left 3000 is 200 and Top 1500 is 100. A width of 70
// instead of 140 shows that Zoom False was read.
void ExpectUserSettings(const Program& app)
{
    const Geometry g = app.WindowGeometry();
    EXPECT_EQ(g.x, 200);
    EXPECT_EQ(g.y, 100);
    EXPECT_EQ(g.width, 70) << "the compact layout";
}
} // namespace

TEST(RealSettings, ALockThatAnotherProcessKeepsDelaysTheStartBrieflyAndATerminationStillEndsIt)
{
    const std::string config = TempDir();
    const std::string store = config + "/swatchly/registry.reg";
    WriteFile(store, kUserSettings);
    // Another program takes the store's lock and keeps it.
    struct Holder {
        pid_t pid = fork();
        ~Holder()
        {
            // Only a real child may be signalled: negated, the 0 seen in the child would mean its
            // own process group, and the -1 of a failed fork would name process 1.
            if (pid > 0) {
                kill(-pid, SIGKILL); // flock and the command it runs

                waitpid(pid, nullptr, 0);
            }
        }
    } holder;
    if (holder.pid == 0) {
        // With a process group of its own, flock and the sleep it starts can be ended by one kill
        // of the negated pid.
        setpgid(0, 0);
        execlp("flock", "flock", (store + ".lock").c_str(), "sleep", "60", static_cast<char*>(nullptr));
        // Reached only when the exec fails; _exit keeps the child from running destructors and
        // exit handlers copied from the test process.
        _exit(127);
    }
    ASSERT_GT(holder.pid, 0);
    ASSERT_TRUE(WaitFor([&] {
        const int fd = open((store + ".lock").c_str(), O_RDONLY);
        // A refused non-blocking lock means that another process has it. Should the attempt
        // succeed, the close below drops the lock again, so this probe does not keep flock out.
        const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0)
            close(fd);
        return held;
    })) << "flock took the lock";
    {
        Program app({}, config);
        // The held lock delays the read but must not replace its result: the window shows the
        // stored settings, not the defaults.
        ExpectUserSettings(app);
        app.Signal(SIGTERM);
        // A read's wait and a save's, a few seconds together: bounded, never a hang.
        EXPECT_EQ(app.WaitExit(10000), 1) << "it ends, and its status says the settings were not saved: "
                                          << app.Stderr();
        EXPECT_NE(app.Stderr().find("holds the lock"), std::string::npos) << app.Stderr();
        EXPECT_NE(app.Stderr().find("could not save the settings"), std::string::npos) << app.Stderr();
    }
    EXPECT_EQ(StoreText(config), kUserSettings);
    std::filesystem::remove_all(config);
}

TEST(RealSettings, AReadOnlyStoreIsUsedAndTheExitNeitherHangsNorAsks)
{
    const std::string config = TempDir();
    const std::string folder = config + "/swatchly";
    WriteFile(folder + "/registry.reg", kUserSettings);
    // As root, the folder is bound onto itself because only a mount point can be remounted
    // read-only. The mounts are made private first, so that the bind does not spread to the
    // namespace this one was copied from.
    if (geteuid() == 0) {
        // Modes do not bind root: a read-only mount does, in a mount namespace of this test's own.
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
            GTEST_SKIP() << "cannot mount a folder read-only here: " << std::strerror(errno);
    } else {
        chmod(folder.c_str(), 0555);
    }
    {
        Program app({}, config);
        ExpectUserSettings(app);
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        EXPECT_EQ(app.WaitExit(), 1) << "it ends, and its status says the settings were not saved: " << app.Stderr();
        const std::string said = app.Stderr();
        // The same first and last hit means the notice appears at most once. Both are npos when it
        // is absent, which the next check rules out.
        EXPECT_EQ(said.find("changes will not be kept"), said.rfind("changes will not be kept")) << said;
        EXPECT_NE(said.find("changes will not be kept"), std::string::npos) << said;
    }
    EXPECT_EQ(StoreText(config), kUserSettings);
    // The read-only mount goes first, as neither the chmod nor the removal would work through it.
    if (geteuid() == 0)
        umount2(folder.c_str(), MNT_DETACH);
    chmod(folder.c_str(), 0755);
    std::filesystem::remove_all(config);
}

TEST(RealSettings, AStoreLinkedIntoPlaceStaysALinkAndItsTargetIsSaved)
{
    const std::string config = TempDir();
    const std::string target = config + "/dotfiles/swatchly.reg";
    WriteFile(target, kUserSettings);
    std::filesystem::create_directories(config + "/swatchly");
    // A relative target counts from the link's own folder: up from swatchly to the config folder,
    // then into dotfiles.
    std::filesystem::create_symlink("../dotfiles/swatchly.reg", config + "/swatchly/registry.reg");
    {
        Program app({}, config);
        ExpectUserSettings(app);
        app.ClickAt(at::ModeGlyph.x, at::ModeGlyph.y);
        app.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
        ASSERT_EQ(app.WaitExit(), 0) << app.Stderr();
    }
    // This looks at the link itself, so a save that renamed a new file over it would fail here.
    // StoreText follows the link and so shows the target, where one click has turned True into
    // False.
    EXPECT_TRUE(std::filesystem::is_symlink(config + "/swatchly/registry.reg"));
    EXPECT_NE(StoreText(config).find("\"Dmode\"=\"False\""), std::string::npos) << StoreText(config);
    std::filesystem::remove_all(config);
}
