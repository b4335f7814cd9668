// The options every Linux program is expected to answer, read before anything needs a display.
#pragma once

#include <iosfwd>
#include <optional>

namespace toolkit::qt {

// Reads the command line. Returns the exit status when the program is to end at once (after --help or
// --version, 0; after an option it does not know, 2, with the reason on err), or nothing to run on.
std::optional<int> ReadCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err);

} // namespace toolkit::qt
