// The binding to the demodulator driver library DEMODLIB.dll: loading it,
// finding its registration function, and the FIC callback it calls.
#pragma once

#include <cstdint>

#include "enscan.h"
#include "platform/platform.h"

// The callback's form: data, byte count, kind; the caller removes the arguments.
typedef void(ENSCAN_CALL *FICCallbackFn)(const uint8_t *data, uint32_t count, uint32_t kind);
// The driver's registration function: 1 means registered.
typedef int(ENSCAN_CALL *SetFICCallbackFn)(FICCallbackFn callback);

constexpr const char *kDemodLibName = "DEMODLIB.dll";
constexpr const char *kDemodRegisterName = "TUNDRV_SetMWFICCallBack";

extern PlatformLibrary hDemodLib;
extern SetFICCallbackFn pfnSetMWFICCallBack;

// Loads the driver from the system directory, else by bare name, and looks
// up its registration function. True when pfnSetMWFICCallBack is set.
bool InitPanelInterface();

// Called by the driver on its own thread. Buffers the bytes while a run is
// wanted and the kind's low three bits are 1 to 4.
void ENSCAN_CALL FICDataCallback(const uint8_t *data, uint32_t count, uint32_t kind);

// Waits until no delivery is inside the callback. Call after clearing
// ParseEnabled: a later delivery then drops its bytes without touching the
// ring, so the ring can be reset or destroyed safely.
void WaitForFICDeliveriesToEnd();
