/*
 * Runs Windows programs under Wine in a throwaway prefix and reports what they printed, how they
 * ended and what they left in the registry. The WinePrefix constructor sets environment variables
 * of the whole test process, and later commands and programs inherit them, so a prefix must exist
 * before a program is started and must outlive it. Output goes through files in the prefix's
 * folder. Settings are changed with reg while the server runs, or in the registry's file between
 * the server's end and its restart.
 */
#include "WineSession.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace winetest {

using xtest::Sh;

namespace {

// The quotes are part of the text: inside them the shell keeps the backslashes, which it would
// drop from a bare word.
const char* const SettingsKey = "\"HKLM\\Software\\Norvane\\Swatchly\"";

// A file that cannot be opened reads as empty, so Opened answers "" until the opener has run once.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The shell's convention for a death by signal: SIGKILL, 9, becomes 137.
int StatusOf(int st) { return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st); }

} // namespace

pid_t Spawn(const std::vector<std::string>& argv, const std::string& outputPath)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = outputPath.empty() ? open("/dev/null", O_WRONLY)
                                           : open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both descriptors share one open file and so one offset: errors and output follow each
        // other instead of overwriting.
        dup2(out, 1);
        dup2(out, 2);
        xtest::Exec(argv);
    }
    return pid;
}

