// Command lines on a system without the platform's shell program: its name stands for the system's
// opener, started from an argument vector, never through a shell.
#include "toolkit/Controls.h"
#include "toolkit/Error.h"
#include "toolkit/core/Backend.h"

namespace toolkit {

std::vector<std::string> CommandArguments(const std::string& commandLine)
{
    const std::size_t space = commandLine.find(' ');
    std::string program = commandLine.substr(0, space);
    if (program == "Explorer")
        program = "xdg-open";
    std::vector<std::string> arguments{program};
    if (space != std::string::npos && space + 1 < commandLine.size())
        arguments.push_back(commandLine.substr(space + 1));
    return arguments;
}

double Shell(const std::string& commandLine, int)
{
    const std::vector<std::string> arguments = CommandArguments(commandLine);
    if (arguments[0].empty() || !backend::Launch(arguments))
        Raise(53, "Shell", "File not found: " + arguments[0]);
    return 1;
}

} // namespace toolkit
