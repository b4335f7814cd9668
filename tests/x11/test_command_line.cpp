// The options are answered before any display is looked at: the tests give the program one that
// does not exist, so a run that tried to open a window would fail instead.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {
struct Result {
    int status;
    std::string out;
};

// Arguments are fixed texts of the tests; stdout and stderr are read one at a time.
Result RunSwatchly(const std::string& arguments, bool errors)
{
    const std::string redirect = errors ? " 2>&1 >/dev/null" : " 2>/dev/null";
    const std::string command = "DISPLAY=:65000 '" SWATCHLY_BINARY "' " + arguments + redirect;
    Result r{-1, {}};
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    const int rc = pclose(p);
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    return r;
}
} // namespace

TEST(CommandLine, HelpAndVersionAnswerOnStdoutAndEndWithZero)
{
    for (const char* help : {"--help", "-h"}) {
        const Result r = RunSwatchly(help, false);
        EXPECT_EQ(r.status, 0) << help;
        EXPECT_EQ(r.out.rfind("Usage: swatchly", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("--version"), std::string::npos) << r.out;
        EXPECT_EQ(RunSwatchly(help, true).out, "") << help;
    }
    for (const char* version : {"--version", "-V"}) {
        const Result r = RunSwatchly(version, false);
        EXPECT_EQ(r.status, 0) << version;
        EXPECT_EQ(r.out, "swatchly " SWATCHLY_VERSION "\n");
    }
}

TEST(CommandLine, AnUnknownOptionOrArgumentIsRefusedWithStatusTwo)
{
    for (const char* wrong : {"--bogus", "-x", "--help=yes", "picture.png", "--version --bogus"}) {
        const Result err = RunSwatchly(wrong, true);
        EXPECT_EQ(err.status, 2) << wrong;
        EXPECT_NE(err.out.find("swatchly: "), std::string::npos) << wrong << ": " << err.out;
        EXPECT_NE(err.out.find("--help"), std::string::npos) << err.out;
        EXPECT_EQ(RunSwatchly(wrong, false).out, "") << wrong;
    }
}
