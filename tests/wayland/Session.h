// A Wayland compositor of the tests' own, started headless with XWayland and stopped again: sway
// (which will not run as root: it runs as a throwaway user then, with a private runtime folder) or
// weston. Beside it the tools of tests/wayland/tools: a native window of known colours, a pointer,
// and a screen grab for the ground truth; and the real program under its XWayland.
#pragma once

#include "../x11/XSession.h"

#include <sys/types.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wayland {

using xtest::Rgb;

// A child process fed by lines on its standard input, answering by lines on its standard output.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    void Send(const std::string& line);
    // The next line it prints, or "" when none comes in time.
    std::string Line(int milliseconds = 5000);
    // Sends a command and waits for its answer; false when another (or none) came.
    bool Ask(const std::string& line, const std::string& answer = "ok");
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string buffered_;
};

struct Options {
    int width = 1280, height = 720;
    int scale = 1;
};

class Compositor {
public:
    enum class Kind { Sway, Weston };
    explicit Compositor(Kind kind, Options options = {});
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    const std::string& Wayland() const { return wayland_; }   // the socket, as WAYLAND_DISPLAY
    const std::string& XDisplay() const { return xDisplay_; } // its XWayland, as DISPLAY
    // The desktop in logical pixels: the X screen.
    int Width() const { return options_.width / options_.scale; }
    int Height() const { return options_.height / options_.scale; }
    std::map<std::string, std::string> Environment() const;
    // A shell command with this desktop's DISPLAY and WAYLAND_DISPLAY; its standard output. Only
    // fixed texts and numbers of the tests' own go in.
    std::string Sh(const std::string& command, int* status = nullptr) const;
    // A tool of tests/wayland/tools, started on this desktop.
    std::unique_ptr<Child> Tool(const std::string& name, const std::vector<std::string>& args) const;
    // What the compositor shows of a logical rectangle, in device pixels, row by row.
    std::vector<Rgb> Grab(int x, int y, int w, int h, int* deviceW = nullptr) const;
    Rgb PixelAt(int x, int y) const { return Grab(x, y, 1, 1)[0]; }
    std::string Clipboard() const { return Sh("timeout 5 xclip -o -selection clipboard 2>/dev/null"); }
    // Runs a sway command (sway only).
    void Command(const std::string& command) const;
    const std::string& Log() const { return log_; }
    pid_t Pid() const { return pid_; }

private:
    void RunAsUser(const std::vector<std::string>& argv, bool wait, pid_t* pid) const;
    // Waits for the compositor's socket and XWayland, and lets root's clients in.
    void Started();
    Kind kind_;
    Options options_;
    std::string dir_;
    std::string wayland_, xDisplay_;
    std::string log_;
    pid_t pid_ = -1;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

// A window of known colours: WIDTH x HEIGHT logical pixels at (x, y) (sway places it there), whose
// buffer holds scale device pixels for each logical one.
class Colours {
public:
    Colours(const Compositor& desktop, int x, int y, int width, int height, int scale = 1);
    // In the buffer's (device) pixels; shown at once, waiting until the compositor has it.
    void Fill(Rgb colour);
    void Rect(int x, int y, int w, int h, Rgb colour);
    void Show();

private:
    std::unique_ptr<Child> tool_;
};

// The seat's pointer, in logical pixels of the desktop.
class Pointer {
public:
    explicit Pointer(const Compositor& desktop);
    void Move(int x, int y);
    void Down();
    void Up();
    void Click(int x, int y);

private:
    std::unique_ptr<Child> tool_;
};

// The real program under the desktop's XWayland, with settings of its own.
class Program {
public:
    explicit Program(const Compositor& desktop, std::map<std::string, std::string> env = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    // Where its window is, once the compositor has placed it.
    xtest::Geometry Window() const;
    int WaitExit(int milliseconds = 5000);
    std::string Stderr() const;
    const std::string& WindowId() const { return window_; }
    pid_t Pid() const { return pid_; }

private:
    const Compositor& desktop_;
    pid_t pid_ = -1;
    std::string window_;
    std::string dir_;
    int status_ = -1;
};

using xtest::Decimal;
using xtest::Hex;

} // namespace wayland
