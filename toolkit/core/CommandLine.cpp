/*
 * Turns the argument vector into an Options value or an exit status. ReadCommandLine walks the
 * arguments in order, and the first bad one ends the walk through Refuse, which explains itself on
 * err and yields 2. Only after a walk without refusals are help, version and the pairing of
 * options with --pick looked at, in that order. FormNamed and Usage work from the same list of
 * forms, so the help names the words the parser accepts.
 */
#include "toolkit/core/CommandLine.h"
#include "SwatchlyIdentity.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string_view>

namespace toolkit {

namespace {
void Usage(std::ostream& out, const std::vector<std::string>& forms, const std::string& settings)
{
    out << "Usage: " SWATCHLY_COMMAND " [OPTION]\n"
           "       " SWATCHLY_COMMAND " --pick [--format FORM] [--copy]\n"
           "A colour picker: press on the preview swatch and drag the pointer anywhere on the screen;\n"
           "the colour under the pointer is shown as three decimal numbers or as #RRGGBB.\n"
           "\n"
           "  -h, --help       show this help and exit\n"
           "  -V, --version    show the version and exit\n"
           "  --pick           pick one colour anywhere on the screen, with no window beforehand: a click\n"
           "                   takes the pixel under the pointer (the arrow keys move it, Shift by 10;\n"
           "                   + and - or the wheel zoom the loupe), Escape or a right click cancels.\n"
           "                   Prints the colour on one line and exits 0; cancelled, prints nothing and\n"
           "                   exits 1; when the screen cannot be read, says why and exits 2\n"
           "  --format FORM    print it as FORM:";
    // The forms' words wrapped under the option's text.
    std::size_t column = 36;
    // column counts the characters already on the line: 36 is the length of the --format text
    // above and 18 the indent of a continued line, so they must change with that text. At column
    // 72, a six-letter word with its comma and leading space would make 80, so it wraps.
    for (std::size_t i = 0; i < forms.size(); ++i) {
        const std::string word = forms[i] + (i + 1 < forms.size() ? "," : "");
        if (column + 1 + word.size() > 79) {
            out << "\n                  ";
            column = 18;
        }
        out << ' ' << word;
        column += 1 + word.size();
    }
    out << "\n"
           "  --copy           copy it to the clipboard too\n"
           "\n"
        << settings;
}

int Refuse(std::ostream& err, const std::string& why)
{
    err << SWATCHLY_COMMAND ": " << why << "\n"
        << "Try '" SWATCHLY_COMMAND " --help' for more information.\n";
    return 2;
}

std::optional<int> FormNamed(std::string_view word, const std::vector<std::string>& forms)
{
    // The comparison takes both ends of both words, so a mere prefix of a form does not match.
    for (std::size_t i = 0; i < forms.size(); ++i)
        if (std::equal(word.begin(), word.end(), forms[i].begin(), forms[i].end(), [](char a, char b) {
                // tolower needs a value that fits unsigned char, and a plain char may be negative.
                return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
            }))
            return static_cast<int>(i);
    return std::nullopt;
}
} // namespace

std::optional<int> ReadCommandLine(int argc, char** argv, const std::vector<std::string>& forms,
                                   const std::string& settings, Options& options, std::ostream& out, std::ostream& err)
{
    // Every argument is looked at first: one the program does not know wins over --help.
    bool help = false, version = false, formGiven = false;
    // Nothing from an earlier call survives; after a refusal, options may be partly filled.
    options = Options{};
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            help = true;
        } else if (arg == "-V" || arg == "--version") {
            version = true;
        } else if (arg == "--pick") {
            options.pick = true;
        } else if (arg == "--copy") {
            options.copy = true;
        } else if (arg == "--format" || arg.starts_with("--format=")) {
            std::string_view word;
            if (arg == "--format") {
                if (i + 1 >= argc)
                    return Refuse(err, "option '--format' needs a form");
                // The next argument is taken as the word whatever it looks like, so "--format
                // --copy" looks up "--copy" as a form.
                word = argv[++i];
            } else {
                // 9 is the length of "--format=".
                word = arg.substr(9);
            }
            const std::optional<int> form = FormNamed(word, forms);
            if (!form)
                return Refuse(err, "unknown form '" + std::string(word) + "' for --format");
            // When --format is repeated, the last one wins.
            options.form = *form;
            formGiven = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Refuse(err, "unknown option '" + std::string(arg) + "'");
        } else {
            return Refuse(err, "unexpected argument '" + std::string(arg) + "'");
        }
    }
    if (help) {
        Usage(out, forms, settings);
        return 0;
    }
    if (version) {
        out << SWATCHLY_COMMAND " " SWATCHLY_VERSION "\n";
        return 0;
    }
    // Comes after the help and version exits, so "--copy --help" still shows the help.
    if (!options.pick && (options.copy || formGiven))
        return Refuse(err, std::string("option '") + (options.copy ? "--copy" : "--format") + "' goes with --pick");
    return std::nullopt;
}

} // namespace toolkit