WinePrefix::WinePrefix()
{
    dir_ = xtest::TempDir();
    prefix_ = dir_ + "/prefix";
    // The status is printed after anything cp said, so only a silent success gives exactly "0\n".
    if (Sh("cp -a '" SWATCHLY_WINE_TEMPLATE "/prefix' '" + prefix_ + "' 2>&1; echo $?") != "0\n")
        throw std::runtime_error("cannot copy the run's Wine prefix (made by the wine_prefix test)");
    std::filesystem::create_directories(dir_ + "/bin");
    const std::string opener = dir_ + "/bin/xdg-open";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << dir_ << "/opened'\n";
    // Without the execute bit the search of PATH would pass over the script.
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    setenv("WINEPREFIX", prefix_.c_str(), 1);
    setenv("HOME", dir_.c_str(), 1);
    // Keeps Wine's own debug messages out of the output files the tests read.
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
    const char* path = std::getenv("PATH");
    setenv("PATH", (dir_ + "/bin:" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
    // Wine's server outlives the commands that start it: it must not hold their output pipe open.
    Sh("wineserver -p </dev/null >/dev/null 2>&1");
}

WinePrefix::~WinePrefix()
{
    // Wine finds a prefix's server by the folder's inode, which a later test's prefix may be given: one
    // left running would serve that test. Said, and killed, when it does not end.
    if (!Settle()) {
        std::fprintf(stderr, "Wine's server of %s did not end within 30 s: killed\n", prefix_.c_str());
        Sh("wineserver -k9 2>/dev/null; timeout 10 wineserver -w 2>/dev/null");
    }
    // With an error code the removal does not throw, which would end the process from a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string WinePrefix::Run(const std::string& command, int* status) const
{
    // Through a file: a Wine process left running must not hold the pipe that Sh reads open.
    const std::string out = dir_ + "/command-output";
    // The redirections bind to the last command in the text, so a list of commands needs
    // parentheses around it.
    Sh(command + " </dev/null >'" + out + "' 2>&1", status);
    return ReadFile(out);
}

std::string WinePrefix::Reg(const std::string& arguments, int* status) const
{
    return Run("wine reg " + arguments + " /reg:32", status);
}

std::string WinePrefix::Setting(const std::string& name) const
{
    int status = 0;
    const std::string out = Reg(std::string("query ") + SettingsKey + " /v " + name, &status);
    if (status != 0)
        return {};
    // "    Name    REG_SZ    data\r\n"
    const std::string lead = "    " + name + "    ";
    // The spaces on both sides keep a name from matching inside a longer one.
    const std::size_t at = out.find(lead);
    if (at == std::string::npos)
        return {};
    std::string rest = out.substr(at + lead.size());
    rest = rest.substr(0, rest.find_first_of("\r\n"));
    // "REG_SZ    True" has its gap at 6: the type is the first 6 characters, the data starts at
    // 10, and the answer is "REG_SZ True".
    const std::size_t gap = rest.find("    ");
    return gap == std::string::npos ? rest : rest.substr(0, gap) + " " + rest.substr(gap + 4);
}

// The data stands between double quotes in a shell command, where $, backquotes and backslash
// escapes still work. /f overwrites without the question that the empty input could not answer.
void WinePrefix::SetSetting(const std::string& name, const std::string& type, const std::string& data) const
{
    int status = 0;
    const std::string out =
        Reg(std::string("add ") + SettingsKey + " /v " + name + " /t " + type + " /d \"" + data + "\" /f", &status);
    if (status != 0)
        throw std::runtime_error("reg add failed: " + out);
}

void WinePrefix::SetRawSetting(const std::string& line) const
{
    // A running server holds the registry in memory and would write it over the edited file as it
    // ends.
    if (!Settle())
        throw std::runtime_error("Wine did not end before the registry file was written");
    const std::string file = prefix_ + "/system.reg";
    std::string text = ReadFile(file);
    const std::string header = "\n[Software\\\\Norvane\\\\Swatchly]";
    std::size_t at = text.find(header);
    if (at == std::string::npos) {
        text += header + " 0\n";
        at = text.size() - 1;
    } else {
        at = text.find('\n', at + 1) + 1;
        // The key's time line stays directly under its header; the value goes in after it.
        if (text.compare(at, 6, "#time=") == 0)
            at = text.find('\n', at) + 1;
    }
    text.insert(at, line + "\n");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // new server loads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    Sh("wineserver -p </dev/null >/dev/null 2>&1");
}

// Ends the prefix's Wine processes rather than waiting for them to finish, so a program still
// running goes down too. The timeout command answers 124 when the time runs out, which gives
// false.
bool WinePrefix::Settle(int seconds) const
{
    // The server persists while Wine processes run and ends a few seconds after the last; it writes
    // the registry out as it ends.
    Sh("wineserver -k 2>/dev/null");
    int status = 0;
    Sh("timeout " + std::to_string(seconds) + " wineserver -w", &status);
    return status == 0;
}

std::string WinePrefix::SystemRegistryFile() const { return ReadFile(prefix_ + "/system.reg"); }

std::string WinePrefix::Opened() const { return ReadFile(dir_ + "/opened"); }

WineProgram::WineProgram(const WinePrefix& prefix, const std::string& exe, const std::string& desktop)
{
    outputPath_ = prefix.Dir() + "/program-output";
    pid_ = desktop.empty() ? Spawn({"wine", exe}, outputPath_)
                           : Spawn({"wine", "explorer", "/desktop=" + desktop, exe}, outputPath_);
    // The search blocks until a visible window appears; StartWait is in milliseconds, timeout
    // takes seconds. Of several windows found, the first is taken.
    const std::string found = Sh("timeout " + std::to_string(xtest::StartWait / 1000) +
                                 " xdotool search --sync --onlyvisible --classname swatchly.exe");
    window_ = found.substr(0, found.find('\n'));
    // Running comes before status_ is read, since it is what collects the status.
    if (window_.empty())
        throw std::runtime_error("the program's window did not appear: " +
                                 (Running() ? "none was shown within " + std::to_string(xtest::StartWait / 1000) + " s"
                                            : "Wine ended with status " + std::to_string(status_)) +
                                 "; it said: " + Output());
}

WineProgram::~WineProgram()
{
    // False here means the process was already reaped, and its pid may belong to another by now.
    if (Running()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

xtest::Geometry WineProgram::WindowGeometry() const { return xtest::GeometryOf(window_); }

void WineProgram::ClickAt(int x, int y) const { xtest::ClickIn(window_, x, y); }

bool WineProgram::Running()
{
    // A status of -1 stands for "not ended yet"; real ones are never negative. A child can be
    // reaped only once, so the status is kept for later calls.
    if (status_ != -1 || pid_ <= 0)
        return false;
    int st;
    if (waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = StatusOf(st);
        return false;
    }
    return true;
}

int WineProgram::WaitExit(int milliseconds)
{
    xtest::WaitFor([this] { return !Running(); }, milliseconds);
    // Asked once more, for an end that came just after the last poll.
    return Running() ? -1 : status_;
}

std::string WineProgram::Output() const { return ReadFile(outputPath_); }

int RunConsoleProgram(const WinePrefix& prefix, const std::string& exe, std::string* output)
{
    const std::string path = prefix.Dir() + "/console-output";
    const pid_t pid = Spawn({"wine", exe}, path);
    // Bounded, well inside the test's own limit, so that one which hangs says so with what it printed.
    const int limit = 120;
    int st = 0;
    // The poll that sees the end also reaps the child, so only the timeout path waits again.
    const bool ended = xtest::WaitFor([&] { return waitpid(pid, &st, WNOHANG) == pid; }, limit * 1000);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &st, 0);
    }
    if (output)
        *output = (ended ? "" : exe + " did not end within " + std::to_string(limit) + " s: killed; it printed:\n") +
                  ReadFile(path);
    // A killed program gives -1, not the 137 its signal would make.
    return ended ? StatusOf(st) : -1;
}

} // namespace winetest
