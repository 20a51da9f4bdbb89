// Parsing of the command line: accepted forms and the usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli.h"

namespace {

// Passes argument lists straight to ParseCommandLine and checks the CliRequest that comes back:
// its action first, then the options or, for a usage error, words from its error text. The tests
// of HelpText search the help for words it has to contain. No test shares state with another, so
// they can run in any order.
TEST(ParseCommandLine, ScanWithEveryOption) {
    // Both ways of giving a value, "--count 96" and "--timeout=1500", are mixed, with options on
    // either side of the recording, so neither form nor position may matter.
    CliRequest r = ParseCommandLine({"scan", "--count", "96", "--timeout=1500", "x.fic", "--pace", "realtime",
                                     "--format=json", "--trace"});
    // The options are worth checking only after a successful parse, so a wrong action ends the
    // test here and prints the parser's error.
    ASSERT_EQ(r.action, CliAction::Scan) << r.error;
    EXPECT_EQ(r.options.recording, "x.fic");
    EXPECT_EQ(r.options.count, 96);
    EXPECT_EQ(r.options.timeoutMs, 1500);
    EXPECT_EQ(r.options.pace, Pace::Realtime);
    EXPECT_EQ(r.options.format, OutputFormat::Json);
    EXPECT_TRUE(r.options.trace);
}

TEST(ParseCommandLine, DefaultsLeaveTheLibrarysValues) {
    CliRequest r = ParseCommandLine({"scan", "-"});
    ASSERT_EQ(r.action, CliAction::Scan);
    // A lone "-" counts as the recording, whereas "-q" in the error table is an unknown option.
    EXPECT_EQ(r.options.recording, "-");
    // An empty optional tells "not given" apart from every number a user could pass.
    EXPECT_FALSE(r.options.count.has_value());
    EXPECT_FALSE(r.options.timeoutMs.has_value());
    EXPECT_EQ(r.options.pace, Pace::Fast);
    EXPECT_EQ(r.options.format, OutputFormat::Table);
    EXPECT_FALSE(r.options.trace);
}

TEST(ParseCommandLine, HelpAndVersion) {
    EXPECT_EQ(ParseCommandLine({"--help"}).action, CliAction::Help);
    // Help is chosen even when a complete scan command comes before it.
    EXPECT_EQ(ParseCommandLine({"scan", "x.fic", "--help"}).action, CliAction::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, CliAction::Version);
}

TEST(ParseCommandLine, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
        // A fragment of the expected message, so the wording around it can change without breaking
        // the row.
        const char *keyWords;
    } cases[] = {
        {{}, "no command"},
        {{"play", "x.fic"}, "unknown command 'play'"},
        {{"scan"}, "needs a recording"},
        {{"scan", "a.fic", "b.fic"}, "more than one recording"},
        {{"scan", "x.fic", "--frobnicate"}, "unknown option '--frobnicate'"},
        {{"scan", "x.fic", "-q"}, "unknown option '-q'"},
        {{"scan", "x.fic", "--count"}, "--count needs a value"},
        {{"scan", "x.fic", "--count", "0"}, "from 1 to 65535"},
        {{"scan", "x.fic", "--count", "65536"}, "from 1 to 65535"},
        {{"scan", "x.fic", "--count", "12x"}, "not '12x'"},
        {{"scan", "x.fic", "--timeout", "-5"}, "from 1 to 65535"},
        {{"scan", "x.fic", "--timeout="}, "from 1 to 65535"},
        {{"scan", "x.fic", "--pace", "slow"}, "'realtime' or 'fast'"},
        {{"scan", "x.fic", "--format"}, "--format needs a value"},
        {{"scan", "x.fic", "--format", "xml"}, "'table' or 'json'"},
        {{"scan", "x.fic", "--trace=yes"}, "unknown option"},
        {{"--version", "x"}, "takes no arguments"},
    };
    // The count rows step just outside the range, with 0 and 65536, and "12x" must not be read as
    // 12. An empty "--timeout=" gets the range message, while a "--count" with nothing after it is
    // told that it needs a value.
    for (const Case &c : cases) {
        CliRequest r = ParseCommandLine(c.args);
        EXPECT_EQ(r.action, CliAction::UsageError) << c.keyWords;
        EXPECT_NE(r.error.find(c.keyWords), std::string::npos) << "error: " << r.error;
    }
}

TEST(HelpText, DocumentsTheOutputStreamsAndExitStatus) {
    std::string help = HelpText();
    // EXPECT lets the loop go on, so one run names each missing word.
    for (const char *needle : {"--count", "--timeout", "--pace", "--format", "--trace", "standard error",
                               "standard output", "Exit status", "timed out"})
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
}

// Every kind of input the driver takes is named where RECORDING is.
TEST(HelpText, NamesEveryInput) {
    std::string help = HelpText();
    for (const char *needle : {"ETI-NI", "FIC stream", "EDI AF packets", "pcap", "pcapng", "standard input",
                               "tcp://HOST:PORT", "udp://[GROUP@][ADDR]:PORT", "PFT"})
        EXPECT_NE(help.find(needle), std::string::npos) << needle;
}

} // namespace
