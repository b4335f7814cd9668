// The options a command-line user expects of any program, read before anything needs a display, and
// the one-shot pick's: the same on every system.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace toolkit {

struct Options {
    bool pick = false; // one colour picked anywhere on the screen, printed, and the program ends
    bool copy = false; // the picked colour goes to the clipboard too
    int form = -1;     // the form it is printed in, by its place among the forms; -1: the default
};

// Reads the command line; forms are the words --format takes, settings where the help says the settings
// are kept. Returns the exit status when the program
// is to end at once (after --help or --version, 0; after an option it does not know or a form it does
// not name, 2, with the reason on err), or nothing to run on, with options filled in.
std::optional<int> ReadCommandLine(int argc, char** argv, const std::vector<std::string>& forms,
                                   const std::string& settings, Options& options, std::ostream& out, std::ostream& err);

} // namespace toolkit
