// The simulated driver given its recording through the environment, as the
// SDK's sample is run: a setting that cannot be followed must fail the
// registration at once, with one line naming the setting and the reason,
// so that ENSCAN_Initialize answers 0 instead of the run timing out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "demodsim.h"
#include "enscan.h"
#include "support/run_helpers.h"
#include "support/trace_capture.h"

namespace {

void SetVariable(const char *name, const std::string &value) {
#if defined(_WIN32)
    _putenv_s(name, value.c_str());
#else
    // The last argument replaces a value that is already set, as _putenv_s does on Windows.
    setenv(name, value.c_str(), 1);
#endif
}

void ClearVariable(const char *name) {
#if defined(_WIN32)
    _putenv_s(name, ""); // an empty value removes it
#else
    unsetenv(name);
#endif
}

// Every variable these tests set must be listed here, the misspelt one included: left behind, it
// would make later registrations fail as an unknown setting.
constexpr const char *kVariables[] = {"DEMODSIM_RECORDING", "DEMODSIM_PACE", "DEMODSIM_RECORDNG"};

class AutoPlay : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Used around each test and also between the cases inside one, so it has to work from any
    // state: nothing started, a refused registration or a finished run.
    static void Reset() {
        ENSCAN_StopFICParse();
        ENSCAN_DeInitialize();
        DEMODSIM_Stop();
        DEMODSIM_Close();
        DemodSimConfig config;
        DEMODSIM_DefaultConfig(&config);
        DEMODSIM_Configure(&config);
        for (const char *name : kVariables) ClearVariable(name);
    }
    // ENSCAN_Initialize with the library's trace and the standard error kept.
    int Initialize(std::string *stderrText, std::string *trace) {
        TraceCapture capture;
        ::testing::internal::CaptureStderr();
        // Both captures enclose just this call, so the texts hold what initialisation wrote and
        // nothing from the set-up before it.
        const int rc = ENSCAN_Initialize();
        *stderrText = ::testing::internal::GetCapturedStderr();
        *trace = capture.Text();
        return rc;
    }
};

std::filesystem::path TempFile(const char *name, const std::string &bytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the path is handed to the simulator.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

} // namespace

TEST_F(AutoPlay, SettingsThatCannotBeFollowedRefuseTheRegistration) {
    const std::filesystem::path empty = TempFile("enscan_autoplay_empty.fic", "");
    const std::filesystem::path odd = TempFile("enscan_autoplay_odd.fic", std::string(33, 'x'));
    const std::string missing = (std::filesystem::temp_directory_path() / "enscan_no_such_recording.fic").string();
    struct Case {
        const char *name;
        std::vector<std::pair<const char *, std::string>> variables;
        std::vector<std::string> mustSay; // all in the one line
    };
    // Each case sets its variables and lists fragments the message must contain. The misspelt case
    // leaves DEMODSIM_RECORDING unset, so the refusal has to come from the unknown name itself.
    const Case cases[] = {
        {"missing file", {{"DEMODSIM_RECORDING", missing}}, {missing, "no such file"}},
        {"relative path", {{"DEMODSIM_RECORDING", "tests/data/corpus/none.fic"}},
         {"tests/data/corpus/none.fic", "no such file", "a relative path, taken from "}},
        {"directory", {{"DEMODSIM_RECORDING", std::filesystem::temp_directory_path().string()}}, {"is a directory"}},
        {"empty file", {{"DEMODSIM_RECORDING", empty.string()}}, {empty.string(), "file is empty"}},
        {"nothing recognisable", {{"DEMODSIM_RECORDING", odd.string()}}, {odd.string(), "no ETI-NI frame"}},
        {"bad pace", {{"DEMODSIM_RECORDING", CorpusPath("basic.fic")}, {"DEMODSIM_PACE", "slow"}},
         {"DEMODSIM_PACE=\"slow\"", "neither fast nor realtime"}},
        {"misspelt name", {{"DEMODSIM_RECORDNG", CorpusPath("basic.fic")}},
         {"unknown setting DEMODSIM_RECORDNG", "DEMODSIM_RECORDING"}},
    };
    for (const Case &c : cases) {
        // Without this, settings would pile up: DEMODSIM_PACE=slow from the bad pace case would
        // still be set in the misspelt case after it.
        Reset();
        for (const auto &[name, value] : c.variables) SetVariable(name, value);
        std::string err, trace;
        EXPECT_EQ(Initialize(&err, &trace), 0) << c.name;
        // Searching backwards from position 0 can match only at the very start, so this tests for
        // a prefix.
        EXPECT_EQ(err.rfind("demodsim: ", 0), 0u) << c.name << ": " << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": one line: " << err;
        for (const std::string &part : c.mustSay)
            EXPECT_NE(err.find(part), std::string::npos) << c.name << ": \"" << part << "\" missing from " << err;
        // The library sees the refusal as a failed callback registration, and its own trace must
        // say so.
        EXPECT_NE(trace.find("Error: Fail to TUNDRV_SetFICCallBack()\n"), std::string::npos) << c.name;
        DemodSimStats stats;
        DEMODSIM_GetStats(&stats);
        // A refusal must leave nothing half done: no playback running, and no callback for a
        // delivery to reach.
        EXPECT_EQ(stats.running, 0) << c.name;
        EXPECT_EQ(DEMODSIM_Deliver(nullptr, 0, 1), DEMODSIM_E_NOCALLBACK) << c.name << ": no callback kept";
    }
    std::filesystem::remove(empty);
    std::filesystem::remove(odd);
}

TEST_F(AutoPlay, GoodSettingsPlayTheRecordingWithoutAWord) {
    const struct {
        // A null pace leaves DEMODSIM_PACE unset, which tests the default.
        const char *pace;
    } cases[] = {{nullptr}, {"fast"}, {"realtime"}};
    for (const auto &c : cases) {
        Reset();
        SetVariable("DEMODSIM_RECORDING", CorpusPath("basic.fic"));
        if (c.pace) SetVariable("DEMODSIM_PACE", c.pace);
        std::string err, trace;
        ASSERT_EQ(Initialize(&err, &trace), 1) << err;
        EXPECT_EQ(err.find("demodsim"), std::string::npos) << err;
        // The count is set between initialisation and the start of parsing. The test never opens
        // or starts the simulator itself: registration alone has to set the recording playing.
        uint16_t count = 24;
        ENSCAN_SetFICParseCnt(&count);
        ASSERT_EQ(ENSCAN_StartFICParse(), 1);
        MCI *mci = nullptr;
        EXPECT_EQ(PollMCI(&mci, 30000), ENSCAN_MCI_COMPLETE) << (c.pace ? c.pace : "default pace");
    }
}

TEST_F(AutoPlay, AnApplicationThatSteersTheSimulatorIsLeftAlone) {
    // The environment is not consulted once the application opened something.
    SetVariable("DEMODSIM_RECORDNG", "whatever");
    // Either variable would be enough to refuse the registration, as the first test shows, so the
    // answer 1 below proves that neither was followed.
    SetVariable("DEMODSIM_RECORDING", "no-such-file.fic");
    ASSERT_EQ(DEMODSIM_Open(CorpusPath("basic.fic").c_str()), DEMODSIM_OK);
    std::string err, trace;
    EXPECT_EQ(Initialize(&err, &trace), 1);
    EXPECT_EQ(err.find("demodsim"), std::string::npos) << err;
    DemodSimStats stats;
    DEMODSIM_GetStats(&stats);
    // Having opened the recording itself, the application also has to call DEMODSIM_Start, as the
    // corpus runs do.
    EXPECT_EQ(stats.running, 0) << "nothing starts by itself";
}
