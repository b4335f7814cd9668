// The program reading the screen through a desktop portal that is the tests' own (fake_portal.py), on a
// session bus the test starts, on a real X server: the portal answers late, never, wrongly or hugely, it
// restarts, and its bus goes away and comes back. The program never crashes, never waits on the portal
// in its window's thread, gives up and asks again, and takes only the files the portal made.
#include "../x11/XSession.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace xtest;
namespace fs = std::filesystem;

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int Count(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, int* in = nullptr)
{
    int pipe[2] = {-1, -1};
    if (in && ::pipe(pipe) != 0)
        throw std::runtime_error("pipe");
    const pid_t pid = fork();
    if (pid == 0) {
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        if (in) {
            dup2(pipe[0], 0);
            close(pipe[1]);
        }
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        xtest::Exec(argv);
    }
    if (in) {
        close(pipe[0]);
        *in = pipe[1];
    }
    return pid;
}

void End(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// A private session bus at a fixed address (so it can come back there), the fake portal on it, and
// folders of the program's own for its home, its temporary files and its runtime files.
class Desk {
public:
    explicit Desk(std::vector<std::string> portalCase) : case_(std::move(portalCase))
    {
        dir_ = TempDir();
        for (const char* d : {"home", "tmp", "run", "elsewhere"})
            fs::create_directory(dir_ + "/" + d);
        fs::permissions(dir_ + "/run", fs::perms::owner_all, fs::perm_options::replace);
        address_ = "unix:path=" + dir_ + "/bus";
        log_ = dir_ + "/portal.log";
        StartBus();
        StartPortal();
    }
    ~Desk()
    {
        EndPortal();
        End(bus_);
        fs::remove_all(dir_);
    }

    void StartBus()
    {
        bus_ = Spawn({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + address_}, {});
        if (!WaitFor([&] { return fs::exists(dir_ + "/bus"); }, StartWait))
            throw std::runtime_error("the session bus did not start (its socket within " +
                                     std::to_string(StartWait / 1000) + " s)");
    }
    void StopBus()
    {
        EndPortal();
        End(bus_);
        fs::remove(dir_ + "/bus");
    }
    void StartPortal()
    {
        const int before = Calls("ready");
        std::vector<std::string> argv = {SWATCHLY_TEST_PYTHON, SWATCHLY_FAKE_PORTAL, log_};
        argv.insert(argv.end(), case_.begin(), case_.end());
        portal_ = Spawn(argv, {{"DBUS_SESSION_BUS_ADDRESS", address_}}, &portalIn_);
        if (!WaitFor([&] { return Calls("ready") > before; }, StartWait))
            throw std::runtime_error("the fake portal did not start (its name on the bus within " +
                                     std::to_string(StartWait / 1000) + " s): " + Slurp(log_));
    }
    void EndPortal()
    {
        End(portal_);
        if (portalIn_ >= 0)
            close(portalIn_);
        portalIn_ = -1;
    }
    // Changes the portal's case as it runs; returns once it has taken it.
    void Tell(const std::string& line)
    {
        const int before = Calls("case ");
        const std::string text = line + "\n";
        if (write(portalIn_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("the fake portal does not listen");
        if (!WaitFor([&] { return Calls("case ") > before; }, 5000))
            throw std::runtime_error("the fake portal did not take " + line);
        // What later starts of it are told.
        const std::string key = line.substr(0, line.find('=') + 1);
        const auto it = std::find_if(case_.begin(), case_.end(), [&](const std::string& c) { return c.rfind(key, 0) == 0; });
        if (it != case_.end())
            *it = line;
        else
            case_.push_back(line);
    }
    // How many times the portal logged a line starting so.
    int Calls(const std::string& what) const
    {
        std::istringstream lines(Slurp(log_));
        int n = 0;
        for (std::string l; std::getline(lines, l);)
            n += l.rfind(what, 0) == 0;
        return n;
    }
    std::string Log() const { return Slurp(log_); }
    std::map<std::string, std::string> Env() const
    {
        return {{"DBUS_SESSION_BUS_ADDRESS", address_}, {"SWATCHLY_SCREEN_SOURCE", "portal"},
                {"HOME", dir_ + "/home"},               {"TMPDIR", dir_ + "/tmp"},
                {"XDG_RUNTIME_DIR", dir_ + "/run"}};
    }
    std::string Dir() const { return dir_; }

private:
    std::vector<std::string> case_;
    std::string dir_, address_, log_;
    pid_t bus_ = -1, portal_ = -1;
    int portalIn_ = -1;
};

std::string ScreenSize()
{
    return std::to_string(Server().Width()) + "x" + std::to_string(Server().Height());
}

// A shot of one colour, written where the program's temporary files go.
std::string PngCase(const Desk& desk, const std::string& hex, const std::string& name = "shot.png")
{
    return "shot=png:" + hex + ":" + ScreenSize() + ":" + desk.Dir() + "/tmp/" + name;
}

// A press on the preview swatch, a drag off the window and the release there: one pick.
void Pick(const Program& program)
{
    const Geometry g = program.WindowGeometry();
    MovePointer(g.x + at::Preview.x, g.y + at::Preview.y);
    ButtonDown();
    MovePointer(g.x + g.width + 40, g.y + g.height + 40);
    MovePointer(g.x + g.width + 50, g.y + g.height + 50);
    ButtonUp();
}

// Picks until the copy glyph copies the wanted colour: a shot comes some time after its press, and the
// refresh then reads it.
std::string PickUntil(const Program& program, const std::string& want, int milliseconds = 8000)
{
    std::string got;
    WaitFor(
        [&] {
            Pick(program);
            got = CopyUntil(program, want, 1500);
            return got == want;
        },
        milliseconds);
    return got;
}

// The clipboard read as another X client reads it, on a connection made beforehand: what the time of
// one read measures is the round trip through the program's window thread, not a process's start.
class ClipboardReader {
public:
    ClipboardReader()
    {
        c_ = xcb_connect(Server().Display().c_str(), nullptr);
        if (xcb_connection_has_error(c_))
            throw std::runtime_error("cannot reach the test's X server");
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        window_ = xcb_generate_id(c_);
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, screen->root_visual, 0, nullptr);
        clipboard_ = Intern(c_, "CLIPBOARD");
        utf8_ = Intern(c_, "UTF8_STRING");
        property_ = Intern(c_, "SWATCHLY_TEST_CLIPBOARD");
    }
    ~ClipboardReader() { xcb_disconnect(c_); }
    // The text the clipboard's owner hands over, and how long that took; "" when none came within 5 s.
    std::string Read(long& milliseconds)
    {
        const auto start = std::chrono::steady_clock::now();
        xcb_convert_selection(c_, window_, clipboard_, utf8_, property_, XCB_CURRENT_TIME);
        xcb_flush(c_);
        std::string text;
        const auto end = start + std::chrono::seconds(5);
        bool answered = false;
        while (!answered && std::chrono::steady_clock::now() < end) {
            xcb_generic_event_t* e = xcb_poll_for_event(c_);
            if (!e) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            answered = (e->response_type & 0x7F) == XCB_SELECTION_NOTIFY;
            std::free(e);
        }
        milliseconds = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        if (!answered)
            return text;
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c_, xcb_get_property(c_, 1, window_, property_, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
        if (r) {
            text.assign(static_cast<const char*>(xcb_get_property_value(r)),
                        static_cast<std::size_t>(xcb_get_property_value_length(r)));
            std::free(r);
        }
        return text;
    }

private:
    xcb_connection_t* c_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t clipboard_ = 0, utf8_ = 0, property_ = 0;
};

} // namespace

TEST(Portal, StartAnswersOfTheWrongShapeAreRefusedInOneLineAndShotsStillServe)
{
    for (const char* shape :
         {"short-struct", "string-struct", "bad-position", "short-position", "array-of-arrays", "pairs"}) {
        SCOPED_TRACE(shape);
        Desk desk({std::string("cast=") + shape});
        desk.Tell(PngCase(desk, "406080"));
        Program program(desk.Env());
        EXPECT_TRUE(WaitFor([&] { return program.Stderr().find("screen cast is refused") != std::string::npos; },
                            10000))
            << desk.Log() << program.Stderr();
        EXPECT_TRUE(program.Running()) << program.Stderr();
        EXPECT_EQ(PickUntil(program, "64 96 128"), "64 96 128") << desk.Log() << program.Stderr();
        EXPECT_EQ(desk.Calls("OpenPipeWireRemote"), 0);
        program.Signal(SIGTERM);
        EXPECT_EQ(program.WaitExit(3000), 0) << program.Stderr();
    }
}

TEST(Portal, APortalThatNeverRepliesNeitherHoldsTheWindowNorItsEnd)
{
    Desk desk({"cast=none"});
    desk.Tell(PngCase(desk, "102030"));
    Program program(desk.Env());
    ASSERT_EQ(PickUntil(program, "16 32 48"), "16 32 48") << program.Stderr();
    // From here on the portal takes every call and replies to none; the program owns the clipboard, so
    // each read of it is a round trip to the window's thread.
    desk.Tell("shot=silent");
    const int before = desk.Calls("Screenshot");
    Pick(program);
    ASSERT_TRUE(WaitFor([&] { return desk.Calls("Screenshot") > before; })) << desk.Log();
    ClipboardReader reader;
    long slowest = 0;
    for (int i = 0; i < 15; ++i) {
        long ms = 0;
        const std::string held = reader.Read(ms);
        slowest = std::max(slowest, ms);
        EXPECT_EQ(held, "16 32 48");
        if (i % 5 == 4)
            Pick(program); // another press while the first is still out
    }
    EXPECT_LT(slowest, 100) << "a round trip to the window took " << slowest << " ms";
    program.Signal(SIGTERM);
    EXPECT_EQ(program.WaitExit(1000), 0) << "SIGTERM did not end it at once: " << program.Stderr();
}

TEST(Portal, LostAndRefusedRequestsAreGivenUpABusThatWentIsFoundAgain)
{
    Desk desk({"cast=none", "shot=never"});
    Program program(desk.Env());
    // A request the portal never answers: one at a time is out, a press meanwhile asks nothing more.
    Pick(program);
    ASSERT_TRUE(WaitFor([&] { return desk.Calls("Screenshot") == 1; })) << desk.Log();
    Pick(program);
    Pick(program);
    // The portal restarts: the request is given up, and the next press asks the new one.
    desk.Tell(PngCase(desk, "0a0b0c"));
    desk.EndPortal();
    desk.StartPortal();
    EXPECT_EQ(desk.Calls("Screenshot"), 1) << desk.Log();
    EXPECT_EQ(PickUntil(program, "10 11 12"), "10 11 12") << desk.Log() << program.Stderr();

    // A refusal is not asked again at once, however many presses follow.
    desk.Tell("shot=decline");
    const int asked = desk.Calls("Screenshot");
    Pick(program);
    ASSERT_TRUE(WaitFor([&] { return program.Stderr().find("did not allow a screenshot") != std::string::npos; }))
        << desk.Log() << program.Stderr();
    for (int i = 0; i < 4; ++i)
        Pick(program);
    program.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    Clipboard(); // the presses have all been handled
    EXPECT_EQ(desk.Calls("Screenshot"), asked + 1) << desk.Log();

    // The bus goes away: said as it is. It comes back, with a portal: found again, read again.
    desk.Tell(PngCase(desk, "0d0e0f"));
    desk.StopBus();
    EXPECT_TRUE(WaitFor([&] { return program.Stderr().find("the session bus went away") != std::string::npos; },
                        5000))
        << program.Stderr();
    EXPECT_TRUE(program.Running());
    desk.StartBus();
    desk.StartPortal();
    EXPECT_EQ(PickUntil(program, "13 14 15", 20000), "13 14 15") << desk.Log() << program.Stderr();
}

TEST(Portal, APortalHungAtStartIsUsedOnceItAnswers)
{
    // It answers again by itself (a press asks again), or it is started again (asked at once).
    for (const bool restarted : {false, true}) {
        SCOPED_TRACE(restarted ? "started again" : "answering again");
        Desk desk({"cast=none", "props=silent"});
        Program program(desk.Env());
        // The questions of what it offers go unanswered until they are given up.
        ASSERT_TRUE(WaitFor([&] { return program.Stderr().find("portal does not answer") != std::string::npos; },
                            15000))
            << desk.Log() << program.Stderr();
        desk.Tell("props=ok");
        desk.Tell(PngCase(desk, "3c5a78"));
        if (restarted) {
            desk.EndPortal();
            desk.StartPortal();
        }
        EXPECT_EQ(PickUntil(program, "60 90 120"), "60 90 120") << desk.Log() << program.Stderr();
    }
}

namespace {
bool StaysAbove(const Program& program)
{
    return Sh("xprop -id " + program.Window() + " _NET_WM_STATE").find("_NET_WM_STATE_ABOVE") != std::string::npos;
}
} // namespace

TEST(Portal, WhileTheDesktopAsksToShareTheScreenNothingIsTakenAndTheWindowStepsDown)
{
    WindowManager wm;
    {
        Desk calm({"cast=none"});
        Program program(calm.Env());
        EXPECT_TRUE(WaitFor([&] { return StaysAbove(program); })) << "the window does not stay above the others";
    }
    Desk desk({"cast=pending"});
    desk.Tell(PngCase(desk, "aabbcc"));
    Program program(desk.Env());
    // Its dialog comes first: the window no longer stands above every other.
    EXPECT_TRUE(WaitFor([&] { return !StaysAbove(program); }, 5000)) << "the window stays above the desktop's dialog";
    ASSERT_TRUE(WaitFor([&] { return desk.Calls("Start") == 1; }, 5000)) << desk.Log();
    for (int i = 0; i < 3; ++i)
        Pick(program);
    program.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    Sh("printf none | xclip -selection clipboard -i >/dev/null 2>&1");
    program.ClickAt(at::CopyGlyph.x, at::CopyGlyph.y);
    EXPECT_EQ(Clipboard(), "none") << "copied a colour while nothing could be read";
    EXPECT_EQ(desk.Calls("Screenshot"), 0) << desk.Log();
    EXPECT_NE(program.Stderr().find("waiting for the user to share the screen"), std::string::npos)
        << program.Stderr();
}

// A cast that failed is opened again on its own, a little later; one the desktop closed (the user
// stopped sharing) only when the user presses again.
TEST(Portal, ACastTheDesktopClosedIsOpenedAgainOnlyAtTheNextPress)
{
    struct Case {
        const char* cast;
        bool again; // opened again without a press
    };
    for (const Case& c : {Case{"cast=closed", false}, Case{"cast=token:abc", true}}) {
        SCOPED_TRACE(c.cast);
        Desk desk({c.cast});
        desk.Tell(PngCase(desk, "aabbcc"));
        Program program(desk.Env());
        ASSERT_TRUE(WaitFor([&] { return desk.Calls("OpenPipeWireRemote") == 1; }, 10000)) << desk.Log();
        if (!c.again) {
            ASSERT_TRUE(WaitFor([&] { return desk.Calls("Closed") == 1; }, 5000)) << desk.Log();
        }
        // The retry comes 2 s after a failure; 5 s show whether it came, and whether it got as far as
        // starting (the portal refuses a session name it still holds).
        const bool reopened = WaitFor([&] { return desk.Calls("Start") > 1; }, 5000);
        EXPECT_EQ(reopened, c.again) << desk.Log();
        if (!c.again) {
            Pick(program);
            EXPECT_TRUE(WaitFor([&] { return desk.Calls("Start") == 2; }, 5000)) << desk.Log();
        }
    }
}

TEST(Portal, TheRestoreTokenIsKeptInTheSettingsOnlyWhenItFits)
{
    struct Case {
        const char* token;
        bool kept;
    };
    for (const Case c : {Case{"huge", false}, Case{"a-token-7", true}}) {
        SCOPED_TRACE(c.token);
        Desk desk({std::string("cast=token:") + c.token});
        const std::string config = TempDir();
        {
            Program program(desk.Env(), config);
            ASSERT_TRUE(WaitFor([&] { return desk.Calls("OpenPipeWireRemote") >= 1; }, 10000)) << desk.Log();
            if (!c.kept) {
                EXPECT_TRUE(WaitFor([&] { return program.Stderr().find("it is not kept") != std::string::npos; }))
                    << program.Stderr();
            }
            program.ClickAt(at::ExitGlyph.x, at::ExitGlyph.y);
            EXPECT_EQ(program.WaitExit(5000), 0) << program.Stderr();
        }
        const std::string settings = Slurp(config + "/swatchly/registry.reg");
        EXPECT_NE(settings.find("\"Top\"="), std::string::npos) << settings.substr(0, 400);
        EXPECT_EQ(settings.find("ScreenCastToken") != std::string::npos, c.kept) << settings.substr(0, 400);
        EXPECT_LT(settings.size(), 4096u);
        if (c.kept) {
            EXPECT_NE(settings.find("\"ScreenCastToken\"=\"a-token-7\""), std::string::npos) << settings;
            // And the next start hands it back to the desktop.
            Program again(desk.Env(), config);
            EXPECT_TRUE(WaitFor([&] { return desk.Calls("SelectSources restore_token=a-token-7") == 1; }, 10000))
                << desk.Log();
        }
        fs::remove_all(config);
    }
}

TEST(Portal, OnlyAFileThePortalHasJustMadeIsReadAndRemoved)
{
    Desk desk({"cast=none"});
    Program program(desk.Env());
    const std::string tmp = desk.Dir() + "/tmp", elsewhere = desk.Dir() + "/elsewhere";
    struct Case {
        const char* name;
        // Makes the file (or link) the answer will name; returns its uri.
        std::function<std::string()> make;
        std::vector<std::string> kept; // what must still be there after the answer
        const char* why;
        std::string gone = {}; // the portal's own file, refused but removed
    };
    const auto png = [&](const std::string& path, const std::string& size) {
        std::ofstream out(path, std::ios::binary);
        const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        const auto be = [&](std::uint32_t v) {
            const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
            out.write(b, 4);
        };
        const std::uint32_t w = static_cast<std::uint32_t>(std::stoul(size)),
                            h = static_cast<std::uint32_t>(std::stoul(size.substr(size.find('x') + 1)));
        be(w);
        be(h);
        out.write("\x08\x02\x00\x00\x00\x00\x00\x00\x00", 9);
    };
    const std::string victim = tmp + "/victim.png";
    const std::vector<Case> cases = {
        {"a symbolic link", [&] { png(victim, ScreenSize()); fs::create_symlink(victim, tmp + "/link.png");
             return "file://" + tmp + "/link.png"; }, {victim, tmp + "/link.png"}, "cannot be opened"},
        {"a second link", [&] { png(victim, ScreenSize()); fs::create_hard_link(victim, tmp + "/hard.png");
             return "file://" + tmp + "/hard.png"; }, {victim, tmp + "/hard.png"}, "did not make"},
        {"an old file", [&] { png(victim, ScreenSize()); Sh("touch -d '-1 hour' " + victim);
             return "file://" + victim; }, {victim}, "did not make"},
        {"a file from the future", [&] { png(victim, ScreenSize()); Sh("touch -d '+1 hour' " + victim);
             return "file://" + victim; }, {victim}, "did not make"},
        {"a FIFO", [&] { Sh("mkfifo " + tmp + "/fifo.png"); return "file://" + tmp + "/fifo.png"; },
         {tmp + "/fifo.png"}, "did not make"},
        {"a NUL in the name", [&] { png(victim, ScreenSize()); return "file://" + victim + "%00.txt"; }, {victim},
         "NUL"},
        {"a folder portals do not use", [&] { png(elsewhere + "/shot.png", ScreenSize());
             return "file://" + elsewhere + "/shot.png"; }, {elsewhere + "/shot.png"}, "where portals put them"},
        {"a picture larger than the screen", [&] { png(tmp + "/huge.png", "100000x100000");
             return "file://" + tmp + "/huge.png"; }, {}, "larger than the screen", tmp + "/huge.png"},
        {"a file larger than its picture", [&] { png(tmp + "/long.png", ScreenSize());
             fs::resize_file(tmp + "/long.png", std::uintmax_t{300} << 20); return "file://" + tmp + "/long.png"; },
         {}, "larger than the screen", tmp + "/long.png"},
        {"no PNG", [&] { std::ofstream(tmp + "/text.png") << "hello"; return "file://" + tmp + "/text.png"; }, {},
         "not a PNG", tmp + "/text.png"},
    };
    int colour = 0x10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string uri = c.make();
        desk.Tell("shot=uri:" + uri);
        const int said = Count(program.Stderr(), c.why);
        Pick(program);
        // Refused: the refresh says why, and shows that nothing was read.
        EXPECT_TRUE(WaitFor([&] { return Count(program.Stderr(), c.why) > said; }, 5000))
            << desk.Log() << program.Stderr();
        for (const std::string& path : c.kept)
            EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path << " was removed";
        if (!c.gone.empty()) {
            EXPECT_FALSE(fs::exists(c.gone)) << c.gone << " was left";
        }
        // A good shot after it is read, and removed.
        char hex[16];
        std::snprintf(hex, sizeof hex, "%02x%02x%02x", colour & 0xFF, colour & 0xFF, colour & 0xFF);
        desk.Tell(PngCase(desk, hex));
        const std::string want = std::to_string(colour) + " " + std::to_string(colour) + " " + std::to_string(colour);
        EXPECT_EQ(PickUntil(program, want), want) << desk.Log() << program.Stderr();
        EXPECT_FALSE(fs::exists(tmp + "/shot.png")) << "the good shot was not removed";
        for (const char* leftover : {"/link.png", "/hard.png", "/fifo.png", "/victim.png", "/huge.png", "/long.png",
                                     "/text.png"})
            fs::remove(tmp + leftover);
        colour += 0x10;
    }
    EXPECT_TRUE(program.Running()) << program.Stderr();
}
