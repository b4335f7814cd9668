// Command lines started by the system itself, as the program writes them: "Explorer " and an address.
#include "toolkit/Controls.h"
#include "toolkit/Error.h"
#include "toolkit/win32/Sys.h"

namespace toolkit {

double Shell(const std::string& commandLine, int windowStyle)
{
    const std::string program = commandLine.substr(0, commandLine.find(' '));
    if (program.empty() || !win32::sys::StartCommandLine(commandLine, windowStyle != vbHide))
        Raise(53, "Shell", "File not found: " + program);
    return 1;
}

} // namespace toolkit
