/*
 * Prepares what the benchmarks measure against: recordings read once into memory, a database
 * filled by decoding a stream, and silenced output. WarmDatabase first clears any existing
 * database, then builds and fills a new one, which ReleaseDatabase later takes down. Quieting is
 * process-wide state, so each request needs its matching release.
 */
#include "bench_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "control/parse_state.h"
#include "database/store.h"
#include "enscan.h"
#include "platform/platform.h"

#ifndef ENSCAN_BENCH_DATA_DIR
#error "ENSCAN_BENCH_DATA_DIR names the directory of the corpus recordings"
#endif

namespace bench {

const std::vector<uint8_t> &Corpus(const char *name) {
    static std::vector<uint8_t> bytes[3];
    static bool loaded[3];
    for (int i = 0; i < 3; ++i) {
        if (std::string(name) != kCorpusNames[i]) continue;
        if (!loaded[i]) {
            // Set before the file is opened, so a missing file is tried once and its vector stays
            // empty.
            loaded[i] = true;
            const std::string path = std::string(ENSCAN_BENCH_DATA_DIR) + "/" + name;
            if (FILE *f = std::fopen(path.c_str(), "rb")) {
                uint8_t buffer[4096];
                size_t n;
                while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                    bytes[i].insert(bytes[i].end(), buffer, buffer + n);
                std::fclose(f);
            }
            // Integer division drops a trailing partial FIB: 100 bytes become 96.
            bytes[i].resize(bytes[i].size() / kFib * kFib);
        }
        return bytes[i];
    }
    static const std::vector<uint8_t> none;
    return none;
}

// Does not nest: one false restores the echo whatever came before. WarmDatabase, ReleaseDatabase
// and EnsureNoDatabase end with it, so a caller wanting silence must ask again after them.
void QuietTrace(bool quiet) {
    if (quiet) {
        PlatformSetDebugCapture([](const char *, void *) {}, nullptr);
        PlatformSetDebugEcho(false);
    } else {
        PlatformSetDebugCapture(nullptr, nullptr);
        PlatformSetDebugEcho(true);
    }
}

namespace {

// fd to the null device and back, counting nested requests.
void QuietDescriptor(int fd, bool quiet, int &depth, int &saved) {
    // Flushed before the descriptor changes, so text already buffered goes to the target in force
    // when it was printed.
    std::fflush(fd == STDOUT_FILENO ? stdout : stderr);
    if (quiet) {
        // Only the outermost request redirects and only its release restores: true, true, false,
        // false takes depth through 1, 2, 1, 0.
        if (depth++ > 0) return;
        const int null = open("/dev/null", O_WRONLY);
        // The depth is already counted and saved stays -1, so the matching release restores
        // nothing.
        if (null < 0) return;
        saved = dup(fd);
        dup2(null, fd);
        close(null);
    } else {
        if (depth == 0 || --depth > 0) return;
        if (saved >= 0) {
            dup2(saved, fd);
            close(saved);
            saved = -1;
        }
    }
}

} // namespace

void QuietStdout(bool quiet) {
    static int depth = 0, saved = -1;
    QuietDescriptor(STDOUT_FILENO, quiet, depth, saved);
}

void QuietStderr(bool quiet) {
    static int depth = 0, saved = -1;
    QuietDescriptor(STDERR_FILENO, quiet, depth, saved);
}

bool WarmDatabase(const std::vector<uint8_t> &fibs) {
    // The records are used directly here: no initialisation may hold them.
    EnsureNoDatabase();
    QuietTrace(true);
    QuietStdout(true);
    bool ok = FIC_Init();
    if (ok) {
        FreeDataBaseMemory(DataBase.ServiceListHead);
        ok = ResetDataBase();
    }
    if (ok) {
        uint32_t history = 0;
        for (size_t off = 0; off + kFib <= fibs.size(); off += kFib) DecodeFib(fibs.data() + off, &history);
    }
    QuietStdout(false);
    QuietTrace(false);
    return ok;
}

void ReleaseDatabase() {
    QuietTrace(true);
    FreeDataBaseMemory(DataBase.ServiceListHead);
    FIC_DeInit();
    QuietTrace(false);
}

void EnsureNoDatabase() {
    QuietTrace(true);
    // A live initialisation is ended through the public call; otherwise a non-null Mci marks
    // records that are still to be released.
    if (Initialized.load() == 1)
        ENSCAN_DeInitialize();
    else if (DataBase.Mci)
        ReleaseDatabase();
    QuietTrace(false);
}

DatabaseShape CurrentDatabaseShape() {
    DatabaseShape shape{0, 0, 0};
    if (!DataBase.ServiceListHead) return shape;
    // Counting starts at Next because the head itself is not counted as a service.
    for (ServiceNode *s = DataBase.ServiceListHead->Next; s; s = s->Next) {
        ++shape.services;
        // Adding the flag counts labels only as long as LabelValid is 0 or 1.
        shape.labels += s->LabelValid;
        for (StmAudNode *n = s->StmAudList; n; n = n->Next) shape.components++, shape.labels += n->LabelValid;
        for (StmDataNode *n = s->StmDataList; n; n = n->Next) shape.components++, shape.labels += n->LabelValid;
        for (FIDCNode *n = s->FIDCList; n; n = n->Next) shape.components++, shape.labels += n->LabelValid;
        for (SCNode *n = s->SCList; n; n = n->Next) shape.components++, shape.labels += n->LabelValid;
    }
    return shape;
}

} // namespace bench
