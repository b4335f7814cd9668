/*
 * Sorts the arguments into help, version or refusal, and either writes the answer to the stream it
 * was given or tells the caller to carry on. Parsing finishes before anything goes to out, so a
 * refused command line leaves only the error text on err.
 */
#include "toolkit/qt/CommandLine.h"
#include "SwatchlyIdentity.h"

#include <ostream>
#include <string_view>

namespace toolkit::qt {

namespace {
void Usage(std::ostream& out)
{
    out << "Usage: " SWATCHLY_COMMAND " [OPTION]\n"
           "A colour picker: press on the preview swatch and drag the pointer anywhere on the screen;\n"
           "the colour under the pointer is shown as three decimal numbers or as #RRGGBB.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "  -V, --version  show the version and exit\n"
           "\n"
           "Settings are kept in $XDG_CONFIG_HOME/" SWATCHLY_SETTINGS_FOLDER
           "/registry.reg (~/.config/" SWATCHLY_SETTINGS_FOLDER "/registry.reg).\n"
           "See " SWATCHLY_COMMAND "(1).\n";
}
} // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, std::ostream& out, std::ostream& err)
{
    // Every argument is looked at first: one the program does not know wins over --help.
    bool help = false, version = false;
    // Starts past the program's own name; with no further arguments the loop does nothing and the
    // result is nullopt.
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
            continue;
        }
        if (arg == "-V" || arg == "--version") {
            version = true;
            continue;
        }
        // An empty argument has no first character to test and is reported as unexpected; a lone
        // "-" counts as an unknown option.
        if (!arg.empty() && arg[0] == '-')
            err << SWATCHLY_COMMAND ": unknown option '" << arg << "'\n";
        else
            err << SWATCHLY_COMMAND ": unexpected argument '" << arg << "'\n";
        err << "Try '" SWATCHLY_COMMAND " --help' for more information.\n";
        return 2;
    }
    // Help wins when both flags were given, whatever their order.
    if (help)
        Usage(out);
    else if (version)
        out << SWATCHLY_COMMAND " " SWATCHLY_VERSION "\n";
    else
        return std::nullopt;
    return 0;
}

} // namespace toolkit::qt
