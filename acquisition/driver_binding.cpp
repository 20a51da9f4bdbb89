#include "acquisition/driver_binding.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "acquisition/fic_ring.h"
#include "control/parse_state.h"
#include "trace/debug_trace.h"

PlatformLibrary hDemodLib = nullptr;
SetFICCallbackFn pfnSetMWFICCallBack = nullptr;

namespace {

#if defined(_WIN32)
constexpr const char *kDemodLibSuffix = "\\DEMODLIB.dll";
#else
constexpr const char *kDemodLibSuffix = "/DEMODLIB.dll";
#endif
constexpr unsigned int kPathBufferSize = 1024;
// Room beyond the directory for the file name and its terminating zero.
constexpr unsigned int kFileNameRoom = 30;

// Deliveries currently inside FICDataCallback.
std::atomic<int> g_deliveriesInFlight{0};

PlatformLibrary LoadByBareName() {
    DebugTrace("Middleware do load DEMODLIB directly\n");
    PlatformLibrary library = PlatformLoadLibrary(kDemodLibName);
    if (library)
        DebugTrace("Middleware do load DEMODLIB directly SUCCEED\n");
    else
        DebugTrace("Middleware do load DEMODLIB directly FAIL\n");
    return library;
}

// The system directory with the driver's file name appended, in a heap
// buffer the caller frees. Null when no path can be made; *noDirectory is
// set when the directory query itself failed (no heap is not that case).
char *DriverPathInSystemDirectory(bool *noDirectory) {
    *noDirectory = false;
    const unsigned int suffixLen = static_cast<unsigned int>(std::strlen(kDemodLibSuffix));
    unsigned int size = kPathBufferSize;
    char *path = static_cast<char *>(std::malloc(size));
    if (!path) return nullptr;
    unsigned int answer = PlatformGetSystemDirectory(path, size);
    if (answer == 0) {
        std::free(path);
        *noDirectory = true;
        return nullptr;
    }
    // The directory did not fit, or fits without room for the file name:
    // ask again with a buffer of the directory plus room for the name.
    if (answer >= size || answer + suffixLen + 1 > size) {
        unsigned int first = answer >= size ? answer : answer + 1; // size with the zero
        std::free(path);
        size = first + kFileNameRoom;
        path = static_cast<char *>(std::malloc(size));
        if (!path) return nullptr;
        unsigned int second = PlatformGetSystemDirectory(path, first);
        if (second == 0 || second >= first) { // grew between the two queries, or failed
            std::free(path);
            if (second == 0) *noDirectory = true;
            return nullptr;
        }
        answer = second;
    }
    std::memcpy(path + answer, kDemodLibSuffix, suffixLen + 1);
    return path;
}

} // namespace

bool InitPanelInterface() {
    pfnSetMWFICCallBack = nullptr;
    bool noDirectory = false;
    char *path = DriverPathInSystemDirectory(&noDirectory);
    if (path) {
        DebugTrace("mware target dir = %s\n", path);
        hDemodLib = PlatformLoadLibrary(path);
        std::free(path);
        if (hDemodLib) {
            DebugTrace("Middleware load DEMODLIB SUCCEED\n");
        } else {
            DebugTrace("Middleware Error: Fail to Load DEMODLIB DLL\n");
            hDemodLib = LoadByBareName();
            if (!hDemodLib) return false;
        }
    } else if (noDirectory) {
        // No system directory to look in: the platform's own search order.
        hDemodLib = LoadByBareName();
        if (!hDemodLib) return false;
    } else {
        return false;
    }

    PlatformProc proc = PlatformGetProc(hDemodLib, kDemodRegisterName);
    if (!proc) {
        DebugTrace("Error: Fail to Load interface\r\n");
        PlatformFreeLibrary(hDemodLib);
        hDemodLib = nullptr;
        return false;
    }
    pfnSetMWFICCallBack = reinterpret_cast<SetFICCallbackFn>(proc);
    return true;
}

void ENSCAN_CALL FICDataCallback(const uint8_t *data, uint32_t count, uint32_t kind) {
    // Counted before ParseEnabled is read: whoever clears ParseEnabled and
    // then sees no delivery in flight knows that none can reach the ring.
    g_deliveriesInFlight.fetch_add(1);
    if (ParseEnabled.load() == 1) {
        uint32_t fic = kind & 7u;
        // A delivery of 0 bytes changes nothing, so it is not handed on: a
        // driver may pass null with it, and the copy must never see null.
        if (fic >= 1 && fic <= 4 && data && count != 0) WriteFICRingBuffer(data, count);
    }
    g_deliveriesInFlight.fetch_sub(1);
}

void WaitForFICDeliveriesToEnd() {
    // A delivery holds the ring only for one copy, so this is short.
    while (g_deliveriesInFlight.load() != 0) PlatformSleep(1);
}
