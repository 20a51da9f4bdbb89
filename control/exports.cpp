// The seven exported functions: the library's whole face to the application.
#include "enscan.h"

#include "acquisition/driver_binding.h"
#include "acquisition/fic_ring.h"
#include "control/parse_state.h"
#include "control/parse_worker.h"
#include "database/store.h"
#include "trace/debug_trace.h"

namespace {

// Waits for the worker thread and closes its handle; a failed wait leaves
// the handle in ParseThread.
void CollectParseWorker() {
    if (!ParseThread) return;
    if (PlatformThreadWait(ParseThread)) {
        PlatformThreadClose(ParseThread);
        ParseThread = nullptr;
    }
}

// A Windows thread timer dies only by the hand of the thread that set it,
// which is this one; the worker's own attempt fails there. Without this
// the timer would fire for ever and one would leak per run.
void KillLeftoverTimer() {
    uintptr_t id = TimerId.load();
    if (id != 0) {
        PlatformTimerKill(id);
        TimerId.store(0);
    }
}

} // namespace

extern "C" {

ENSCAN_API int ENSCAN_CALL ENSCAN_Initialize(void) {
    if (Initialized.load() == 1) return 1;
    if (!InitPanelInterface()) {
        DebugTrace("Fail to InitPanelInterface\n");
        return 0;
    }
    ParseCountLimit.store(kDefaultParseCountLimit);
    GoodFibCount.store(0);
    ParseEnabled.store(0);
    Initialized.store(0);
    ParseTimeoutMs.store(kDefaultParseTimeoutMs);
    ParseStatus.store(kParseIdle);
    TimeoutFired.store(0);

    if (!FIC_Init()) {
        DebugTrace("Error: fail to init FIC process\n");
        Initialized.store(0);
        FIC_DeInit();
        return 0;
    }
    DebugTrace(" FIC INIT process OK !!\r\n");

    if (pfnSetMWFICCallBack(FICDataCallback) != 1) {
        DebugTrace("Error: Fail to TUNDRV_SetFICCallBack()\n");
        Initialized.store(0);
        FIC_DeInit();
        return 0;
    }
    DebugTrace("TUNDRV_SetFICCallBack() ready\r\n");
    ResetFICRingBuffer();
    DebugTrace(" KESTA DAB Middle ware initialize OK\n");
    Initialized.store(1);
    return 1;
}

ENSCAN_API int ENSCAN_CALL ENSCAN_DeInitialize(void) {
    ParseEnabled.store(0);
    CollectParseWorker();
    KillLeftoverTimer();
    FreeDataBaseMemory(DataBase.ServiceListHead);
    DebugTrace("ENSCAN_DeInitialize : FreeDataBaseMemory OK\n");
    // The callback stays registered: no delivery may be inside the ring
    // while it is destroyed.
    WaitForFICDeliveriesToEnd();
    FIC_DeInit();
    Initialized.store(0);
    DebugTrace("FIC_DeInit OK\n");
    return 1;
}

ENSCAN_API int ENSCAN_CALL ENSCAN_StartFICParse(void) {
    // The run needs the records and the ring.
    if (Initialized.load() != 1) return 0;

    // A worker still held (running, or ended and not collected) is stopped
    // and collected first: two workers never run on one database.
    if (ParseThread) {
        ParseEnabled.store(0);
        CollectParseWorker();
        if (ParseThread) return 0; // the old worker could not be collected
    }
    KillLeftoverTimer();

    // A half-started earlier run may have left the callback buffering; the
    // first byte written in this run must land on the ring's start.
    ParseEnabled.store(0);
    WaitForFICDeliveriesToEnd();
    ResetFICRingBuffer();
    FreeDataBaseMemory(DataBase.ServiceListHead);
    ResetDataBase();

    ParseEnabled.store(1);
    ParseStatus.store(kParseRunning);
    TimeoutFired.store(0);
    TimerId.store(PlatformTimerSet(ParseTimeoutMs.load(), ParseTimerProc));

    ParseThread = PlatformThreadStart(FICParseThread, nullptr);
    if (!ParseThread) {
        DebugTrace("DAB DLL: fail to start demod module\n");
        return 0;
    }
    return 1;
}

ENSCAN_API int ENSCAN_CALL ENSCAN_StopFICParse(void) {
    DebugTrace("Disable FIC!!\n");
    ParseEnabled.store(0);
    GoodFibCount.store(0);
    CollectParseWorker();
    KillLeftoverTimer();
    FreeDataBaseMemory(DataBase.ServiceListHead);
    DebugTrace("ENSCAN_DeInitialize : FreeDataBaseMemory OK\n");
    TimeoutFired.store(0);
    return 1;
}

ENSCAN_API int ENSCAN_CALL ENSCAN_SetFICParseCnt(uint16_t *count) {
    if (!count) return 0;
    ParseCountLimit.store(*count);
    return 1;
}

ENSCAN_API int ENSCAN_CALL ENSCAN_SetFICParseTOut(uint16_t *timeoutMs) {
    if (!timeoutMs) return 0;
    ParseTimeoutMs.store(*timeoutMs);
    return 1;
}

ENSCAN_API int ENSCAN_CALL ENSCAN_GetMCI(MCI **mci) {
    // Acquire: pairs with the worker's release of ParseStatus 1.
    uint8_t status = ParseStatus.load(std::memory_order_acquire);
    int result = status == kParseComplete ? ENSCAN_MCI_COMPLETE
                 : status == kParseTimedOut ? ENSCAN_MCI_TIMEOUT
                                            : ENSCAN_MCI_PENDING;
    if (mci) *mci = result == ENSCAN_MCI_COMPLETE ? DataBase.Mci : nullptr;
    return result;
}

} // extern "C"
