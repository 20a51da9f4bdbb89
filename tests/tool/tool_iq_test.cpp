// The tool on IQ recordings, run as a user runs it: each recording shows the
// ensemble its FIC stream shows, with the signal's figures in the closing
// lines and in JSON; raw formats told by suffix or --iq-format, WAV by its
// header; noise, a tone, silence and a wrong WAV refused in one line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "support/tool_process.h"
#include "tool/json_check.h"

namespace fs = std::filesystem;
using namespace tool_process;

namespace {

const std::string kDataDir = ENSCAN_TEST_DATA_DIR;
const std::string kSharedRadio = ENSCAN_SHARED_RADIO_DIR;
constexpr uint32_t kRate = 2048000;

std::string Excerpt(const char *suffix) { return kDataDir + "/radio/announce-excerpt" + suffix; }

// The report without what only an IQ recording has (its name in the first
// line and the signal's lines) and without what only a FIC file has: the
// switching of clusters no service lists, which the tool reads from the
// run's FIBs played a second time, and an IQ recording plays a second time
// only for --figs.
std::string EnsembleOnly(std::string table) {
    table = std::regex_replace(table, std::regex("^MCI of [^,]*,"), "MCI of X,");
    table = std::regex_replace(table, std::regex("\nSignal: [^\n]*\nFrames: [^\n]*\n"), "");
    table = std::regex_replace(
        table, std::regex("\n\nAnnouncement switching \\(FIG 0/19\\) of clusters no service lists\n(  [^\n]*\n)*"), "\n");
    return table;
}

std::vector<uint8_t> Bytes(const std::string &text) { return {text.begin(), text.end()}; }

void Put32(std::vector<uint8_t> *out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t> *out, uint16_t v) {
    out->push_back(static_cast<uint8_t>(v));
    out->push_back(static_cast<uint8_t>(v >> 8));
}

// A two-channel 8-bit PCM WAV file around u8 IQ samples.
std::vector<uint8_t> Wav(const std::vector<uint8_t> &samples, uint32_t rate) {
    std::vector<uint8_t> out = Bytes("RIFF");
    Put32(&out, static_cast<uint32_t>(36 + samples.size()));
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    Put32(&out, 16);
    Put16(&out, 1);        // PCM
    Put16(&out, 2);        // I and Q
    Put32(&out, rate);
    Put32(&out, rate * 2); // bytes per second
    Put16(&out, 2);        // block align
    Put16(&out, 8);        // bits per sample
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    Put32(&out, static_cast<uint32_t>(samples.size()));
    out.insert(out.end(), samples.begin(), samples.end());
    return out;
}

std::vector<uint8_t> ReadBytes(const std::string &path) { return Bytes(ReadFile(path)); }

} // namespace

// Every shared recording (modes I to IV, and one with a realistic receiver's
// impairments) shows exactly the ensemble of its FIC stream.
TEST(ToolIq, SharedRecordingsShowTheEnsembleOfTheirFic) {
    struct Case {
        const char *name;
        int mode;
    };
    const Case cases[] = {{"basic", 1}, {"basic-realistic", 1}, {"announce", 2}, {"mode3", 3}, {"mode4", 4}};
    if (!fs::exists(kSharedRadio + "/basic.cu8")) GTEST_SKIP() << "no IQ recordings in " << kSharedRadio;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string iq = Native(kSharedRadio + "/" + c.name + ".cu8");
        const ToolRun fromIq = RunEnscan("scan \"" + iq + "\"");
        const ToolRun fromFic = RunEnscan("scan \"" + Native(kSharedRadio + "/" + c.name + ".fic") + "\"");
        ASSERT_EQ(fromIq.exitCode, 0) << fromIq.err;
        ASSERT_EQ(fromFic.exitCode, 0) << fromFic.err;
        EXPECT_EQ(EnsembleOnly(fromIq.out), EnsembleOnly(fromFic.out));
        static const char *const kModes[] = {"", "I", "II", "III", "IV"};
        EXPECT_NE(fromIq.out.find(std::string("\nSignal: mode ") + kModes[c.mode] + ","), std::string::npos)
            << fromIq.out;

        const ToolRun json = RunEnscan("scan \"" + iq + "\" --format json");
        ASSERT_EQ(json.exitCode, 0) << json.err;
        EXPECT_TRUE(JsonSyntaxCheck::Valid(json.out));
        EXPECT_NE(json.out.find("\"recording_format\": \"iq\""), std::string::npos);
        EXPECT_NE(json.out.find("\"mode\": " + std::to_string(c.mode)), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"sync_losses\": 0"), std::string::npos) << json.out;
    }
}

