/*
 * Runs a headless compositor, its helper tools and the real program as child processes, so that
 * tests can show known pixels and read back what the desktop holds. A Compositor comes first and
 * must outlive the rest: Program keeps a reference to it, and the tools live on its displays.
 * Child carries the talk with a tool, one line at a time over two pipes, and Colours and Pointer
 * are built on it. Constructors wait until what they started is ready and throw if it does not
 * come up. Reap and Stop collect and end the processes, and the temporary folders go only after
 * that.
 */
#include "Session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace wayland {

namespace fs = std::filesystem;

namespace {
// sway refuses to run as root; the tests then run it as this user, made on first use.
constexpr const char* TestUser = "swatchly-test";

// A file that is missing gives "", which lets the start-up loop poll for files not written yet.
std::string Slurp(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes one shell word. A quote inside closes the string, adds an escaped quote and opens it
// again: it's becomes 'it'\''s'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Waits for a child to end, at most milliseconds; its status, or -1.
int Reap(pid_t pid, int milliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        int status = 0;
        // WNOHANG returns 0 at once while the child still runs, so the loop can keep to its
        // deadline. A death by signal is reported as a shell does it: SIGKILL, 9, gives 137.
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // waitpid also fails for a child already collected, so -1 does not prove that the process
        // is still running.
        if (r < 0 || std::chrono::steady_clock::now() >= until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Asks with SIGTERM, waits up to 3 seconds, then kills. With group set, the signal goes to the
// process group that pid leads, so the child must have called setsid.
void Stop(pid_t pid, bool group)
{
    // kill takes 0 and -1 as the caller's own group and as every process it may signal, so a pid
    // that was never set must not get through.
    if (pid <= 0)
        return;
    kill(group ? -pid : pid, SIGTERM);
    if (Reap(pid, 3000) == -1) {
        kill(group ? -pid : pid, SIGKILL);
        Reap(pid, 3000);
    }
    // A compositor that loses its XWayland as it ends starts another, after the group was told to end:
    // whatever of the group is left ends now.
    if (group)
        for (int i = 0; i < 3 && kill(-pid, SIGKILL) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// In a child after fork: becomes the program argv names (a path), or ends with status 127.
[[noreturn]] void Exec(const std::vector<std::string>& argv)
{
    // The pointers refer to argv's own strings, which must stay alive until execv. It takes char*
    // but does not change the text.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, which is why argv[0] has to be a path.
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(127);
}
} // namespace

// ---- Child ----

Child::Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env)
{
    int in[2], out[2];
    // dup2 clears close-on-exec on the copies at 0 and 1, so the tool keeps just those. If it also
    // held the write end of its own input, it would never see the end of that input.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        Exec(argv);
    }
    // The parent drops the child's ends; while it held out[1] open, reading out_ could never
    // report that the tool had ended.
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
}

Child::~Child()
{
    if (in_ >= 0)
        close(in_); // the tools end at the end of their input
    // Closing the input is the normal way to stop a tool; signals are used only if it is still
    // there after 2 seconds.
    if (Reap(pid_, 2000) == -1)
        Stop(pid_, false);
    if (out_ >= 0)
        close(out_);
}

void Child::Send(const std::string& line)
{
    const std::string l = line + "\n";
    if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
        throw std::runtime_error("a tool stopped reading");
}

std::string Child::Line(int milliseconds)
{
    // One deadline for the whole call, so a tool sending fragments cannot extend the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        // One read may bring several lines. The first is returned and the rest stays in buffered_
        // for the next call, which then need not touch the pipe.
        const std::size_t nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return "";
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0)
            return "";
        char b[512];
        // At the end of the tool's output this gives "" too, so callers cannot tell it from a
        // time-out.
        const ssize_t n = read(out_, b, sizeof b);
        if (n <= 0)
            return "";
        buffered_.append(b, static_cast<std::size_t>(n));
    }
}

// Answers are matched by order alone: a line left unread from an earlier command would be taken as
// the answer to this one.
bool Child::Ask(const std::string& line, const std::string& answer)
{
    Send(line);
    return Line() == answer;
}

// ---- Compositor ----

Compositor::Compositor(Kind kind, Options options) : kind_(kind), options_(options)
{
    uid_ = getuid();
    gid_ = getgid();
    if (uid_ == 0) {
        // Made once for every run and left, as sway needs someone to run as; the lock keeps tests
        // that start together from making it twice.
        const std::string lock = (fs::temp_directory_path() / "swatchly-test-user.lock").string();
        std::system(("flock " + Quote(lock) + " sh -c 'id -u " + TestUser + " >/dev/null 2>&1 || useradd --system " +
                     "--no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin " + TestUser + "'")
                        .c_str());
        // Looked up after the command has run, so a user that could not be made is noticed here.
        const passwd* pw = getpwnam(TestUser);
        if (!pw)
            throw std::runtime_error("no user to run the compositor as");
        uid_ = pw->pw_uid;
        gid_ = pw->pw_gid;
    }
    dir_ = xtest::TempDir();
    // The runtime folder has to belong to the user the compositor runs as and be closed to others,
    // as XDG_RUNTIME_DIR requires.
    if (chown(dir_.c_str(), uid_, gid_) != 0 || chmod(dir_.c_str(), 0700) != 0)
        throw std::runtime_error("cannot hand the runtime folder to the compositor's user");
    log_ = dir_ + "/compositor.log";
    std::vector<std::string> argv;
    std::map<std::string, std::string> env{
        {"PATH", "/usr/local/bin:/usr/bin:/bin"}, {"HOME", dir_}, {"XDG_RUNTIME_DIR", dir_}};
    if (kind == Kind::Sway) {
        const std::string config = dir_ + "/config";
        // The stream is a temporary, closed at the end of this statement, so the config is
        // complete before sway starts. The exec line writes the display's name to x-display, where
        // Started looks for it.
        std::ofstream(config) << "output HEADLESS-1 resolution " << options.width << "x" << options.height
                              << " position 0 0 scale " << options.scale << " bg #204060 solid_color\n"
                              << "xwayland force\n"
                                 "default_border none\n"
                                 "default_floating_border none\n"
                                 "focus_follows_mouse no\n"
                                 "for_window [app_id=\"swatchly-colours\"] floating enable\n"
                                 "exec sh -c 'echo \"$DISPLAY\" > \"$XDG_RUNTIME_DIR/x-display\"'\n";
        argv = {"/usr/bin/sway", "-c", config};
        env.insert({{"WLR_BACKENDS", "headless"},
                    {"WLR_HEADLESS_OUTPUTS", "1"},
                    {"WLR_LIBINPUT_NO_DEVICES", "1"},
                    {"WLR_RENDERER", "pixman"}});
    } else {
        // The socket gets the fixed name that Started waits for, and an idle time of 0 keeps
        // weston from blanking the screen.
        argv = {"/usr/bin/weston",
                "--backend=headless-backend.so",
                "--use-pixman",
                "--socket=wayland-1",
                "--xwayland",
                "--idle-time=0",
                "--width=" + std::to_string(options.width),
                "--height=" + std::to_string(options.height)};
    }
    pid_ = fork();
    if (pid_ == 0) {
        setsid(); // a group of its own, stopped as one with whatever it starts
        // Opened before the change of user, so the log needs no rights of that user.
        const int logFd = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(logFd, 1);
        dup2(logFd, 2);
        // Groups first and the user last: after setuid the process may no longer change its
        // groups.
        if (getuid() != uid_ && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
            _exit(126);
        // Only the map above gets through, so a DISPLAY or WAYLAND_DISPLAY of the session running
        // the tests cannot make the compositor nest in it.
        clearenv();
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        Exec(argv);
    }
    try {
        Started();
    } catch (...) {
        // No destructor runs for an object whose constructor throws: what was started ends here.
        Stop(pid_, true);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        throw;
    }
}

void Compositor::Started()
{
    const Kind kind = kind_;
    // Its socket, then its XWayland's display: sway says it through the config's exec, weston in its log.
    const bool up = xtest::WaitFor(
        [&] {
            if (fs::exists(dir_ + "/wayland-1"))
                wayland_ = dir_ + "/wayland-1";
            if (kind == Kind::Sway) {
                std::string d = Slurp(dir_ + "/x-display");
                // Until the file has content this stays empty, and the loop goes on waiting.
                xDisplay_ = d.substr(0, d.find('\n'));
            } else {
                const std::string log = Slurp(log_);
                const std::size_t at = log.find("listening on display ");
                if (at != std::string::npos) {
                    // 21 is the length of "listening on display ". What follows is cut at the
                    // first character that is neither a colon nor a digit, which leaves, say,
                    // ":1".
                    const std::string rest = log.substr(at + 21);
                    xDisplay_ = rest.substr(0, rest.find_first_not_of(":0123456789"));
                }
            }
            return !wayland_.empty() && !xDisplay_.empty();
        },
        xtest::StartWait);
    if (!up)
        throw std::runtime_error("the compositor did not come up (its socket and its XWayland's display) within " +
                                 std::to_string(xtest::StartWait / 1000) + " s: " + Slurp(log_));
    // Let root's clients into the XWayland; asking also starts it where it starts on demand.
    bool open = false;
    xtest::WaitFor(
        [&] {
            pid_t p;
            // With wait set, p receives xhost's exit status and not a pid. It runs as the
            // compositor's user, whom the X server already admits; a failure or time-out is simply
            // tried again.
            RunAsUser({"/usr/bin/xhost", "+si:localuser:root"}, true, &p);
            open = p == 0;
            return open;
        },
        xtest::StartWait);
    if (!open)
        throw std::runtime_error("the compositor's XWayland let nobody in within " +
                                 std::to_string(xtest::StartWait / 1000) + " s: " + Slurp(log_));
}

Compositor::~Compositor()
{
    // The processes must be gone first, or they could still write into the folder while it is
    // being removed.
    Stop(pid_, true);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

// Runs argv as the compositor's user on its displays; with wait, *pid is its exit status instead.
void Compositor::RunAsUser(const std::vector<std::string>& argv, bool wait, pid_t* pid) const
{
    const pid_t child = fork();
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (getuid() != uid_ && (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0))
            _exit(126);
        // Added to the inherited environment, unlike the compositor's own start, which begins with
        // an empty one.
        setenv("DISPLAY", xDisplay_.c_str(), 1);
        setenv("WAYLAND_DISPLAY", wayland_.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        Exec(argv);
    }
    *pid = wait ? Reap(child, 10000) : child;
}

std::map<std::string, std::string> Compositor::Environment() const
{
    // wayland_ is a full path, which libwayland uses as it stands, so a client finds the socket
    // even with another XDG_RUNTIME_DIR, as Program sets.
    std::map<std::string, std::string> env{{"DISPLAY", xDisplay_}, {"WAYLAND_DISPLAY", wayland_}};
    // As sway gives its own children: where its IPC listens.
    std::error_code e;
    // The error code makes an unreadable folder count as empty instead of throwing. Under weston
    // nothing matches and SWAYSOCK is left out.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir_, e))
        if (entry.path().filename().string().rfind("sway-ipc.", 0) == 0)
            env["SWAYSOCK"] = entry.path().string();
    return env;
}

std::string Compositor::Sh(const std::string& command, int* status) const
{
    // env covers only the first simple command: in a line with a pipe or a semicolon, what follows
    // would not get these displays.
    return xtest::Run("env DISPLAY=" + Quote(xDisplay_) + " WAYLAND_DISPLAY=" + Quote(wayland_) + " " + command,
                      status);
}

std::unique_ptr<Child> Compositor::Tool(const std::string& name, const std::vector<std::string>& args) const
{
    std::vector<std::string> argv{std::string(SWATCHLY_WAYLAND_TOOLS) + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Child>(argv, Environment());
}

std::vector<Rgb> Compositor::Grab(int x, int y, int w, int h, int* deviceW) const
{
    // The tool prints the width and height in device pixels, then one hexadecimal colour for each
    // pixel.
    std::istringstream in(Sh(std::string(SWATCHLY_WAYLAND_TOOLS) + "/grab " + std::to_string(x) + " " +
                             std::to_string(y) + " " + std::to_string(w) + " " + std::to_string(h)));
    int dw = 0, dh = 0;
    in >> dw >> dh;
    std::vector<Rgb> pixels;
    std::string p;
    while (in >> p) {
        // FF8040 becomes 255, 128, 64.
        const unsigned v = static_cast<unsigned>(std::stoul(p, nullptr, 16));
        pixels.push_back(Rgb{static_cast<int>(v >> 16), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)});
    }
    // Guards against missing or cut-off output: at scale 2, a 10 by 10 rectangle must bring 20 *
    // 20 = 400 pixels.
    if (dw <= 0 || pixels.size() != static_cast<std::size_t>(dw) * dh)
        throw std::runtime_error("the grab gave no picture");
    if (deviceW)
        *deviceW = dw;
    return pixels;
}

void Compositor::Command(const std::string& command) const
{
    for (const fs::directory_entry& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().rfind("sway-ipc.", 0) == 0) {
            Sh("swaymsg -s " + Quote(e.path().string()) + " " + Quote(command) + " >/dev/null");
            return;
        }
    throw std::runtime_error("no sway to command");
}

// ---- Colours, Pointer ----

Colours::Colours(const Compositor& desktop, int x, int y, int width, int height, int scale)
    : tool_(desktop.Tool("colours", {std::to_string(width), std::to_string(height), std::to_string(scale)}))
{
    // The window has to exist before the move below, which finds it by its app_id. The config
    // makes it floating, so that it can be put at an exact position.
    if (tool_->Line() != "ready")
        throw std::runtime_error("the window of known colours did not come up");
    desktop.Command("[app_id=\"swatchly-colours\"] move position " + std::to_string(x) + " " + std::to_string(y));
}

static std::string HexDigits(Rgb c)
{
    char s[8];
    // The masks hold each part to two digits, so six digits and the ending null fit into s.
    std::snprintf(s, sizeof s, "%02X%02X%02X", c.r & 0xFF, c.g & 0xFF, c.b & 0xFF);
    return s;
}

// Fill and Rect send without reading an answer; Show alone waits, so a test calls it after its
// drawing commands and before it looks at the desktop.
void Colours::Fill(Rgb colour) { tool_->Send("fill " + HexDigits(colour)); }
void Colours::Rect(int x, int y, int w, int h, Rgb colour)
{
    tool_->Send("rect " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                std::to_string(h) + " " + HexDigits(colour));
}
void Colours::Show()
{
    if (!tool_->Ask("show", "shown"))
        throw std::runtime_error("the window of known colours was not shown");
}

// The tool is told the desktop's logical size, the same units Move uses: a 1280 wide output at
// scale 2 counts as 640.
Pointer::Pointer(const Compositor& desktop)
    : tool_(desktop.Tool("pointer", {std::to_string(desktop.Width()), std::to_string(desktop.Height())}))
{
    if (tool_->Line() != "ready")
        throw std::runtime_error("the pointer did not come up");
}
void Pointer::Move(int x, int y)
{
    if (!tool_->Ask("move " + std::to_string(x) + " " + std::to_string(y)))
        throw std::runtime_error("the pointer did not move");
}
void Pointer::Down()
{
    if (!tool_->Ask("down"))
        throw std::runtime_error("the button did not go down");
}
void Pointer::Up()
{
    if (!tool_->Ask("up"))
        throw std::runtime_error("the button did not come up");
}
void Pointer::Click(int x, int y)
{
    Move(x, y);
    Down();
    Up();
}

// ---- Program ----

Program::Program(const Compositor& desktop, std::map<std::string, std::string> env) : desktop_(desktop)
{
    dir_ = xtest::TempDir();
    fs::create_directories(dir_ + "/config");
    fs::create_directories(dir_ + "/run");
    chmod((dir_ + "/run").c_str(), 0700);
    pid_ = fork();
    if (pid_ == 0) {
        // Later settings win: the desktop's displays, then private folders for settings and
        // runtime files, then whatever the test passes in env.
        for (const auto& [k, v] : desktop.Environment())
            setenv(k.c_str(), v.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), 1);
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        const int err = open((dir_ + "/stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(err, 2);
        execl(SWATCHLY_BINARY, "swatchly", static_cast<char*>(nullptr));
        _exit(127);
    }
    // --sync makes xdotool wait for a visible window that matches both the pid and the class, and
    // timeout bounds that wait. StartWait is in milliseconds, timeout takes seconds.
    const std::string found = desktop.Sh("timeout " + std::to_string(xtest::StartWait / 1000) +
                                         " xdotool search --sync --all --onlyvisible --pid " + std::to_string(pid_) +
                                         " --class swatchly");
    window_ = found.substr(0, found.find('\n'));
    if (window_.empty()) {
        // Read before the folder is removed, since the program's messages lie in it. The
        // destructor will not run after the throw, so the cleaning up is done here.
        const std::string err = Stderr();
        Stop(pid_, false);
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
        throw std::runtime_error("the program's window did not appear within " +
                                 std::to_string(xtest::StartWait / 1000) + " s: " + err);
    }
}

Program::~Program()
{
    // Once WaitExit has collected the program, its pid may belong to another process and must not
    // be signalled.
    if (status_ == -1)
        Stop(pid_, false);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
}

xtest::Geometry Program::Window() const
{
    // The compositor places the window after it is mapped: it is where it stays.
    xtest::Geometry last{-1, -1, 0, 0};
    auto now = [&] {
        std::istringstream in(desktop_.Sh("xdotool getwindowgeometry --shell " + window_));
        xtest::Geometry g;
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string k = line.substr(0, eq);
            const int v = std::atoi(line.c_str() + eq + 1);
            if (k == "X")
                g.x = v;
            else if (k == "Y")
                g.y = v;
            else if (k == "WIDTH")
                g.width = v;
            else if (k == "HEIGHT")
                g.height = v;
        }
        return g;
    };
    int same = 0;
    xtest::WaitFor(
        [&] {
            const xtest::Geometry g = now();
            // The place counts as final after ten readings in a row that match the one before; any
            // change starts the count again. If it never settles within 5 seconds, the last
            // reading is returned.
            same = (g.x == last.x && g.y == last.y && g.width == last.width) ? same + 1 : 0;
            last = g;
            return same >= 10;
        },
        5000);
    return last;
}

int Program::WaitExit(int milliseconds)
{
    // A child's status can be collected only once, so it is kept for later calls. After a time-out
    // status_ is still -1 and another call waits again.
    if (status_ == -1)
        status_ = Reap(pid_, milliseconds);
    return status_;
}

std::string Program::Stderr() const { return Slurp(dir_ + "/stderr"); }

} // namespace wayland
