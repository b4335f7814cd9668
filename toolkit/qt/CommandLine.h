// The options every Linux program is expected to answer, read before anything needs a display, and
// the one-shot pick's.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace toolkit::qt {

struct Options {
    bool pick = false; // one colour picked anywhere on the screen, printed, and the program ends
    bool copy = false; // the picked colour goes to the clipboard too
    int form = -1;     // the form it is printed in, by its place among the forms; -1: the default
};

// Reads the command line; forms are the words --format takes. Returns the exit status when the program
// is to end at once (after --help or --version, 0; after an option it does not know or a form it does
// not name, 2, with the reason on err), or nothing to run on, with options filled in.
std::optional<int> ReadCommandLine(int argc, char** argv, const std::vector<std::string>& forms, Options& options,
                                   std::ostream& out, std::ostream& err);

} // namespace toolkit::qt
