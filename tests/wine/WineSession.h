// The Windows program for real under Wine, on the real-X harness's private X server: a Wine prefix and
// home of its own for each test (copied from the one the run made), Wine's server started and stopped,
// a window manager, the registry read and written with Wine's own reg.
#pragma once

#include "XSession.h"

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace winetest {

// The window manager (xtest::WindowManager) matters here too: Wine hands a managed window's state to
// it, and without one Wine waits on hiding a window.

class WinePrefix {
public:
    // Copies the run's prefix into a new temporary folder and points WINEPREFIX and HOME there.
    WinePrefix();
    // Stops Wine's server and every Wine process of the prefix, then removes the folder.
    ~WinePrefix();
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;

    const std::string& Dir() const { return dir_; }
    const std::string& Prefix() const { return prefix_; }

    // Runs a shell command (Wine's own, say) in the prefix; returns its output.
    std::string Run(const std::string& command, int* status = nullptr) const;
    // Wine's reg on the program's (32-bit) view of the registry; returns its output.
    std::string Reg(const std::string& arguments, int* status = nullptr) const;
    // A value of the settings key as reg shows it ("REG_SZ 7680"), or empty when it is missing.
    std::string Setting(const std::string& name) const;
    void SetSetting(const std::string& name, const std::string& type, const std::string& data) const;
    // A value of the settings key written into the registry's file as Wine keeps it ("\"Zoom\"=hex(1):46,00"),
    // for data no tool of Wine's stores (reg and regedit end every text with a NUL). Settles first.
    void SetRawSetting(const std::string& line) const;
    // Waits until every Wine process of the prefix has ended and the server has written the registry
    // to the prefix's files; false if that did not happen in time.
    bool Settle(int seconds = 30) const;
    // What the system registry file of the prefix holds (read after Settle).
    std::string SystemRegistryFile() const;
    // Command lines the system opener was started with, one a line (a recording xdg-open is first on
    // PATH).
    std::string Opened() const;

private:
    std::string dir_, prefix_;
};

// The program started with wine; its main window found on the X server.
class WineProgram {
public:
    // In a Wine desktop of its own ("name,WIDTHxHEIGHT") when desktop is given: a screen whose size a
    // program may change under the running one.
    explicit WineProgram(const WinePrefix& prefix, const std::string& exe = SWATCHLY_WINDOWS_EXE,
                         const std::string& desktop = "");
    ~WineProgram();
    WineProgram(const WineProgram&) = delete;
    WineProgram& operator=(const WineProgram&) = delete;

    const std::string& Window() const { return window_; }
    xtest::Geometry WindowGeometry() const;
    // A click at a point of the window, in pixels from its top-left corner.
    void ClickAt(int x, int y) const;
    // Waits for the program to end; its exit status, or -1 if it did not end in time.
    int WaitExit(int milliseconds = 15000);
    bool Running();
    std::string Output() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string window_;
    std::string outputPath_;
};

// Starts a program with its standard output and error into a file (none: thrown away); its pid.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath);

// Runs a Windows console program under wine in the prefix; its exit status (-1 when it did not end within
// two minutes and was killed), output into *output.
int RunConsoleProgram(const WinePrefix& prefix, const std::string& exe, std::string* output);

} // namespace winetest
