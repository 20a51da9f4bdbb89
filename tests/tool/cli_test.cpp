// Parsing of the command line: accepted forms and the usage errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cli.h"

namespace {

TEST(ParseCommandLine, ScanWithEveryOption) {
    CliRequest r = ParseCommandLine({"scan", "--count", "96", "--timeout=1500", "x.fic", "--pace", "realtime",
                                     "--format=json", "--trace"});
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
    EXPECT_EQ(r.options.recording, "-");
    EXPECT_FALSE(r.options.count.has_value());
    EXPECT_FALSE(r.options.timeoutMs.has_value());
    EXPECT_EQ(r.options.pace, Pace::Fast);
    EXPECT_EQ(r.options.format, OutputFormat::Table);
    EXPECT_FALSE(r.options.trace);
}

// Options repeat (the last one counts), take "--name=value" with any text,
// and a value that looks like a number below zero.
TEST(ParseCommandLine, RepeatsInlineValuesAndSigns) {
    CliRequest scan = ParseCommandLine({"scan", "--count=5", "-", "--count", "7", "--ppm", "-12", "--gain=-1",
                                        "--channel", "12c", "--figs", "--figs"});
    ASSERT_EQ(scan.action, CliAction::Scan) << scan.error;
    EXPECT_EQ(scan.options.recording, "-");
    EXPECT_EQ(scan.options.count, 7);
    EXPECT_EQ(scan.options.radio.ppm, -12);
    EXPECT_EQ(scan.options.radio.gainTenthsDb, -10);
    EXPECT_EQ(scan.options.radio.channel, "12C");
    EXPECT_TRUE(scan.options.figs);

    CliRequest watch = ParseCommandLine({"watch", "x.fic", "--format=json", "--runs", "18446744073709551615",
                                         "--gone-after=7", "--verbose", "--mode", "III"});
    ASSERT_EQ(watch.action, CliAction::Watch) << watch.error;
    EXPECT_EQ(watch.watch.source, "x.fic");
    EXPECT_EQ(watch.watch.format, OutputFormat::Json);
    EXPECT_EQ(watch.watch.runs, UINT64_MAX);
    EXPECT_EQ(watch.watch.goneAfter, 7u);
    EXPECT_TRUE(watch.watch.verbose);
    EXPECT_EQ(watch.watch.radio.mode, 3);

    CliRequest band = ParseCommandLine({"bandscan", "rtl_tcp://h:1", "--channels=11D,12C", "--format", "json"});
    ASSERT_EQ(band.action, CliAction::Bandscan) << band.error;
    EXPECT_EQ(band.options.recording, "rtl_tcp://h:1");
    EXPECT_EQ(band.channels, "11D,12C");
    EXPECT_EQ(ParseCommandLine({"bandscan", "rtl_tcp://h:1"}).channels, "5A-13F");
}

TEST(ParseCommandLine, HelpAndVersion) {
    EXPECT_EQ(ParseCommandLine({"--help"}).action, CliAction::Help);
    EXPECT_EQ(ParseCommandLine({"scan", "x.fic", "--help"}).action, CliAction::Help);
    EXPECT_EQ(ParseCommandLine({"--version"}).action, CliAction::Version);
}

TEST(ParseCommandLine, UsageErrorsNameTheProblem) {
    struct Case {
        std::vector<std::string> args;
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
        {{"scan", "x.fic", "--count", "--trace"}, "not '--trace'"},
        {{"scan", "x.fic", "--figs=true"}, "unknown option '--figs=true'"},
        {{"scan", "x.fic", "--loud=3"}, "unknown option '--loud=3'"},
        {{"scan", "x.fic", "-5"}, "unknown option '-5'"},
        {{"scan", "x.fic", "--count", "5", "--count", "0"}, "not '0'"},
        {{"scan", "x.fic", "--mode", "V"}, "from 1 to 4 (or I to IV), not 'V'"},
        {{"watch"}, "watch needs a source"},
        {{"watch", "a.fic", "b.fic"}, "more than one source given ('a.fic' and 'b.fic')"},
        {{"watch", "x.fic", "--format", "table"}, "'text' or 'json', not 'table'"},
        {{"watch", "x.fic", "--runs", "0"}, "of at least 1, not '0'"},
        {{"watch", "x.fic", "--gone-after=1001"}, "from 1 to 1000"},
        {{"watch", "x.fic", "--require-complete"}, "unknown option '--require-complete'"},
        {{"bandscan", "--channels"}, "--channels needs a value"},
        {{"bandscan", "--channels", "5A"}, "bandscan needs a tuner"},
    };
    for (const Case &c : cases) {
        CliRequest r = ParseCommandLine(c.args);
        EXPECT_EQ(r.action, CliAction::UsageError) << c.keyWords;
        EXPECT_NE(r.error.find(c.keyWords), std::string::npos) << "error: " << r.error;
    }
}

TEST(HelpText, DocumentsTheOutputStreamsAndExitStatus) {
    std::string help = HelpText();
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