// The excerpt in the repository, as raw u8 under its suffix, under another
// name with --iq-format, with a cut last sample, on standard input, and
// wrapped in a WAV header: always the FIBs of its FIC excerpt.
TEST(ToolIq, ExcerptInEveryFormOfInput) {
    const std::vector<uint8_t> samples = ReadBytes(Excerpt(".cu8"));
    ASSERT_FALSE(samples.empty());
    const ToolRun truth = RunEnscan("scan " + Quote(Excerpt(".fic")) + " --count 15");
    ASSERT_EQ(truth.exitCode, 0) << truth.err;

    const fs::path dir = ScratchDir();
    WriteFile(dir / "excerpt.raw", samples);
    std::vector<uint8_t> odd = samples;
    odd.push_back(0x80); // half a sample
    WriteFile(dir / "excerpt-odd.cu8", odd);
    WriteFile(dir / "excerpt.wav", Wav(samples, kRate));
    std::vector<uint8_t> lying = Wav(samples, kRate);
    for (size_t i : {4u, 40u}) lying[i] = lying[i + 1] = lying[i + 2] = lying[i + 3] = 0xFF; // as a recorder cut off leaves it
    WriteFile(dir / "excerpt-lying.wav", lying);

    struct Case {
        const char *what;
        std::string args;
        std::string stdinFile;
        const char *said; // the line on what was tolerated, or nullptr
    };
    const Case cases[] = {
        {"suffix", "scan " + Quote(Excerpt(".cu8")), "", nullptr},
        {"--iq-format", "scan " + Quote(dir / "excerpt.raw") + " --iq-format u8", "", nullptr},
        {"cut last sample", "scan " + Quote(dir / "excerpt-odd.cu8"), "", "the last byte (an incomplete sample) was left out"},
        {"standard input", "scan - --iq-format u8", Native(Excerpt(".cu8")), nullptr},
        {"WAV", "scan " + Quote(dir / "excerpt.wav"), "", nullptr},
        {"WAV whose lengths lie", "scan " + Quote(dir / "excerpt-lying.wav"), "", "WAV data length 0xFFFFFFFF"},
        {"mode forced", "scan " + Quote(Excerpt(".cu8")) + " --mode II", "", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = RunEnscan(c.args + " --count 15", c.stdinFile);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(EnsembleOnly(run.out), EnsembleOnly(truth.out));
        EXPECT_NE(run.out.find("Signal: mode II,"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("15 FIBs, 15 CRC-good"), std::string::npos) << run.out;
        // What was tolerated is said, in one line.
        if (c.said != nullptr) {
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
            EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        } else {
            EXPECT_TRUE(run.err.empty()) << run.err;
        }
    }
}

// Samples that hold no DAB signal, or a file that cannot be IQ at this
// rate: one line and status 2, in the words of the problem.
TEST(ToolIq, NoSignalIsRefusedInOneLine) {
    const fs::path dir = ScratchDir();
    std::mt19937 random(7);
    std::vector<uint8_t> noise(2 * kRate); // 1 s
    std::normal_distribution<double> gauss(127.5, 32.0);
    for (uint8_t &b : noise) b = static_cast<uint8_t>(std::clamp(std::lround(gauss(random)), 0L, 255L));
    std::vector<uint8_t> tone(2 * kRate);
    for (size_t n = 0; n < tone.size() / 2; ++n) {
        const double phase = 2 * 3.14159265358979 * 0.01 * static_cast<double>(n);
        tone[2 * n] = static_cast<uint8_t>(std::lround(127.5 + 60 * std::cos(phase)));
        tone[2 * n + 1] = static_cast<uint8_t>(std::lround(127.5 + 60 * std::sin(phase)));
    }
    WriteFile(dir / "noise.cu8", noise);
    WriteFile(dir / "tone.cs8", tone); // read as signed: another kind of signal again
    WriteFile(dir / "silence.cu8", std::vector<uint8_t>(2 * kRate, 128));
    WriteFile(dir / "empty.cu8", std::vector<uint8_t>());
    WriteFile(dir / "fast.wav", Wav(ReadBytes(Excerpt(".cu8")), 2400000));

    struct Case {
        const char *file;
        const char *message;
    };
    const Case cases[] = {
        {"noise.cu8", "no DAB signal found in its 1.0 s of samples"},
        {"tone.cs8", "no DAB signal found in its 1.0 s of samples"},
        {"silence.cu8", "no DAB signal found in its 1.0 s of samples"},
        {"empty.cu8", "the recording is empty"},
        {"fast.wav", "2400000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const ToolRun run = RunEnscan("scan " + Quote(dir / c.file));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.empty()) << run.out;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

#if !defined(_WIN32)
// A FIFO whose writer never comes ends the open within --timeout.
TEST(ToolIq, FifoWithoutWriterEndsWithinTheTimeout) {
    const fs::path fifo = ScratchDir() / "no-writer.cu8";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const ToolRun run = RunEnscan("scan " + Quote(fifo) + " --timeout 300");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("no samples came within the time allowed"), std::string::npos) << run.err;
    fs::remove(fifo);
}
#endif

TEST(ToolIq, RadioOptionsAreChecked) {
    const ToolRun format = RunEnscan("scan x.cu8 --iq-format u16");
    EXPECT_EQ(format.exitCode, 2);
    EXPECT_NE(format.err.find("--iq-format is 'u8', 's8', 's16' or 'f32', not 'u16'"), std::string::npos) << format.err;
    const ToolRun mode = RunEnscan("watch x.cu8 --mode=5");
    EXPECT_EQ(mode.exitCode, 2);
    EXPECT_NE(mode.err.find("--mode is a transmission mode from 1 to 4"), std::string::npos) << mode.err;
}
